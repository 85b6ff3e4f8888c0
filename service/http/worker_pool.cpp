/*
 * Runs posted jobs from one queue, taken in order, on threads that Post starts as needed and
 * Finish joins.
 */
#include "worker_pool.h"

#include <system_error>

bool WorkerPool::Post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (finishing_) return false;
    jobs_.push_back(std::move(job));
    // A woken thread counts as free until it takes its job, so free_ is compared with the queue:
    // one free thread and two jobs start another.
    if (free_ < jobs_.size() && threads_.size() < most_) {
      try {
        threads_.emplace_back([this] { Work(); });
        ++free_;
      } catch (const std::system_error&) {
        // The threads there are take the job in turn; without any, it is lost.
        if (threads_.empty()) {
          jobs_.pop_back();
          return false;
        }
      }
    }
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
  // Read without the lock, since Post adds no thread once finishing_ is set.
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

void WorkerPool::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    posted_.wait(lock, [this] { return finishing_ || !jobs_.empty(); });
    // Finishing ends a thread only once the queue is empty.
    if (jobs_.empty()) return;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    --free_;
    lock.unlock();
    job();
    lock.lock();
    ++free_;
  }
}
