// Which PDFs leave before their deadline when the store is full to its
// quota: only those already fetched, so that nobody loses a PDF they have
// not yet had, the oldest fetch first, and none within kKeptAfterFetch of
// its fetch, so that a download that failed halfway can be tried again.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr std::chrono::minutes kKeptAfterFetch{10};

struct FetchedPdf {
  std::string id;
  uint64_t bytes = 0;  // its files together
  std::chrono::system_clock::time_point fetched;
};

// The ids that free at least `needed` bytes at `now`, oldest fetch first;
// none when those that may leave cannot free that much, since taking some
// would lose PDFs and still make no room. Pure, for the table test.
std::vector<std::string> LeavingFirst(std::vector<FetchedPdf> pdfs, uint64_t needed,
                                      std::chrono::system_clock::time_point now);
