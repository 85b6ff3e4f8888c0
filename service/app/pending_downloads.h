// The PDFs whose links were handed out lately and not fetched yet: a
// draining service stays to serve them, so that a client that got its link
// gets its PDF too.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

class PendingDownloads {
 public:
  using Clock = std::chrono::steady_clock;

  // A link counts for `window` after it was handed out.
  explicit PendingDownloads(Clock::duration window) : window_(window) {}

  // A link to the PDF `id` was handed out at `now`.
  void Offered(const std::string& id, Clock::time_point now = Clock::now());
  // The PDF `id` is being sent.
  void Fetched(const std::string& id);
  // Links handed out within the window before `now` and not fetched, and
  // the conversions that may still hand one out.
  size_t Pending(Clock::time_point now = Clock::now());

  // Held by a conversion until its answer is made: it counts as a pending
  // link, so that a drain cannot end between the conversion leaving its
  // slot and its link being offered. `downloads` may be null.
  class Answering {
   public:
    explicit Answering(PendingDownloads* downloads);
    ~Answering();
    Answering(const Answering&) = delete;
    Answering& operator=(const Answering&) = delete;

   private:
    PendingDownloads* const downloads_;
  };

 private:
  // Drops the links older than the window; called often enough that the
  // map holds little more than a window's worth.
  void Forget(Clock::time_point now);

  const Clock::duration window_;
  std::mutex mutex_;
  std::unordered_map<std::string, Clock::time_point> offered_;  // to when
  size_t forgetAt_ = 64;
  size_t answering_ = 0;
};
