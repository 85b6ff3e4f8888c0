# Writes OUTPUT, a C++ source holding the migration scripts in FOLDER
# (NNNN_name.sql, numbered from 1 without gaps) as the table that
# migrations.h declares.
file(GLOB scripts RELATIVE "${FOLDER}" "${FOLDER}/*.sql")
list(SORT scripts)
set(rows "")
set(expected 1)
foreach(script ${scripts})
  if(NOT script MATCHES "^([0-9][0-9][0-9][0-9])_([a-z0-9_]+)\\.sql$")
    message(FATAL_ERROR "${script}: a migration is named NNNN_name.sql")
  endif()
  math(EXPR version "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  if(NOT version EQUAL expected)
    message(FATAL_ERROR "${script}: migration ${expected} was expected")
  endif()
  file(READ "${FOLDER}/${script}" sql)
  string(FIND "${sql}" ")migration\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${script} holds the end of the string it is put in")
  endif()
  string(APPEND rows "    {${version}, \"${name}\", R\"migration(${sql})migration\"},\n")
  math(EXPR expected "${expected} + 1")
endforeach()
file(WRITE "${OUTPUT}.new" "// Made by embed_migrations.cmake from service/classes/migrations; do not edit.
#include \"migrations.h\"

namespace {
constexpr Migration kMigrations[] = {
${rows}};
}  // namespace

std::span<const Migration> Migrations() { return kMigrations; }
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
