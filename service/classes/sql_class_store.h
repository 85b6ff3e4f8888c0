// The classes kept in an SQL database, by statements that SQLite and
// PostgreSQL both run, so that the rules below hold alike in either.
#pragma once

#include <memory>
#include <string>

#include "class_store.h"
#include "sql_pool.h"

class SqlClassStore : public ClassStore {
 public:
  // Connects and brings the schema up to date; SqlError when it cannot.
  // `connections` is the most open at once.
  SqlClassStore(SqlConnector connect, const ClassClock& clock, ClassLimits limits = {},
                unsigned connections = 4);

  Found<MadeClass> Make(const NewClass& wanted) override;
  Found<ClassInfo> Class(std::string_view id) override;
  Found<ClassInfo> Join(std::string_view code) override;
  Found<HandInReceipt> HandIn(const NewHandIn& handIn) override;
  Found<std::vector<HandedIn>> HandIns(std::string_view classId, std::string_view token,
                                       std::optional<ClassTime> since) override;
  ClassFault SetOpen(std::string_view classId, std::string_view token, bool open) override;
  ClassFault Delete(std::string_view classId, std::string_view token) override;
  unsigned Expire() override;
  unsigned OpenClasses() override;

 private:
  // The class's row if it may be used now, or why not.
  Found<SqlRow> Teacher(SqlDatabase& database, std::string_view classId, std::string_view token,
                        int64_t now, bool lock);
  ClassFault WhyNot(SqlDatabase& database, std::string_view classId, int64_t now);
  Found<ClassInfo> Info(const SqlRows& rows, int64_t now);
  // The earliest making time of a class not yet expired at `now`.
  int64_t KeptSince(int64_t now) const;

  const ClassClock& clock_;
  const ClassLimits limits_;
  SqlPool pool_;
};

// The store that `where` names, as OpenSqlDatabase reads it.
std::unique_ptr<ClassStore> OpenClassStore(const std::string& where, ClassLimits limits = {},
                                           const ClassClock& clock = WallClock(),
                                           unsigned connections = 4,
                                           Durability durability = Durability::kDurable);
