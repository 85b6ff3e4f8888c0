// One connection to the database that keeps the classes: SQLite in a
// folder, or a PostgreSQL server. Both run the same statements, written
// with numbered parameters ($1, $2) that are always bound, never pasted
// in; the few places where the engines differ are the methods below.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// A failure of the database: it cannot be reached, refused a statement,
// or stayed busy past its timeout.
class SqlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using SqlParam = std::variant<std::nullptr_t, int64_t, std::string_view>;
// A row's columns as text, nullopt for NULL.
using SqlRow = std::vector<std::optional<std::string>>;
using SqlRows = std::vector<SqlRow>;

// The column as a number; 0 for NULL.
int64_t SqlInt(const std::optional<std::string>& column);

enum class SqlEngine { kSqlite, kPostgres };

class SqlDatabase {
 public:
  virtual ~SqlDatabase() = default;
  virtual SqlEngine engine() const = 0;
  // Runs one statement with its parameters bound, and gives its rows.
  virtual SqlRows Run(std::string_view sql, std::initializer_list<SqlParam> params = {}) = 0;
  // Runs statements without parameters one after another: a migration.
  virtual void RunScript(std::string_view sql) = 0;
  // Begins a transaction that will write: SQLite takes its write lock at
  // once, so that two writers wait for each other instead of failing.
  virtual void Begin() = 0;
  // Inside a transaction: waits until no other connection changes the
  // schema, until the transaction ends.
  virtual void LockSchema() = 0;
};

// Whether what is written must outlast a crash of the machine. A folder
// that lasts only for the run (a plain start's private store) need not
// wait for the disk, so a start that makes one waits for no fsync.
enum class Durability { kDurable, kForTheRun };

// The database that `where` names: a postgresql:// (or postgres://) URI,
// or else a folder, made if missing, holding an SQLite file.
std::unique_ptr<SqlDatabase> OpenSqlDatabase(const std::string& where,
                                             Durability durability = Durability::kDurable);
bool IsPostgresAddress(std::string_view where);
std::unique_ptr<SqlDatabase> OpenSqlite(const std::string& folder,
                                        Durability durability = Durability::kDurable);
std::unique_ptr<SqlDatabase> OpenPostgres(const std::string& uri);

// A transaction that is rolled back unless committed.
class SqlTransaction {
 public:
  explicit SqlTransaction(SqlDatabase& database);
  ~SqlTransaction();
  SqlTransaction(const SqlTransaction&) = delete;
  SqlTransaction& operator=(const SqlTransaction&) = delete;
  void Commit();

 private:
  SqlDatabase& database_;
  bool open_ = true;
};
