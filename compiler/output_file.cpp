/*
 * Chooses between writing a target directly and writing a temporary file that later takes its
 * place. The constructor settles the path and the mode and opens a descriptor, on which the writer
 * is then built. Commit must come last, as it empties the writer's buffer before the file is moved
 * or closed.
 */
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

bool IsDeviceName(const std::string& path) {
  return path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0;
}

// The mask can be read only by setting it, hence the second call. A mask of 022 gives 0644.
mode_t NewFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::unique_ptr<FdWriter> OutputFile::BufferedWriter(int fd) {
  return std::make_unique<FdWriter>(fd);
}

bool OutputFile::ViaTemporary(const std::string& target) {
  if (IsDeviceName(target)) return false;
  struct stat info;
  // A folder counts too: creating the file then fails, as it must.
  return ::stat(target.c_str(), &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode);
}

OutputFile::OutputFile(const std::string& target, WriterMaker makeWriter) : target_(target) {
  struct stat info;
  bool exists = ::stat(target.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) throw WriteError(EISDIR);

  int fd;
  if (!ViaTemporary(target)) {
    direct_ =
        FileDescriptor(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!direct_.valid()) throw WriteError(errno);
    fd = direct_.get();
  } else {
    // Replace what a symbolic link points to, not the link itself.
    if (exists) {
      char resolved[PATH_MAX];
      if (::realpath(target.c_str(), resolved)) target_ = resolved;
    }
    temporary_.Create(target_);
    fd = temporary_.fd();
    // Keeps the permission bits of the replaced file and drops its type bits.
    mode_t mode = exists ? (info.st_mode & 07777) : NewFileMode();
    if (::fchmod(fd, mode) != 0) throw WriteError(errno);
  }
  writer_ = makeWriter(fd);
}

void OutputFile::Commit() {
  writer_->Flush();
  if (temporary_.exists()) {
    temporary_.MoveTo(target_);
  } else if (int error = direct_.Close()) {
    throw WriteError(error);
  }
}
