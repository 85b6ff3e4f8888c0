#include "sweeper.h"

#include <algorithm>

#include "pdf_store.h"

Sweeper::Sweeper(PdfStore& store)
    : thread_([this, &store] {
        const auto period = std::clamp<std::chrono::seconds>(store.keep(), std::chrono::seconds(1),
                                                             std::chrono::seconds(60));
        std::unique_lock lock(mutex_);
        while (!stopped_) {
          store.Sweep(std::chrono::system_clock::now());
          stop_.wait_for(lock, period, [this] { return stopped_; });
        }
      }) {}

Sweeper::~Sweeper() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  stop_.notify_all();
  thread_.join();
}
