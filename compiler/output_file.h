// Writes the output file whole or not at all: the bytes go to a temporary
// file beside the target, which replaces the target only once it is
// complete. Targets that are not regular files (devices, FIFOs) are written
// directly, since they cannot be replaced.
#pragma once

#include <memory>
#include <string>

#include "byte_sink.h"

class OutputFile {
 public:
  // Throws WriteError when the file cannot be created.
  explicit OutputFile(const std::string& target);
  // Removes the temporary file unless Commit succeeded.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  ByteSink& Bytes() { return *writer_; }
  // Puts the complete file in place; throws WriteError on failure.
  void Commit();

 private:
  void Abandon() noexcept;

  std::string target_;
  std::string temporary_;  // empty when writing the target directly
  int fd_ = -1;
  std::unique_ptr<FdWriter> writer_;
};
