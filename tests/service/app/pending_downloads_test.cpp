/*
 * Checks how links that were handed out are counted as pending: from the offer until they are
 * fetched or their window of 30 seconds runs out, with a conversion still at work counting as one
 * more. Time is passed in by the caller, so the tests step through it without waiting.
 */
#include "pending_downloads.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::chrono_literals;
using Clock = PendingDownloads::Clock;

TEST(PendingDownloads, CountsEachLinkUntilFetchedOrPastItsWindow) {
  const Clock::time_point t0{};
  PendingDownloads links(30s);
  EXPECT_EQ(links.Pending(t0), 0u);
  links.Offered("a", t0);
  links.Offered("b", t0 + 10s);
  links.Offered("a", t0 + 20s);  // handed out again: its window starts again
  EXPECT_EQ(links.Pending(t0 + 20s), 2u);
  links.Fetched("b");
  links.Fetched("unknown");
  EXPECT_EQ(links.Pending(t0 + 20s), 1u);
  EXPECT_EQ(links.Pending(t0 + 49s), 1u) << "a's window runs from its last offer";
  // The window is half open: offered again at 20 s, the link still counts at 49 s and is gone at
  // exactly 50 s.
  EXPECT_EQ(links.Pending(t0 + 50s), 0u);
}

TEST(PendingDownloads, CountsAConversionUntilItsLinkIsOffered) {
  const Clock::time_point t0{};
  PendingDownloads links(30s);
  {
    PendingDownloads::Answering answering(&links);
    EXPECT_EQ(links.Pending(t0), 1u) << "its link may yet come";
    links.Offered("a", t0);
    EXPECT_EQ(links.Pending(t0), 2u);
  }
  EXPECT_EQ(links.Pending(t0), 1u) << "the link itself, once answered";
  links.Fetched("a");
  EXPECT_EQ(links.Pending(t0), 0u);
}

}  // namespace
