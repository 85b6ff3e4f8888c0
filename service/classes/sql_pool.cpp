/*
 * Lends out connections, opening one only when none is idle. open_ counts the idle and the lent,
 * so a successful Take must be matched by exactly one Give or Lost.
 */
#include "sql_pool.h"

SqlPool::SqlPool(SqlConnector connect, unsigned most, std::chrono::milliseconds wait)
    : connect_(std::move(connect)), most_(most > 0 ? most : 1), wait_(wait) {}

std::unique_ptr<SqlDatabase> SqlPool::Take() {
  std::unique_lock lock(mutex_);
  if (!freed_.wait_for(lock, wait_, [&] { return !idle_.empty() || open_ < most_; }))
    throw SqlError("every connection to the classes' database stayed busy");
  if (!idle_.empty()) {
    std::unique_ptr<SqlDatabase> database = std::move(idle_.back());
    idle_.pop_back();
    return database;
  }
  // Counted before the lock is dropped, so that other threads cannot pass most_ while this one
  // connects; a failed connect gives the place back through Lost.
  ++open_;
  lock.unlock();
  try {
    return connect_();
  } catch (...) {
    Lost();
    throw;
  }
}

void SqlPool::Give(std::unique_ptr<SqlDatabase> database) {
  {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(database));
  }
  freed_.notify_one();
}

void SqlPool::Lost() {
  {
    std::lock_guard lock(mutex_);
    --open_;
  }
  freed_.notify_one();
}
