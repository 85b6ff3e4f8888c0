#include "store_space.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

std::optional<Reason> StorePressure(const StoreLevels& levels, uint64_t room, StoreQuota quota) {
  if (!levels.writable) return Reason::kStoreNotWritable;
  if (levels.free < levels.promised || levels.free - levels.promised < room)
    return Reason::kStoreOutOfDisk;
  const uint64_t most =
      quota.percent ? levels.size / 100 * quota.percent + levels.size % 100 * quota.percent / 100
                    : quota.bytes;
  if ((quota.percent || quota.bytes) &&
      (most < levels.used || most - levels.used < levels.promised ||
       most - levels.used - levels.promised < room))
    return Reason::kStoreFull;
  return std::nullopt;
}

StoreSpace::Promise::Promise(Promise&& other) noexcept : owner_(other.owner_) {
  other.owner_ = nullptr;
}

StoreSpace::Promise& StoreSpace::Promise::operator=(Promise&& other) noexcept {
  if (this != &other) {
    Release();
    owner_ = other.owner_;
    other.owner_ = nullptr;
  }
  return *this;
}

void StoreSpace::Promise::Release() {
  if (!owner_) return;
  std::lock_guard lock(owner_->mutex_);
  --owner_->promises_;
  owner_ = nullptr;
}

StoreSpace::StoreSpace(std::string folder, uint64_t room, StoreQuota quota,
                       std::chrono::milliseconds recount)
    : folder_(std::move(folder)),
      room_(room),
      quota_(quota),
      recount_(recount),
      used_(DiskUsage(folder_)),
      counted_(std::chrono::steady_clock::now()) {}

StoreLevels StoreSpace::Levels(std::unique_lock<std::mutex>& lock) {
  if (!counting_ && std::chrono::steady_clock::now() - counted_ >= recount_) {
    counting_ = true;
    addedWhileCounting_ = 0;
    lock.unlock();
    const uint64_t used = DiskUsage(folder_);
    lock.lock();
    counting_ = false;
    // What came in meanwhile may be counted twice until the next count:
    // too much, never too little.
    used_ = used + addedWhileCounting_;
    counted_ = std::chrono::steady_clock::now();
  }
  StoreLevels levels;
  levels.writable = ::access(folder_.c_str(), W_OK) == 0;
  levels.used = used_;
  levels.promised = promises_ * room_;
  struct statvfs info;
  if (::statvfs(folder_.c_str(), &info) == 0) {
    levels.free = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
    levels.size = static_cast<uint64_t>(info.f_blocks) * info.f_frsize;
  } else {
    levels.free = levels.size = UINT64_MAX;  // the store itself will tell
  }
  return levels;
}

StoreSpace::Promise StoreSpace::Reserve(Reason& why) {
  std::unique_lock lock(mutex_);
  if (std::optional<Reason> pressure = StorePressure(Levels(lock), room_, quota_)) {
    why = *pressure;
    return {};
  }
  ++promises_;
  return Promise(this);
}

std::optional<Reason> StoreSpace::Unready() {
  std::unique_lock lock(mutex_);
  return StorePressure(Levels(lock), room_, quota_);
}

void StoreSpace::Added(uint64_t bytes) {
  std::lock_guard lock(mutex_);
  used_ += bytes;
  if (counting_) addedWhileCounting_ += bytes;
}

namespace {

// Blocks, not sizes: a sparse file takes only what it holds, and a small
// one a whole block.
uint64_t OnDisk(const struct stat& info) { return static_cast<uint64_t>(info.st_blocks) * 512; }

}  // namespace

uint64_t DiskUsage(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return 0;
  uint64_t used = OnDisk(info);
  if (!S_ISDIR(info.st_mode)) return used;
  std::error_code error;
  for (fs::recursive_directory_iterator
           entry(path, fs::directory_options::skip_permission_denied, error),
       end;
       !error && entry != end; entry.increment(error)) {
    if (entry.depth() == 0 && entry->path().filename() == kClassesFolder) {
      entry.disable_recursion_pending();
      continue;
    }
    if (::lstat(entry->path().c_str(), &info) == 0) used += OnDisk(info);  // gone: not counted
  }
  return used;
}
