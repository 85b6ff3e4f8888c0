// The descriptors of files held for connections: bodies being written and
// PDFs, thumbnails and zips being sent. Counted apart from the connections
// themselves, so that clients who take their answers slowly cannot use up
// the descriptors that conversions and new uploads need.
#pragma once

#include <atomic>
#include <cstddef>

class FileBudget {
 public:
  class Hold {
   public:
    Hold() = default;
    ~Hold() { Release(); }
    Hold(Hold&& other) noexcept : owner_(other.owner_), count_(other.count_) {
      other.owner_ = nullptr;
    }
    Hold& operator=(Hold&& other) noexcept;
    explicit operator bool() const { return owner_ != nullptr; }

   private:
    friend class FileBudget;
    Hold(FileBudget* owner, size_t count) : owner_(owner), count_(count) {}
    void Release();
    FileBudget* owner_ = nullptr;
    size_t count_ = 0;
  };

  explicit FileBudget(size_t most) : most_(most) {}
  FileBudget(const FileBudget&) = delete;
  FileBudget& operator=(const FileBudget&) = delete;

  // `count` more files, held until the hold goes; an empty hold when fewer
  // are left.
  Hold Take(size_t count);
  // No file is left to take.
  bool Spent() const { return held_.load() >= most_; }

 private:
  const size_t most_;
  std::atomic<size_t> held_{0};
};

// What a request that finds no file left to take is told, with 503 and
// Retry-After, and what /readyz says while none is left.
inline constexpr const char* kNoFileLeftTitle = "The service is busy";
inline constexpr const char* kNoFileLeft =
    "Too many files are being sent or received now; try again in a moment.";
inline constexpr const char* kNoFileLeftReady = "too many files are being sent or received";
