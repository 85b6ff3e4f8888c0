/*
 * Calls a function repeatedly on a thread that waits on a condition variable between calls, until
 * the destructor sets the flag and joins it.
 */
#include "sweeper.h"

#include <algorithm>

#include "pdf_store.h"

Sweeper::Sweeper(std::function<void()> sweep, std::chrono::seconds period)
    : thread_([this, sweep = std::move(sweep), period] {
        // Held during sweep() too, so the destructor cannot set stopped_ before a running sweep
        // ends.
        std::unique_lock lock(mutex_);
        while (!stopped_) {
          sweep();
          stop_.wait_for(lock, period, [this] { return stopped_; });
        }
      }) {}

Sweeper::Sweeper(PdfStore& store)
    : Sweeper([&store] { store.Sweep(std::chrono::system_clock::now()); },
              std::clamp<std::chrono::seconds>(store.keep(), std::chrono::seconds(1),
                                               std::chrono::seconds(60))) {}

Sweeper::~Sweeper() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  stop_.notify_all();
  thread_.join();
}
