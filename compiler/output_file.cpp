#include "output_file.h"

#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The temporary file being written, for the signal handler to remove when
// the run is interrupted. A signal handler can reach nothing but a global.
char gInterruptedTemporary[PATH_MAX + 1];

void RemoveTemporaryAndDie(int signal) {
  if (gInterruptedTemporary[0] != '\0') ::unlink(gInterruptedTemporary);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void GuardTemporary(const std::string& path) {
  if (path.size() > PATH_MAX) return;
  std::memcpy(gInterruptedTemporary, path.c_str(), path.size() + 1);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    std::signal(signal, RemoveTemporaryAndDie);
  }
}

void ReleaseTemporary() { gInterruptedTemporary[0] = '\0'; }

bool IsDeviceName(const std::string& path) {
  return path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0;
}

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

mode_t NewFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

OutputFile::OutputFile(const std::string& target) : target_(target) {
  struct stat info;
  bool exists = ::stat(target.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) throw WriteError(EISDIR);

  if ((exists && !S_ISREG(info.st_mode)) || IsDeviceName(target)) {
    fd_ = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) throw WriteError(errno);
  } else {
    // Replace what a symbolic link points to, not the link itself.
    if (exists) {
      char resolved[PATH_MAX];
      if (::realpath(target.c_str(), resolved)) target_ = resolved;
    }
    temporary_ = FolderOf(target_) + "/." + NameOf(target_) + ".XXXXXX";
    fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd_ < 0) throw WriteError(errno);
    GuardTemporary(temporary_);
    mode_t mode = exists ? (info.st_mode & 07777) : NewFileMode();
    if (::fchmod(fd_, mode) != 0) {
      int error = errno;
      Abandon();
      throw WriteError(error);
    }
  }
  writer_ = std::make_unique<FdWriter>(fd_);
}

OutputFile::~OutputFile() { Abandon(); }

void OutputFile::Commit() {
  try {
    writer_->Flush();
  } catch (...) {
    Abandon();
    throw;
  }
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 ||
      (!temporary_.empty() && ::rename(temporary_.c_str(), target_.c_str()) != 0)) {
    int error = errno;
    Abandon();
    throw WriteError(error);
  }
  temporary_.clear();
  ReleaseTemporary();
}

void OutputFile::Abandon() noexcept {
  if (writer_) writer_->Discard();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
    ReleaseTemporary();
  }
}
