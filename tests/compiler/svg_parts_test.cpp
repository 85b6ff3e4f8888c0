// The pieces the SVG is written with: its numbers, and the places of the
// statements, which must be where the diagnostics would place them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics.h"
#include "scanner.h"
#include "svg_places.h"
#include "svg_writer.h"

namespace {

TEST(SvgNumbers, AreShortYetTrueToAHundredthOfAPointOrToTheSinglePrecisionFarOff) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0, "0"},
      {-0.001, "0"},  // no "-0"
      {0.25, "0.25"},
      {595, "595"},
      {-1, "-1"},
      {392.92893218813454, "392.93"},
      {307.0710678, "307.07"},
      {100.005000001, "100.01"},
      {9999999.994, "9999999.99"},
      {9999999.996, "10000000"},
      // From 1e7 on, 9 significant digits.
      {17452706.42, "17452706.4"},
      {-999999607, "-999999607"},
      {-1999847301.157, "-1999847300"},
      {29999999970300, "3e13"},
      {29998999970301, "2.9999e13"},
      {1.5e12, "1.5e12"},
      {-123456789012, "-123456789000"},
      {1.23456789e300, "1.23456789e300"},
  };
  for (const Case& c : cases) EXPECT_EQ(NumberText(c.value), c.text) << c.value;
}

// Every statement of a program with each kind of line end, tab and form
// feed, placed as PositionOf places its offset.
TEST(SvgPlaces, AreWhereTheDiagnosticsPlaceTheStatements) {
  const std::string text =
      "FARBE rot\r\nVW 10\rRE 90\n\tVW 5\n\rSTIFT 2 \fVW 1 WH 2 [\r\n\r\n  RE 3\n\n\nVW\t7 ] VW 8";
  StatementPlaces places(text);
  TokenCursor cursor(text);
  uint64_t number = 0;
  std::vector<std::string> seen;
  for (AToken token = cursor.Next(); token.ID != 0; token = cursor.Next()) {
    if (token.ID != VW && token.ID != RE && token.ID != FARBE && token.ID != STIFT) continue;
    StatementPlace place = places.Next(token.Text);
    SourcePosition expected = PositionOf(text, token.Text.data() - text.data());
    EXPECT_EQ(place.line, expected.line) << token.Text << " #" << number;
    EXPECT_EQ(place.column, expected.column) << token.Text << " #" << number;
    EXPECT_EQ(place.number, number++);
    seen.push_back(std::to_string(place.line) + ":" + std::to_string(place.column));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1:1", "2:1", "3:1", "4:2", "6:1", "6:10", "8:3",
                                            "11:1", "11:8"}));
}

}  // namespace
