/*
 * Checks how connections are counted per peer and what a new one is told at each count. PeerKey
 * decides which addresses count as one peer. Gate both decides and counts, so what it takes must
 * be given back through Closed and what it refuses through RefusedLeft.
 */
#include "peer_limit.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

namespace {

sockaddr_storage Address(const char* text) {
  sockaddr_storage storage{};
  if (auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
      ::inet_pton(AF_INET, text, &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    return storage;
  }
  // inet_pton returns 1 only for text it could read, so anything that is not IPv4 is tried as IPv6
  // here, and text that is neither fails the test.
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
  v6->sin6_family = AF_INET6;
  EXPECT_EQ(::inet_pton(AF_INET6, text, &v6->sin6_addr), 1) << text;
  return storage;
}

std::string KeyOf(const char* text) {
  sockaddr_storage address = Address(text);
  return PeerKey(reinterpret_cast<const sockaddr*>(&address));
}

// IPv6 addresses are told apart by their first 64 bits, here 2001:db8:1:2 against 2001:db8:1:3.
// Mapped IPv4 addresses count as IPv4: their first 64 bits are all zero, so they would otherwise
// share one key, which the last row rules out.
TEST(PeerLimit, CountsAnIpv6SubscribersWhole64AsOnePeer) {
  const struct {
    const char* one;
    const char* other;
    bool same;
  } cases[] = {
      {"2001:db8:1:2::1", "2001:db8:1:2:ffff:ffff:ffff:ffff", true},
      {"2001:db8:1:2::1", "2001:db8:1:3::1", false},
      {"::ffff:192.0.2.7", "192.0.2.7", true},
      {"192.0.2.7", "192.0.2.8", false},
      {"::ffff:192.0.2.7", "::ffff:192.0.2.8", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(KeyOf(c.one) == KeyOf(c.other), c.same) << c.one << " " << c.other;

  PeerLimit limit(2);
  sockaddr_storage first = Address("2001:db8::1"), second = Address("2001:db8::2");
  const auto* a = reinterpret_cast<const sockaddr*>(&first);
  const auto* b = reinterpret_cast<const sockaddr*>(&second);
  limit.Opened(a);
  limit.Opened(b);
  // A third address of the same /64 finds both places taken. `first` is overwritten for it, so
  // from here on `a` points to this address too.
  EXPECT_FALSE(limit.Admits(reinterpret_cast<const sockaddr*>(&(first = Address("2001:db8::99")))));
  limit.Closed(b);
  EXPECT_TRUE(limit.Admits(b));
}

// Past the limit a connection waits for its head to be refused in its
// terms, and past twice the limit it is turned away at once: answered
// either way, never reset.
TEST(PeerLimit, TakesThenRefusesAtTheHeadThenTurnsAway) {
  PeerLimit limit(2);
  sockaddr_storage one = Address("192.0.2.1"), other = Address("192.0.2.2");
  const auto* a = reinterpret_cast<const sockaddr*>(&one);
  const auto* b = reinterpret_cast<const sockaddr*>(&other);
  const GateAdmission expected[] = {GateAdmission::kTake, GateAdmission::kTake,
                                    GateAdmission::kRefuse, GateAdmission::kRefuse,
                                    GateAdmission::kTurnAway};
  // With a limit of 2, calls one and two are taken, three and four refused, and the fifth turned
  // away. That one is not counted, or the RefusedLeft below would not make room for another
  // refusal.
  for (GateAdmission admission : expected) EXPECT_EQ(limit.Gate(a), admission);
  EXPECT_EQ(limit.Gate(b), GateAdmission::kTake) << "another address";
  limit.RefusedLeft(a);
  EXPECT_EQ(limit.Gate(a), GateAdmission::kRefuse) << "a refused one gone";
  // Leaves one taken and two refused. The next is taken although three are still counted, so
  // refused connections do not use up the places of taken ones.
  limit.Closed(a);
  EXPECT_EQ(limit.Gate(a), GateAdmission::kTake) << "a taken one gone";
  EXPECT_EQ(PeerLimit(0).Gate(a), GateAdmission::kTake) << "no limit";
}

}  // namespace
