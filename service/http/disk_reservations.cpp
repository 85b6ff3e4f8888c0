/*
 * Keeps two sums for one disk, the bytes promised and those of them already written. Reserve adds
 * to the first, Wrote to the second, and Release takes a reservation's share out of both, under
 * the owner's mutex.
 */
#include "disk_reservations.h"

#include <sys/statvfs.h>

#include <algorithm>

bool RoomFor(uint64_t wanted, uint64_t free, uint64_t promised, uint64_t written) {
  // With 100 promised and 30 written, 70 are still to come, so 200 free leave room for 130;
  // written bytes already lower the free count.
  const uint64_t outstanding = promised - std::min(written, promised);
  return free >= outstanding && free - outstanding >= wanted;
}

DiskReservations::Reservation::Reservation(Reservation&& other) noexcept
    : owner_(other.owner_), size_(other.size_), written_(other.written_) {
  // The source lets go, or its destructor would subtract the same bytes again.
  other.owner_ = nullptr;
}

DiskReservations::Reservation& DiskReservations::Reservation::operator=(
    Reservation&& other) noexcept {
  if (this != &other) {
    Release();
    owner_ = other.owner_;
    size_ = other.size_;
    written_ = other.written_;
    other.owner_ = nullptr;
  }
  return *this;
}

void DiskReservations::Reservation::Wrote(uint64_t bytes) {
  if (!owner_) return;
  // Beyond its size a body has no room promised; the file system tells.
  const uint64_t counted = std::min(bytes, size_ - written_);
  written_ += counted;
  std::lock_guard lock(owner_->mutex_);
  owner_->written_ += counted;
}

void DiskReservations::Reservation::Release() {
  if (!owner_) return;
  std::lock_guard lock(owner_->mutex_);
  owner_->promised_ -= size_;
  owner_->written_ -= written_;
  owner_ = nullptr;
}

DiskReservations::Reservation DiskReservations::Reserve(uint64_t bytes) {
  struct statvfs info;
  if (::statvfs(folder_.c_str(), &info) != 0) return {};
  const uint64_t free = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
  // Check and promise share one lock, so two calls cannot both take the same room.
  std::lock_guard lock(mutex_);
  if (!RoomFor(bytes, free, promised_, written_)) return {};
  promised_ += bytes;
  return Reservation(this, bytes);
}
