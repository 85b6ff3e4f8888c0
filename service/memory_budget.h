// The memory the service holds for its answers, in bytes: each answer made
// in memory, from when the front hands it to the library until the library
// has sent it, and the block the library fills for each answer made as it
// is sent. Clients that read slowly keep their answers here; once the
// budget is spent, new requests are refused until they have taken them.
#pragma once

#include <atomic>
#include <cstddef>

class MemoryBudget {
 public:
  class Hold {
   public:
    Hold() = default;
    ~Hold() { Release(); }
    Hold(Hold&& other) noexcept : owner_(other.owner_), bytes_(other.bytes_) {
      other.owner_ = nullptr;
    }
    Hold& operator=(Hold&& other) noexcept;

   private:
    friend class MemoryBudget;
    Hold(MemoryBudget* owner, size_t bytes) : owner_(owner), bytes_(bytes) {}
    void Release();
    MemoryBudget* owner_ = nullptr;
    size_t bytes_ = 0;
  };

  explicit MemoryBudget(size_t most) : most_(most) {}
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  // Counts `bytes` until the hold goes, beyond the budget too: an answer
  // made is sent, and it is new requests that are refused.
  Hold Take(size_t bytes);
  // Nothing new may be taken in.
  bool Spent() const { return held_.load() >= most_; }
  size_t held() const { return held_.load(); }

 private:
  const size_t most_;
  std::atomic<size_t> held_{0};
};

// What a request that comes while the budget is spent is told, with 503
// and Retry-After, and what /readyz says meanwhile.
inline constexpr const char* kNoMemoryLeftTitle = "The service is busy";
inline constexpr const char* kNoMemoryLeft =
    "Too many answers are waiting for their clients to take them; try again in a moment.";
inline constexpr const char* kNoMemoryLeftReady =
    "the answers being sent hold the whole memory budget";
