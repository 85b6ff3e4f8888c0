#include "libpq_library.h"

#include <dlfcn.h>

#include <mutex>
#include <optional>
#include <string>

#include "sql_database.h"

namespace {

// The soname of Debian's libpq5, which the package depends on.
constexpr char kLibpq[] = "libpq.so.5";

template <typename Function>
void Resolve(void* library, const char* name, Function& function) {
  void* symbol = ::dlsym(library, name);
  if (!symbol) throw SqlError(std::string(kLibpq) + " lacks " + name);
  function = reinterpret_cast<Function>(symbol);
}

LibpqFunctions Load() {
  // Never closed: connections may be finished as the process exits.
  void* library = ::dlopen(kLibpq, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = ::dlerror();
    throw SqlError(std::string("cannot load ") + kLibpq +
                   " for PostgreSQL: " + (why ? why : "unknown error"));
  }
  LibpqFunctions pq{};
  Resolve(library, "PQconnectdbParams", pq.connectdbParams);
  Resolve(library, "PQstatus", pq.status);
  Resolve(library, "PQerrorMessage", pq.errorMessage);
  Resolve(library, "PQsetNoticeProcessor", pq.setNoticeProcessor);
  Resolve(library, "PQparameterStatus", pq.parameterStatus);
  Resolve(library, "PQexec", pq.exec);
  Resolve(library, "PQexecParams", pq.execParams);
  Resolve(library, "PQresultStatus", pq.resultStatus);
  Resolve(library, "PQresultErrorMessage", pq.resultErrorMessage);
  Resolve(library, "PQntuples", pq.ntuples);
  Resolve(library, "PQnfields", pq.nfields);
  Resolve(library, "PQgetisnull", pq.getisnull);
  Resolve(library, "PQgetvalue", pq.getvalue);
  Resolve(library, "PQgetlength", pq.getlength);
  Resolve(library, "PQclear", pq.clear);
  Resolve(library, "PQfinish", pq.finish);
  return pq;
}

}  // namespace

const LibpqFunctions& Libpq() {
  // A failed load is tried again by the next connection: libpq may be
  // installed meanwhile.
  static std::mutex mutex;
  static std::optional<LibpqFunctions> loaded;
  std::lock_guard lock(mutex);
  if (!loaded) loaded = Load();
  return *loaded;
}
