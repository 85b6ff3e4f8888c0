// How much the store may hold, and the room promised to the PDFs being
// made, so that the conversions running at once cannot together overfill
// the store's quota or its disk. Every file in the folder counts, with a
// shared store every instance's.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "fair_share.h"
#include "reason.h"

// The most the store's files may take: `bytes`, or when `percent` is set,
// that share of the store's file system. Neither: no quota.
struct StoreQuota {
  uint64_t bytes = 0;
  unsigned percent = 0;  // 1 to 100
};

// What the store's folder held at its last count.
struct StoreUsage {
  uint64_t pdfs = 0;   // PDFs, kept or expired and not yet swept
  uint64_t bytes = 0;  // every file in the folder
};

struct StoreLevels {
  bool writable = true;
  uint64_t used = 0;      // by the files in the store
  uint64_t promised = 0;  // to PDFs being made
  uint64_t free = 0;      // on the store's file system
  uint64_t size = 0;      // of that file system
};

// Why one more PDF of up to `room` bytes cannot be kept now
// (kStoreNotWritable, kStoreOutOfDisk, kStoreFull), or nullopt when it
// can. Pure, for the table test.
std::optional<Reason> StorePressure(const StoreLevels& levels, uint64_t room, StoreQuota quota);
// The quota in bytes on a file system of `size`; 0: no quota.
uint64_t QuotaBytes(uint64_t size, StoreQuota quota);
// How many bytes the store's files must give up so that one more PDF of
// `room` fits the quota; 0 when it fits, or when there is no quota. Pure.
uint64_t QuotaShortfall(const StoreLevels& levels, uint64_t room, StoreQuota quota);

class StoreSpace {
 public:
  class Promise {
   public:
    Promise() = default;
    ~Promise() { Release(); }
    Promise(Promise&& other) noexcept;
    Promise& operator=(Promise&& other) noexcept;
    explicit operator bool() const { return owner_ != nullptr; }

   private:
    friend class StoreSpace;
    Promise(StoreSpace* owner, std::string client) : owner_(owner), client_(std::move(client)) {}
    void Release();
    StoreSpace* owner_ = nullptr;
    std::string client_;
  };

  using Clock = std::chrono::system_clock;

  // The files are counted now, and again when the count is older than
  // `recount`, by the first to ask, while the others go on with the last
  // count; until then other instances' new files go unseen. The files of
  // the folder itself whose names `isPdf` takes are counted as PDFs.
  StoreSpace(std::string folder, uint64_t room, StoreQuota quota,
             std::chrono::milliseconds recount = std::chrono::seconds(2),
             std::function<bool(std::string_view name)> isPdf = {});
  StoreSpace(const StoreSpace&) = delete;
  StoreSpace& operator=(const StoreSpace&) = delete;

  // Room for one more PDF for `client` until the promise goes, or an empty
  // promise and `why` it cannot be kept: the disk, the quota, or the
  // client's share of the quota (fair_share.h) while another client holds
  // some or was lately refused some.
  Promise Reserve(Reason& why, std::string_view client = {}, Clock::time_point now = Clock::now());
  // What the files must give up before one more PDF for `client` fits the
  // quota; 0 when it fits, or when the disk or the client's share refuses
  // it, which no PDF leaving would mend.
  uint64_t Shortfall(std::string_view client = {}, Clock::time_point now = Clock::now());
  // Why a new PDF cannot be kept now, or nullopt.
  std::optional<Reason> Unready();
  // A file of `bytes` came in: counted at once, not only at the next count.
  void Added(uint64_t bytes, bool pdf = false);
  // The PDF `id` of `bytes` (its files together) was stored for `client`
  // and is kept until `deadline`: it counts in the client's share till then
  // or until it goes.
  void Stored(const std::string& id, std::string_view client, uint64_t bytes,
              Clock::time_point deadline);
  // The PDF `id`, whose files took `bytes`, went: counted at once.
  void Gone(const std::string& id, uint64_t bytes);
  // What the last count found, with what came in since: counted again
  // first only when that count is older than `recount`, so that asking
  // often (every scrape of /metrics) costs nothing more.
  StoreUsage Usage();

 private:
  // Counts the files again when the count is old. With `lock` held on
  // mutex_; let go while the files are counted.
  void Refresh(std::unique_lock<std::mutex>& lock);
  StoreLevels Levels(std::unique_lock<std::mutex>& lock);
  // The quota as `client` sees it, the PDFs past their deadline and the
  // refusals older than kWanting forgotten first. With mutex_ held.
  Share ShareFor(std::string_view client, uint64_t quota, Clock::time_point now);
  void Hold(const std::string& client, uint64_t bytes);
  void Unhold(const std::string& client, uint64_t bytes);

  // A client refused room counts as wanting some for this long.
  static constexpr std::chrono::seconds kWanting{60};

  struct Owned {
    std::string client;
    uint64_t bytes = 0;
  };

  const std::string folder_;
  const uint64_t room_;
  const StoreQuota quota_;
  const std::chrono::milliseconds recount_;
  const std::function<bool(std::string_view)> isPdf_;
  std::mutex mutex_;
  uint64_t used_ = 0;
  uint64_t pdfs_ = 0;
  std::chrono::steady_clock::time_point counted_;
  bool counting_ = false;
  StoreUsage addedWhileCounting_;  // maybe missed by the count under way
  uint64_t promises_ = 0;
  // This instance's PDFs and promises, by client: other instances' PDFs
  // in a shared store count in the quota but in nobody's share here.
  std::unordered_map<std::string, uint64_t> held_;
  std::unordered_map<std::string, Owned> owned_;        // by id
  std::multimap<Clock::time_point, std::string> ends_;  // owned ids by deadline
  std::unordered_map<std::string, Clock::time_point> refused_;
};

// The folder in the store that holds what is not the store's: the classes'
// database, kept beside the PDFs unless the options say elsewhere. It
// counts in no quota, and the sweeper leaves it alone.
inline constexpr std::string_view kClassesFolder = "classes";

// What the file, or the folder and everything under it but a
// kClassesFolder in it, takes on the disk; links are not followed.
uint64_t DiskUsage(const std::string& path);
// The same for a folder, with its own files that `isPdf` takes counted.
StoreUsage FolderUsage(const std::string& folder,
                       const std::function<bool(std::string_view name)>& isPdf);
