/*
 * Creates a hidden file beside its target and either renames it over the target or deletes it,
 * with path_ non-empty exactly while there is a file to delete.
 */
#include "temporary_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

#include "byte_sink.h"

namespace {

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void TemporaryFile::Create(const std::string& target) {
  Remove();
  // For out/a.pdf the pattern is out/.a.pdf.XXXXXX; the same folder lets rename replace the target
  // in one step.
  std::string path = FolderOf(target) + "/." + NameOf(target) + ".XXXXXX";
  BlockedInterrupts blocked;
  FileDescriptor fd(::mkostemp(path.data(), O_CLOEXEC));
  if (!fd.valid()) throw WriteError(errno);
  // Arm needs the path before the next line moves it away.
  guard_.Arm(path);
  path_ = std::move(path);
  fd_ = std::move(fd);
}

void TemporaryFile::MoveTo(const std::string& target) {
  // Close comes first because a write error may surface only there, and the target must then stay
  // untouched.
  int error = fd_.Close();
  if (error == 0 && ::rename(path_.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    Remove();
    throw WriteError(error);
  }
  path_.clear();
  guard_.Disarm();
}

void TemporaryFile::Remove() noexcept {
  fd_.Close();
  if (path_.empty()) return;
  ::unlink(path_.c_str());
  path_.clear();
  guard_.Disarm();
}
