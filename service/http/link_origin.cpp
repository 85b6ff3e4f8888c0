/*
 * Builds the start of a link from the Host field, with https only when the peer is the given proxy
 * and the last forwarded scheme says so. Addresses are compared as bytes, so that different
 * spellings of one address match.
 */
#include "link_origin.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>

#include "host_name.h"
#include "text.h"

namespace {

// An address as the 16 bytes of its IPv6 form; nullopt when it is neither.
std::optional<std::array<unsigned char, 16>> AddressBytes(std::string_view text) {
  std::string address(text);
  std::array<unsigned char, 16> bytes{};
  in_addr v4;
  if (::inet_pton(AF_INET, address.c_str(), &v4) == 1) {
    // Ten zero bytes, two of 0xff, then the four of IPv4: the same bytes that inet_pton gives for
    // the mapped spelling.
    bytes[10] = bytes[11] = 0xff;
    std::copy_n(reinterpret_cast<const unsigned char*>(&v4), 4, bytes.begin() + 12);
    return bytes;
  }
  if (::inet_pton(AF_INET6, address.c_str(), bytes.data()) == 1) return bytes;
  return std::nullopt;
}

// The proxy adds its value last, after any that the client sent.
bool SaysHttps(const HttpRequest& request) {
  const std::string* proto = nullptr;
  for (const auto& [name, value] : request.headers) {
    // There is no break, so the last field of that name wins.
    if (EqualsIgnoringCase(name, "x-forwarded-proto")) proto = &value;
  }
  if (!proto) return false;
  // Of "http, https" only the part after the last comma counts, here "https" once trimmed.
  std::string_view last = *proto;
  size_t comma = last.rfind(',');
  if (comma != std::string_view::npos) last.remove_prefix(comma + 1);
  return EqualsIgnoringCase(Trim(last), "https");
}

}  // namespace

bool IsSameAddress(std::string_view peer, std::string_view trusted) {
  auto a = AddressBytes(peer), b = AddressBytes(trusted);
  // Text that is no address matches nothing, not even itself.
  return a && b && *a == *b;
}

std::optional<std::string> LinkOrigin(const HttpRequest& request, std::string_view trustedProxy) {
  const std::string* host = request.Header("Host");
  if (!host || !IsPlainHost(*host)) return std::nullopt;
  bool https =
      !trustedProxy.empty() && IsSameAddress(request.peer, trustedProxy) && SaysHttps(request);
  return (https ? "https://" : "http://") + *host;
}
