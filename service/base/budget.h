// A count of what requests hold (descriptors, bytes) against a most. Each
// hold gives its share back when it goes.
#pragma once

#include <atomic>
#include <cstddef>

class Budget {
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
    friend class Budget;
    Hold(Budget* owner, size_t count) : owner_(owner), count_(count) {}
    void Release();
    Budget* owner_ = nullptr;
    size_t count_ = 0;
  };

  explicit Budget(size_t most) : most_(most) {}
  Budget(const Budget&) = delete;
  Budget& operator=(const Budget&) = delete;

  // `count` more, held until the hold goes; an empty hold when that would
  // pass the most.
  Hold Take(size_t count);
  // `count` more, counted past the most too: what is already made is sent,
  // and it is new requests that are refused.
  Hold Charge(size_t count);
  // Nothing new may be taken in.
  bool Spent() const { return held_.load() >= most_; }
  size_t held() const { return held_.load(); }

 private:
  const size_t most_;
  std::atomic<size_t> held_{0};
};
