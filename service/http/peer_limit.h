// The connections each client address holds, so that one address cannot
// take them all. Kept here rather than by the HTTP library, so that every
// refusal can be counted, and answered: a connection past the limit is
// told 503 with Retry-After, never reset, since a class behind one
// address asks again.
#pragma once

#include <sys/socket.h>

#include <mutex>
#include <string>
#include <unordered_map>

#include "head_gate.h"

// The address a connection is counted under: an IPv4 address (also when
// mapped into IPv6), or an IPv6 address's /64, since one subscriber holds a
// whole /64; empty for one that is not IP.
std::string PeerKey(const sockaddr* address);

class PeerLimit {
 public:
  // At most `most` connections an address; 0: no limit.
  explicit PeerLimit(unsigned most) : most_(most) {}

  // Whether another connection from `address` may be taken.
  bool Admits(const sockaddr* address) const;
  void Opened(const sockaddr* address);
  void Closed(const sockaddr* address);

  // What the gate does with a new connection from `address`: takes it
  // (counted as Opened) while the address holds fewer than the most;
  // beyond, holds it until its head comes to refuse it in that head's
  // terms (JSON or a page), while fewer than the most more wait so; and
  // beyond both turns it away at once, with a refusal that needs no head.
  GateAdmission Gate(const sockaddr* address);
  // A connection Gate refused leaves the gate.
  void RefusedLeft(const sockaddr* address);

 private:
  const unsigned most_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, unsigned> open_;
  std::unordered_map<std::string, unsigned> refusing_;  // held until their head is whole
};
