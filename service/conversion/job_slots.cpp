/*
 * One mutex guards the counts a job passes through: Reserve counts a place, Enter turns it into a
 * running job, and the ticket's Leave ends that. The client's share in places_ is taken in Reserve
 * and returned once, by GiveUpPlace or by Leave, so a waiting job weighs as much as a running one.
 * Waiters sleep on freed_ and look again when a place or a slot is given up.
 */
#include "job_slots.h"

#include <algorithm>

JobSlots::Ticket& JobSlots::Ticket::operator=(Ticket&& other) noexcept {
  if (this != &other) {
    Leave();
    slots_ = other.slots_;
    client_ = std::move(other.client_);
    refusal_ = other.refusal_;
    other.slots_ = nullptr;
  }
  return *this;
}

void JobSlots::Ticket::Leave() {
  if (slots_) slots_->Leave(client_);
  slots_ = nullptr;
}

void JobSlots::Place::Leave() {
  if (!slots_) return;
  std::lock_guard lock(slots_->mutex_);
  slots_->GiveUpPlace(client_);
  slots_ = nullptr;
}

void JobSlots::GiveUpPlace(const std::string& client) {
  --waiting_;
  places_.Remove(client, 1);
  --clients_[client].placed;
  Forget(client);
}

void JobSlots::Forget(const std::string& client) {
  // entered needs no test, as it counts only jobs that placed counts too.
  auto found = clients_.find(client);
  if (found != clients_.end() && found->second.placed == 0 && found->second.running == 0)
    clients_.erase(found);
  // A client that waits no more, or runs one job less, may make it another's turn.
  freed_.notify_all();
}

JobSlots::Place JobSlots::Reserve(std::string_view client) {
  std::lock_guard lock(mutex_);
  if (draining_ || !ShareAdmits(places_.For(client), 1)) return Place();
  ++waiting_;
  places_.Add(client, 1);
  ++clients_[std::string(client)].placed;
  return Place(this, client);
}

JobSlots::Ticket JobSlots::Enter(Clock::time_point deadline, const std::function<bool()>& gone,
                                 std::string_view client) {
  Place place = Reserve(client);
  if (!place) return Ticket(Refusal::kFull);
  return Enter(place, deadline, gone);
}

bool JobSlots::TurnOf(const std::string& client) const {
  auto mine = clients_.find(client);
  const unsigned running = mine == clients_.end() ? 0 : mine->second.running;
  // If A runs 2 jobs and B, waiting in Enter, runs 1, A has to wait; at a tie both may go. A
  // client that merely holds a place is passed over, so a slow body keeps no slot idle.
  return std::none_of(clients_.begin(), clients_.end(), [&](const auto& other) {
    return other.first != client && other.second.entered > 0 && other.second.running < running;
  });
}

JobSlots::Ticket JobSlots::Enter(Place& place, Clock::time_point deadline,
                                 const std::function<bool()>& gone) {
  if (!place) return Ticket(Refusal::kFull);
  std::unique_lock lock(mutex_);
  const std::string client = std::move(place.client_);
  place.slots_ = nullptr;  // its count in waiting_ is this wait's now
  ++clients_[client].entered;
  Refusal refusal = Refusal::kNone;
  while (!shutDown_ && refusal == Refusal::kNone && (running_ >= slots_ || !TurnOf(client))) {
    // With 50 ms left the wait ends at the deadline, with 5 s left after 200 ms. `gone` runs with
    // mutex_ held, so it must not call back into this object.
    const auto now = Clock::now();
    if (now >= deadline)
      refusal = Refusal::kTimedOut;
    else if (gone && gone())
      refusal = Refusal::kGone;
    else
      freed_.wait_until(lock, deadline - now < kGoneCheck ? deadline : now + kGoneCheck);
  }
  // Lowered before GiveUpPlace, which may erase the entry: a later lookup would make a new one and
  // wrap its count.
  --clients_[client].entered;
  if (refusal != Refusal::kNone) {
    GiveUpPlace(client);
    return Ticket(refusal);
  }
  // places_ stays as it is, because the ticket takes over the place's share.
  --waiting_;
  ++running_;
  Jobs& jobs = clients_[client];
  --jobs.placed;
  ++jobs.running;
  return Ticket(this, client);
}

void JobSlots::Leave(const std::string& client) {
  std::lock_guard lock(mutex_);
  --running_;
  places_.Remove(client, 1);
  --clients_[client].running;
  // Every waiter looks: the slot is the turn of the client that runs fewest.
  Forget(client);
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
  // After Shutdown more jobs may run than there are slots: 6 running on 4 slots give 0 free, not a
  // wrapped difference.
  action(slots_ - std::min(running_, slots_));
}
