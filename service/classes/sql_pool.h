// Connections to the classes' database shared by the threads that serve
// requests: each thread takes one for an operation, up to a number, and
// gives it back. A connection whose operation threw is closed instead, as
// it may be lost or halfway through something.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "sql_database.h"

using SqlConnector = std::function<std::unique_ptr<SqlDatabase>()>;

class SqlPool {
 public:
  SqlPool(SqlConnector connect, unsigned most,
          std::chrono::milliseconds wait = std::chrono::seconds(10));
  SqlPool(const SqlPool&) = delete;
  SqlPool& operator=(const SqlPool&) = delete;

  // Runs `work` with a connection of its own, waited for while `most` are
  // in use; SqlError when none comes free in time.
  template <typename Work>
  auto With(Work&& work) {
    std::unique_ptr<SqlDatabase> database = Take();
    try {
      auto result = work(*database);
      Give(std::move(database));
      return result;
    } catch (...) {
      Lost();
      throw;
    }
  }

 private:
  std::unique_ptr<SqlDatabase> Take();
  void Give(std::unique_ptr<SqlDatabase> database);
  void Lost();

  const SqlConnector connect_;
  const unsigned most_;
  const std::chrono::milliseconds wait_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<SqlDatabase>> idle_;
  unsigned open_ = 0;  // idle or in use
};
