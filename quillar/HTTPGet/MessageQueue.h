// The hand-off between worker threads and the main thread. A worker posts
// a notification and waits; the main thread runs the waiting notifications
// when it looks at the queue, and only then.
//
// A transfer hands off one notification per chunk, so both sides first spin
// briefly on an atomic flag: the other side usually answers within
// microseconds, far sooner than a sleeping thread could be woken. Only then
// do they block on a condition variable. Each side spins only while the
// other answered within a spin the last time, so that neither a slow server
// nor a stalled one keeps them busy.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

class MessageQueue {
 public:
  // Worker side: runs method on the main thread and waits until it has
  // run. An error it raised there is raised again here.
  void Synchronize(const std::function<void()>& method);

  // Main-thread side: runs the notifications waiting now; true if any ran.
  bool ProcessMessages();
  // Main-thread side: returns when a notification is waiting, at the
  // latest after timeout.
  void WaitForMessage(std::chrono::milliseconds timeout);

 private:
  struct Notification {
    const std::function<void()>* method;
    std::chrono::steady_clock::time_point posted;
    std::chrono::steady_clock::time_point ran{};
    std::exception_ptr error;
    std::atomic<bool> done{false};  // the last field the main thread touches
  };

  std::mutex mutex_;
  std::condition_variable posted_;  // for the main thread
  std::condition_variable ran_;     // for workers
  std::vector<Notification*> waiting_;
  std::atomic<bool> anyWaiting_{false};                // !waiting_.empty(), for spinning
  std::chrono::steady_clock::time_point firstPosted_;  // of waiting_.front()
  bool mainAsleep_ = false;
  std::atomic<int> workersAsleep_{0};
  std::atomic<bool> answeredWithinSpin_{true};  // the last hand-off's answer

  // Main thread only.
  std::vector<Notification*> spare_;  // a buffer for the next batch
  bool recentlyBusy_ = false;         // the last look ran notifications
  bool postedWithinSpin_ = true;      // the last wait would have ended in a spin
};
