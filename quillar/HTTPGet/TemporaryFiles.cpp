#include "TemporaryFiles.h"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>

namespace {

enum SlotState : int { kFree, kFilling, kTracked };

// The files are made on worker threads and the handler may run on any
// thread, so a name is published by its slot's state only once it is
// complete. A signal handler can reach nothing but a global.
struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX + 1];
};
static_assert(std::atomic<int>::is_always_lock_free, "used from a signal handler");

Slot gSlots[8];

void RemoveTrackedAndDie(int signal) {
  for (Slot& slot : gSlots) {
    if (slot.state.load(std::memory_order_acquire) == kTracked) ::unlink(slot.path);
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

namespace TemporaryFiles {

int Track(const std::string& path) {
  if (path.size() > PATH_MAX) return -1;
  for (int i = 0; i < static_cast<int>(std::size(gSlots)); ++i) {
    int expected = kFree;
    if (!gSlots[i].state.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(gSlots[i].path, path.c_str(), path.size() + 1);
    gSlots[i].state.store(kTracked, std::memory_order_release);
    return i;
  }
  return -1;
}

void Untrack(int slot) {
  if (slot >= 0) gSlots[slot].state.store(kFree, std::memory_order_release);
}

void RemoveOnSignals() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction current;
    if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction removing {};
    removing.sa_handler = RemoveTrackedAndDie;
    sigemptyset(&removing.sa_mask);
    for (int other : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&removing.sa_mask, other);
    ::sigaction(signal, &removing, nullptr);
  }
}

}  // namespace TemporaryFiles
