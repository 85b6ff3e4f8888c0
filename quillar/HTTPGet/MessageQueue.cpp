#include "MessageQueue.h"

void MessageQueue::Synchronize(const std::function<void()>& method) {
  Notification notification{&method, false, nullptr};
  std::unique_lock lock(mutex_);
  waiting_.push_back(&notification);
  posted_.notify_all();
  ran_.wait(lock, [&] { return notification.done; });
  if (notification.error) std::rethrow_exception(notification.error);
}

bool MessageQueue::ProcessMessages() {
  std::deque<Notification*> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(waiting_);
  }
  for (Notification* notification : batch) {
    try {
      (*notification->method)();
    } catch (...) {
      notification->error = std::current_exception();
    }
    std::lock_guard lock(mutex_);
    notification->done = true;
    ran_.notify_all();
  }
  return !batch.empty();
}

void MessageQueue::WaitForMessage(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  posted_.wait_for(lock, timeout, [&] { return !waiting_.empty() || woken_; });
  woken_ = false;
}

void MessageQueue::Wake() {
  std::lock_guard lock(mutex_);
  woken_ = true;
  posted_.notify_all();
}
