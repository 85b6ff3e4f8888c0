/*
 * Checks the small text helpers: trimming and comparing, percent and hex coding, and sizes,
 * durations and times written for people. Most expectations stand beside the call, but sizes are
 * also compared with a table read from the source tree, so that test needs SOURCE_DIR to point
 * there.
 */
#include "text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

TEST(Text, TrimsAndComparesWithoutCase) {
  EXPECT_EQ(Trim(" \t a b\t "), "a b");
  EXPECT_EQ(Trim(" \t"), "");
  EXPECT_EQ(Lower("Content-TYPE1"), "content-type1");
  EXPECT_TRUE(EqualsIgnoringCase("Content-Length", "content-length"));
  // One letter short: a common beginning does not make two strings equal.
  EXPECT_FALSE(EqualsIgnoringCase("Content-Length", "Content-Lengt"));
  EXPECT_TRUE(StartsWithIgnoringCase("HTTPS://x", "https://"));
  EXPECT_FALSE(StartsWithIgnoringCase("http", "https://"));
}

TEST(Text, DecodesPercentsAndWritesHex) {
  // Escapes that are not two hex digits, "%zz" and the cut "%4", pass through unchanged.
  EXPECT_EQ(PercentDecoded("/a%20b%2fc%zz%4"), "/a b/c%zz%4");
  EXPECT_EQ(PercentDecoded("a+b%2B"), "a+b+");
  // With the flag a plain plus becomes a space, but the plus decoded from %2B stays a plus.
  EXPECT_EQ(PercentDecoded("a+b%2B", true), "a b+");
  std::string hex;
  AppendHex(hex, 0x0a);
  AppendHex(hex, 0xfe, true);
  EXPECT_EQ(hex, "0aFE");
}

TEST(Text, WritesSizesAndDurationsForPeople) {
  EXPECT_EQ(FormatBytes(1), "1 byte");
  EXPECT_EQ(FormatBytes(812), "812 bytes");
  EXPECT_EQ(FormatBytes(500 << 10), "500 KB");
  EXPECT_EQ(FormatBytes(64u << 20), "64 MB");
  EXPECT_EQ(FormatDuration(std::chrono::seconds(1)), "1 second");
  // A larger unit is used only when it comes out whole: 119 seconds stay seconds, while 900 make
  // 15 minutes.
  EXPECT_EQ(FormatDuration(std::chrono::seconds(119)), "119 seconds");
  EXPECT_EQ(FormatDuration(std::chrono::seconds(900)), "15 minutes");
  // One hour is still written in minutes; two are written in hours.
  EXPECT_EQ(FormatDuration(std::chrono::seconds(3600)), "60 minutes");
  EXPECT_EQ(FormatDuration(std::chrono::seconds(7200)), "2 hours");
}

TEST(Text, WritesTimesInUtc) {
  using namespace std::chrono;
  // The 900 ms are dropped, not rounded up to second 33.
  const system_clock::time_point when = sys_days{2026y / 1 / 5} + 3h + 39min + 32s + 900ms;
  EXPECT_EQ(FormatUtc(when), "2026-01-05T03:39:32Z");
  EXPECT_EQ(FormatUtc(when, UtcForm::kClock), "03:39 UTC");
  EXPECT_EQ(FormatUtc(system_clock::time_point{}), "1970-01-01T00:00:00Z");
}

// Sizes as every page writes them, from the table the page's script is
// checked against too.
TEST(Text, WritesSizesAsTheSharedTableDoes) {
  std::ifstream table(std::string(SOURCE_DIR) + "/tests/support/byte_sizes.txt");
  ASSERT_TRUE(table);
  std::string line;
  int rows = 0;
  while (std::getline(table, line)) {
    if (line.empty() || line[0] == '#') continue;
    size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    // The second column ends at the next tab or, without one, at the end of the line: the count
    // worked out from npos is then huge, and substr stops at the end.
    EXPECT_EQ(FormatBytes(std::stoull(line.substr(0, tab))),
              line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1));
    ++rows;
  }
  // Without this a table of nothing but comments would pass unnoticed.
  EXPECT_GT(rows, 0) << "the table was read";
}

}  // namespace
