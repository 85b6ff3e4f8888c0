// Standard output, where everything the compiler reports goes.
#pragma once

#include <string_view>

#include "byte_sink.h"

class Console {
 public:
  explicit Console(int fd = 1) : out_(fd, 64 << 10) {}
  ~Console();

  // Writes text followed by CR LF.
  void Line(std::string_view text);
  // Writes bytes as they stand.
  ByteSink& Bytes() { return out_; }
  // Throws WriteError when standard output refuses the bytes.
  void Flush() { out_.Flush(); }
  // Best effort: writes the line and flushes, ignoring any failure.
  void LastWord(std::string_view text) noexcept;

 private:
  FdWriter out_;
};
