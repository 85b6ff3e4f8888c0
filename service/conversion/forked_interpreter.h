// The service's side of the forked interpreter: starts the zygotes (the
// helper program that holds Ghostscript initialised and warm), keeps them
// running, and runs each job in a child forked for it. A child is waited
// for and killed through its pidfd, never by its pid: at the deadline,
// past its disk bound, when the client hangs up or the service stops.
#pragma once

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "limited_runner.h"
#include "zygote_protocol.h"

struct ForkedSettings {
  std::string program;     // the zygote's path
  std::string workFolder;  // where it warms up, in a folder it removes
  std::string paper = "a4";
  unsigned zygotes = 1;                        // each forks serially; several share the jobs
  std::chrono::milliseconds startTime{15000};  // the most a start may take
};

struct ForkedLimits {
  RunLimits run;           // deadline, address space, largest file, client
  uint64_t diskBytes = 0;  // the sum of the job's files; 0: unbounded
  unsigned maxPages = 0;   // 0: any number
  // A file system of the job's own bounds its disk where the kernel lets
  // the child make one; else, or when false, the job's folder is watched.
  bool ownDisk = true;
};

// How a job in a child ended.
struct ForkedRun {
  // As LimitedRunner tells a run; started is false when no zygote forked the
  // job, which may then run another way.
  RunReport run;
  zygote::Verdict verdict = zygote::Verdict::kDone;
  bool ownDisk = false;  // it ran on a file system of its own
  unsigned pages = 0;    // of the PDF, as the child counted them
  // The zygote died before the child's end was known (and the child with
  // it): the job may be run again.
  bool lost = false;
};

struct ForkedFigures {
  unsigned running = 0;  // zygotes that answer now
  unsigned long long forks = 0;
  unsigned long long starts = 0;  // zygotes started, restarts included
  std::string why;                // why the last start failed, if it did
  std::string warmedIn;           // where the last zygote started warmed up
};

class ForkedInterpreter {
 public:
  explicit ForkedInterpreter(ForkedSettings settings);
  ~ForkedInterpreter();
  ForkedInterpreter(const ForkedInterpreter&) = delete;
  ForkedInterpreter& operator=(const ForkedInterpreter&) = delete;

  // Waits until the first start of every zygote ended, for at most the
  // start time; true when one runs.
  bool WaitStarted();
  // Whether a zygote runs now to take a job.
  bool Ready() const;
  // Runs `input` in `folder` (absolute; the job's own) for `task`.
  ForkedRun Run(zygote::Task task, const std::string& folder, const std::string& input,
                const ForkedLimits& limits);
  // Kills the children running; later jobs are not started.
  void KillAll();
  ForkedFigures Figures() const;

 private:
  struct Zygote;
  std::shared_ptr<Zygote> Pick();
  void Keep(size_t index);
  std::shared_ptr<Zygote> Spawn(std::string& why);

  const ForkedSettings settings_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::shared_ptr<Zygote>> zygotes_;  // null while one is (re)started
  std::vector<bool> tried_;                       // each has had its first start
  bool stopping_ = false;
  bool killed_ = false;
  std::set<int> children_;  // pidfds of the children running
  size_t next_ = 0;         // where the next job's search for a zygote begins
  unsigned long long forks_ = 0, starts_ = 0;
  std::string why_;
  std::string warmedIn_;
  const int wake_;                    // an eventfd: readable once the keepers are to stop
  std::vector<std::thread> keepers_;  // one a zygote: starts it, waits for its end, starts again
};
