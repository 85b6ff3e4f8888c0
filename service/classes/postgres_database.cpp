// The PostgreSQL engine, through libpq: what several instances share.
#include <memory>
#include <string>

#include "libpq_library.h"
#include "sql_database.h"

namespace {

// The types of the parameters, so that the server need not guess them
// from where they stand (int8 and text; 0 lets it choose, for NULL).
constexpr Oid kInt8 = 20;
constexpr Oid kText = 25;

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

class PostgresDatabase : public SqlDatabase {
 public:
  explicit PostgresDatabase(const std::string& uri) {
    // The URI's own settings come after these defaults and win over them.
    const char* keywords[] = {"connect_timeout", "client_encoding", "application_name", "dbname",
                              nullptr};
    const char* values[] = {"10", "UTF8", "conversion-service", uri.c_str(), nullptr};
    connection_.reset(pq_.connectdbParams(keywords, values, 1));
    if (!connection_ || pq_.status(connection_.get()) != CONNECTION_OK)
      throw SqlError("cannot connect to PostgreSQL: " + Message());
    // Notices ("already exists, skipping") are not the service's to print.
    pq_.setNoticeProcessor(
        connection_.get(), [](void*, const char*) {}, nullptr);
    const char* encoding = pq_.parameterStatus(connection_.get(), "server_encoding");
    if (!encoding || std::string(encoding) != "UTF8")
      throw SqlError("the PostgreSQL database's encoding is " +
                     std::string(encoding ? encoding : "unknown") + ": pupils' names need UTF8");
    // A statement that waits this long for a lock is a fault, not a queue.
    Run("SET statement_timeout = 10000", {});
  }

  SqlEngine engine() const override { return SqlEngine::kPostgres; }

  SqlRows Run(std::string_view sql, std::initializer_list<SqlParam> params) override {
    std::vector<std::string> texts;
    texts.reserve(params.size());
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<Oid> types;
    for (const SqlParam& param : params) {
      if (std::holds_alternative<std::nullptr_t>(param)) {
        values.push_back(nullptr);
        lengths.push_back(0);
        types.push_back(0);
        continue;
      }
      if (const auto* number = std::get_if<int64_t>(&param)) {
        texts.push_back(std::to_string(*number));
        types.push_back(kInt8);
      } else {
        texts.emplace_back(std::get<std::string_view>(param));
        types.push_back(kText);
      }
      values.push_back(texts.back().c_str());
      lengths.push_back(static_cast<int>(texts.back().size()));
    }
    Result result(
        pq_.execParams(connection_.get(), std::string(sql).c_str(), static_cast<int>(params.size()),
                       types.data(), values.data(), lengths.data(), nullptr, 0),
        pq_.clear);
    Check(result.get());
    SqlRows rows;
    for (int row = 0, count = pq_.ntuples(result.get()); row < count; ++row) {
      SqlRow& columns = rows.emplace_back();
      for (int column = 0, width = pq_.nfields(result.get()); column < width; ++column) {
        if (pq_.getisnull(result.get(), row, column)) {
          columns.emplace_back();
          continue;
        }
        columns.emplace_back(
            std::string(pq_.getvalue(result.get(), row, column),
                        static_cast<size_t>(pq_.getlength(result.get(), row, column))));
      }
    }
    return rows;
  }

  void RunScript(std::string_view sql) override {
    Result result(pq_.exec(connection_.get(), std::string(sql).c_str()), pq_.clear);
    Check(result.get());
  }

  void Begin() override { Run("BEGIN", {}); }

  // Instances that start together would otherwise both find the schema
  // old and both upgrade it. The key is the classes' own, any constant.
  void LockSchema() override { Run("SELECT pg_advisory_xact_lock(7269, 29)", {}); }

 private:
  std::string Message() const {
    std::string message = connection_ ? pq_.errorMessage(connection_.get()) : "out of memory";
    while (!message.empty() && message.back() == '\n') message.pop_back();
    return message;
  }

  void Check(const PGresult* result) const {
    ExecStatusType status = pq_.resultStatus(result);
    if (result && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)) return;
    std::string message = result ? pq_.resultErrorMessage(result) : "";
    while (!message.empty() && message.back() == '\n') message.pop_back();
    throw SqlError("PostgreSQL: " + (message.empty() ? Message() : message));
  }

  const LibpqFunctions& pq_ = Libpq();
  std::unique_ptr<PGconn, decltype(&PQfinish)> connection_{nullptr, pq_.finish};
};

}  // namespace

std::unique_ptr<SqlDatabase> OpenPostgres(const std::string& uri) {
  return std::make_unique<PostgresDatabase>(uri);
}
