#include "svg_file_facts.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

namespace {

class SvgFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(::mkdtemp(folder_.data()), nullptr); }
  void TearDown() override {
    ::unlink(path().c_str());
    ::rmdir(folder_.c_str());
  }
  std::string path() const { return folder_ + "/drawing.svg"; }
  void Write(const std::string& text) { std::ofstream(path(), std::ios::binary) << text; }

 private:
  std::string folder_ = ::testing::TempDir() + "svg-facts-XXXXXX";
};

TEST_F(SvgFile, TheFactsComeFromTheMetadataAtItsEnd) {
  // Lines enough that the metadata lies blocks away from the start, and a
  // list of steps longer than a block after its first attributes.
  std::string lines;
  for (int i = 0; i < 5000; ++i)
    lines += "<line x1=\"1\" y1=\"2\" x2=\"3\" y2=\"4\" stroke=\"#000000\"/>\n";
  std::string steps;
  for (int i = 0; i < 30000; ++i) steps += "0 ";
  Write("<svg>\n" + lines + "<metadata id=\"turtle\" data-lines=\"5000\" data-cut=\"true\" " +
        "data-off-page=\"false\" data-steps=\"" + steps + "\"/>\n</svg>\n");
  std::optional<DrawingFacts> facts = DrawingFactsOfFile(path());
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->lines, 5000);
  EXPECT_TRUE(facts->cut);
  EXPECT_FALSE(facts->offPage);
}

TEST_F(SvgFile, NoMetadataOrNoFileIsNoFacts) {
  Write("<svg>\n<line x1=\"1\"/>\n</svg>\n");
  EXPECT_FALSE(DrawingFactsOfFile(path()));
  EXPECT_FALSE(DrawingFactsOfFile(path() + ".missing"));
}

}  // namespace
