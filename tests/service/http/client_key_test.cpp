// Whose share a request counts in: its peer's, or the trusted balancer's client's.
#include "client_key.h"

#include <gtest/gtest.h>

namespace {

// Runs a table of requests through ClientKey and compares the key each one is counted under. The
// forwarded field matters just when the peer is the trusted balancer, and then its last entry
// decides, because a client can write the earlier ones itself. An IPv4 address is its own key,
// while an IPv6 address is cut to its first 64 bits, so that hosts of one network share a key.
// Where the field gives no address, the key falls back to the peer.
TEST(ClientKey, IsThePeerOrTheAddressTheTrustedBalancerForwarded) {
  const struct {
    const char* what;
    const char* peer;
    // A field may occur twice, and then the order counts: the later one wins. Names match in
    // either case, as the lower-case row shows.
    HeaderFields fields;
    // The balancer's address, or empty to trust nobody. It also matches a peer that appears in the
    // IPv4-mapped form.
    const char* trusted;
    const char* key;
  } cases[] = {
      {"a peer is its address", "192.0.2.7", {}, "", "192.0.2.7"},
      {"an IPv6 peer is its /64", "2001:db8:1:2:aaaa::1", {}, "", "2001:db8:1:2::/64"},
      {"a mapped IPv4 address is IPv4", "::ffff:192.0.2.7", {}, "", "192.0.2.7"},
      {"nobody trusted: the field is not believed",
       "192.0.2.7",
       {{"X-Forwarded-For", "198.51.100.1"}},
       "",
       "192.0.2.7"},
      {"from another than the balancer: not believed",
       "192.0.2.8",
       {{"X-Forwarded-For", "198.51.100.1"}},
       "192.0.2.7",
       "192.0.2.8"},
      {"from the balancer: its client",
       "192.0.2.7",
       {{"x-forwarded-for", "198.51.100.1"}},
       "192.0.2.7",
       "198.51.100.1"},
      {"the balancer as an IPv4-mapped peer",
       "::ffff:192.0.2.7",
       {{"X-Forwarded-For", "198.51.100.1"}},
       "192.0.2.7",
       "198.51.100.1"},
      {"what the client sent comes first, the balancer's last",
       "192.0.2.7",
       {{"X-Forwarded-For", "203.0.113.9"}, {"X-Forwarded-For", "198.51.100.1"}},
       "192.0.2.7",
       "198.51.100.1"},
      {"a list: its last entry",
       "192.0.2.7",
       {{"X-Forwarded-For", "203.0.113.9, 198.51.100.1"}},
       "192.0.2.7",
       "198.51.100.1"},
      {"a forwarded IPv6 client is its /64",
       "192.0.2.7",
       {{"X-Forwarded-For", "2001:db8:5:6::9"}},
       "192.0.2.7",
       "2001:db8:5:6::/64"},
      {"in brackets with a port",
       "192.0.2.7",
       {{"X-Forwarded-For", "[2001:db8:5:6::9]:4711"}},
       "192.0.2.7",
       "2001:db8:5:6::/64"},
      {"IPv4 with a port",
       "192.0.2.7",
       {{"X-Forwarded-For", "198.51.100.1:4711"}},
       "192.0.2.7",
       "198.51.100.1"},
      {"no address in it: the balancer's own",
       "192.0.2.7",
       {{"X-Forwarded-For", "unknown"}},
       "192.0.2.7",
       "192.0.2.7"},
      {"no field from the balancer: its own", "192.0.2.7", {}, "192.0.2.7", "192.0.2.7"},
  };
  for (const auto& c : cases) EXPECT_EQ(ClientKey(c.peer, c.fields, c.trusted), c.key) << c.what;
}

}  // namespace
