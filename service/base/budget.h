// A count of what requests hold (descriptors, bytes) against a most,
// shared among clients by the fair-share rule (fair_share.h): a client
// may hold up to the whole most while nobody else holds some, and at most
// half while anybody does. Each hold gives its share back when it goes.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

#include "fair_share.h"

class Budget {
 public:
  class Hold {
   public:
    Hold() = default;
    ~Hold() { Release(); }
    Hold(Hold&& other) noexcept
        : owner_(other.owner_), client_(std::move(other.client_)), count_(other.count_) {
      other.owner_ = nullptr;
    }
    Hold& operator=(Hold&& other) noexcept;
    explicit operator bool() const { return owner_ != nullptr; }

   private:
    friend class Budget;
    Hold(Budget* owner, std::string_view client, size_t count)
        : owner_(owner), client_(client), count_(count) {}
    void Release();
    Budget* owner_ = nullptr;
    std::string client_;
    size_t count_ = 0;
  };

  explicit Budget(size_t most) : shares_(most) {}
  Budget(const Budget&) = delete;
  Budget& operator=(const Budget&) = delete;

  // `count` more for `client`, held until the hold goes; an empty hold
  // when its share does not allow that much now.
  Hold Take(size_t count, std::string_view client = {});
  // `count` more, counted past the share and the most too: what is already
  // made is sent, and it is new requests that are refused. A charge of 0
  // says that the client wants some, so that others keep to their half.
  Hold Charge(size_t count, std::string_view client = {});
  // `client` may take nothing more in now.
  bool Spent(std::string_view client = {}) const;
  // Nobody may take anything in: not even a client that holds nothing.
  bool Full() const;
  size_t held() const;
  size_t most() const { return shares_.size(); }

 private:
  mutable std::mutex mutex_;
  ClientShares shares_;
};
