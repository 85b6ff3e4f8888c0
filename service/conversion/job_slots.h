// Admission to a fixed number of job slots, with a bounded queue in front
// of them, shared among clients by the fair-share rule (fair_share.h): a
// client alone may hold every place, and while others hold or wait for
// some, at most half; a slot that comes free goes to the waiting client
// that runs the fewest jobs. A ticket holds its slot for as long as it
// lives.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "fair_share.h"

class JobSlots {
 public:
  using Clock = std::chrono::steady_clock;

  // Why a ticket holds no slot.
  enum class Refusal {
    kNone,      // it holds one
    kFull,      // draining, or every slot taken and the queue full
    kTimedOut,  // no slot came free before the deadline
    kGone,      // the one waiting went away
  };

  class Ticket {
   public:
    Ticket() = default;
    ~Ticket() { Leave(); }
    Ticket(Ticket&& other) noexcept
        : slots_(other.slots_), client_(std::move(other.client_)), refusal_(other.refusal_) {
      other.slots_ = nullptr;
    }
    Ticket& operator=(Ticket&& other) noexcept;

    // Whether a slot was given.
    explicit operator bool() const { return slots_ != nullptr; }
    Refusal refusal() const { return refusal_; }

   private:
    friend class JobSlots;
    Ticket(JobSlots* slots, std::string client)
        : slots_(slots), client_(std::move(client)), refusal_(Refusal::kNone) {}
    explicit Ticket(Refusal refusal) : refusal_(refusal) {}
    void Leave();

    JobSlots* slots_ = nullptr;
    std::string client_;
    Refusal refusal_ = Refusal::kFull;
  };

  // A place in the queue, taken when a request's head is read, so that
  // heads beyond the slots and the queue are refused before their bodies
  // come. Given up when it goes, unless Enter turned it into a slot.
  class Place {
   public:
    Place() = default;
    ~Place() { Leave(); }
    Place(Place&& other) noexcept : slots_(other.slots_), client_(std::move(other.client_)) {
      other.slots_ = nullptr;
    }
    Place& operator=(Place&&) = delete;

    explicit operator bool() const { return slots_ != nullptr; }

   private:
    friend class JobSlots;
    Place(JobSlots* slots, std::string_view client) : slots_(slots), client_(client) {}
    void Leave();

    JobSlots* slots_ = nullptr;
    std::string client_;
  };

  JobSlots(unsigned slots, unsigned maxWaiting) : slots_(slots), places_(slots + maxWaiting) {}
  JobSlots(const JobSlots&) = delete;
  JobSlots& operator=(const JobSlots&) = delete;

  // Waits for a free slot until `deadline`, and while `gone` (asked every
  // kGoneCheck) says false. An empty ticket at once when draining, or when
  // the client's share of the slots and the queue is taken.
  Ticket Enter(Clock::time_point deadline = Clock::time_point::max(),
               const std::function<bool()>& gone = {}, std::string_view client = {});
  // An empty place when draining, or when the client's share of the slots
  // and the queue is held or promised.
  Place Reserve(std::string_view client = {});
  // As above, with a place taken before: never refused as full. The place
  // is used up.
  Ticket Enter(Place& place, Clock::time_point deadline, const std::function<bool()>& gone = {});
  static constexpr std::chrono::milliseconds kGoneCheck{200};
  // Later entries are refused; those waiting still get their slots.
  void Drain();
  bool draining() const;
  // Those waiting get in at once, beyond the slots: what they run is
  // stopped by other means.
  void Shutdown();

  // How many hold a place or wait for a slot now, and how many hold one.
  unsigned waiting() const;
  unsigned running() const;
  // Runs `action` with the number of free slots, while no slot is taken or
  // left.
  void WithFreeSlots(const std::function<void(unsigned)>& action);

 private:
  struct Jobs {
    unsigned placed = 0;   // places taken, a body still coming for some
    unsigned entered = 0;  // of those, waiting in Enter for a slot
    unsigned running = 0;
  };
  // Whether a free slot may go to `client` now: no other client waits in
  // Enter that runs fewer jobs. With mutex_ held.
  bool TurnOf(const std::string& client) const;
  void Leave(const std::string& client);
  void GiveUpPlace(const std::string& client);
  void Forget(const std::string& client);

  const unsigned slots_;
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  unsigned running_ = 0;
  unsigned waiting_ = 0;
  ClientShares places_;                  // held by places and tickets alike
  std::map<std::string, Jobs> clients_;  // those that wait or run
  bool draining_ = false;
  bool shutDown_ = false;
};
