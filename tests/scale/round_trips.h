// Uploads and downloads through the balancer as clients make them, and a
// bounded load of them.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One upload and the download of its PDF. Each trip sends a page of its
// own, so a PDF that came back can be told from any other.
struct Trip {
  int index = -1;       // -1: never run
  std::string link;     // the link in the answer page; empty when the upload failed
  bool ok = false;      // the PDF came back, whole, showing this trip's page
  std::string failure;  // what went wrong otherwise
};

// Where the trips of a load are, for a test that disturbs them.
struct TripStages {
  std::atomic<int> downloadsStarted{0};
  std::atomic<int> downloadsEnded{0};
};

// The trip's page and the text the PDF must show.
std::string PageFor(int index);
std::string MarkFor(int index);

// With curl: a form upload to `base`/convert.cgi, then the link.
Trip CurlTrip(const std::string& base, const std::string& folder, int index, TripStages& stages);
// With quillar, through `proxy`, as its tests reach any service.
Trip QuillarTrip(const std::string& proxy, const std::string& folder, int index);
// The trip's link fetched again with curl.
Trip FetchAgain(const Trip& trip, const std::string& folder);

// `count` trips, `workers` at a time, started at once; those not started
// within `limit` stay unrun.
class Load {
 public:
  using Step = std::function<Trip(int index, TripStages& stages)>;

  Load(int count, int workers, std::chrono::seconds limit, Step step);
  ~Load();

  // Waits until `count` trips ended, at most `limit`; whether they did.
  bool WaitForEnded(int count, std::chrono::seconds limit);
  // Waits for the last trip and returns all of them, in order.
  std::vector<Trip> Finish();
  TripStages& stages() { return stages_; }

 private:
  void Work(std::chrono::steady_clock::time_point deadline);
  void Join();

  const Step step_;
  TripStages stages_;
  std::vector<Trip> trips_;
  std::atomic<int> next_{0};
  std::atomic<int> ended_{0};
  std::vector<std::thread> workers_;
};

// Runs a whole load and returns its trips.
std::vector<Trip> RunLoad(int count, int workers, std::chrono::seconds limit,
                          const Load::Step& step);
