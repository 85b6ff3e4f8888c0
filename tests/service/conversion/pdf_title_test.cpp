#include "pdf_title.h"

#include <gtest/gtest.h>

namespace {

TEST(TitlePdfmark, WritesTheTitleInUtf16WithItsByteOrderMark) {
  const struct {
    std::string_view title;
    std::string_view hex;
  } cases[] = {
      {"Haus", "FEFF0048006100750073"},
      {"für Åsa", "FEFF006600FC0072002000C500730061"},
      {"\xF0\x9F\x98\x80", "FEFFD83DDE00"},  // outside the BMP: a surrogate pair
      {"a\xFF"
       "b",
       "FEFF0061FFFD0062"},                        // not UTF-8
      {"\xC3", "FEFFFFFD"},                        // cut short
      {"\xC0\xAF", "FEFFFFFD"},                    // overlong
      {"\xED\xA0\x80", "FEFFFFFD"},                // a surrogate
      {"(x) /y", "FEFF0028007800290020002F0079"},  // in hex, nothing to escape
      {"", "FEFF"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TitlePdfmark(c.title), "[ /Title <" + std::string(c.hex) + "> /DOCINFO pdfmark\n")
        << c.title;
}

}  // namespace
