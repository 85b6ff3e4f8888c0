/*
 * Counts the links still to be fetched and the conversions still answering under one mutex, so
 * that Pending() gives one consistent number.
 */
#include "pending_downloads.h"

#include <algorithm>

void PendingDownloads::Offered(const std::string& id, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (offered_.size() >= forgetAt_) {
    Forget(now);
    // Doubling keeps sweeps rare as the map grows: if 100 links survive this one, the next comes
    // at 200.
    forgetAt_ = std::max<size_t>(64, offered_.size() * 2);
  }
  offered_[id] = now;
}

void PendingDownloads::Fetched(const std::string& id) {
  std::lock_guard lock(mutex_);
  offered_.erase(id);
}

size_t PendingDownloads::Pending(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  Forget(now);
  return offered_.size() + answering_;
}

PendingDownloads::Answering::Answering(PendingDownloads* downloads) : downloads_(downloads) {
  if (!downloads_) return;
  std::lock_guard lock(downloads_->mutex_);
  ++downloads_->answering_;
}

PendingDownloads::Answering::~Answering() {
  if (!downloads_) return;
  std::lock_guard lock(downloads_->mutex_);
  --downloads_->answering_;
}

// The caller holds mutex_.
void PendingDownloads::Forget(Clock::time_point now) {
  std::erase_if(offered_, [&](const auto& link) { return now - link.second >= window_; });
}
