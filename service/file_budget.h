// The descriptors of files held for connections: bodies being written and
// PDFs, thumbnails and zips being sent. Counted apart from the connections
// themselves, so that clients who take their answers slowly cannot use up
// the descriptors that conversions and new uploads need.
#pragma once

#include "budget.h"

using FileBudget = Budget;

// What a request that finds no file left to take is told, with 503 and
// Retry-After, and what /readyz says while none is left.
inline constexpr const char* kNoFileLeftTitle = "The service is busy";
inline constexpr const char* kNoFileLeft =
    "Too many files are being sent or received now; try again in a moment.";
inline constexpr const char* kNoFileLeftReady = "too many files are being sent or received";
