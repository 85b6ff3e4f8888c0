#include "source_text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include "run_error.h"

std::string ReadWholeFile(const std::string& name) {
  RunError cannotOpen("Cannot open input file: " + name);
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw cannotOpen;
  std::string bytes;
  struct stat info;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) bytes.reserve(info.st_size);
  char buffer[1 << 16];
  for (;;) {
    ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      ::close(fd);
      throw cannotOpen;
    }
    if (count == 0) break;
    bytes.append(buffer, static_cast<size_t>(count));
  }
  ::close(fd);
  return bytes;
}

namespace {

// Position of the next `c` at or after `from`, found at most once per
// occurrence however often it is asked for.
class NextByte {
 public:
  NextByte(std::string_view text, char c) : text_(text), c_(c) {}
  size_t From(size_t from) {
    if (!searched_ || (found_ != std::string_view::npos && found_ < from)) {
      const void* at = from < text_.size() ? std::memchr(text_.data() + from, c_, text_.size() - from)
                                           : nullptr;
      found_ = at ? static_cast<const char*>(at) - text_.data() : std::string_view::npos;
      searched_ = true;
    }
    return found_;
  }

 private:
  std::string_view text_;
  char c_;
  size_t found_ = std::string_view::npos;  // none at or after any later `from`
  bool searched_ = false;
};

}  // namespace

std::string NormaliseSource(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\0'));
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 8);
  NextByte nextLf(bytes, '\n'), nextCr(bytes, '\r');
  size_t lineStart = 0;
  for (;;) {
    size_t end = std::min(nextLf.From(lineStart), nextCr.From(lineStart));
    if (end == std::string_view::npos) break;
    text.append(bytes.substr(lineStart, end - lineStart));
    text += "\r\n";
    bool crlf = bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n';
    lineStart = end + (crlf ? 2 : 1);
  }
  if (lineStart < bytes.size()) text.append(bytes.substr(lineStart));
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
    text.pop_back();
  return text;
}
