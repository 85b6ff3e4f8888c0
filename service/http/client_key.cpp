/*
 * Turns the address a request comes from into the key its client is counted under. ClientKey
 * starts from the peer, or, when that is the trusted proxy, from what LastAddress cuts out of the
 * forwarded list, and AddressKey brings either into one spelling.
 */
#include "client_key.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "link_origin.h"
#include "text.h"

namespace {

// The last entry of a comma-separated list, without a port or the
// brackets around an IPv6 address, as some balancers write them.
std::string_view LastAddress(std::string_view list) {
  std::string_view last = list;
  if (size_t comma = last.rfind(','); comma != std::string_view::npos)
    last.remove_prefix(comma + 1);
  last = Trim(last);
  if (last.starts_with('[')) {
    size_t close = last.find(']');
    return close == std::string_view::npos ? std::string_view() : last.substr(1, close - 1);
  }
  // One colon: an IPv4 address with a port.
  if (size_t colon = last.find(':'); colon != std::string_view::npos && last.rfind(':') == colon)
    last = last.substr(0, colon);
  // A bare IPv6 address has two colons or more and stays whole.
  return last;
}

}  // namespace

std::string AddressKey(std::string_view address) {
  const std::string text(address);
  char written[INET6_ADDRSTRLEN] = "";
  in_addr v4;
  if (::inet_pton(AF_INET, text.c_str(), &v4) == 1)
    return ::inet_ntop(AF_INET, &v4, written, sizeof written);
  in6_addr v6;
  if (::inet_pton(AF_INET6, text.c_str(), &v6) != 1) return "";
  if (IN6_IS_ADDR_V4MAPPED(&v6)) {
    std::memcpy(&v4, v6.s6_addr + 12, sizeof v4);
    return ::inet_ntop(AF_INET, &v4, written, sizeof written);
  }
  // Clearing the last 8 bytes gives a /64 one key: 2001:db8:1:2::7 and 2001:db8:1:2::9 both become
  // 2001:db8:1:2::/64.
  std::fill(v6.s6_addr + 8, v6.s6_addr + 16, 0);
  return std::string(::inet_ntop(AF_INET6, &v6, written, sizeof written)) + "/64";
}

std::string ClientKey(std::string_view peer, const HeaderFields& fields,
                      std::string_view trustedProxy) {
  if (!trustedProxy.empty() && IsSameAddress(peer, trustedProxy)) {
    const std::string* forwarded = nullptr;
    // No break here: a later field replaces an earlier one.
    for (const auto& [name, value] : fields) {
      if (EqualsIgnoringCase(name, "X-Forwarded-For")) forwarded = &value;
    }
    if (forwarded) {
      std::string key = AddressKey(LastAddress(*forwarded));
      if (!key.empty()) return key;
    }
  }
  std::string key = AddressKey(peer);
  // A peer that does not parse as an address is its own key, as it stands.
  return key.empty() ? std::string(peer) : key;
}
