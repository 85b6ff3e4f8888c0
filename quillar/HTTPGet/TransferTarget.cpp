#include "TransferTarget.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "TemporaryFiles.h"

namespace {

constexpr size_t kWriteBytes = size_t{64} * 1024;

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    // A signal may interrupt the call before it has written anything; that is no failure. A short
    // write just continues with the rest.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates `path` plus six random letters, its name tracked for the signal
// handlers before the file exists, so that no signal can come between its
// making and its tracking and leave it behind. -1 with errno on failure.
int CreateTracked(std::string& path, int& slot) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const size_t prefix = path.size();
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
    // Drops the letters of the previous attempt, so the name does not grow.
    path.resize(prefix);
    for (unsigned char byte : random) path += kLetters[byte % (sizeof kLetters - 1)];
    slot = TemporaryFiles::Track(path);
    // O_EXCL makes the call fail if the name exists, even as a symbolic link, so no other file is
    // overwritten; EEXIST leads to a new name.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    const int error = errno;
    TemporaryFiles::Untrack(slot);
    slot = -1;
    if (error != EEXIST) {
      errno = error;
      return -1;
    }
  }
  errno = EEXIST;
  return -1;
}

mode_t NewFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  // With a mask of 022 this gives 0644, as for a file created the ordinary way.
  return 0666 & ~mask;
}

}  // namespace

bool TransferTarget::Open(const std::string& fileName) {
  if (fileName.empty()) {
    fd_ = 1;
    return true;
  }
  struct stat info;
  bool exists = ::stat(fileName.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) return false;
  ownsFd_ = true;
  // A device or pipe cannot be replaced by renaming, so it is written directly and temporary_
  // stays empty.
  if (exists && !S_ISREG(info.st_mode)) {
    fd_ = ::open(fileName.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    return fd_ >= 0;
  }
  target_ = fileName;
  if (exists) {  // replace what a symbolic link points to, not the link
    char resolved[PATH_MAX];
    if (::realpath(fileName.c_str(), resolved)) target_ = resolved;
  }
  size_t slash = target_.rfind('/');
  std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  // The temporary file sits in the destination's own folder, since rename does not work across
  // file systems: "/a/b.pdf" gets "/a/.b.pdf." plus six letters.
  temporary_ = FolderOf(target_) + "/." + name + ".";
  fd_ = CreateTracked(temporary_, trackedSlot_);
  if (fd_ < 0) {
    temporary_.clear();
    return false;
  }
  if (::fchmod(fd_, exists ? (info.st_mode & 07777) : NewFileMode()) != 0) {
    Abandon();
    return false;
  }
  return true;
}

bool TransferTarget::Write(const char* data, size_t size) {
  if (temporary_.empty()) return WriteAll(fd_, data, size);
  pending_.append(data, size);
  // Collects the small chunks to save system calls; chunks of 1025 bytes reach 65536 with the
  // 64th.
  return pending_.size() < kWriteBytes || Flush();
}

bool TransferTarget::Flush() {
  bool written = WriteAll(fd_, pending_.data(), pending_.size());
  pending_.clear();
  return written;
}

bool TransferTarget::Close() {
  bool flushed = Flush();
  int fd = fd_;
  fd_ = -1;
  // Standard output stays open for the rest of the program; a target that was never opened reports
  // failure.
  if (fd < 0 || !ownsFd_) return flushed && fd >= 0;
  return ::close(fd) == 0 && flushed;
}

bool TransferTarget::Commit() {
  if (temporary_.empty()) return true;
  bool renamed = ::rename(temporary_.c_str(), target_.c_str()) == 0;
  if (renamed) {
    // Once renamed, the old name must be forgotten, or Abandon would try to unlink it.
    temporary_.clear();
    TemporaryFiles::Untrack(trackedSlot_);
    trackedSlot_ = -1;
  }
  Abandon();
  return renamed;
}

void TransferTarget::Abandon() {
  if (fd_ >= 0 && ownsFd_) ::close(fd_);
  fd_ = -1;
  pending_.clear();
  // Unlinked before it is untracked, so a signal arriving in between still finds the name and
  // leaves nothing behind.
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  TemporaryFiles::Untrack(trackedSlot_);
  trackedSlot_ = -1;
}
