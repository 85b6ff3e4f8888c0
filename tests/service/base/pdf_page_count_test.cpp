// The page count read from a PDF's cross-reference table and trailer.
#include "pdf_page_count.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A PDF of the given objects (1 on), its table written with the offsets
// they have, a trailer naming object `root` and `extra` in the trailer.
std::string Pdf(const std::vector<std::string>& objects, int root = 1,
                const std::string& extra = "") {
  std::string pdf = "%PDF-1.7\n%\xC7\xEC\x8F\xA2\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char entry[21];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root " +
         std::to_string(root) + " 0 R" + extra + " >>\nstartxref\n" + std::to_string(xref) +
         "\n%%EOF\n";
  return pdf;
}

TEST(PdfPageCount, FollowsTheTrailerToThePageTree) {
  const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
  const struct {
    const char* what;
    std::string pdf;
    std::optional<unsigned> pages;
  } cases[] = {
      {"one page", Pdf({catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Page >>"}),
       1},
      {"nested values before /Count",
       Pdf({catalog,
            "<< /Type /Pages /MediaBox [0 0 [1 2] 595] /Info << /Title (a >> b \\) c) /X <3e3e> >> "
            "/Kids [3 0 R] % /Count 99\n /Count 397 >>",
            "<< >>"}),
       397},
      // What a drawing writes into its content stream is never read.
      {"page-tree text in a stream",
       Pdf({catalog, "<< /Type /Pages /Kids [3 0 R] /Count 2 >>",
            "<< /Length 40 >>\nstream\n/Type /Pages /Count 7 /Type /Pages\nendstream"}),
       2},
      {"the catalogue later in the file",
       Pdf({"<< /Type /Pages /Count 5 >>", "<< /Type /Catalog /Pages 1 0 R >>"}, 2), 5},
      {"/Count a reference", Pdf({catalog, "<< /Type /Pages /Count 3 0 R >>", "4"}), std::nullopt},
      {"no /Pages", Pdf({"<< /Type /Catalog >>"}), std::nullopt},
      {"root out of the table", Pdf({catalog}, 9), std::nullopt},
      {"no startxref", "%PDF-1.7\n1 0 obj << >> endobj\n%%EOF\n", std::nullopt},
      {"startxref past the end", "%PDF-1.7\nstartxref\n999999\n%%EOF\n", std::nullopt},
      {"a cross-reference stream",
       "%PDF-1.7\n1 0 obj\n<< /Type /XRef >>\nstream\nendstream\nendobj\nstartxref\n9\n%%EOF\n",
       std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(pdf::PageCountOfBytes(c.pdf), c.pages) << c.what;
}

TEST(PdfPageCount, FollowsAnUpdateBackToTheObjectsItLeftAlone) {
  std::string pdf = Pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 4 >>"});
  const size_t previous = pdf.find("xref\n0 ");
  // An update that adds object 3 and points back to the first table.
  const size_t object = pdf.size();
  pdf += "3 0 obj\n(new)\nendobj\n";
  const size_t xref = pdf.size();
  char entry[21];
  std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", object);
  pdf += "xref\n3 1\n" + std::string(entry) + "trailer\n<< /Size 4 /Root 1 0 R /Prev " +
         std::to_string(previous) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  EXPECT_EQ(pdf::PageCountOfBytes(pdf), 4u);
}

// However the file is built, each step reads a window of bounded size:
// a table that claims more entries than the file holds is refused.
TEST(PdfPageCount, RefusesATableLargerThanTheFile) {
  std::string pdf = Pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 4 >>"});
  const size_t at = pdf.find("xref\n0 3");
  pdf.replace(at, 8, "xref\n0 99999999");
  // The startxref offset is still right: the table starts where it did.
  EXPECT_EQ(pdf::PageCountOfBytes(pdf), std::nullopt);
}

}  // namespace
