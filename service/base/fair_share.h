// How one resource (job slots, queue places, the memory budget, the files
// held for connections) is shared among clients. Shares apply only under
// contention: a client may use all of a resource nobody else wants; while
// others hold or wait for some, it keeps at most half. So a class behind
// one address may use the whole service alone, and never shuts another
// client out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

// A resource as one client sees it when it asks for more.
struct Share {
  uint64_t size = 0;  // of the whole resource
  uint64_t mine = 0;  // held by the client that asks
  // Held by the other clients, each counted up to half of `size`: what a
  // client holds beyond half is borrowed while nobody else wants it, and
  // shuts nobody out when somebody does.
  uint64_t others = 0;
  bool othersWant = false;  // another client holds some, or waits for some
};

// Whether the client may take `more` now. Alone, it may take up to the
// whole size; while others want some, up to half. What the clients hold,
// each counted up to half, stays within the size: so one client's holding
// never keeps another out, and all hold at most one and a half times the
// size together.
bool ShareAdmits(const Share& share, uint64_t more);

// Half of `size`, rounded up: the most a client keeps under contention.
inline uint64_t HalfOf(uint64_t size) { return size / 2 + size % 2; }

// What each client holds of one resource, kept for ShareAdmits. Not
// locked: its owner's lock guards it.
class ClientShares {
 public:
  explicit ClientShares(uint64_t size) : size_(size) {}

  // The resource as `client` sees it now.
  Share For(std::string_view client) const;
  // `client` takes `count` more under one hold (a hold of 0 says that it
  // wants some), or gives back what one hold took.
  void Add(std::string_view client, uint64_t count);
  void Remove(std::string_view client, uint64_t count);

  uint64_t size() const { return size_; }
  uint64_t held() const { return held_; }
  // What all hold, each counted up to half: a client that holds nothing
  // may take some while this is below the size.
  uint64_t counted() const { return counted_; }

 private:
  struct Holding {
    uint64_t held = 0;
    uint64_t holds = 0;
  };
  uint64_t Counted(uint64_t held) const { return held < HalfOf(size_) ? held : HalfOf(size_); }

  const uint64_t size_;
  std::unordered_map<std::string, Holding> clients_;  // those with a hold
  uint64_t held_ = 0;
  uint64_t counted_ = 0;
};
