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
  explicit WriteError(int code);
  int error;
};

// Copies `bytes`, which are not empty, to `to`. Most pieces of the output
// are a number or a word: copied by a few fixed-size moves rather than a
// call.
inline void CopyShort(char* to, std::string_view bytes) {
  const char* from = bytes.data();
  size_t n = bytes.size();
  if (n >= 4 && n <= 16) {
    if (n >= 8) {  // two moves that overlap as needed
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

// Gathers short pieces into blocks for another sink, which then takes one
// call per block instead of one per piece. What it holds goes on by Flush.
class GatheringSink final : public ByteSink {
 public:
  explicit GatheringSink(ByteSink& to) : to_(to), buffer_(new char[kSize]) {}

  void Write(std::string_view bytes) override {
    if (bytes.empty()) return;  // an empty view may have no data pointer
    if (bytes.size() > kSize - used_) {
      Flush();
      if (bytes.size() > kSize / 2) return to_.Write(bytes);
    }
    CopyShort(buffer_.get() + used_, bytes);
    used_ += bytes.size();
  }
  void Flush() {
    size_t used = used_;
    used_ = 0;
    if (used != 0) to_.Write({buffer_.get(), used});
  }

 private:
  static constexpr size_t kSize = 64 << 10;
  ByteSink& to_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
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
      CopyShort(buffer_.get() + used_, bytes);
      used_ += bytes.size();
    } else {
      WriteLarge(bytes);
    }
  }
  void Flush();
  // Forgets what is buffered, for a writer whose destination has failed.
  void Discard() { used_ = 0; }

 private:
  void WriteLarge(std::string_view bytes);
  void WriteAll(std::string_view bytes);

  int fd_;
  size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
};
