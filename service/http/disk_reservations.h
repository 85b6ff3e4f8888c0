// Room on a disk promised to uploads whose bodies are still coming, so
// that many heads announcing large bodies cannot all count on the same
// free space.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

// Whether `wanted` bytes fit in `free` bytes beyond what is promised and
// not yet written. Pure, for the table test.
bool RoomFor(uint64_t wanted, uint64_t free, uint64_t promised, uint64_t written);

class DiskReservations {
 public:
  class Reservation {
   public:
    Reservation() = default;
    ~Reservation() { Release(); }
    Reservation(Reservation&& other) noexcept;
    Reservation& operator=(Reservation&& other) noexcept;

    explicit operator bool() const { return owner_ != nullptr; }
    uint64_t size() const { return size_; }
    // `bytes` more of it are on the disk now.
    void Wrote(uint64_t bytes);

   private:
    friend class DiskReservations;
    Reservation(DiskReservations* owner, uint64_t size) : owner_(owner), size_(size) {}
    void Release();

    DiskReservations* owner_ = nullptr;
    uint64_t size_ = 0;
    uint64_t written_ = 0;
  };

  explicit DiskReservations(std::string folder) : folder_(std::move(folder)) {}
  DiskReservations(const DiskReservations&) = delete;
  DiskReservations& operator=(const DiskReservations&) = delete;

  // Room for `bytes` on the folder's disk, or an empty reservation.
  Reservation Reserve(uint64_t bytes);

 private:
  const std::string folder_;
  std::mutex mutex_;
  uint64_t promised_ = 0;  // by the reservations alive
  uint64_t written_ = 0;   // of that, already on the disk
};
