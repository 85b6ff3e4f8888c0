// Deletes what has expired now and then, on a thread of its own, until it
// is destroyed: the store's PDFs, or the classes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class PdfStore;

class Sweeper {
 public:
  // Calls `sweep` at once, then every `period`.
  Sweeper(std::function<void()> sweep, std::chrono::seconds period);
  // The store's expired PDFs, every --keep and at least once a minute.
  explicit Sweeper(PdfStore& store);
  ~Sweeper();
  Sweeper(const Sweeper&) = delete;
  Sweeper& operator=(const Sweeper&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopped_ = false;
  std::thread thread_;
};
