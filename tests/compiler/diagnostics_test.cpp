#include "diagnostics.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Diagnostics, CountsLinesAndCharacters) {
  struct Case {
    std::string text;
    size_t offset;
    size_t line, column;
  };
  const Case cases[] = {
      {"", 0, 1, 1},
      {"VW 1", 4, 1, 5},
      {"a\r\nb", 3, 2, 1},
      {"a\rb\nc\n\rd", 7, 5, 1},  // LF CR is two line ends
      {"\t\t?", 2, 1, 3},
      {"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x90\xA2?", 9, 1, 4},  // two, three and four bytes
      {"\xFF\x80\xC3?", 3, 1, 4},                          // invalid bytes, one each
      {"\xE0\x80\x80?", 3, 1, 4},                          // an overlong form is three
      {"\xED\xA0\x80?", 3, 1, 4},                          // so is a surrogate
      {"\xF4\x90\x80\x80?", 4, 1, 5},                      // and a point past U+10FFFF
      {"\xE2\x82?", 2, 1, 3},                              // a cut-off sequence
      {"x\n\xC3\xA4y", 5, 2, 3},
  };
  for (const Case& c : cases) {
    SourcePosition position = PositionOf(c.text, c.offset);
    EXPECT_EQ(position.line, c.line) << c.text;
    EXPECT_EQ(position.column, c.column) << c.text;
  }
}

}  // namespace
