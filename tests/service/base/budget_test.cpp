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

}  // namespace
