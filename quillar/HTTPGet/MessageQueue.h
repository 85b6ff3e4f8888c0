// The hand-off between worker threads and the main thread. A worker posts
// a notification and waits; the main thread runs the waiting notifications
// when it looks at the queue, and only then.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>

class MessageQueue {
 public:
  // Worker side: runs method on the main thread and waits until it has
  // run. An error it raised there is raised again here.
  void Synchronize(const std::function<void()>& method);

  // Main-thread side: runs the notifications waiting now; true if any ran.
  bool ProcessMessages();
  // Main-thread side: returns when a notification is waiting or Wake was
  // called, at the latest after timeout.
  void WaitForMessage(std::chrono::milliseconds timeout);
  void Wake();

 private:
  struct Notification {
    const std::function<void()>* method;
    bool done = false;
    std::exception_ptr error;
  };

  std::mutex mutex_;
  std::condition_variable posted_;
  std::condition_variable ran_;
  std::deque<Notification*> waiting_;
  bool woken_ = false;
};
