// Deletes expired PDFs from the store now and then, on a thread of its
// own, until it is destroyed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class PdfStore;

class Sweeper {
 public:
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
