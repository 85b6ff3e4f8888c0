// The finished PDFs, each under a random 128-bit id (with the node's name
// in front when it has one), for as long as they are kept.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store_space.h"

// What the store keeps about a PDF beside the file itself.
struct PdfRecord {
  std::string name;  // what the PDF is saved as, without ".pdf"; may be empty
  std::chrono::system_clock::time_point deadline;  // fixed when stored; gone after it
  unsigned pages = 0;                              // counted when stored; 0 if unknown
};

struct StoredPdf {
  std::string id;
  std::string pdfPath;
  std::string pngPath;  // the first page as a thumbnail; empty when there is none
  PdfRecord record;
};

// A record file's text: its deadline in seconds since the epoch on the
// first line, the uploaded name on the second, the pages on the third;
// nullopt when the deadline is missing, malformed or out of range.
std::optional<PdfRecord> ParseRecord(std::string_view text);

// Whether a file in the store is named as a PDF of it is.
bool IsPdfName(std::string_view fileName);

class PdfStore {
 public:
  // `room`: the space a new PDF needs, its largest size; `quota`: the most
  // the store's files may take together.
  PdfStore(std::string folder, std::chrono::seconds keep, std::string node = "", uint64_t room = 0,
           StoreQuota quota = {})
      : folder_(std::move(folder)),
        keep_(keep),
        node_(std::move(node)),
        space_(folder_, room, quota, std::chrono::seconds(2), &IsPdfName) {}

  // Moves the PDF, and its thumbnail when pngPath is not empty, into the
  // store under a new id, recorded as saved under `name` (see SavedName)
  // with its `pages` (read from its trailer and page tree when not given);
  // what it stored, or nullopt on failure.
  std::optional<StoredPdf> Adopt(const std::string& pdfPath, const std::string& pngPath,
                                 std::string_view name,
                                 std::optional<unsigned> pages = std::nullopt);
  // The PDF for a link's file name "<id>.pdf" (or "<id>.png") while it is
  // kept at `now`; nullopt for a malformed, unknown or expired one.
  std::optional<StoredPdf> Find(std::string_view fileName,
                                std::chrono::system_clock::time_point now);
  // Deletes the PDFs whose deadline has passed at `now`. Each PDF's
  // deadline is fixed by the instance that stored it and kept in a record
  // beside it, so instances sharing a store with different --keep agree.
  void Sweep(std::chrono::system_clock::time_point now);
  // Room for one more PDF, promised until the promise goes (once the PDF
  // is stored or given up); empty, and `why` set, when the store cannot
  // take one now.
  StoreSpace::Promise Reserve(Reason& why) { return space_.Reserve(why); }
  // Why the store cannot take PDFs now, or nullopt when it can.
  std::optional<Reason> Unready() { return space_.Unready(); }
  // What the folder held at the last count, refreshed every 2 s, with a
  // shared store every instance's files: asked at every scrape of
  // /metrics, so it never counts the folder more often.
  StoreUsage Usage() { return space_.Usage(); }

  std::chrono::seconds keep() const { return keep_; }

 private:
  std::string PathOf(std::string_view id, std::string_view extension) const;
  // The PDF's files, its record last.
  void Remove(std::string_view id) const;

  const std::string folder_;
  const std::chrono::seconds keep_;
  const std::string node_;
  StoreSpace space_;
};
