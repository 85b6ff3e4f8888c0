// The hand-off between worker threads and the main thread. A worker posts
// a notification and waits; the main thread runs the waiting notifications
// when it looks at the queue, and only then.
//
// A transfer hands off one notification per chunk, so both sides first spin
// briefly on an atomic flag: the other side usually answers within
// microseconds, far sooner than a sleeping thread could be woken. Only then
// do they block on a condition variable. Whether the main thread spins for
// the next notification depends only on what the worker expects of itself:
// it will be back at once (the rest of a buffer it holds), or its trips
// away between notifications (to the network, say) were short. Neither
// side's choice depends on how fast the other answered, so a busy machine
// that makes one hand-off block does not make the next ones block too.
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
  // run. An error it raised there is raised again here. `backAtOnce`: the
  // caller posts its next notification as soon as this one returns.
  void Synchronize(const std::function<void()>& method, bool backAtOnce = false);

  // Main-thread side: runs the notifications waiting now; true if any ran.
  bool ProcessMessages();
  // Main-thread side: returns when a notification is waiting, at the
  // latest after timeout. `beforeBlocking` runs, on this thread, when none
  // came within the spin and the thread is about to sleep.
  void WaitForMessage(std::chrono::milliseconds timeout,
                      const std::function<void()>& beforeBlocking = {});

 private:
  struct Notification {
    const std::function<void()>* method;
    bool nextSoon;  // its poster expects to post again within a spin
    std::exception_ptr error;
    std::atomic<bool> done{false};  // the last field the main thread touches
  };

  std::mutex mutex_;
  std::condition_variable posted_;  // for the main thread
  std::condition_variable ran_;     // for workers
  std::vector<Notification*> waiting_;
  std::atomic<bool> anyWaiting_{false};  // !waiting_.empty(), for spinning
  bool mainAsleep_ = false;
  std::atomic<int> workersAsleep_{0};

  // Main thread only.
  std::vector<Notification*> spare_;  // a buffer for the next batch
  bool nextSoon_ = false;             // the last look ran a notification that said so
};
