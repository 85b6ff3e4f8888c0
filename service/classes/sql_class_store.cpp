/*
 * Keeps classes and hand-ins in an SQL database reached through a connection pool. An operation
 * first checks its input without the database, then takes the time once and does its queries on
 * one pooled connection. Those that change a class or its hand-ins open a transaction and lock the
 * class's row before deciding anything. A refusal is returned as a ClassFault before Commit is
 * reached. Times are stored as milliseconds since 1970, and a class counts as expired by its age
 * even while its row is still there; Expire later replaces the row with an entry in gone_classes.
 */
#include "sql_class_store.h"

#include <algorithm>
#include <cstdint>

#include "class_rules.h"
#include "class_secrets.h"
#include "migrations.h"

namespace {

using std::chrono::milliseconds;

// In milliseconds, like the stored times it is added to and subtracted from.
constexpr int64_t kHour = 3600 * 1000;
constexpr int kMakeAttempts = 10;

// Drops anything finer than a millisecond, so a time read back from the database can be slightly
// earlier than the clock's original.
int64_t Milliseconds(ClassTime time) {
  return std::chrono::duration_cast<milliseconds>(time.time_since_epoch()).count();
}

ClassTime Time(int64_t since1970) {
  return ClassTime(std::chrono::duration_cast<ClassTime::duration>(milliseconds(since1970)));
}

// Whole seconds until `wait` milliseconds have passed, at least one.
std::chrono::seconds RetryAfter(int64_t wait) {
  // Rounds up, so that a client that waits as told is not refused again for a fraction of a
  // second: 4200 ms gives 5 s, and 0 or less gives 1 s.
  return std::max(std::chrono::seconds(1),
                  std::chrono::ceil<std::chrono::seconds>(milliseconds(wait)));
}

template <typename T>
Found<T> Refused(ClassFault fault, std::chrono::seconds retryAfter = {}) {
  Found<T> found;
  found.fault = fault;
  found.retryAfter = retryAfter;
  return found;
}

// The columns that Info reads, in its order.
constexpr std::string_view kInfoColumns =
    "SELECT id, join_code, title, task, start_code, made_at, closed_at, last_handin_at, "
    "(SELECT count(*) FROM handins WHERE handins.class_id = classes.id) FROM classes ";

// Takes the class's row lock (in PostgreSQL; SQLite's transaction holds
// the write lock already) by a change that changes nothing, which both
// engines accept, unlike SELECT ... FOR UPDATE. The operations that change
// a class or its hand-ins take it first, so that they happen one after
// another.
constexpr std::string_view kLockClass =
    "UPDATE classes SET closed_at = closed_at WHERE id = $1 "
    "RETURNING token_hash, made_at, join_code";

// Expects rows whose first column is the reason from gone_classes. No row means that the id or
// code left no trace.
ClassFault GoneReason(const SqlRows& rows) {
  if (rows.empty()) return ClassFault::kUnknown;
  return rows[0][0] == "deleted" ? ClassFault::kDeleted : ClassFault::kExpired;
}

// Deletes the class locked by this transaction, leaving the reason.
void Remove(SqlDatabase& database, std::string_view classId, std::string_view joinCode,
            std::string_view reason, int64_t now) {
  // The three statements belong in the caller's transaction: committed one by one, a failure
  // between them could leave a class that is gone without a reason, or one stripped of its
  // hand-ins.
  database.Run("DELETE FROM handins WHERE class_id = $1", {classId});
  database.Run("DELETE FROM classes WHERE id = $1", {classId});
  database.Run("INSERT INTO gone_classes (id, join_code, reason, gone_at) VALUES ($1, $2, $3, $4)",
               {classId, joinCode, reason, now});
}

}  // namespace

// The clock is held by reference and must outlive the store. Migrating here means that the tables
// exist before any operation runs, and a database that cannot be upgraded makes construction
// throw.
SqlClassStore::SqlClassStore(SqlConnector connect, const ClassClock& clock, ClassLimits limits,
                             unsigned connections)
    : clock_(clock), limits_(limits), pool_(std::move(connect), connections) {
  pool_.With([](SqlDatabase& database) { return Migrate(database); });
}

