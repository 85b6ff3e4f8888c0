#include "pdf_check.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>

namespace {

constexpr size_t kTailLength = 1024;  // "startxref", its offset and "%%EOF" fit

}  // namespace

bool IsWholePdf(std::string_view start, std::string_view end) {
  if (start.substr(0, 5) != "%PDF-") return false;
  size_t startxref = end.rfind("startxref");
  if (startxref == std::string_view::npos) return false;
  size_t eof = end.rfind("%%EOF");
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
  return file && IsWholePdf(start, end);
}

unsigned PageCount(std::string_view pdf) {
  // The root of the tree is the one no /Parent points up from.
  for (size_t at = pdf.find("/Type /Pages"); at != std::string_view::npos;
       at = pdf.find("/Type /Pages", at + 1)) {
    size_t end = pdf.find(">>", at);
    std::string_view tree = pdf.substr(at, end == std::string_view::npos ? end : end - at);
    if (tree.find("/Parent") != std::string_view::npos) continue;
    size_t count = tree.find("/Count");
    if (count == std::string_view::npos) continue;
    std::string_view digits = tree.substr(count + 6);
    digits.remove_prefix(std::min(digits.find_first_not_of(" \r\n\t"), digits.size()));
    unsigned pages = 0;
    auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pages);
    if (error == std::errc()) return pages;
  }
  return 0;
}

unsigned PageCountOfFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat info;
  unsigned pages = 0;
  if (::fstat(fd, &info) == 0 && info.st_size > 0) {
    const size_t size = static_cast<size_t>(info.st_size);
    void* bytes = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (bytes != MAP_FAILED) {
      pages = PageCount(std::string_view(static_cast<const char*>(bytes), size));
      ::munmap(bytes, size);
    }
  }
  ::close(fd);
  return pages;
}
