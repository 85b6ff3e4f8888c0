#include "interrupt_guard.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <climits>
#include <cstring>

namespace {

constexpr std::array<int, 3> kInterrupts = {SIGINT, SIGTERM, SIGHUP};
// The mapped source faults when another program shortens the file under
// the run. Such a fault ends the process whatever its action was, so its
// handler is installed always.
constexpr int kSourceFault = SIGBUS;

char gGuardedPath[PATH_MAX + 1];
volatile sig_atomic_t gGuarded = 0;

sigset_t InterruptSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kInterrupts) sigaddset(&set, signal);
  return set;
}

void RemoveGuardedAndDie(int signal) {
  if (gGuarded) ::unlink(gGuardedPath);
  // SA_RESETHAND has put back the default action; the raised signal waits
  // until this handler returns and then ends the process.
  ::raise(signal);
}

void InstallHandler(int signal) {
  struct sigaction action {};
  action.sa_handler = RemoveGuardedAndDie;
  action.sa_mask = InterruptSet();
  action.sa_flags = SA_RESETHAND;
  ::sigaction(signal, &action, nullptr);
}

// Once per process, and over interrupts only where their action is the
// default.
void InstallHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int signal : kInterrupts) {
    struct sigaction current;
    if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    InstallHandler(signal);
  }
  InstallHandler(kSourceFault);
}

}  // namespace

void InterruptGuard::Arm(const std::string& path) {
  Disarm();
  if (path.size() > PATH_MAX) return;
  InstallHandlers();
  std::memcpy(gGuardedPath, path.c_str(), path.size() + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gGuarded = 1;
  armed_ = true;
}

void InterruptGuard::Disarm() noexcept {
  if (!armed_) return;
  gGuarded = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  armed_ = false;
}

BlockedInterrupts::BlockedInterrupts() {
  sigset_t set = InterruptSet();
  ::sigprocmask(SIG_BLOCK, &set, &previous_);
}

BlockedInterrupts::~BlockedInterrupts() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
