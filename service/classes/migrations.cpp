/*
 * Upgrades a database one numbered script at a time until its recorded version equals the last one
 * known. Each round opens a transaction, takes the schema lock, reads the version again and
 * applies at most one script.
 */
#include "migrations.h"

#include <chrono>
#include <string>

namespace {

int64_t NowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

int Migrate(SqlDatabase& database, std::span<const Migration> migrations) {
  // Versions must run 1, 2, 3 without gaps, because the loop below uses the version as an index.
  for (size_t i = 0; i < migrations.size(); ++i)
    if (migrations[i].version != static_cast<int>(i) + 1)
      throw SqlError("migration " + std::string(migrations[i].name) + " is out of order");
  const int last = static_cast<int>(migrations.size());
  for (;;) {
    SqlTransaction transaction(database);
    // The lock comes before the version is read, so an upgrade that another instance has just
    // finished is seen.
    database.LockSchema();
    database.Run(
        "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER PRIMARY KEY, "
        "name TEXT NOT NULL, applied_at BIGINT NOT NULL)");
    const auto current =
        static_cast<int>(SqlInt(database.Run("SELECT max(version) FROM schema_version")[0][0]));
    if (current > last)
      throw SqlError("the classes' database has schema version " + std::to_string(current) +
                     ", newer than this program's " + std::to_string(last));
    if (current == last) {
      transaction.Commit();
      return current;
    }
    // Version n stands at index n - 1, so a database at version 2 gets migrations[2], which is
    // version 3.
    const Migration& next = migrations[static_cast<size_t>(current)];
    database.RunScript(next.sql);
    database.Run("INSERT INTO schema_version (version, name, applied_at) VALUES ($1, $2, $3)",
                 {int64_t{next.version}, next.name, NowMilliseconds()});
    transaction.Commit();
  }
}
