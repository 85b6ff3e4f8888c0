#include "work_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "conversion-service-";
// A folder is made under this name and renamed once locked, so that no
// other service can see it unlocked.
constexpr std::string_view kNewPrefix = ".conversion-service-new-";
constexpr auto kNewFolderLife = std::chrono::minutes(1);

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

// An open descriptor on the folder with its lock taken, or none when
// another process holds the lock or the folder is not a folder of ours.
FileDescriptor LockOurFolder(const fs::path& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info;
  if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || info.st_uid != ::getuid() ||
      ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
    return FileDescriptor();
  return fd;
}

bool IsOld(const fs::path& path) {
  std::error_code error;
  auto written = fs::last_write_time(path, error);
  return !error && written < fs::file_time_type::clock::now() - kNewFolderLife;
}

// Removes `folder` and all in it. Children of a killed service may still
// be ending for a moment, their files vanishing or appearing meanwhile:
// an entry that vanished is no failure, and the removal is tried again
// while the folder is still there.
void RemoveWhole(const fs::path& folder) {
  constexpr int kTries = 50;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    std::error_code error;
    fs::remove_all(folder, error);
    if (!fs::exists(folder, error) && !error) return;
    ::usleep(10'000);
  }
}

}  // namespace

WorkFolder::WorkFolder() {
  const char* tmp = std::getenv("TMPDIR");
  base_ = tmp && *tmp ? tmp : "/tmp";
  RemoveStale();
  std::string made = base_ + "/" + std::string(kNewPrefix) + "XXXXXX";
  if (!::mkdtemp(made.data())) return;
  lock_ = LockOurFolder(made);
  std::string live = base_ + "/" + std::string(kPrefix) + made.substr(made.size() - 6);
  if (!lock_.valid() ||
      ::renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, live.c_str(), RENAME_NOREPLACE) != 0) {
    ::rmdir(made.c_str());
    return;
  }
  path_ = live;
}

WorkFolder::~WorkFolder() {
  std::error_code ignored;
  if (!path_.empty()) fs::remove_all(path_, ignored);
}

void WorkFolder::RemoveStale() const {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(base_, error)) {
    const std::string name = entry.path().filename().string();
    const bool live = StartsWith(name, kPrefix);
    if (!live && !(StartsWith(name, kNewPrefix) && IsOld(entry.path()))) continue;
    FileDescriptor lock = LockOurFolder(entry.path());
    if (!lock.valid()) continue;  // its service still runs, or it is not ours
    RemoveWhole(entry.path());
  }
}
