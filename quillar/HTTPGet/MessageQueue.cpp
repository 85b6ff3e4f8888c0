#include "MessageQueue.h"

namespace {

using namespace std::chrono_literals;

// How long each side spins before it blocks. Long enough to cover a
// progress handler and the reading of the next chunk; short enough that a
// wait that turns out long costs little.
constexpr std::chrono::microseconds kWorkerSpin = 200us;
constexpr std::chrono::microseconds kMainSpin = 200us;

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
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (unsigned i = 1;; ++i) {
    if (ready()) return true;
    CpuRelax();
    if (i % 64 == 0 && std::chrono::steady_clock::now() >= deadline) return ready();
  }
}

}  // namespace

void MessageQueue::Synchronize(const std::function<void()>& method) {
  Notification notification{&method, nullptr};
  {
    std::lock_guard lock(mutex_);
    waiting_.push_back(&notification);
    anyWaiting_.store(true, std::memory_order_release);
    if (mainAsleep_) posted_.notify_one();
  }
  auto done = [&] { return notification.done.load(); };
  if (!SpinUntil(kWorkerSpin, done)) {
    std::unique_lock lock(mutex_);
    ++workersAsleep_;
    ran_.wait(lock, done);
    --workersAsleep_;
  }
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
  if (recentlyBusy_ &&
      SpinUntil(kMainSpin, [&] { return anyWaiting_.load(std::memory_order_acquire); }))
    return;
  std::unique_lock lock(mutex_);
  mainAsleep_ = true;
  posted_.wait_for(lock, timeout, [&] { return !waiting_.empty(); });
  mainAsleep_ = false;
}
