// The SQLite engine: one file in the classes' folder, in WAL mode so that
// readers never wait for the writer, with a busy timeout so that writers
// of other connections and processes wait for each other.
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <map>

#include "sql_database.h"

namespace {

constexpr std::chrono::milliseconds kBusyTimeout{5000};

class SqliteDatabase : public SqlDatabase {
 public:
  // Opens the file, made if missing; on failure the destructor closes it.
  void Open(const std::string& file, Durability durability) {
    int opened =
        sqlite3_open_v2(file.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (opened != SQLITE_OK)
      throw SqlError("cannot open " + file + ": " +
                     (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(opened)));
    // Names and token hashes are for the service alone, whatever the
    // folder's mode: the WAL and its index take the file's.
    std::error_code ignored;
    std::filesystem::permissions(
        file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ignored);
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, static_cast<int>(kBusyTimeout.count()));
    SqlRows mode = Run("PRAGMA journal_mode = WAL", {});
    if (mode.empty() || mode[0].empty() || mode[0][0] != "wal")
      throw SqlError(file + " cannot be put in WAL mode");
    // As PostgreSQL does: a hand-in must belong to a class that exists.
    Run("PRAGMA foreign_keys = ON", {});
    if (durability == Durability::kForTheRun) Run("PRAGMA synchronous = OFF", {});
  }

  ~SqliteDatabase() override {
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    sqlite3_close(db_);
  }

  SqlEngine engine() const override { return SqlEngine::kSqlite; }

  SqlRows Run(std::string_view sql, std::initializer_list<SqlParam> params) override {
    sqlite3_stmt* statement = Prepared(sql);
    // Not reset by an earlier failure, so reset now; its bindings go.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (static_cast<size_t>(sqlite3_bind_parameter_count(statement)) != params.size())
      throw SqlError("wrong number of parameters for: " + std::string(sql));
    int index = 0;
    for (const SqlParam& param : params) {
      ++index;
      // "$1" is a named parameter to SQLite, numbered by where it first
      // appears: found by its name, it is bound where PostgreSQL binds it.
      int at = sqlite3_bind_parameter_index(statement, ("$" + std::to_string(index)).c_str());
      if (at == 0) throw SqlError("no $" + std::to_string(index) + " in: " + std::string(sql));
      Check(std::visit(
          [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>)
              return sqlite3_bind_null(statement, at);
            else if constexpr (std::is_same_v<T, int64_t>)
              return sqlite3_bind_int64(statement, at, value);
            else
              return sqlite3_bind_text(statement, at, value.data(), static_cast<int>(value.size()),
                                       SQLITE_TRANSIENT);
          },
          param));
    }
    SqlRows rows;
    for (;;) {
      int stepped = sqlite3_step(statement);
      if (stepped == SQLITE_DONE) break;
      if (stepped != SQLITE_ROW) {
        std::string why = sqlite3_errmsg(db_);
        sqlite3_reset(statement);
        throw SqlError("SQLite: " + why);
      }
      SqlRow& row = rows.emplace_back();
      for (int column = 0, columns = sqlite3_column_count(statement); column < columns; ++column) {
        if (sqlite3_column_type(statement, column) == SQLITE_NULL) {
          row.emplace_back();
          continue;
        }
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        row.emplace_back(
            std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, column))));
      }
    }
    sqlite3_reset(statement);
    return rows;
  }

  void RunScript(std::string_view sql) override {
    char* error = nullptr;
    if (sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      std::string why = error ? error : sqlite3_errmsg(db_);
      sqlite3_free(error);
      throw SqlError("SQLite: " + why);
    }
  }

  void Begin() override { Run("BEGIN IMMEDIATE", {}); }

  // The write lock that Begin took already keeps every other writer out.
  void LockSchema() override {}

 private:
  // Statements are prepared once per connection; the store runs few kinds.
  sqlite3_stmt* Prepared(std::string_view sql) {
    auto found = statements_.find(sql);
    if (found != statements_.end()) return found->second;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) !=
        SQLITE_OK)
      throw SqlError("SQLite: " + std::string(sqlite3_errmsg(db_)) + " in: " + std::string(sql));
    return statements_.emplace(std::string(sql), statement).first->second;
  }

  void Check(int result) {
    if (result != SQLITE_OK) throw SqlError("SQLite: " + std::string(sqlite3_errstr(result)));
  }

  sqlite3* db_ = nullptr;
  std::map<std::string, sqlite3_stmt*, std::less<>> statements_;
};

}  // namespace

std::unique_ptr<SqlDatabase> OpenSqlite(const std::string& folder, Durability durability) {
  std::error_code error;
  if (std::filesystem::create_directories(folder, error))
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
  if (error) throw SqlError("cannot make " + folder + ": " + error.message());
  auto database = std::make_unique<SqliteDatabase>();
  database->Open(folder + "/classes.sqlite", durability);
  return database;
}
