/*
 * Counts connections per address key in two tables under one mutex: those open, and those held
 * only to be refused. What Gate adds to a table must be taken off again by Closed or RefusedLeft,
 * according to its answer.
 */
#include "peer_limit.h"

#include <netinet/in.h>

std::string PeerKey(const sockaddr* address) {
  if (!address) return "";
  if (address->sa_family == AF_INET) {
    const auto* ip = reinterpret_cast<const sockaddr_in*>(address);
    return std::string(reinterpret_cast<const char*>(&ip->sin_addr), sizeof ip->sin_addr);
  }
  if (address->sa_family == AF_INET6) {
    const auto* ip = reinterpret_cast<const sockaddr_in6*>(address);
    const char* bytes = reinterpret_cast<const char*>(&ip->sin6_addr);
    if (IN6_IS_ADDR_V4MAPPED(&ip->sin6_addr)) return std::string(bytes + 12, 4);
    // Eleven bytes in all, so it cannot equal the four-byte key of an IPv4 address.
    return std::string(bytes, 8) + "/64";
  }
  return "";
}

// Reserves nothing: the count rises in Opened, whereas Gate checks and counts under one lock.
bool PeerLimit::Admits(const sockaddr* address) const {
  if (most_ == 0) return true;
  std::lock_guard lock(mutex_);
  auto found = open_.find(PeerKey(address));
  return found == open_.end() || found->second < most_;
}

void PeerLimit::Opened(const sockaddr* address) {
  if (most_ == 0) return;
  std::lock_guard lock(mutex_);
  ++open_[PeerKey(address)];
}

void PeerLimit::Closed(const sockaddr* address) {
  if (most_ == 0) return;
  std::lock_guard lock(mutex_);
  auto found = open_.find(PeerKey(address));
  // Without an entry there is nothing to lower, and the unsigned count must not wrap below zero.
  if (found == open_.end()) return;
  if (--found->second == 0) open_.erase(found);
}

GateAdmission PeerLimit::Gate(const sockaddr* address) {
  if (most_ == 0) return GateAdmission::kTake;
  std::lock_guard lock(mutex_);
  const std::string key = PeerKey(address);
  if (unsigned& open = open_[key]; open < most_) {
    ++open;
    return GateAdmission::kTake;
  }
  // With most_ at 2 and none leaving, an address has connections 1 and 2 taken, 3 and 4 refused,
  // and 5 turned away.
  if (unsigned& refusing = refusing_[key]; refusing < most_) {
    ++refusing;
    return GateAdmission::kRefuse;
  }
  return GateAdmission::kTurnAway;
}

void PeerLimit::RefusedLeft(const sockaddr* address) {
  if (most_ == 0) return;
  std::lock_guard lock(mutex_);
  auto found = refusing_.find(PeerKey(address));
  if (found == refusing_.end()) return;
  if (--found->second == 0) refusing_.erase(found);
}
