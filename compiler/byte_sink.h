// Destinations for the bytes the compiler writes.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

// A write to a file descriptor failed; `error` is the errno value.
struct WriteError : std::runtime_error {
  explicit WriteError(int error);
  int error;
};

class ByteSink {
 public:
  virtual void Write(std::string_view bytes) = 0;

 protected:
  ~ByteSink() = default;
};

class StringSink final : public ByteSink {
 public:
  void Write(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

// Buffers writes to a file descriptor, which it does not own. Large writes
// bypass the buffer so that streaming output costs one copy at most.
class FdWriter final : public ByteSink {
 public:
  explicit FdWriter(int fd, size_t capacity = 1 << 20);
  FdWriter(const FdWriter&) = delete;
  FdWriter& operator=(const FdWriter&) = delete;

  void Write(std::string_view bytes) override {
    if (bytes.empty()) return;  // an empty view may have no data pointer
    if (bytes.size() <= capacity_ - used_ && bytes.size() < capacity_ / 8) {
      CopyIn(bytes);
      used_ += bytes.size();
    } else {
      WriteLarge(bytes);
    }
  }
  void Flush();
  // Forgets what is buffered, for a writer whose destination has failed.
  void Discard() { used_ = 0; }

 private:
  // Most pieces are a number or a word: copied by a few fixed-size moves
  // rather than a call.
  void CopyIn(std::string_view bytes) {
    char* to = buffer_.get() + used_;
    const char* from = bytes.data();
    size_t n = bytes.size();
    if (n >= 4 && n <= 16) {
      size_t half = n >= 8 ? 8 : 4;  // two moves that overlap as needed
      if (half == 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
      } else {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
      }
    } else if (n < 4) {
      to[0] = from[0];
      to[n / 2] = from[n / 2];
      to[n - 1] = from[n - 1];
    } else {
      std::memcpy(to, from, n);
    }
  }
  void WriteLarge(std::string_view bytes);
  void WriteAll(std::string_view bytes);

  int fd_;
  size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
};
