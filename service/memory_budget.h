// The memory the service holds for its answers, in bytes: each answer made
// in memory, from when the front hands it to the library until the library
// has sent it, and the block the library fills for each answer made as it
// is sent. Clients that read slowly keep their answers here; once the
// budget is spent, new requests are refused until they have taken them.
#pragma once

#include "budget.h"

using MemoryBudget = Budget;

// What a request that comes while the budget is spent is told, with 503
// and Retry-After, and what /readyz says meanwhile.
inline constexpr const char* kNoMemoryLeftTitle = "The service is busy";
inline constexpr const char* kNoMemoryLeft =
    "Too many answers are waiting for their clients to take them; try again in a moment.";
inline constexpr const char* kNoMemoryLeftReady =
    "the answers being sent hold the whole memory budget";
