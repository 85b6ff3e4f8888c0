#include "MessageQueue.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How long each side spins before it blocks: a worker waits for a handler
// to run, or for a sleeping main thread to wake up; the main thread waits
// for the next chunk, which may need a read from the network and a write to
// the file first. Short enough that a spin in vain costs little.
constexpr std::chrono::microseconds kWorkerSpin = 100us;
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

// What a worker thread knows of its own pace: how long it stayed away
// between its last notification and the one before, unless it had said it
// would be back at once.
struct Trips {
  Clock::time_point returned{};  // from its last notification
  bool announced = false;        // that notification said it would be back at once
  Clock::duration last{0};       // its last trip not announced so
};
thread_local Trips tTrips;

}  // namespace

void MessageQueue::Synchronize(const std::function<void()>& method, bool backAtOnce) {
  Trips& trips = tTrips;
  if (!trips.announced && trips.returned != Clock::time_point{})
    trips.last = Clock::now() - trips.returned;
  Notification notification{&method, backAtOnce || trips.last < kMainSpin, nullptr};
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
  trips.announced = backAtOnce;
  if (!backAtOnce) trips.returned = Clock::now();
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
  bool nextSoon = false;
  for (Notification* notification : batch) {
    try {
      (*notification->method)();
    } catch (...) {
      notification->error = std::current_exception();
    }
    nextSoon = notification->nextSoon;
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
  nextSoon_ = nextSoon;
  bool ran = !batch.empty();
  batch.clear();
  spare_.swap(batch);
  return ran;
}

void MessageQueue::WaitForMessage(std::chrono::milliseconds timeout,
                                  const std::function<void()>& beforeBlocking) {
  auto posted = [&] { return anyWaiting_.load(std::memory_order_acquire); };
  if (posted() || (nextSoon_ && SpinUntil(kMainSpin, posted))) return;
  if (beforeBlocking) beforeBlocking();
  std::unique_lock lock(mutex_);
  mainAsleep_ = true;
  posted_.wait_for(lock, timeout, [&] { return !waiting_.empty(); });
  mainAsleep_ = false;
}
