#include "svg_file_facts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "file_descriptor.h"

namespace {

constexpr std::string_view kMetadata = "<metadata id=\"turtle\"";
constexpr off_t kBlock = 64 << 10;

// Reads `size` bytes at `offset` into *text; false when it could not.
bool ReadAt(int fd, off_t offset, size_t size, std::string* text) {
  text->resize(size);
  size_t done = 0;
  while (done < size) {
    const ssize_t n =
        ::pread(fd, text->data() + done, size - done, offset + static_cast<off_t>(done));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<DrawingFacts> DrawingFactsOfFile(const std::string& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info;
  if (!file.valid() || ::fstat(file.get(), &info) != 0) return std::nullopt;
  // Blocks from the end, each overlapping the one after it by the marker's
  // length, until one holds the marker.
  std::string block;
  for (off_t end = info.st_size; end > 0;) {
    const off_t start = end > kBlock ? end - kBlock : 0;
    const off_t stop = std::min<off_t>(info.st_size, end + static_cast<off_t>(kMetadata.size()));
    if (!ReadAt(file.get(), start, static_cast<size_t>(stop - start), &block)) return std::nullopt;
    const size_t found = block.rfind(kMetadata);
    if (found != std::string::npos) {
      std::string tail;
      const off_t at = start + static_cast<off_t>(found);
      if (!ReadAt(file.get(), at, static_cast<size_t>(info.st_size - at), &tail))
        return std::nullopt;
      return DrawingFactsOf(tail);
    }
    end = start;
  }
  return std::nullopt;
}
