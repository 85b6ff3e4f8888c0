// How much of each kind of work the service takes at once, from its job
// slots and its descriptors: pure arithmetic, checked by a table, apart
// from the one call that learns the descriptors.
#pragma once

#include <cstddef>

#include "front.h"

struct CapacityPlan {
  unsigned jobs = 1;            // conversions at once
  unsigned waiting = 16;        // conversions that may wait for a slot
  unsigned previewSlots = 2;    // previews at once
  unsigned previewWaiting = 8;  // previews that may wait for a slot
  // The front's workers: one for each conversion running or waiting and
  // each preview, so that neither waits for the other, with half as many
  // again for a client's share beside one that holds them all
  // (fair_share.h), and a few for the pages that take no time.
  unsigned workers = 0;
  DescriptorShares descriptors;
};

// The plan for `jobs` slots and `descriptors` that the process may open.
CapacityPlan PlanCapacity(unsigned jobs, size_t descriptors);

// The descriptors this process may open, its soft limit raised first as
// far as the hard one allows (to 65536 at most), and how they are shared.
// Called once, before any thread starts.
DescriptorShares PlanDescriptors();
