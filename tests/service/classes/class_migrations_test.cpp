// The schema's migrations and the transactions of the store, against both
// engines: no upgrade and no operation is ever half done.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "class_places.h"
#include "migrations.h"
#include "sql_class_store.h"

namespace {

using std::chrono::seconds;

// The schema as the engine describes it, without the names of the place.
std::string Schema(SqlDatabase& database, const std::string& schemaName = "") {
  SqlRows rows;
  if (database.engine() == SqlEngine::kSqlite) {
    rows = database.Run("SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY name", {});
  } else {
    for (const char* query :
         {"SELECT table_name, column_name, ordinal_position, data_type, is_nullable, "
          "column_default FROM information_schema.columns WHERE table_schema = current_schema() "
          "ORDER BY table_name, ordinal_position",
          "SELECT indexname, indexdef FROM pg_indexes WHERE schemaname = current_schema() "
          "ORDER BY indexname",
          "SELECT conrelid::regclass::text, conname, pg_get_constraintdef(oid) FROM pg_constraint "
          "WHERE connamespace = current_schema()::regnamespace ORDER BY 1, 2"}) {
      SqlRows some = database.Run(query, {});
      rows.insert(rows.end(), some.begin(), some.end());
    }
  }
  std::string schema;
  for (const SqlRow& row : rows) {
    for (const auto& column : row) schema += (column ? *column : "NULL") + "|";
    schema += '\n';
  }
  if (!schemaName.empty()) schema = std::regex_replace(schema, std::regex(schemaName + "\\."), "");
  return schema;
}

std::string SchemaName(SqlDatabase& database) {
  if (database.engine() == SqlEngine::kSqlite) return "";
  return *database.Run("SELECT current_schema()", {})[0][0];
}

class MigrationsTest : public EngineTest {};

TEST_P(MigrationsTest, OneByOneTheyGiveTheSchemaOfAllAtOnce) {
  const std::span<const Migration> all = Migrations();
  ASSERT_GE(all.size(), 2u);
  auto stepwise = place_->Open();
  for (size_t last = 1; last <= all.size(); ++last)
    EXPECT_EQ(Migrate(*stepwise, all.first(last)), static_cast<int>(last));
  Place other(GetParam());
  auto atOnce = other.Open();
  EXPECT_EQ(Migrate(*atOnce), static_cast<int>(all.size()));
  const std::string schema = Schema(*atOnce, SchemaName(*atOnce));
  EXPECT_NE(schema.find("handins"), std::string::npos);
  EXPECT_EQ(Schema(*stepwise, SchemaName(*stepwise)), schema);
}

TEST_P(MigrationsTest, AnUpToDateDatabaseKeepsItsRowsAndItsVersions) {
  FakeClock clock;
  std::string before;
  {
    auto store = OpenClassStore(place_->where(), {}, clock);
    Found<MadeClass> made = store->Make({"Sterne", "", "", "192.0.2.1"});
    ASSERT_TRUE(made);
    ASSERT_TRUE(
        store->HandIn({made.value.info.id, "key-of-ada-000001", "Ada", "VW 1", "<svg/>", ""}));
    before = Dump(*place_->Open());
  }
  auto store = OpenClassStore(place_->where(), {}, clock);
  EXPECT_EQ(Dump(*place_->Open()), before);
}

TEST_P(MigrationsTest, ADatabaseANewerProgramUpgradedIsRefused) {
  auto database = place_->Open();
  Migrate(*database);
  database->Run("INSERT INTO schema_version (version, name, applied_at) VALUES (99, 'later', 0)",
                {});
  try {
    OpenClassStore(place_->where());
    FAIL() << "opened a database of schema version 99";
  } catch (const SqlError& error) {
    EXPECT_NE(std::string(error.what()).find("schema version 99"), std::string::npos)
        << error.what();
  }
}

TEST_P(MigrationsTest, AFailedMigrationLeavesTheVersionBeforeIt) {
  const std::span<const Migration> all = Migrations();
  std::vector<Migration> broken(all.begin(), all.end());
  const std::string sql = std::string(broken.back().sql) + "\nCREATE TABLE classes (x TEXT);\n";
  broken.back().sql = sql;
  auto database = place_->Open();
  EXPECT_THROW(Migrate(*database, broken), SqlError);
  SqlRows versions = database->Run("SELECT max(version) FROM schema_version", {});
  EXPECT_EQ(SqlInt(versions[0][0]), static_cast<int64_t>(all.size()) - 1);
  // The last migration's tables are not there, half made.
  EXPECT_EQ(Migrate(*database), static_cast<int>(all.size()));
  Place fresh(GetParam());
  auto clean = fresh.Open();
  Migrate(*clean);
  EXPECT_EQ(Schema(*database, SchemaName(*database)), Schema(*clean, SchemaName(*clean)));
}

INSTANTIATE_TEST_SUITE_P(Engines, MigrationsTest,
                         testing::Values(Engine::kSqlite, Engine::kPostgres), EngineName);

// An operation of the store on a class made by Prepare, and what must hold
// of the class afterwards whether it was done or not.
struct Operation {
  const char* name;
  std::function<void(ClassStore&, const MadeClass&, FakeClock&)> run;
};

// The class and all of its `handIns` hand-ins are there, or none of it is
// and the reason it went is; never a part.
void ExpectWhole(SqlDatabase& database, const MadeClass& made, size_t handIns) {
  const std::string& id = made.info.id;
  const size_t classes = database.Run("SELECT id FROM classes WHERE id = $1", {id}).size();
  const size_t kept =
      database.Run("SELECT pupil_key FROM handins WHERE class_id = $1", {id}).size();
  const size_t gone = database.Run("SELECT id FROM gone_classes WHERE id = $1", {id}).size();
  EXPECT_TRUE((classes == 1 && kept == handIns && gone == 0) ||
              (classes == 0 && kept == 0 && gone == 1))
      << "class " << classes << ", hand-ins " << kept << ", gone " << gone;
}

class AtomicityTest : public EngineTest {
 protected:
  // Two classes of three hand-ins each, in a fresh place.
  std::vector<MadeClass> Prepare() {
    place_ = std::make_unique<Place>(GetParam());
    auto store = OpenClassStore(place_->where(), {}, clock_);
    std::vector<MadeClass> made;
    for (const char* title : {"Eins", "Zwei"}) {
      made.push_back(store->Make({title, "", "", "192.0.2.1"}).value);
      for (const char* pupil : {"key-of-ada-000001", "key-of-bob-000001", "key-of-cem-000001"})
        EXPECT_TRUE(store->HandIn({made.back().info.id, pupil, "P", "VW 1", "<svg/>", ""}));
    }
    clock_.Advance(std::chrono::minutes(1));
    return made;
  }

