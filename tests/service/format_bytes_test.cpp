// Sizes as every page writes them, from the table the page's script is
// checked against too.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "text.h"

namespace {

TEST(FormatBytes, FollowsTheSharedTable) {
  std::ifstream table(std::string(SOURCE_DIR) + "/tests/support/byte_sizes.txt");
  ASSERT_TRUE(table);
  std::string line;
  int rows = 0;
  while (std::getline(table, line)) {
    if (line.empty() || line[0] == '#') continue;
    size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    EXPECT_EQ(FormatBytes(std::stoull(line.substr(0, tab))), line.substr(tab + 1));
    ++rows;
  }
  EXPECT_GT(rows, 0) << "the table was read";
}

}  // namespace
