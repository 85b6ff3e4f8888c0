/*
 * Reads number columns strictly, picks the engine from the address, and ties a transaction to a
 * scope, so that leaving it without Commit, by a throw as well, rolls back.
 */
#include "sql_database.h"

#include <charconv>

int64_t SqlInt(const std::optional<std::string>& column) {
  if (!column) return 0;
  int64_t value = 0;
  auto [end, error] = std::from_chars(column->data(), column->data() + column->size(), value);
  // The whole text must be a number that fits: "12a" stops at the a and throws, as does an empty
  // string.
  if (error != std::errc() || end != column->data() + column->size())
    throw SqlError("not a number: " + *column);
  return value;
}

bool IsPostgresAddress(std::string_view where) {
  return where.starts_with("postgresql://") || where.starts_with("postgres://");
}

std::unique_ptr<SqlDatabase> OpenSqlDatabase(const std::string& where, Durability durability) {
  return IsPostgresAddress(where) ? OpenPostgres(where) : OpenSqlite(where, durability);
}

SqlTransaction::SqlTransaction(SqlDatabase& database) : database_(database) { database_.Begin(); }

SqlTransaction::~SqlTransaction() {
  if (!open_) return;
  try {
    database_.Run("ROLLBACK");
  } catch (const SqlError&) {
    // The connection is lost, or the engine ended the transaction itself:
    // either way nothing of it was kept.
  }
}

void SqlTransaction::Commit() {
  // Cleared first, so a COMMIT that throws is not followed by the destructor's ROLLBACK.
  open_ = false;
  database_.Run("COMMIT");
}
