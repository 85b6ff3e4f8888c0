// What a request is told, with 503 and Retry-After, when a budget it needs
// is spent (the front's and the pages' answers alike), and what /readyz
// says meanwhile.
#pragma once

// No file left in the file budget.
inline constexpr const char* kNoFileLeftTitle = "The service is busy";
inline constexpr const char* kNoFileLeft =
    "Too many files are being sent or received now; try again in a moment.";
inline constexpr const char* kNoFileLeftReady = "too many files are being sent or received";

// The memory budget spent.
inline constexpr const char* kNoMemoryLeftTitle = "The service is busy";
inline constexpr const char* kNoMemoryLeft =
    "Too many answers are waiting for their clients to take them; try again in a moment.";
inline constexpr const char* kNoMemoryLeftReady =
    "the answers being sent hold the whole memory budget";
