/*
 * Counts running and waiting jobs under one mutex; the end of a ticket frees its slot and wakes
 * one waiter.
 */
#include "job_slots.h"

JobSlots::Ticket& JobSlots::Ticket::operator=(Ticket&& other) noexcept {
  if (this != &other) {
    // The slot held so far goes back first, or running_ would stay one too high.
    Leave();
    slots_ = other.slots_;
    other.slots_ = nullptr;
  }
  return *this;
}

void JobSlots::Ticket::Leave() {
  if (slots_) slots_->Leave();
  slots_ = nullptr;
}

JobSlots::Ticket JobSlots::Enter() {
  std::unique_lock lock(mutex_);
  if (draining_ || (running_ >= slots_ && waiting_ >= maxWaiting_)) return Ticket();
  // Even an entry that need not wait is counted here briefly.
  ++waiting_;
  freed_.wait(lock, [&] { return running_ < slots_ || shutDown_; });
  --waiting_;
  ++running_;
  return Ticket(this);
}

void JobSlots::Leave() {
  std::lock_guard lock(mutex_);
  --running_;
  freed_.notify_one();
}

void JobSlots::Drain() {
  std::lock_guard lock(mutex_);
  draining_ = true;
}

void JobSlots::Shutdown() {
  std::lock_guard lock(mutex_);
  shutDown_ = true;
  freed_.notify_all();
}

unsigned JobSlots::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}
