#include "MessageQueue.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How long each side spins before it blocks: a worker waits for a handler
// to run, the main thread for the next chunk, which may need a read from
// the network and a write to the file first. Short enough that a spin in
// vain, as when data trickles in, costs little.
constexpr std::chrono::microseconds kWorkerSpin = 50us;
constexpr std::chrono::microseconds kMainSpin = 150us;

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// True as soon as ready() holds, false when it did not within limit.
template <typename Ready>
bool SpinUntil(std::chrono::microseconds limit, Ready ready) {
  auto deadline = Clock::now() + limit;
  for (unsigned i = 1;; ++i) {
    if (ready()) return true;
    CpuRelax();
    if (i % 64 == 0 && Clock::now() >= deadline) return ready();
  }
}

}  // namespace

void MessageQueue::Synchronize(const std::function<void()>& method) {
  Notification notification{&method, Clock::now(), {}, nullptr};
  bool mainAwake;
  {
    std::lock_guard lock(mutex_);
    if (waiting_.empty()) firstPosted_ = notification.posted;
    waiting_.push_back(&notification);
    anyWaiting_.store(true, std::memory_order_release);
    mainAwake = !mainAsleep_;
    if (!mainAwake) posted_.notify_one();
  }
  // Spinning pays only while the main thread answers within a spin, and
  // one that has to wake up first never does.
  auto done = [&] { return notification.done.load(); };
  bool spin = mainAwake && answeredWithinSpin_.load(std::memory_order_relaxed);
  if (!spin || !SpinUntil(kWorkerSpin, done)) {
    std::unique_lock lock(mutex_);
    ++workersAsleep_;
    ran_.wait(lock, done);
    --workersAsleep_;
  }
  answeredWithinSpin_.store(notification.ran - notification.posted < kWorkerSpin,
                            std::memory_order_relaxed);
  if (notification.error) std::rethrow_exception(notification.error);
}

bool MessageQueue::ProcessMessages() {
  // The two buffers take turns, so that no hand-off allocates. A handler
  // that looks at the queue itself finds no spare and makes a new one.
  std::vector<Notification*> batch;
  batch.swap(spare_);
  {
    std::lock_guard lock(mutex_);
    batch.swap(waiting_);
    anyWaiting_.store(false, std::memory_order_relaxed);
  }
  for (Notification* notification : batch) {
    try {
      (*notification->method)();
    } catch (...) {
      notification->error = std::current_exception();
    }
    notification->ran = Clock::now();
    // The worker may return and destroy its notification at once: after
    // this store only the queue's own members are touched. A worker that
    // sleeps has counted itself before it looked at its flag, so either it
    // sees the flag or it is counted here.
    notification->done.store(true);
    if (workersAsleep_.load() > 0) {
      std::lock_guard lock(mutex_);
      ran_.notify_all();
    }
  }
  recentlyBusy_ = !batch.empty();
  batch.clear();
  spare_.swap(batch);
  return recentlyBusy_;
}

void MessageQueue::WaitForMessage(std::chrono::milliseconds timeout) {
  auto start = Clock::now();
  auto posted = [&] { return anyWaiting_.load(std::memory_order_acquire); };
  if (recentlyBusy_ && postedWithinSpin_ && SpinUntil(kMainSpin, posted)) return;
  std::unique_lock lock(mutex_);
  mainAsleep_ = true;
  bool woken = posted_.wait_for(lock, timeout, [&] { return !waiting_.empty(); });
  mainAsleep_ = false;
  postedWithinSpin_ = woken && firstPosted_ - start < kMainSpin;
}
