// What a budget lets requests hold, and when it gives it back.
#include "budget.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

TEST(Budget, TakesUpToItsMostAndChargesPastIt) {
  Budget budget(3);
  Budget::Hold two = budget.Take(2);
  EXPECT_TRUE(two);
  EXPECT_FALSE(budget.Take(2)) << "would pass the most";
  EXPECT_EQ(budget.held(), 2u) << "a refusal holds nothing";
  {
    Budget::Hold past = budget.Charge(5);
    EXPECT_EQ(budget.held(), 7u);
    EXPECT_TRUE(budget.Spent());
  }
  EXPECT_FALSE(budget.Spent()) << "given back when the hold goes";
  Budget::Hold moved = std::move(two);
  two = budget.Take(1);
  EXPECT_EQ(budget.held(), 3u) << "a moved hold is counted once";
  moved = Budget::Hold();
  EXPECT_EQ(budget.held(), 1u);
}

// One client's answers held for a slow reader never shut another out: the
// second gets up to half beside them, and the first no more while it waits.
TEST(Budget, SharesItsMostAmongClients) {
  Budget budget(100);
  Budget::Hold slow = budget.Charge(100, "192.0.2.1");
  EXPECT_TRUE(budget.Spent("192.0.2.1"));
  EXPECT_FALSE(budget.Spent("192.0.2.2"));
  EXPECT_FALSE(budget.Full()) << "a client without a hold may still come in";
  Budget::Hold asking = budget.Charge(0, "192.0.2.2");
  EXPECT_TRUE(budget.Take(50, "192.0.2.2"));
  EXPECT_FALSE(budget.Take(51, "192.0.2.2"));
  Budget::Hold half = budget.Take(50, "192.0.2.2");
  EXPECT_TRUE(budget.Full()) << "two clients at half each";
  EXPECT_EQ(budget.held(), 150u);
  slow = Budget::Hold();
  EXPECT_FALSE(budget.Full());
  Budget::Hold again = budget.Take(50, "192.0.2.1");
  EXPECT_TRUE(again);
  EXPECT_TRUE(budget.Spent("192.0.2.1")) << "beside one at half, half at most";
}

}  // namespace
