#include "byte_sink.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

WriteError::WriteError(int error)
    : std::runtime_error(std::strerror(error)), error(error) {}

FdWriter::FdWriter(int fd, size_t capacity) : fd_(fd), capacity_(capacity) {
  buffer_.reserve(capacity);
}

void FdWriter::Write(std::string_view bytes) {
  // Large pieces go out as they are rather than through a copy.
  if (bytes.size() >= capacity_ / 8) {
    Flush();
    WriteAll(bytes);
    return;
  }
  if (buffer_.size() + bytes.size() > capacity_) Flush();
  buffer_.append(bytes);
}

void FdWriter::Flush() {
  try {
    WriteAll(buffer_);
  } catch (...) {
    buffer_.clear();  // a failed flush must not be retried with the same bytes
    throw;
  }
  buffer_.clear();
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