  // Runs `operation` with a failure at its first step, then at its second
  // and so on until it runs through: each failure must leave the
  // database as it was (`undone`), or at least every class whole. A
  // failure is a thrown error, or with `kill` the process's death.
  void FailEachStep(const Operation& operation, bool kill) {
    SCOPED_TRACE(operation.name);
    std::vector<MadeClass> made = Prepare();
    const bool undone = std::string(operation.name) != "expire";
    for (int step = 1;; ++step) {
      SCOPED_TRACE("failing at step " + std::to_string(step));
      ASSERT_LT(step, 100);
      const std::string before = Dump(*place_->Open());
      bool failed =
          kill ? RunKilledAt(step, operation, made[0]) : RunThrowingAt(step, operation, made[0]);
      auto database = place_->Open();
      for (const MadeClass& one : made) ExpectWhole(*database, one, 3);
      if (!failed) {
        EXPECT_NE(Dump(*database), before);
        return;
      }
      if (undone) {
        EXPECT_EQ(Dump(*database), before);
      }
    }
  }

  // Whether the operation failed at `step`.
  bool RunThrowingAt(int step, const Operation& operation, const MadeClass& made) {
    StepTrap trap;
    trap.fail = [] { throw SqlError("failed on purpose"); };
    auto store = std::make_unique<SqlClassStore>(
        trap.Wrap([this] { return OpenSqlDatabase(place_->where()); }), clock_);
    trap.failAt = trap.steps + step;
    try {
      operation.run(*store, made, clock_);
      return false;
    } catch (const SqlError& error) {
      EXPECT_STREQ(error.what(), "failed on purpose");
      return true;
    }
  }

  // The same in a child process that dies at the step, its connection
  // and its transaction left as they were.
  bool RunKilledAt(int step, const Operation& operation, const MadeClass& made) {
    pid_t child = ::fork();
    if (child == 0) {
      StepTrap trap;
      trap.fail = [] { ::raise(SIGKILL); };
      try {
        SqlClassStore store(trap.Wrap([this] { return OpenSqlDatabase(place_->where()); }), clock_);
        trap.failAt = trap.steps + step;
        operation.run(store, made, clock_);
      } catch (...) {
        ::_exit(2);
      }
      ::_exit(0);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return true;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return false;
  }

  FakeClock clock_;
};

const Operation kOperations[] = {
    {"make",
     [](ClassStore& store, const MadeClass&, FakeClock&) {
       EXPECT_TRUE(store.Make({"Drei", "", "", "192.0.2.1"}));
     }},
    {"hand in anew",
     [](ClassStore& store, const MadeClass& made, FakeClock&) {
       EXPECT_TRUE(store.HandIn({made.info.id, "key-of-ada-000001", "Ada", "VW 2", "<svg/>", ""}));
     }},
    {"close",
     [](ClassStore& store, const MadeClass& made, FakeClock&) {
       EXPECT_EQ(store.SetOpen(made.info.id, made.teacherToken, false), ClassFault::kNone);
     }},
    {"delete",
     [](ClassStore& store, const MadeClass& made, FakeClock&) {
       EXPECT_EQ(store.Delete(made.info.id, made.teacherToken), ClassFault::kNone);
     }},
    {"expire",
     [](ClassStore& store, const MadeClass& made, FakeClock& clock) {
       clock.AdvanceTo(made.info.expires);
       store.Expire();
     }},
};

TEST_P(AtomicityTest, AFailureInsideATransactionLeavesNoHalfClass) {
  for (const Operation& operation : kOperations) FailEachStep(operation, false);
}

TEST_P(AtomicityTest, AProcessKilledInsideATransactionLeavesNoHalfClass) {
  for (const Operation& operation : kOperations) FailEachStep(operation, true);
}

INSTANTIATE_TEST_SUITE_P(Engines, AtomicityTest,
                         testing::Values(Engine::kSqlite, Engine::kPostgres), EngineName);

}  // namespace
