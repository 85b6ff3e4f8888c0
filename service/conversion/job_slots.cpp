#include "job_slots.h"

#include <algorithm>

JobSlots::Ticket& JobSlots::Ticket::operator=(Ticket&& other) noexcept {
  if (this != &other) {
    Leave();
    slots_ = other.slots_;
    refusal_ = other.refusal_;
    other.slots_ = nullptr;
  }
  return *this;
}

void JobSlots::Ticket::Leave() {
  if (slots_) slots_->Leave();
  slots_ = nullptr;
}

void JobSlots::Place::Leave() {
  if (!slots_) return;
  std::lock_guard lock(slots_->mutex_);
  --slots_->waiting_;
  slots_ = nullptr;
}

JobSlots::Place JobSlots::Reserve() {
  std::lock_guard lock(mutex_);
  if (draining_ || running_ + waiting_ >= slots_ + maxWaiting_) return Place();
  ++waiting_;
  return Place(this);
}

JobSlots::Ticket JobSlots::Enter(Clock::time_point deadline, const std::function<bool()>& gone) {
  Place place = Reserve();
  if (!place) return Ticket(Refusal::kFull);
  return Enter(place, deadline, gone);
}

JobSlots::Ticket JobSlots::Enter(Place& place, Clock::time_point deadline,
                                 const std::function<bool()>& gone) {
  if (!place) return Ticket(Refusal::kFull);
  std::unique_lock lock(mutex_);
  place.slots_ = nullptr;  // its count in waiting_ is this wait's now
  Refusal refusal = Refusal::kNone;
  while (running_ >= slots_ && !shutDown_ && refusal == Refusal::kNone) {
    const auto now = Clock::now();
    if (now >= deadline)
      refusal = Refusal::kTimedOut;
    else if (gone && gone())
      refusal = Refusal::kGone;
    else
      freed_.wait_until(lock, deadline - now < kGoneCheck ? deadline : now + kGoneCheck);
  }
  --waiting_;
  if (refusal != Refusal::kNone) return Ticket(refusal);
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

bool JobSlots::draining() const {
  std::lock_guard lock(mutex_);
  return draining_;
}

void JobSlots::Shutdown() {
  std::lock_guard lock(mutex_);
  shutDown_ = true;
  freed_.notify_all();
}

unsigned JobSlots::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

unsigned JobSlots::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

void JobSlots::WithFreeSlots(const std::function<void(unsigned)>& action) {
  std::lock_guard lock(mutex_);
  action(slots_ - std::min(running_, slots_));
}
