// Whole PDFs told from cut ones.
#include "pdf_check.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "temp_dir.h"

namespace {

// The end must hold startxref, a number and %%EOF in that order, followed by nothing but a line
// break. A good end does not make up for a wrong start.
TEST(PdfCheck, TellsAWholePdfFromACutOne) {
  const std::string end = "trailer\n<< /Root 1 0 R >>\nstartxref\n1827\n%%EOF\n";
  const struct {
    std::string start, end;
    bool whole;
  } cases[] = {
      {"%PDF-", end, true},
      {"%PDF-", "startxref\n1827\n%%EOF", true},
      {"%PDF-", "startxref\n1827\n%%EOF\r\n", true},
      {"%PDF-", "1 0 obj << /Length 5000 >> stream\nx\x9c\x03", false},  // cut off
      {"%PDF-", "%%EOF\nstartxref\n12\n", false},
      {"%PDF-", "startxref\n1827\n%%EOF\ngarbage", false},
      {"%!PS-", end, false},
      {"", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsWholePdf(c.start, c.end), c.whole) << c.end;
}

TEST(PdfCheck, ReadsTheFilesStartAndEnd) {
  TempDir dir;
  // The header line takes 9 bytes, the filler 5000 and the newline 1, so startxref begins at
  // offset 5010.
  const std::string whole = "%PDF-1.7\n" + std::string(5000, 'x') + "\nstartxref\n5010\n%%EOF\n";
  WriteFile(dir / "whole.pdf", whole);
  // The first 3000 bytes keep the valid header but stop inside the filler, so only the end gives
  // the cut away.
  WriteFile(dir / "cut.pdf", whole.substr(0, 3000));
  WriteFile(dir / "empty.pdf", "");
  EXPECT_TRUE(IsWholePdfFile(dir / "whole.pdf"));
  EXPECT_FALSE(IsWholePdfFile(dir / "cut.pdf"));
  EXPECT_FALSE(IsWholePdfFile(dir / "empty.pdf"));
  // A missing file is reported as not whole, just like an empty one.
  EXPECT_FALSE(IsWholePdfFile(dir / "missing.pdf"));
}

}  // namespace
