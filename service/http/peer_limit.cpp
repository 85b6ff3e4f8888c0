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
    return std::string(bytes, 8) + "/64";
  }
  return "";
}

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
  if (found == open_.end()) return;
  if (--found->second == 0) open_.erase(found);
}
