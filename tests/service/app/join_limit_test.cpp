// The limit on wrong join codes: a client that tries codes is stopped, a
// class behind its address still joins.
#include "join_limit.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::seconds;
using Clock = JoinLimit::Clock;

TEST(JoinLimit, TwentyWrongCodesAMinuteAreToldSoAndTheNextOnesWait) {
  JoinLimit limit;
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < 20; ++i) {
    const Clock::time_point at = start + seconds(i);
    ASSERT_FALSE(limit.Look("192.0.2.1", at)) << i;
    ASSERT_FALSE(limit.Wrong("192.0.2.1", at)) << "wrong code " << i + 1 << " is a plain 404";
  }
  // The 21st at second 30: it waits until the second of the minute's
  // wrong codes is a minute old.
  ASSERT_FALSE(limit.Look("192.0.2.1", start + seconds(30)));
  EXPECT_EQ(limit.Wrong("192.0.2.1", start + seconds(30)), seconds(31));
  EXPECT_FALSE(limit.Wrong("192.0.2.2", start + seconds(30))) << "another client is not counted";
  // A minute after the first two, the client may be wrong again.
  ASSERT_FALSE(limit.Look("192.0.2.1", start + seconds(62)));
  EXPECT_FALSE(limit.Wrong("192.0.2.1", start + seconds(62)));
}

TEST(JoinLimit, AClientPastItStillHasCodesLookedUpAtAClassesPace) {
  JoinLimit limit({.wrong = 20, .whileLimited = 60, .window = seconds(60), .clients = 100});
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < 30; ++i) limit.Wrong("school", start);
  // Thirty pupils typing the right code, twice over, in the same minute.
  for (int i = 0; i < 60; ++i) ASSERT_FALSE(limit.Look("school", start + seconds(1))) << i;
  EXPECT_EQ(limit.Look("school", start + seconds(2)), seconds(59)) << "then trying is as slow";
  EXPECT_FALSE(limit.Look("another school", start + seconds(2)));
  // Once the wrong codes are a minute old, nothing is counted any more.
  for (int i = 0; i < 100; ++i) ASSERT_FALSE(limit.Look("school", start + seconds(61))) << i;
}

TEST(JoinLimit, RemembersAtMostItsClientsAndForgetsTheIdleFirst) {
  JoinLimit limit({.wrong = 1, .whileLimited = 1, .window = seconds(60), .clients = 3});
  const Clock::time_point start = Clock::now();
  limit.Wrong("old", start);
  limit.Wrong("trying", start + seconds(50));
  limit.Wrong("trying", start + seconds(50));
  // "old" is idle by now and goes first; "trying" stays limited.
  for (const char* client : {"a", "b"}) limit.Wrong(client, start + seconds(61));
  EXPECT_EQ(limit.remembered(), 3u);
  EXPECT_TRUE(limit.Wrong("trying", start + seconds(62)));
  // Beyond as many busy clients as it keeps, one of them is forgotten.
  for (int i = 0; i < 10; ++i) limit.Wrong("c" + std::to_string(i), start + seconds(63));
  EXPECT_EQ(limit.remembered(), 3u);
}

}  // namespace
