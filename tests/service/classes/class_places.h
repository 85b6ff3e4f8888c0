// What the classes' tests run on: a fresh database of either engine, a
// clock the test moves, and a database that fails at a chosen step.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "class_store.h"
#include "sql_database.h"
#include "sql_pool.h"
#include "temp_dir.h"

enum class Engine { kSqlite, kPostgres };
std::string EngineName(const testing::TestParamInfo<Engine>& info);

// The URI of the test run's PostgreSQL server, which ctest starts (the
// fixture in CMakeLists.txt), or empty when the tests run without it.
std::string PostgresUri();

// A fresh empty database, gone with the object: a folder for SQLite, a
// schema of its own on the run's server for PostgreSQL, so that tests
// running at once never meet.
class Place {
 public:
  explicit Place(Engine engine);
  ~Place();
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;
  const std::string& where() const { return where_; }
  std::unique_ptr<SqlDatabase> Open() const { return OpenSqlDatabase(where_); }

 private:
  std::optional<TempDir> folder_;
  std::unique_ptr<SqlDatabase> admin_;
  std::string schema_;
  std::string where_;
};

// A fixture for a test of both engines; PostgreSQL's are skipped only when
// run outside ctest, which always starts the server.
class EngineTest : public testing::TestWithParam<Engine> {
 protected:
  void SetUp() override;
  std::unique_ptr<Place> place_;
};

class FakeClock : public ClassClock {
 public:
  ClassTime Now() const override;
  void Advance(std::chrono::milliseconds by) { now_ += by.count(); }
  // Moves to `time` unless it is past already.
  void AdvanceTo(ClassTime time);

 private:
  std::atomic<int64_t> now_{1'700'000'000'000};  // November 2023, in milliseconds
};

// Counts the steps of the databases it opens (each Begin and statement,
// from 1), and at step `failAt` calls `fail` instead of taking it.
struct StepTrap {
  int failAt = 0;  // 0: never
  int steps = 0;
  std::function<void()> fail;
  SqlConnector Wrap(SqlConnector connect);
};

// Every row of every table of the classes, as text, in a fixed order.
std::string Dump(SqlDatabase& database);
