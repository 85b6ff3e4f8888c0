// Runs Ghostscript's pdfwrite device on one upload at a time per job slot,
// each run in an empty folder of its own, under time and resource limits.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

class PdfStore;

struct Conversion {
  bool ok = false;
  std::string id;     // of the PDF in the store, when ok
  std::string error;  // what went wrong, when not ok
};

class Converter {
 public:
  Converter(std::string workFolder, std::chrono::seconds timeout, unsigned jobs,
            unsigned maxWaiting)
      : workFolder_(std::move(workFolder)), timeout_(timeout), jobs_(jobs),
        maxWaiting_(maxWaiting) {}

  // nullopt when all job slots are taken and too many uploads wait already.
  std::optional<Conversion> Convert(std::string_view postscript, PdfStore& store);
  // Kills the conversions that are running; later ones fail at once.
  void Shutdown();

 private:
  bool EnterSlot();
  void LeaveSlot();
  Conversion RunGhostscript(const std::string& folder, PdfStore& store);

  const std::string workFolder_;
  const std::chrono::seconds timeout_;
  const unsigned jobs_;
  const unsigned maxWaiting_;

  std::mutex mutex_;
  std::condition_variable slotFreed_;
  unsigned running_ = 0;
  unsigned waiting_ = 0;
  bool shutDown_ = false;
  std::set<pid_t> children_;
};
