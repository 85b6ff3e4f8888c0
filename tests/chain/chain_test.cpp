// The whole chain, as the README's first command runs it.
#include <gtest/gtest.h>

#include <string>

#include "process.h"
#include "temp_dir.h"

namespace {

ProcessResult Turtle2pdf(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {TURTLE2PDF_SCRIPT};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessOptions options;
  options.env = {std::string("TURTLE2PDF_BUILD=") + BUILD_DIR};
  options.timeoutSeconds = 120;
  return RunProcess(argv, options);
}

TEST(Chain, DrawsAnExampleIntoAPdf) {
  TempDir dir;
  WriteFile(dir / "square.turtle", *ReadFile(EXAMPLES_DIR "/square.turtle"));
  ProcessResult run = Turtle2pdf({dir / "square.turtle"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("PDF written to: " + dir / "square.pdf"), std::string::npos) << run.out;
  EXPECT_TRUE(ReadFile(dir / "square.ps"));

  // The square's left side runs up from the start at (300, 400), in red.
  ASSERT_EQ(RunProcess({"/usr/bin/pdftoppm", "-r", "72", "-x", "299", "-y", "342", "-W", "3",
                        "-H", "1", "-singlefile", dir / "square.pdf", dir / "strip"}).status, 0);
  std::string ppm = *ReadFile(dir / "strip.ppm");
  std::string pixels = ppm.substr(ppm.size() - 9);
  EXPECT_EQ(static_cast<unsigned char>(pixels[3]), 255);  // the middle pixel is red
  EXPECT_LT(static_cast<unsigned char>(pixels[4]), 60);
  EXPECT_LT(static_cast<unsigned char>(pixels[5]), 60);

  WriteFile(dir / "broken.turtle", "WH 3 [ ]");
  ProcessResult broken = Turtle2pdf({dir / "broken.turtle", dir / "broken.pdf"});
  EXPECT_NE(broken.status, 0);
  EXPECT_EQ(broken.out, "syntax error\r\n");
  EXPECT_NE(broken.err.find("could not be compiled"), std::string::npos) << broken.err;
  EXPECT_FALSE(ReadFile(dir / "broken.pdf"));
}

}  // namespace
