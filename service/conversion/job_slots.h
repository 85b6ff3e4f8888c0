// Admission to a fixed number of job slots, with a bounded queue in front
// of them. A ticket holds its slot for as long as it lives.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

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
    Ticket(Ticket&& other) noexcept : slots_(other.slots_), refusal_(other.refusal_) {
      other.slots_ = nullptr;
    }
    Ticket& operator=(Ticket&& other) noexcept;

    // Whether a slot was given.
    explicit operator bool() const { return slots_ != nullptr; }
    Refusal refusal() const { return refusal_; }

   private:
    friend class JobSlots;
    explicit Ticket(JobSlots* slots) : slots_(slots), refusal_(Refusal::kNone) {}
    explicit Ticket(Refusal refusal) : refusal_(refusal) {}
    void Leave();

    JobSlots* slots_ = nullptr;
    Refusal refusal_ = Refusal::kFull;
  };

  // A place in the queue, taken when a request's head is read, so that
  // heads beyond the slots and the queue are refused before their bodies
  // come. Given up when it goes, unless Enter turned it into a slot.
  class Place {
   public:
    Place() = default;
    ~Place() { Leave(); }
    Place(Place&& other) noexcept : slots_(other.slots_) { other.slots_ = nullptr; }
    Place& operator=(Place&&) = delete;

    explicit operator bool() const { return slots_ != nullptr; }

   private:
    friend class JobSlots;
    explicit Place(JobSlots* slots) : slots_(slots) {}
    void Leave();

    JobSlots* slots_ = nullptr;
  };

  JobSlots(unsigned slots, unsigned maxWaiting) : slots_(slots), maxWaiting_(maxWaiting) {}
  JobSlots(const JobSlots&) = delete;
  JobSlots& operator=(const JobSlots&) = delete;

  // Waits for a free slot until `deadline`, and while `gone` (asked every
  // kGoneCheck) says false. An empty ticket at once when draining, or when
  // every slot is taken and the queue is full.
  Ticket Enter(Clock::time_point deadline = Clock::time_point::max(),
               const std::function<bool()>& gone = {});
  // An empty place when draining, or when the slots and the queue are all
  // held or promised.
  Place Reserve();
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
  void Leave();

  const unsigned slots_;
  const unsigned maxWaiting_;
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  unsigned running_ = 0;
  unsigned waiting_ = 0;
  bool draining_ = false;
  bool shutDown_ = false;
};
