// The schema of the classes, made and upgraded by the numbered scripts in
// migrations/, which are built into the program. The version a database
// has is recorded in it, in schema_version.
#pragma once

#include <span>
#include <string_view>

#include "sql_database.h"

struct Migration {
  int version;  // 1, 2, ...: the number the script's file name begins with
  std::string_view name;
  std::string_view sql;
};

// Every migration in migrations/, in order.
std::span<const Migration> Migrations();

// Brings the database to the last of `migrations`: each one it lacks, in
// order, in a transaction of its own that also records its version, so
// that a failed or interrupted upgrade leaves the version before it.
// Gives the version reached. Throws SqlError when the database is newer
// than the last of them: a newer program upgraded it.
int Migrate(SqlDatabase& database, std::span<const Migration> migrations = Migrations());
