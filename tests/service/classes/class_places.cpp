/*
 * Gives a store test its database, its clock and its failures. A Place makes a temporary folder or
 * a randomly named schema and keeps in where_ the string from which later connections open it;
 * EngineTest builds one before the test body runs. StepTrap wraps a connector so that the
 * databases it opens add to one step count, and Dump turns the tables into text that two runs can
 * compare.
 */
#include "class_places.h"

#include <fstream>

#include "class_secrets.h"

std::string EngineName(const testing::TestParamInfo<Engine>& info) {
  return info.param == Engine::kSqlite ? "Sqlite" : "Postgres";
}

std::string PostgresUri() {
  const char* state = std::getenv("T2P_POSTGRES_STATE");
  if (!state || !*state) return "";
  std::ifstream file(state);
  std::string folder, uri;
  // The URI is the second line of the state file; the first is read only to get past it. A missing
  // or shorter file throws, whereas an unset variable gives an empty string.
  if (!std::getline(file, folder) || !std::getline(file, uri))
    throw std::runtime_error(std::string("no PostgreSQL server is described in ") + state);
  return uri;
}

Place::Place(Engine engine) {
  if (engine == Engine::kSqlite) {
    folder_.emplace();
    where_ = *folder_ / "classes";
    return;
  }
  const std::string server = PostgresUri();
  admin_ = OpenPostgres(server);
  schema_ = "test_" + RandomSymbols("abcdefghijklmnopqrstuvwxyz0123456789", 16);
  admin_->Run("CREATE SCHEMA " + schema_, {});
  // The options part starts each connection opened from where_ with this schema as its
  // search_path, so unqualified table names land there; %3D is an encoded "=". The leading "&"
  // needs a server URI that already has a query.
  where_ = server + "&options=-csearch_path%3D" + schema_;
}

Place::~Place() {
  if (admin_) admin_->Run("DROP SCHEMA " + schema_ + " CASCADE", {});
}

void EngineTest::SetUp() {
  // The skip returns from SetUp, so place_ stays null and the test body does not run.
  if (GetParam() == Engine::kPostgres && PostgresUri().empty())
    GTEST_SKIP() << "PostgreSQL runs under ctest, which starts the test server";
  place_ = std::make_unique<Place>(GetParam());
}

ClassTime FakeClock::Now() const {
  return ClassTime(
      std::chrono::duration_cast<ClassTime::duration>(std::chrono::milliseconds(now_.load())));
}

void FakeClock::AdvanceTo(ClassTime time) {
  const int64_t to =
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  int64_t now = now_.load();
  // A failed exchange loads the current value into `now`, so the loop ends once this call has
  // stored `to` or another thread has moved the clock that far.
  while (now < to && !now_.compare_exchange_weak(now, to)) {
  }
}

namespace {

class TrappedDatabase : public SqlDatabase {
 public:
  TrappedDatabase(std::unique_ptr<SqlDatabase> inner, StepTrap& trap)
      : inner_(std::move(inner)), trap_(trap) {}
  SqlEngine engine() const override { return inner_->engine(); }
  SqlRows Run(std::string_view sql, std::initializer_list<SqlParam> params) override {
    Step();
    return inner_->Run(sql, params);
  }
  void RunScript(std::string_view sql) override {
    Step();
    inner_->RunScript(sql);
  }
  void Begin() override {
    Step();
    inner_->Begin();
  }
  void LockSchema() override {
    Step();
    inner_->LockSchema();
  }

 private:
  void Step() {
    // Counted before the inner call: with failAt 3, two steps reach the database and the third
    // calls `fail` first. The step is left out only if `fail` throws or ends the process.
    if (++trap_.steps == trap_.failAt) trap_.fail();
  }
  std::unique_ptr<SqlDatabase> inner_;
  StepTrap& trap_;
};

}  // namespace

SqlConnector StepTrap::Wrap(SqlConnector connect) {
  // The connector and its databases point back to this StepTrap, which must therefore outlive them
  // and stay where it is.
  return [this, connect = std::move(connect)]() -> std::unique_ptr<SqlDatabase> {
    return std::make_unique<TrappedDatabase>(connect(), *this);
  };
}

std::string Dump(SqlDatabase& database) {
  static const char* const kTables[] = {
      "SELECT * FROM schema_version ORDER BY version",
      "SELECT * FROM classes ORDER BY id",
      "SELECT * FROM handins ORDER BY class_id, pupil_key",
      "SELECT * FROM gone_classes ORDER BY id",
      "SELECT * FROM class_starts ORDER BY client_hash, made_at",
  };
  std::string dump;
  for (const char* query : kTables) {
    dump += query;
    dump += '\n';
    for (const SqlRow& row : database.Run(query, {})) {
      for (const auto& column : row) dump += (column ? "'" + *column + "'" : "NULL") + " ";
      dump += '\n';
    }
  }
  return dump;
}
