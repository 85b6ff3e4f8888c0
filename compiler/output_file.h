// Writes the output file whole or not at all: the bytes go to a temporary
// file beside the target, which replaces the target only once it is
// complete. Targets that are not regular files (devices, FIFOs) are written
// directly, since they cannot be replaced.
#pragma once

#include <memory>
#include <string>

#include "byte_sink.h"
#include "file_descriptor.h"
#include "temporary_file.h"

class OutputFile {
 public:
  using WriterMaker = std::unique_ptr<FdWriter> (*)(int fd);
  // A writer with a buffer of 1 MiB.
  static std::unique_ptr<FdWriter> BufferedWriter(int fd);

  // Whether `target` is written through a temporary file, which no reader
  // of the target can see before Commit.
  static bool ViaTemporary(const std::string& target);

  // Throws WriteError when the file cannot be created; whatever it had
  // created by then is removed.
  explicit OutputFile(const std::string& target, WriterMaker makeWriter = BufferedWriter);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  FdWriter& Bytes() { return *writer_; }
  // Puts the complete file in place; throws WriteError on failure. Without
  // a Commit the temporary file goes with the object.
  void Commit();

 private:
  std::string target_;
  TemporaryFile temporary_;
  FileDescriptor direct_;  // the target itself, when it is written directly
  std::unique_ptr<FdWriter> writer_;
};
