// Admission to a fixed number of job slots, with a bounded queue in front
// of them. A ticket holds its slot for as long as it lives.
#pragma once

#include <condition_variable>
#include <mutex>

class JobSlots {
 public:
  class Ticket {
   public:
    Ticket() = default;
    ~Ticket() { Leave(); }
    Ticket(Ticket&& other) noexcept : slots_(other.slots_) { other.slots_ = nullptr; }
    Ticket& operator=(Ticket&& other) noexcept;

    // Whether a slot was given.
    explicit operator bool() const { return slots_ != nullptr; }

   private:
    friend class JobSlots;
    explicit Ticket(JobSlots* slots) : slots_(slots) {}
    void Leave();

    JobSlots* slots_ = nullptr;
  };

  JobSlots(unsigned slots, unsigned maxWaiting) : slots_(slots), maxWaiting_(maxWaiting) {}
  JobSlots(const JobSlots&) = delete;
  JobSlots& operator=(const JobSlots&) = delete;

  // Waits for a free slot. An empty ticket at once when draining, or when
  // every slot is taken and the queue is full.
  Ticket Enter();
  // Later entries are refused; those waiting still get their slots.
  void Drain();
  // Those waiting get in at once, beyond the slots: what they run is
  // stopped by other means.
  void Shutdown();

  // How many wait for a slot now.
  unsigned waiting() const;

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
