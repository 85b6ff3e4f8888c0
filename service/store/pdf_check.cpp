/*
 * Judges a PDF by its first five bytes and at most its last 1024, so the cost does not grow with
 * the file.
 */
#include "pdf_check.h"

#include <algorithm>
#include <fstream>

namespace {

constexpr size_t kTailLength = 1024;  // "startxref", its offset and "%%EOF" fit

}  // namespace

bool IsWholePdf(std::string_view start, std::string_view end) {
  if (start.substr(0, 5) != "%PDF-") return false;
  size_t startxref = end.rfind("startxref");
  if (startxref == std::string_view::npos) return false;
  size_t eof = end.rfind("%%EOF");
  // rfind finds the last marker of each kind, since an updated PDF may hold several.
  if (eof == std::string_view::npos || eof < startxref) return false;
  return end.find_first_not_of("\r\n \t", eof + 5) == std::string_view::npos;
}

bool IsWholePdfFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return false;
  const std::streamoff size = file.tellg();
  std::string start(5, '\0'),
      end(static_cast<size_t>(std::min<std::streamoff>(size, kTailLength)), '\0');
  file.seekg(0);
  file.read(start.data(), static_cast<std::streamsize>(start.size()));
  file.seekg(size - static_cast<std::streamoff>(end.size()));
  file.read(end.data(), static_cast<std::streamsize>(end.size()));
  // A file under five bytes fails the first read, and the stream stays failed until here.
  return file && IsWholePdf(start, end);
}
