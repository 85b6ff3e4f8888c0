#include "byte_sink.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

WriteError::WriteError(int code) : std::runtime_error(std::strerror(code)), error(code) {}

FdWriter::FdWriter(int fd, size_t capacity)
    : fd_(fd), capacity_(capacity), buffer_(new char[capacity]) {}

void FdWriter::WriteLarge(std::string_view bytes) {
  // Large pieces go out as they are rather than through a copy.
  if (bytes.size() >= capacity_ / 8) {
    Flush();
    WriteAll(bytes);
    return;
  }
  Flush();
  std::memcpy(buffer_.get(), bytes.data(), bytes.size());
  used_ = bytes.size();
}

void FdWriter::Flush() {
  size_t pending = used_;
  used_ = 0;  // a failed flush must not be retried with the same bytes
  WriteAll({buffer_.get(), pending});
}

void FdWriter::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw WriteError(errno);
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}
