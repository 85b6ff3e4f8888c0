/*
 * Picks the PDFs to give up by filtering, sorting and then taking from the front until enough
 * bytes are freed.
 */
#include "leaving_first.h"

#include <algorithm>

std::vector<std::string> LeavingFirst(std::vector<FetchedPdf> pdfs, uint64_t needed,
                                      std::chrono::system_clock::time_point now) {
  std::erase_if(pdfs, [now](const FetchedPdf& pdf) { return now - pdf.fetched < kKeptAfterFetch; });
  std::sort(pdfs.begin(), pdfs.end(), [](const FetchedPdf& a, const FetchedPdf& b) {
    return a.fetched != b.fetched ? a.fetched < b.fetched : a.id < b.id;
  });
  std::vector<std::string> leaving;
  uint64_t freed = 0;
  for (const FetchedPdf& pdf : pdfs) {
    if (freed >= needed) break;
    leaving.push_back(pdf.id);
    // With sizes 40, 30 and 50 and 60 needed, the first two leave, freeing 70.
    freed += pdf.bytes;
  }
  if (freed < needed) leaving.clear();
  return leaving;
}