// The border between kept and expired: a class made at this moment or earlier is expired, one made
// later is not. With the default 14 days it lies 1209600000 ms before now. Every query and check
// keeps to that side of the border, so they agree about a class exactly at it.
int64_t SqlClassStore::KeptSince(int64_t now) const {
  return now - std::chrono::duration_cast<milliseconds>(limits_.keep).count();
}

// Needs at least one row, with the columns in the order of kInfoColumns; the numbers below are
// positions in that SELECT, so the two must change together.
Found<ClassInfo> SqlClassStore::Info(const SqlRows& rows, int64_t now) {
  const SqlRow& row = rows[0];
  const int64_t made = SqlInt(row[5]);
  // The row stays until Expire runs, so its age is checked at each reading.
  if (made <= KeptSince(now)) return Refused<ClassInfo>(ClassFault::kExpired);
  Found<ClassInfo> found;
  ClassInfo& info = found.value;
  info.id = *row[0];
  info.joinCode = *row[1];
  info.title = *row[2];
  info.task = *row[3];
  info.startCode = *row[4];
  info.made = Time(made);
  info.expires = info.made + limits_.keep;
  // closed_at doubles as the flag: NULL means open.
  info.open = !row[6];
  if (row[7]) info.lastHandIn = Time(SqlInt(row[7]));
  info.pupils = static_cast<unsigned>(SqlInt(row[8]));
  return found;
}

// Finds the reason after HandIn's update matched no row. Expiry is tested before closing, so a
// class that is both closed and too old is reported as expired.
ClassFault SqlClassStore::WhyNot(SqlDatabase& database, std::string_view classId, int64_t now) {
  SqlRows rows = database.Run("SELECT closed_at, made_at FROM classes WHERE id = $1", {classId});
  if (rows.empty())
    return GoneReason(database.Run("SELECT reason FROM gone_classes WHERE id = $1", {classId}));
  if (SqlInt(rows[0][1]) <= KeptSince(now)) return ClassFault::kExpired;
  return rows[0][0] ? ClassFault::kClosed : ClassFault::kNone;
}

// Gives token_hash, made_at and join_code, in that order from either query. With `lock` the caller
// must already have a transaction open, since the row lock lasts only as long as that. A class
// that is gone or expired is reported as such whatever the token.
Found<SqlRow> SqlClassStore::Teacher(SqlDatabase& database, std::string_view classId,
                                     std::string_view token, int64_t now, bool lock) {
  SqlRows rows = lock ? database.Run(kLockClass, {classId})
                      : database.Run(
                            "SELECT token_hash, made_at, join_code FROM classes "
                            "WHERE id = $1",
                            {classId});
  if (rows.empty())
    return Refused<SqlRow>(
        GoneReason(database.Run("SELECT reason FROM gone_classes WHERE id = $1", {classId})));
  if (SqlInt(rows[0][1]) <= KeptSince(now)) return Refused<SqlRow>(ClassFault::kExpired);
  // The database holds only the token's hash, so the presented token is hashed before the
  // comparison.
  if (!SameHash(TokenHash(token), *rows[0][0])) return Refused<SqlRow>(ClassFault::kWrongToken);
  Found<SqlRow> found;
  found.value = std::move(rows[0]);
  return found;
}

