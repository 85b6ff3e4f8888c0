// The fair-share rule: all of what nobody else wants, half under contention.
#include "fair_share.h"

#include <gtest/gtest.h>

namespace {

// A table of single decisions: one share, one ask, and whether it is let in. The rows marked
// "alone" have no one else wanting any, so only the whole limits them.
TEST(FairShare, AllOfWhatNobodyElseWantsHalfWhileOthersDo) {
  const struct {
    const char* what;
    // In order: the size of the whole, what the asking client holds, what the others are counted
    // as holding, and whether they want any. With {7, 3, 0, true} half of 7 rounds up to 4, so one
    // more is admitted at 3 and refused at 4.
    Share share;
    // An ask of 0 tests the present hold itself: 8 of 10 is refused while others want, being over
    // 5.
    uint64_t more;
    bool admitted;
  } cases[] = {
      {"alone, up to the whole", {10, 9, 0, false}, 1, true},
      {"alone, never past it", {10, 10, 0, false}, 1, false},
      {"alone, a large ask at once", {10, 0, 0, false}, 11, false},
      {"others want: up to half", {10, 4, 1, true}, 1, true},
      {"others want: not past half", {10, 5, 1, true}, 1, false},
      {"a newcomer beside one who holds the whole", {10, 0, 5, true}, 5, true},
      {"but not past the other half", {10, 0, 5, true}, 6, false},
      {"two at half each leave nothing to a third", {10, 0, 10, true}, 1, false},
      {"an odd size: half is rounded up", {7, 3, 0, true}, 1, true},
      {"an odd size: and no further", {7, 4, 0, true}, 1, false},
      {"one slot: a newcomer waits for the one who has it", {1, 0, 1, true}, 1, false},
      {"one slot: taken when nobody holds it", {1, 0, 0, true}, 1, true},
      {"nothing asked is always fine within the share", {10, 5, 5, true}, 0, true},
      {"a share over half while others want takes nothing", {10, 8, 2, true}, 0, false},
      {"an empty resource gives nothing", {0, 0, 0, false}, 1, false},
  };
  for (const auto& c : cases) EXPECT_EQ(ShareAdmits(c.share, c.more), c.admitted) << c.what;
}

TEST(FairShare, CountsEachClientUpToHalfAndForgetsThoseWithoutAHold) {
  ClientShares shares(10);
  // Alone, a client may hold 9 of 10, yet it is counted as 5, which leaves 5 for a newcomer.
  shares.Add("class", 9);
  EXPECT_EQ(shares.counted(), 5u) << "what is borrowed beyond half counts for nobody";
  Share newcomer = shares.For("teacher");
  EXPECT_EQ(newcomer.others, 5u);
  EXPECT_TRUE(newcomer.othersWant);
  EXPECT_TRUE(ShareAdmits(newcomer, 5));
  EXPECT_FALSE(shares.For("class").othersWant) << "alone, the class may have it all";

  // A hold of size 0 is enough to make the others see someone waiting.
  shares.Add("teacher", 0);  // asks, holding nothing yet
  EXPECT_TRUE(shares.For("class").othersWant);
  EXPECT_FALSE(ShareAdmits(shares.For("class"), 1)) << "over half while another wants";
  shares.Add("teacher", 3);
  EXPECT_EQ(shares.held(), 12u);
  // The class counts 5 of its 9 and the teacher all 3, so 8 are counted where 12 are held.
  EXPECT_EQ(shares.counted(), 8u);

  // Both holds of the teacher are given back, the empty one too, before the class is alone again.
  shares.Remove("teacher", 3);
  shares.Remove("teacher", 0);
  EXPECT_FALSE(shares.For("class").othersWant) << "a client without a hold wants nothing";
  shares.Remove("class", 9);
  EXPECT_EQ(shares.held(), 0u);
  EXPECT_EQ(shares.counted(), 0u);
}

}  // namespace
