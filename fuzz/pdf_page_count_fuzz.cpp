// The page count read from a PDF's trailer and page tree, on arbitrary
// bytes: it ends, reads only inside the file, and finds no count where
// there is no trailer to start from.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pdf_page_count.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view pdf(reinterpret_cast<const char*>(data), size);
  const std::optional<unsigned> pages = pdf::PageCountOfBytes(pdf);
  if (pages && pdf.find("startxref") == std::string_view::npos) std::abort();
  return 0;
}
