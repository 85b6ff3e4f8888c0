// Removal of a half-written file when SIGINT, SIGTERM or SIGHUP ends the
// run. The signal then ends the process as it would have without the
// guard. A signal that was ignored when the program started stays ignored:
// under `nohup`, or as a background job, the run goes on to its end. The
// fault of a source file shortened under the run (SIGBUS) removes it too.
#pragma once

#include <signal.h>

#include <string>

// Guards one path at a time: a signal handler can reach nothing but
// program-wide state, so there is a single slot for it.
class InterruptGuard {
 public:
  InterruptGuard() = default;
  ~InterruptGuard() { Disarm(); }
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  // From now on an interrupting signal removes `path`. Paths longer than
  // the system allows for a name are not guarded.
  void Arm(const std::string& path);
  void Disarm() noexcept;

 private:
  bool armed_ = false;
};

// Holds the interrupting signals back while it lives, so that a file is
// never created without its guard armed.
class BlockedInterrupts {
 public:
  BlockedInterrupts();
  ~BlockedInterrupts();
  BlockedInterrupts(const BlockedInterrupts&) = delete;
  BlockedInterrupts& operator=(const BlockedInterrupts&) = delete;

 private:
  sigset_t previous_;
};
