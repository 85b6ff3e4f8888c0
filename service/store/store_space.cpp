/*
 * Decides whether one more PDF fits the disk, the quota and its client's share, and keeps the sums
 * that answer rests on. Reserve and Shortfall work from a cached folder count plus the outstanding
 * promises, while Added, Stored and Gone adjust the sums between counts. A client's hold passes
 * from promise to PDF: Stored adds the real bytes, and the end of the Promise takes room_ off
 * again. StoreSpace's public methods lock mutex_, and its private helpers expect it held.
 */
#include "store_space.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

uint64_t QuotaBytes(uint64_t size, StoreQuota quota) {
  // The size is split at 100 so that the product cannot overflow on a large disk: 10 percent of
  // 250 is 2 * 10 + 50 * 10 / 100 = 25.
  return quota.percent ? size / 100 * quota.percent + size % 100 * quota.percent / 100
                       : quota.bytes;
}

namespace {

uint64_t SaturatingSum(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

}  // namespace

uint64_t QuotaShortfall(const StoreLevels& levels, uint64_t room, StoreQuota quota) {
  if (!quota.percent && !quota.bytes) return 0;
  const uint64_t most = QuotaBytes(levels.size, quota);
  // A sum that wrapped round would look small and pass the quota, so it stops at UINT64_MAX
  // instead.
  const uint64_t wanted = SaturatingSum(SaturatingSum(levels.used, levels.promised), room);
  // With 70 used, 20 promised, a room of 20 and a quota of 100, the shortfall is 10.
  return wanted > most ? wanted - most : 0;
}

std::optional<Reason> StorePressure(const StoreLevels& levels, uint64_t room, StoreQuota quota) {
  if (!levels.writable) return Reason::kStoreNotWritable;
  // The first test guards the subtraction in the second, which is unsigned and would wrap to a
  // huge number.
  if (levels.free < levels.promised || levels.free - levels.promised < room)
    return Reason::kStoreOutOfDisk;
  if (QuotaShortfall(levels, room, quota) > 0) return Reason::kStoreFull;
  return std::nullopt;
}

StoreSpace::Promise::Promise(Promise&& other) noexcept
    : owner_(other.owner_), client_(std::move(other.client_)) {
  // Without this the moved-from promise would give the same room back a second time when
  // destroyed.
  other.owner_ = nullptr;
}

StoreSpace::Promise& StoreSpace::Promise::operator=(Promise&& other) noexcept {
  if (this != &other) {
    Release();
    owner_ = other.owner_;
    client_ = std::move(other.client_);
    other.owner_ = nullptr;
  }
  return *this;
}

void StoreSpace::Promise::Release() {
  if (!owner_) return;
  // Takes the owner's mutex, so a promise must not end while its thread holds that mutex, nor
  // outlive the StoreSpace.
  std::lock_guard lock(owner_->mutex_);
  --owner_->promises_;
  owner_->Unhold(client_, owner_->room_);
  owner_ = nullptr;
}

StoreSpace::StoreSpace(std::string folder, uint64_t room, StoreQuota quota,
                       std::chrono::milliseconds recount,
                       std::function<bool(std::string_view)> isPdf)
    : folder_(std::move(folder)),
      room_(room),
      quota_(quota),
      recount_(recount),
      isPdf_(std::move(isPdf)),
      counted_(std::chrono::steady_clock::now()) {
  const StoreUsage usage = FolderUsage(folder_, isPdf_);
  used_ = usage.bytes;
  pdfs_ = usage.pdfs;
}

void StoreSpace::Refresh(std::unique_lock<std::mutex>& lock) {
  if (counting_ || std::chrono::steady_clock::now() - counted_ < recount_) return;
  counting_ = true;
  // Cleared before the lock is let go, so that every file added during the count is noted.
  addedWhileCounting_ = {};
  lock.unlock();
  const StoreUsage usage = FolderUsage(folder_, isPdf_);
  lock.lock();
  counting_ = false;
  // What came in meanwhile may be counted twice until the next count:
  // too much, never too little.
  used_ = usage.bytes + addedWhileCounting_.bytes;
  pdfs_ = usage.pdfs + addedWhileCounting_.pdfs;
  counted_ = std::chrono::steady_clock::now();
}

StoreUsage StoreSpace::Usage() {
  std::unique_lock lock(mutex_);
  Refresh(lock);
  return {pdfs_, used_};
}

StoreLevels StoreSpace::Levels(std::unique_lock<std::mutex>& lock) {
  Refresh(lock);
  StoreLevels levels;
  levels.writable = ::access(folder_.c_str(), W_OK) == 0;
  levels.used = used_;
  // Each promise weighs the full room_, whatever size its PDF turns out to have.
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

void StoreSpace::Hold(const std::string& client, uint64_t bytes) { held_[client] += bytes; }

void StoreSpace::Unhold(const std::string& client, uint64_t bytes) {
  auto found = held_.find(client);
  if (found == held_.end()) return;
  // An entry that reaches zero has to go, because ShareFor takes every other client found in held_
  // as wanting room.
  if (found->second <= bytes)
    held_.erase(found);
  else
    found->second -= bytes;
}

Share StoreSpace::ShareFor(std::string_view client, uint64_t quota, Clock::time_point now) {
  // Whoever deletes a PDF past its deadline, another instance too, it
  // leaves the share of its client then.
  while (!ends_.empty() && ends_.begin()->first <= now) {
    // The id may be missing here: Gone erases it from owned_ but leaves its entry in ends_ until
    // the deadline.
    auto found = owned_.find(ends_.begin()->second);
    if (found != owned_.end()) {
      Unhold(found->second.client, found->second.bytes);
      owned_.erase(found);
    }
    ends_.erase(ends_.begin());
  }
  std::erase_if(refused_, [now](const auto& refusal) { return refusal.second + kWanting <= now; });
  Share share{quota, 0, 0, false};
  for (const auto& [who, bytes] : held_) {
    if (who == client) {
      share.mine = bytes;
      continue;
    }
    // Another client's holding counts up to HalfOf(quota) and no further.
    share.others += std::min(bytes, HalfOf(quota));
    share.othersWant = true;
  }
  for (const auto& refusal : refused_) share.othersWant |= refusal.first != client;
  return share;
}

StoreSpace::Promise StoreSpace::Reserve(Reason& why, std::string_view client,
                                        Clock::time_point now) {
  std::unique_lock lock(mutex_);
  const StoreLevels levels = Levels(lock);
  std::optional<Reason> pressure = StorePressure(levels, room_, quota_);
  const uint64_t quota = QuotaBytes(levels.size, quota_);
  // A quota of 0 means none is set, and then no share is checked either.
  if (!pressure && quota && !ShareAdmits(ShareFor(client, quota, now), room_))
    pressure = Reason::kStoreFull;
  if (pressure) {
    why = *pressure;
    // Only a refusal for fullness marks the client as wanting room, which then weighs on the
    // others' shares for kWanting.
    if (why == Reason::kStoreFull) refused_[std::string(client)] = now;
    return {};
  }
  ++promises_;
  Hold(std::string(client), room_);
  return Promise(this, std::string(client));
}

uint64_t StoreSpace::Shortfall(std::string_view client, Clock::time_point now) {
  std::unique_lock lock(mutex_);
  const StoreLevels levels = Levels(lock);
  if (!levels.writable || levels.free < levels.promised || levels.free - levels.promised < room_)
    return 0;
  const uint64_t quota = QuotaBytes(levels.size, quota_);
  if (quota && !ShareAdmits(ShareFor(client, quota, now), room_)) return 0;
  return QuotaShortfall(levels, room_, quota_);
}

void StoreSpace::Stored(const std::string& id, std::string_view client, uint64_t bytes,
                        Clock::time_point deadline) {
  std::lock_guard lock(mutex_);
  // An id already known is left as it was, so its bytes are not held twice.
  if (!owned_.emplace(id, Owned{std::string(client), bytes}).second) return;
  Hold(std::string(client), bytes);
  ends_.emplace(deadline, id);
}

void StoreSpace::Gone(const std::string& id, uint64_t bytes) {
  std::lock_guard lock(mutex_);
  // Stops at zero, since a recount after the deletion may already have left these bytes out.
  used_ -= std::min(used_, bytes);
  pdfs_ -= pdfs_ > 0;
  auto found = owned_.find(id);
  if (found == owned_.end()) return;
  Unhold(found->second.client, found->second.bytes);
  owned_.erase(found);
}

std::optional<Reason> StoreSpace::Unready() {
  std::unique_lock lock(mutex_);
  return StorePressure(Levels(lock), room_, quota_);
}

void StoreSpace::Added(uint64_t bytes, bool pdf) {
  std::lock_guard lock(mutex_);
  used_ += bytes;
  pdfs_ += pdf;
  if (!counting_) return;
  addedWhileCounting_.bytes += bytes;
  addedWhileCounting_.pdfs += pdf;
}

namespace {

// Blocks, not sizes: a sparse file takes only what it holds, and a small
// one a whole block.
uint64_t OnDisk(const struct stat& info) { return static_cast<uint64_t>(info.st_blocks) * 512; }

}  // namespace

uint64_t DiskUsage(const std::string& path) { return FolderUsage(path, {}).bytes; }

StoreUsage FolderUsage(const std::string& folder,
                       const std::function<bool(std::string_view name)>& isPdf) {
  struct stat info;
  // A path that does not exist takes nothing, so DiskUsage can be asked about a thumbnail that was
  // never made.
  if (::lstat(folder.c_str(), &info) != 0) return {};
  StoreUsage usage{0, OnDisk(info)};
  if (!S_ISDIR(info.st_mode)) return usage;
  std::error_code error;
  for (fs::recursive_directory_iterator
           entry(folder, fs::directory_options::skip_permission_denied, error),
       end;
       !error && entry != end; entry.increment(error)) {
    // Only a direct child of the folder is passed over; the same name deeper down is counted like
    // the rest.
    if (entry.depth() == 0 && entry->path().filename() == kClassesFolder) {
      entry.disable_recursion_pending();
      continue;
    }
    if (::lstat(entry->path().c_str(), &info) != 0) continue;  // gone: not counted
    usage.bytes += OnDisk(info);
    // An empty isPdf ends the test before it is called, so DiskUsage can pass none.
    usage.pdfs += isPdf && entry.depth() == 0 && S_ISREG(info.st_mode) &&
                  isPdf(entry->path().filename().string());
  }
  return usage;
}
