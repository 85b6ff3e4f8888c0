// The finished PDFs, each under a random 128-bit id (with the node's name
// in front when it has one), for as long as they are kept.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "store_space.h"

// What the store keeps about a PDF beside the file itself.
struct PdfRecord {
  std::string name;  // what the PDF is saved as, without ".pdf"; may be empty
  std::chrono::system_clock::time_point deadline;  // fixed when stored; gone after it
  unsigned pages = 0;                              // counted when stored; 0 if unknown
  // When its whole PDF last went out to a client; unset: never.
  std::optional<std::chrono::system_clock::time_point> fetched{};
};

struct StoredPdf {
  std::string id;
  std::string pdfPath;
  std::string pngPath;  // the first page as a thumbnail; empty when there is none
  PdfRecord record;
};

// A record file's text: its deadline in seconds since the epoch on the
// first line, the uploaded name on the second, the pages on the third,
// the last fetch in seconds since the epoch on the fourth (missing until
// it is fetched, and in the records of older instances); nullopt when the
// deadline is missing, malformed or out of range.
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
  // It counts in `client`'s share of the quota.
  std::optional<StoredPdf> Adopt(const std::string& pdfPath, const std::string& pngPath,
                                 std::string_view name,
                                 std::optional<unsigned> pages = std::nullopt,
                                 std::string_view client = {});
  // The whole PDF `id` went out to a client at `now`: kept in its record,
  // so that every instance sharing the store may let it leave first.
  void Fetched(std::string_view id, std::chrono::system_clock::time_point now);
  // The PDF for a link's file name "<id>.pdf" (or "<id>.png") while it is
  // kept at `now`; nullopt for a malformed, unknown or expired one.
  std::optional<StoredPdf> Find(std::string_view fileName,
                                std::chrono::system_clock::time_point now);
  // Deletes the PDFs whose deadline has passed at `now`. Each PDF's
  // deadline is fixed by the instance that stored it and kept in a record
  // beside it, so instances sharing a store with different --keep agree.
  void Sweep(std::chrono::system_clock::time_point now);
  // Room for one more PDF for `client`, promised until the promise goes
  // (once the PDF is stored or given up); empty, and `why` set, when the
  // store cannot take one now. When only the quota stands in the way,
  // fetched PDFs leave first to make room (leaving_first.h).
  StoreSpace::Promise Reserve(
      Reason& why, std::string_view client = {},
      std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
  // Why the store cannot take PDFs now, or nullopt when it can; fetched
  // PDFs leave as for a conversion first.
  std::optional<Reason> Unready(
      std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
  // What the folder held at the last count, refreshed every 2 s, with a
  // shared store every instance's files: asked at every scrape of
  // /metrics, so it never counts the folder more often.
  StoreUsage Usage() { return space_.Usage(); }

  std::chrono::seconds keep() const { return keep_; }

 private:
  std::string PathOf(std::string_view id, std::string_view extension) const;
  // The PDF's files, its record last; whether this call took the PDF
  // itself, so that a PDF two instances or threads remove at once is
  // counted gone once.
  bool Remove(std::string_view id) const;
  // What the PDF's files take together.
  uint64_t BytesOf(std::string_view id) const;
  // Lets fetched PDFs go, oldest fetch first, till one more PDF for
  // `client` fits the quota; whether they did. A search that found too
  // little is not made again within kSearchAgain.
  bool MakeRoom(std::string_view client, std::chrono::system_clock::time_point now);

  static constexpr std::chrono::seconds kSearchAgain{2};

  const std::string folder_;
  const std::chrono::seconds keep_;
  const std::string node_;
  StoreSpace space_;
  std::mutex making_;  // one search at a time; the others do not wait
  std::chrono::system_clock::time_point fruitless_{};
};
