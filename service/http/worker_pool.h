// Threads that make the answers, so that a conversion of several seconds
// holds neither the event loop nor other connections.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
 public:
  // At most `threads` threads, each started when a job finds the others
  // busy: a service uses few of them mostly, and starts and stops sooner.
  explicit WorkerPool(unsigned threads) : most_(threads) {}
  ~WorkerPool() { Finish(); }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // False once finishing has begun, or when no thread could be started
  // for it: the job will not run.
  bool Post(std::function<void()> job);
  // Runs the jobs already posted to their end and stops the threads.
  void Finish();

 private:
  void Work();

  const unsigned most_;
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> jobs_;
  unsigned free_ = 0;  // threads not running a job
  bool finishing_ = false;
  std::vector<std::thread> threads_;
};
