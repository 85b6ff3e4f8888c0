/*
 * Runs posted jobs on a fixed set of threads, which take them in posting order from one queue
 * under a shared mutex.
 */
#include "worker_pool.h"

WorkerPool::WorkerPool(unsigned threads) {
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

bool WorkerPool::Post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (finishing_) return false;
    jobs_.push_back(std::move(job));
  }
  posted_.notify_one();
  return true;
}

void WorkerPool::Finish() {
  {
    std::lock_guard lock(mutex_);
    finishing_ = true;
  }
  posted_.notify_all();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

void WorkerPool::Work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      posted_.wait(lock, [this] { return finishing_ || !jobs_.empty(); });
      // Only reached with no jobs once finishing_ is set, so the queue is drained before the
      // threads end.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // The lock is released by now, so jobs run side by side.
    job();
  }
}
