/*
 * Derives queue lengths and a worker count from the number of jobs, and raises and reads the
 * process's descriptor limit. Both functions end in ShareDescriptors, so descriptors are split by
 * one rule.
 */
#include "capacity_plan.h"

#include <sys/resource.h>

#include <algorithm>

CapacityPlan PlanCapacity(unsigned jobs, size_t descriptors) {
  CapacityPlan plan;
  plan.jobs = jobs;
  // The floor matters for small job counts: 1 job gives 16 waiting places, 8 jobs give 32.
  plan.waiting = std::max(16u, jobs * 4);
  plan.previewSlots = std::max(2u, jobs / 2);
  plan.previewWaiting = plan.previewSlots * 4;
  // A client alone may hold every place, and another half of them beside it.
  const unsigned conversions = jobs + plan.waiting,
                 previews = plan.previewSlots + plan.previewWaiting;
  plan.workers =
      static_cast<unsigned>(conversions + HalfOf(conversions) + previews + HalfOf(previews) + 4);
  plan.descriptors = ShareDescriptors(descriptors);
  return plan;
}

DescriptorShares PlanDescriptors() {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 1 << 16);
    ::setrlimit(RLIMIT_NOFILE, &limit);
    ::getrlimit(RLIMIT_NOFILE, &limit);
  }
  // A failed getrlimit leaves zeros, which become 64 here; an unlimited value becomes 1048576.
  return ShareDescriptors(static_cast<size_t>(std::clamp<rlim_t>(limit.rlim_cur, 64, 1 << 20)));
}
