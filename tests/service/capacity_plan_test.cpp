// How much work the service takes at once, from its job slots and its
// descriptors.
#include "capacity_plan.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>

namespace {

TEST(CapacityPlan, SharesTheSlotsWorkersAndDescriptors) {
  const struct {
    unsigned jobs;
    size_t descriptors;
    unsigned waiting, previewSlots, previewWaiting, workers;
    size_t connections, closing, files;
  } cases[] = {
      {1, 1024, 16, 2, 8, 45, 512, 256, 128},
      {3, 64, 16, 2, 8, 48, 32, 16, 8},
      {8, 65536, 32, 4, 16, 94, 32768, 16384, 8192},
      // Connections stay below what one event loop serves.
      {64, 1 << 20, 256, 32, 128, 724, 1 << 18, 1 << 18, 1 << 17},
  };
  for (const auto& c : cases) {
    const CapacityPlan plan = PlanCapacity(c.jobs, c.descriptors);
    const std::string what = std::to_string(c.jobs) + " jobs, " + std::to_string(c.descriptors);
    EXPECT_EQ(plan.jobs, c.jobs) << what;
    EXPECT_EQ(plan.waiting, c.waiting) << what;
    EXPECT_EQ(plan.previewSlots, c.previewSlots) << what;
    EXPECT_EQ(plan.previewWaiting, c.previewWaiting) << what;
    EXPECT_EQ(plan.workers, c.workers) << what;
    EXPECT_EQ(plan.descriptors.all, c.descriptors) << what;
    EXPECT_EQ(plan.descriptors.connections, c.connections) << what;
    EXPECT_EQ(plan.descriptors.closing, c.closing) << what;
    EXPECT_EQ(plan.descriptors.files, c.files) << what;
    // Every descriptor for connections, closing ones and files leaves some
    // for the conversions.
    EXPECT_LT(plan.descriptors.connections + plan.descriptors.closing + plan.descriptors.files,
              plan.descriptors.all)
        << what;
  }
}

// The soft limit goes as far as the hard one allows, to 65536 at most,
// and the shares are of what it came to.
TEST(CapacityPlan, RaisesTheDescriptorLimitOnceAndSharesIt) {
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  const rlimit lowered{std::min<rlim_t>(before.rlim_max, 256), before.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  const DescriptorShares shares = PlanDescriptors();
  rlimit after{};
  ::getrlimit(RLIMIT_NOFILE, &after);
  const rlim_t expected = lowered.rlim_cur < lowered.rlim_max
                              ? std::min<rlim_t>(lowered.rlim_max, 1 << 16)
                              : lowered.rlim_cur;
  EXPECT_EQ(after.rlim_cur, expected);
  EXPECT_EQ(shares.all, std::clamp<rlim_t>(expected, 64, 1 << 20));
  EXPECT_EQ(shares.files, shares.all / 8);
  ::setrlimit(RLIMIT_NOFILE, &before);
}

}  // namespace
