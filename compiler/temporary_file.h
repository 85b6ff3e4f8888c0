// A file written under a unique name and renamed into place once complete.
// Until then it is removed on every way out: when its owner goes, and when
// an interrupting signal ends the run.
#pragma once

#include <string>

#include "file_descriptor.h"
#include "interrupt_guard.h"

class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile() { Remove(); }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Creates an empty file, mode 0600, in the folder of `target` under a
  // hidden name made from it. Throws WriteError.
  void Create(const std::string& target);
  bool exists() const { return !path_.empty(); }
  int fd() const { return fd_.get(); }

  // Closes the file and renames it to `target`. Throws WriteError, and the
  // file is then removed.
  void MoveTo(const std::string& target);
  void Remove() noexcept;

 private:
  std::string path_;
  FileDescriptor fd_;
  InterruptGuard guard_;
};
