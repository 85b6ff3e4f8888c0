// Runs one program of a conversion (Ghostscript, the turtle compiler) in a
// job's own empty folder, under time and resource limits, and collects
// what it wrote on its standard output and error apart.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct SandboxLimits {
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
  // when there was more, "\n...\n" and the last kKeptTail bytes.
  std::string output;
  std::string errors;
};

class Sandbox {
 public:
  static constexpr size_t kKeptOutput = 64 << 10;
  static constexpr size_t kKeptTail = 1 << 10;

  // Runs argv (argv[0] looked up in PATH) in `folder`, which also serves as
  // its home and temporary folder, and waits for it to end.
  RunReport Run(const std::vector<std::string>& argv, const std::string& folder,
                const SandboxLimits& limits);
  // Kills the runs in progress; later ones do not start.
  void KillAll();

 private:
  pid_t Start(const std::vector<std::string>& argv, const std::string& folder,
              const SandboxLimits& limits, int outFd, int errFd);

  std::mutex mutex_;
  bool killed_ = false;
  std::set<pid_t> children_;
};
