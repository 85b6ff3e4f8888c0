// Who a request comes from, for the shares of slots and budgets each
// client gets (fair_share.h): the peer's address, an IPv6 address as its
// /64 (one subscriber holds a whole /64), or, for a request that came
// through the trusted balancer, the address the balancer put last into
// X-Forwarded-For. From anyone else the field is not believed: a client
// could name a new address on every request and escape its share.
#pragma once

#include <string>
#include <string_view>

#include "request_head.h"

// "192.0.2.7", "2001:db8:1:2::/64"; an IPv4-mapped IPv6 address as IPv4;
// empty when `address` is none.
std::string AddressKey(std::string_view address);

// The key of a request from `peer` (an address as text) with `fields`. A
// balancer adds its own field after any the client sent: the last address
// of the last X-Forwarded-For is its. Without one, or with one that holds
// no address, the balancer's own key.
std::string ClientKey(std::string_view peer, const HeaderFields& fields,
                      std::string_view trustedProxy);
