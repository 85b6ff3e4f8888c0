// Runs one program of a conversion (Ghostscript, the turtle compiler) in a
// job's own empty folder, under time and resource limits, and collects
// what it wrote on its standard output and error apart. It shuts nothing
// in beyond that: its runs have their limits, their folder and a clean
// environment; Ghostscript confines itself with -dSAFER, and the children
// of the forked interpreter shut themselves in (zygote/job_child.h).
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kept_text.h"

struct RunLimits {
  std::chrono::milliseconds timeout{60000};  // wall clock; the processor gets a second more
  rlim_t memory = rlim_t{1} << 30;           // address space
  rlim_t fileSize = rlim_t{512} << 20;       // largest file it may write
  // A client's connection: the run is stopped once its peer hangs up, as
  // nobody is left to take the result. -1: none.
  int clientFd = -1;
};

// How a run ended.
struct RunReport {
  bool started = false;
  bool timedOut = false;
  bool abandoned = false;  // stopped because the client hung up
  bool stopped = false;    // killed because the service is stopping
  int exitStatus = -1;     // when it exited by itself
  int signal = 0;          // when a signal ended it
  // Its standard output and error, the first kKeptOutput bytes of each and,
  // when there was more, kElision and the last kKeptTail bytes, each cut
  // between characters.
  std::string output;
  std::string errors;
};

class LimitedRunner;

// A program started ahead of its work, waiting on its standard input (a
// socket) for what to do; killed and reaped when dropped unfinished.
class StartedRun {
 public:
  StartedRun() = default;
  StartedRun(StartedRun&& other) noexcept { *this = std::move(other); }
  StartedRun& operator=(StartedRun&& other) noexcept;
  ~StartedRun() { Abandon(); }

  bool valid() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Whether it ended while it waited; it is reaped then.
  bool Ended();

 private:
  friend class LimitedRunner;
  void Abandon();

  LimitedRunner* runner_ = nullptr;
  pid_t pid_ = -1;
  int input_ = -1;  // its standard input
  int output_ = -1;
  int errors_ = -1;
  int status_ = 0;  // how it ended, once reaped
  bool reaped_ = false;
};

class LimitedRunner {
 public:
  static constexpr size_t kKeptOutput = KeptText::kHead;
  static constexpr size_t kKeptTail = KeptText::kTail;

  // Runs argv (argv[0] looked up in PATH) in `folder`, which also serves as
  // its home and temporary folder, and waits for it to end.
  RunReport Run(const std::vector<std::string>& argv, const std::string& folder,
                const RunLimits& limits);
  // Starts argv as Run does, but leaves it waiting for its input. Its
  // processor time is limited to limits.timeout (and one second) until
  // Finish gives it the time of its job.
  // With `withThisThread`, it dies when the calling thread ends (one that
  // waits for it to end, as Run does).
  StartedRun Start(const std::vector<std::string>& argv, const std::string& folder,
                   const RunLimits& limits, bool withThisThread = false);
  // Sends `input` and the end of it to a started run, and waits for it to
  // end. The wall clock and processor limits count from here. A run that
  // ended before it could take its input is reported as not started.
  RunReport Finish(StartedRun& run, std::string_view input, const RunLimits& limits);
  // Kills the runs in progress, those waiting too; later ones do not start.
  void KillAll();

 private:
  friend class StartedRun;
  void Forget(pid_t pid);

  std::mutex mutex_;
  bool killed_ = false;
  std::set<pid_t> children_;
};