Found<MadeClass> SqlClassStore::Make(const NewClass& wanted) {
  if (ClassFault fault = CheckNewClass(wanted, limits_); fault != ClassFault::kNone)
    return Refused<MadeClass>(fault);
  const int64_t now = Milliseconds(clock_.Now());
  // The client key is stored and looked up only as a hash; equal keys give equal hashes, which is
  // all the hourly count needs.
  const std::string client = TokenHash(wanted.client);
  Found<MadeClass> made;
  made.value.teacherToken = NewTeacherToken();
  const std::string tokenHash = TokenHash(made.value.teacherToken);
  return pool_.With([&](SqlDatabase& database) {
    SqlTransaction transaction(database);
    // A limit of 0 turns the check off.
    if (limits_.classesPerHour > 0) {
      SqlRows recent = database.Run(
          "SELECT count(*), min(made_at) FROM class_starts WHERE client_hash = $1 AND made_at > $2",
          {client, now - kHour});
      // A place comes free when the oldest start in the window turns an hour old. If that one was
      // 40 minutes ago, the client is told to wait 1200 seconds.
      if (SqlInt(recent[0][0]) >= int64_t{limits_.classesPerHour})
        return Refused<MadeClass>(ClassFault::kTooManyClasses,
                                  RetryAfter(SqlInt(recent[0][1]) + kHour - now));
    }
    ClassInfo& info = made.value.info;
    // info.id stays empty until an insert succeeds and so ends the loop. Ten pairs are tried
    // before the throw.
    for (int attempt = 0; info.id.empty(); ++attempt) {
      // A new id and code meet an old one's almost never; when they do,
      // nothing is inserted and another pair is drawn.
      if (attempt == kMakeAttempts) throw SqlError("no free join code for a new class");
      std::string id = NewClassId();
      std::string code = NewJoinCode();
      // RETURNING gives a row only if one was inserted. A plain insert would raise an error on a
      // conflict, and PostgreSQL would then refuse the transaction's further statements.
      if (!database
               .Run("INSERT INTO classes (id, join_code, token_hash, title, task, start_code, "
                    "made_at) VALUES ($1, $2, $3, $4, $5, $6, $7) ON CONFLICT DO NOTHING "
                    "RETURNING id",
                    {id, code, tokenHash, wanted.title, wanted.task, wanted.startCode, now})
               .empty()) {
        info.id = std::move(id);
        info.joinCode = std::move(code);
      }
    }
    // Recorded in the same transaction as the class, so only classes really made count towards the
    // hourly limit.
    database.Run("INSERT INTO class_starts (client_hash, made_at) VALUES ($1, $2)", {client, now});
    transaction.Commit();
    info.title = wanted.title;
    info.task = wanted.task;
    info.startCode = wanted.startCode;
    info.made = Time(now);
    info.expires = info.made + limits_.keep;
    return made;
  });
}

Found<ClassInfo> SqlClassStore::Class(std::string_view id) {
  // An id of the wrong shape cannot have been made by NewClassId, so it is answered without a
  // query.
  if (!IsClassId(id)) return Refused<ClassInfo>(ClassFault::kUnknown);
  const int64_t now = Milliseconds(clock_.Now());
  return pool_.With([&](SqlDatabase& database) {
    SqlRows rows = database.Run(std::string(kInfoColumns) + "WHERE id = $1", {id});
    if (rows.empty())
      return Refused<ClassInfo>(
          GoneReason(database.Run("SELECT reason FROM gone_classes WHERE id = $1", {id})));
    return Info(rows, now);
  });
}

Found<ClassInfo> SqlClassStore::Join(std::string_view typed) {
  std::optional<std::string> code = NormalJoinCode(typed);
  if (!code) return Refused<ClassInfo>(ClassFault::kUnknown);
  const int64_t now = Milliseconds(clock_.Now());
  return pool_.With([&](SqlDatabase& database) {
    SqlRows rows = database.Run(std::string(kInfoColumns) + "WHERE join_code = $1", {*code});
    // A code is drawn against the present classes only, so several gone classes may have had the
    // same one. The one that went last gives the reason.
    if (rows.empty())
      return Refused<ClassInfo>(
          GoneReason(database.Run("SELECT reason FROM gone_classes WHERE join_code = $1 "
                                  "ORDER BY gone_at DESC LIMIT 1",
                                  {*code})));
    return Info(rows, now);
  });
}

