// Whole PDFs told from cut ones, and the pages counted in them.
#include "pdf_check.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "temp_dir.h"

namespace {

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
  const std::string whole = "%PDF-1.7\n" + std::string(5000, 'x') + "\nstartxref\n5010\n%%EOF\n";
  WriteFile(dir / "whole.pdf", whole);
  WriteFile(dir / "cut.pdf", whole.substr(0, 3000));
  WriteFile(dir / "empty.pdf", "");
  EXPECT_TRUE(IsWholePdfFile(dir / "whole.pdf"));
  EXPECT_FALSE(IsWholePdfFile(dir / "cut.pdf"));
  EXPECT_FALSE(IsWholePdfFile(dir / "empty.pdf"));
  EXPECT_FALSE(IsWholePdfFile(dir / "missing.pdf"));
}

TEST(PageCount, ReadsTheRootOfThePageTree) {
  const struct {
    std::string_view pdf;
    unsigned pages;
  } cases[] = {
      {"1 0 obj\n<< /Type /Pages /Kids [\n3 0 R\n4 0 R\n] /Count 2\n>>\nendobj", 2},
      {"<< /Type /Pages /Kids [5 0 R] /Count 1 /Parent 9 0 R >>\n"
       "<< /Type /Pages /Kids [1 0 R 7 0 R] /Count 12 >>",
       12},
      {"<< /Type /Page /Parent 2 0 R >>", 0},
      {"<< /Type /Pages /Kids [] >>", 0},
      {"<< /Type /Pages /Count", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(PageCount(c.pdf), c.pages) << c.pdf;
}

}  // namespace