Found<HandInReceipt> SqlClassStore::HandIn(const NewHandIn& handIn) {
  // The contents are checked before the class id, so a bad name is reported even when the class
  // does not exist.
  if (ClassFault fault = CheckHandIn(handIn, limits_); fault != ClassFault::kNone)
    return Refused<HandInReceipt>(fault);
  if (!IsClassId(handIn.classId)) return Refused<HandInReceipt>(ClassFault::kUnknown);
  const int64_t now = Milliseconds(clock_.Now());
  const int64_t gap = std::chrono::duration_cast<milliseconds>(limits_.handinGap).count();
  return pool_.With([&](SqlDatabase& database) {
    // The update below tests that the class is open and unexpired and locks its row in one
    // statement, so the class cannot be closed or deleted between the test and the insert.
    SqlTransaction transaction(database);
    // The lock of kLockClass, taken only while the class is open.
    if (database
            .Run("UPDATE classes SET last_handin_at = $2 WHERE id = $1 AND closed_at IS NULL "
                 "AND made_at > $3 RETURNING id",
                 {handIn.classId, now, KeptSince(now)})
            .empty())
      return Refused<HandInReceipt>(WhyNot(database, handIn.classId, now));
    // Read under the class's lock: otherwise two new pupils could both count 499 hand-ins and both
    // be let in, or one pupil's two quick requests could both pass the gap.
    SqlRows earlier =
        database.Run("SELECT handed_in_at FROM handins WHERE class_id = $1 AND pupil_key = $2",
                     {handIn.classId, handIn.pupilKey});
    // A pupil who already has a hand-in skips the count, and so can still replace it when the
    // class is full.
    if (!earlier.empty()) {
      // With a gap of 5000 ms and 1800 ms passed, 3200 ms remain and the answer is 4 s. If the
      // clock was set back, `since` is negative, and the min keeps the wait from exceeding the
      // gap.
      const int64_t since = now - SqlInt(earlier[0][0]);
      if (since < gap)
        return Refused<HandInReceipt>(ClassFault::kTooSoon, RetryAfter(std::min(gap, gap - since)));
    } else if (SqlInt(database.Run("SELECT count(*) FROM handins WHERE class_id = $1",
                                   {handIn.classId})[0][0]) >= int64_t{limits_.handins}) {
      return Refused<HandInReceipt>(ClassFault::kFull);
    }
    // On a conflict first_at is left out of the update and so keeps the time of the first hand-in,
    // while `times` grows by one. RETURNING gives the count after the change, 1 for a new pupil.
    SqlRows kept = database.Run(
        "INSERT INTO handins (class_id, pupil_key, name, code, svg, mistake, times, first_at, "
        "handed_in_at) VALUES ($1, $2, $3, $4, $5, $6, 1, $7, $7) "
        "ON CONFLICT (class_id, pupil_key) DO UPDATE SET name = excluded.name, "
        "code = excluded.code, svg = excluded.svg, mistake = excluded.mistake, "
        "times = handins.times + 1, handed_in_at = excluded.handed_in_at RETURNING times",
        {handIn.classId, handIn.pupilKey, handIn.name, handIn.code, handIn.svg, handIn.mistake,
         now});
    transaction.Commit();
    Found<HandInReceipt> receipt;
    receipt.value.count = static_cast<unsigned>(SqlInt(kept[0][0]));
    // Made from the stored milliseconds, so it equals the `at` that HandIns later gives for this
    // entry.
    receipt.value.at = Time(now);
    return receipt;
  });
}

Found<std::vector<HandedIn>> SqlClassStore::HandIns(std::string_view classId,
                                                    std::string_view token,
                                                    std::optional<ClassTime> since) {
  using List = std::vector<HandedIn>;
  if (!IsClassId(classId)) return Refused<List>(ClassFault::kUnknown);
  const int64_t now = Milliseconds(clock_.Now());
  return pool_.With([&](SqlDatabase& database) {
    // Only reads follow, so neither a lock nor a transaction is taken.
    if (Found<SqlRow> teacher = Teacher(database, classId, token, now, false); !teacher)
      return Refused<List>(teacher.fault);
    // The comparison is strict and in whole milliseconds: passing the latest `at` already seen
    // does not bring that entry again. Without `since`, INT64_MIN lets every row through.
    SqlRows rows = database.Run(
        "SELECT pupil_key, name, code, svg, mistake, times, first_at, handed_in_at FROM handins "
        "WHERE class_id = $1 AND handed_in_at > $2",
        {classId, since ? Milliseconds(*since) : INT64_MIN});
    Found<List> found;
    for (SqlRow& row : rows) {
      HandedIn& entry = found.value.emplace_back();
      // These columns are read without a NULL check, which relies on HandIn writing a string,
      // possibly empty, into each of them.
      entry.pupilKey = std::move(*row[0]);
      entry.name = std::move(*row[1]);
      entry.code = std::move(*row[2]);
      entry.svg = std::move(*row[3]);
      entry.mistake = std::move(*row[4]);
      entry.count = static_cast<unsigned>(SqlInt(row[5]));
      entry.first = Time(SqlInt(row[6]));
      entry.at = Time(SqlInt(row[7]));
    }
    // The query gives no order, so the list is sorted here, the same way for both engines.
    SortByName(found.value);
    return found;
  });
}

ClassFault SqlClassStore::SetOpen(std::string_view classId, std::string_view token, bool open) {
  if (!IsClassId(classId)) return ClassFault::kUnknown;
  const int64_t now = Milliseconds(clock_.Now());
  return pool_.With([&](SqlDatabase& database) {
    SqlTransaction transaction(database);
    // Locks the row as well, so a hand-in running at the same time is finished either before the
    // change or after it.
    if (Found<SqlRow> teacher = Teacher(database, classId, token, now, true); !teacher)
      return teacher.fault;
    // Closing an already closed class leaves the first closing time in place. Both directions
    // succeed when there is nothing to change.
    if (open)
      database.Run("UPDATE classes SET closed_at = NULL WHERE id = $1", {classId});
    else
      database.Run("UPDATE classes SET closed_at = $2 WHERE id = $1 AND closed_at IS NULL",
                   {classId, now});
    transaction.Commit();
    return ClassFault::kNone;
  });
}

ClassFault SqlClassStore::Delete(std::string_view classId, std::string_view token) {
  if (!IsClassId(classId)) return ClassFault::kUnknown;
  const int64_t now = Milliseconds(clock_.Now());
  return pool_.With([&](SqlDatabase& database) {
    SqlTransaction transaction(database);
    Found<SqlRow> teacher = Teacher(database, classId, token, now, true);
    if (!teacher) return teacher.fault;
    // Column 2 is the join code that the locking statement returned; it is kept with the reason so
    // that Join can also say the class was deleted.
    Remove(database, classId, *teacher.value[2], "deleted", now);
    transaction.Commit();
    return ClassFault::kNone;
  });
}

unsigned SqlClassStore::Expire() {
  const int64_t now = Milliseconds(clock_.Now());
  const int64_t cutoff = KeptSince(now);
  // This list is only a first look, taken without locks; each class is checked again in its own
  // transaction below. A failure part way therefore keeps the removals already committed.
  SqlRows overdue = pool_.With([&](SqlDatabase& database) {
    return database.Run("SELECT id FROM classes WHERE made_at <= $1", {cutoff});
  });
  unsigned expired = 0;
  for (const SqlRow& row : overdue) {
    expired += pool_.With([&](SqlDatabase& database) {
      SqlTransaction transaction(database);
      // Another instance's sweeper may have been first.
      SqlRows locked = database.Run(
          "UPDATE classes SET closed_at = closed_at WHERE id = $1 AND made_at <= $2 "
          "RETURNING join_code",
          {*row[0], cutoff});
      // No row came back, so the class is already gone and is not counted a second time.
      if (locked.empty()) return 0u;
      Remove(database, *row[0], *locked[0][0], "expired", now);
      transaction.Commit();
      return 1u;
    });
  }
  pool_.With([&](SqlDatabase& database) {
    // Reasons are kept for as long as a class is. With 14 days, a class deleted today is reported
    // as deleted for the next 14 days, and as unknown once a later sweep has removed its entry.
    database.Run("DELETE FROM gone_classes WHERE gone_at <= $1", {cutoff});
    // Make counts only starts later than now - kHour, so rows at or before that moment no longer
    // affect any limit.
    return database.Run("DELETE FROM class_starts WHERE made_at <= $1", {now - kHour});
  });
  return expired;
}

unsigned SqlClassStore::OpenClasses() {
  const int64_t now = Milliseconds(clock_.Now());
  return pool_.With([&](SqlDatabase& database) {
    // The age is tested too, so expired classes that Expire has not yet removed are not counted.
    return static_cast<unsigned>(
        SqlInt(database.Run("SELECT count(*) FROM classes WHERE closed_at IS NULL AND made_at > $1",
                            {KeptSince(now)})[0][0]));
  });
}

std::unique_ptr<ClassStore> OpenClassStore(const std::string& where, ClassLimits limits,
                                           const ClassClock& clock, unsigned connections,
                                           Durability durability) {
  // The connector is called after this function's arguments may be gone, whenever the pool needs a
  // connection, so it captures copies of `where` and `durability`.
  return std::make_unique<SqlClassStore>(
      [where, durability] { return OpenSqlDatabase(where, durability); }, clock, limits,
      connections);
}
