// The classes' store against both engines: one suite, run on SQLite in a
// folder and on the test run's PostgreSQL server.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "class_places.h"
#include "class_rules.h"
#include "sql_class_store.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Stores opened in one test share its Place and its clock, so several can work on the same
// database, and time moves only when the test moves it. The stores are locals of the test body and
// are therefore gone before clock_ and place_.
class ClassStoreTest : public EngineTest {
 protected:
  std::unique_ptr<ClassStore> Open(ClassLimits limits = {}, unsigned connections = 4) {
    return OpenClassStore(place_->where(), limits, clock_, connections);
  }

  // Uses EXPECT because ASSERT needs a function returning void; after a fault the value is still
  // returned and the test goes on. Classes count against the hourly limit of their client, so a
  // test that makes many should name its own.
  static MadeClass MakeClass(ClassStore& store, const std::string& title = "Sterne",
                             const std::string& client = "192.0.2.1") {
    Found<MadeClass> made =
        store.Make({title, "Zeichne einen Stern", "WH 5 [ VW 50 RE 144 ]", client});
    EXPECT_EQ(made.fault, ClassFault::kNone);
    return made.value;
  }

  // The drawing is built from the code, "VW 2" giving "<svg>VW 2</svg>", so a test can tell from
  // either which hand-in was kept.
  static NewHandIn Pupil(const MadeClass& made, const std::string& key, const std::string& name,
                         const std::string& code = "VW 10") {
    return {made.info.id, key, name, code, "<svg>" + code + "</svg>", ""};
  }

  // The hand-ins of the class, expected to be given.
  static std::vector<HandedIn> List(ClassStore& store, const MadeClass& made) {
    Found<std::vector<HandedIn>> list = store.HandIns(made.info.id, made.teacherToken);
    EXPECT_EQ(list.fault, ClassFault::kNone);
    return list.value;
  }

  FakeClock clock_;
};

TEST_P(ClassStoreTest, AClassIsFoundByItsIdAndByItsCodeAsTyped) {
  auto store = Open();
  MadeClass made = MakeClass(*store, "Klasse 3b: Sterne ✨");
  EXPECT_TRUE(IsClassId(made.info.id));
  EXPECT_EQ(NormalJoinCode(made.info.joinCode), made.info.joinCode);
  ASSERT_EQ(made.teacherToken.size(), 32u);

  // A code ABCDEF becomes "abc - def" here and must still lead to the same class. The cast to
  // unsigned char is needed because std::tolower is undefined for negative values.
  std::string typed = made.info.joinCode.substr(0, 3) + " - " + made.info.joinCode.substr(3);
  for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const Found<ClassInfo>& found : {store->Class(made.info.id), store->Join(typed)}) {
    ASSERT_EQ(found.fault, ClassFault::kNone);
    EXPECT_EQ(found.value.id, made.info.id);
    EXPECT_EQ(found.value.joinCode, made.info.joinCode);
    EXPECT_EQ(found.value.title, "Klasse 3b: Sterne ✨");
    EXPECT_EQ(found.value.task, "Zeichne einen Stern");
    EXPECT_EQ(found.value.startCode, "WH 5 [ VW 50 RE 144 ]");
    EXPECT_TRUE(found.value.open);
    // Exact times can be expected because the clock has not moved since Make. The class lasts 14
    // days by default.
    EXPECT_EQ(found.value.made, clock_.Now());
    EXPECT_EQ(found.value.expires, clock_.Now() + std::chrono::hours(14 * 24));
    EXPECT_EQ(found.value.pupils, 0u);
  }
  EXPECT_EQ(store->OpenClasses(), 1u);
}

TEST_P(ClassStoreTest, EachPupilKeyKeepsItsLatestHandInWithItsCount) {
  auto store = Open();
  MadeClass made = MakeClass(*store);
  const ClassTime first = clock_.Now();
  ASSERT_EQ(store->HandIn(Pupil(made, "key-of-zoe-000001", "Zoë", "VW 1")).value.count, 1u);
  ASSERT_EQ(store->HandIn(Pupil(made, "key-of-ada-000001", "Ada", "VW 2")).fault,
            ClassFault::kNone);
  // Gives the two Adas different first times. Their names are equal, so without this millisecond
  // their order in the list would not be settled by time.
  clock_.Advance(milliseconds(1));
  // Another pupil of the same name is another pupil.
  ASSERT_EQ(store->HandIn(Pupil(made, "key-of-ada-000002", "Ada", "VW 3")).fault,
            ClassFault::kNone);
  clock_.Advance(seconds(5));
  // A second hand-in replaces name, code, drawing and mistake, even a drawing by an empty one. The
  // count goes up and `first` stays at the time of the earliest.
  NewHandIn again = Pupil(made, "key-of-zoe-000001", "Zoë W.", "VW 4");
  again.svg = "";
  again.mistake = "Zeile 1: VW braucht eine Zahl";
  Found<HandInReceipt> receipt = store->HandIn(again);
  ASSERT_EQ(receipt.fault, ClassFault::kNone);
  EXPECT_EQ(receipt.value.count, 2u);
  EXPECT_EQ(receipt.value.at, clock_.Now());

  std::vector<HandedIn> list = List(*store, made);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].pupilKey, "key-of-ada-000001");
  EXPECT_EQ(list[1].pupilKey, "key-of-ada-000002");
  EXPECT_EQ(list[2].name, "Zoë W.");
  EXPECT_EQ(list[2].code, "VW 4");
  EXPECT_EQ(list[2].svg, "");
  EXPECT_EQ(list[2].mistake, "Zeile 1: VW braucht eine Zahl");
  EXPECT_EQ(list[2].count, 2u);
  EXPECT_EQ(list[2].first, first);
  EXPECT_EQ(list[2].at, clock_.Now());
  EXPECT_EQ(list[0].svg, "<svg>VW 2</svg>");
  EXPECT_EQ(store->Class(made.info.id).value.pupils, 3u);
  EXPECT_EQ(store->Class(made.info.id).value.lastHandIn, clock_.Now());

  // Only what came after the time the teacher's page last asked.
  Found<std::vector<HandedIn>> since =
      store->HandIns(made.info.id, made.teacherToken, clock_.Now() - seconds(1));
  // The latest hand-in decides, not the first. With the start as 0, the clock is at 5001 ms and
  // the question is about what came after 4001 ms: Zoë's second at 5001 counts, the Adas at 0 and
  // 1 do not.
  ASSERT_EQ(since.value.size(), 1u);
  EXPECT_EQ(since.value[0].pupilKey, "key-of-zoe-000001");
}

TEST_P(ClassStoreTest, APupilKeyHandsInAtMostOnceInTheGap) {
  auto store = Open();
  MadeClass made = MakeClass(*store);
  NewHandIn ada = Pupil(made, "key-of-ada-000001", "Ada");
  ASSERT_EQ(store->HandIn(ada).fault, ClassFault::kNone);
  // The gap is 5 seconds. After 2500 ms another 2500 remain, and the wait is rounded up to 3 whole
  // seconds so that a pupil who waits that long is not refused again.
  clock_.Advance(milliseconds(2500));
  Found<HandInReceipt> soon = store->HandIn(ada);
  EXPECT_EQ(soon.fault, ClassFault::kTooSoon);
  EXPECT_EQ(soon.retryAfter, seconds(3));
  // Now at 4999 ms: the one millisecond left is still told as a full second, never as 0.
  clock_.Advance(milliseconds(2499));
  EXPECT_EQ(store->HandIn(ada).retryAfter, seconds(1));
  // Another pupil is not held up meanwhile.
  EXPECT_EQ(store->HandIn(Pupil(made, "key-of-bob-000001", "Bob")).fault, ClassFault::kNone);
  clock_.Advance(milliseconds(1));
  // Exactly 5000 ms after the accepted hand-in the key may hand in again. The count is 2, so the
  // refused tries were not counted and did not start the gap anew.
  EXPECT_EQ(store->HandIn(ada).value.count, 2u);
}

TEST_P(ClassStoreTest, AClassTakesHandInsOfAsManyPupilsAsItMay) {
  auto store = Open();
  MadeClass made = MakeClass(*store);
  // Adding to 100000 keeps the keys equally long. The clock can stand still because the gap
  // applies to each key by itself.
  for (int pupil = 0; pupil < 500; ++pupil)
    ASSERT_EQ(store->HandIn(Pupil(made, "pupil-key-" + std::to_string(100000 + pupil), "P")).fault,
              ClassFault::kNone)
        << pupil;
  EXPECT_EQ(store->HandIn(Pupil(made, "pupil-key-the-501st", "Late")).fault, ClassFault::kFull);
  // A pupil already there may still hand in again.
  clock_.Advance(seconds(5));
  // The limit is on pupils, not on hand-ins: this key is already in the full class, so it replaces
  // its entry and the list stays at 500.
  EXPECT_EQ(store->HandIn(Pupil(made, "pupil-key-100007", "P", "VW 7")).value.count, 2u);
  EXPECT_EQ(List(*store, made).size(), 500u);
}

TEST_P(ClassStoreTest, CodeIsKeptByteForByteUpToItsLimit) {
  auto store = Open();
  MadeClass made = MakeClass(*store);
  // 64 KiB of code in two-byte characters, with a tab, a CR and quotes.
  std::string code = "\tVW 'x' \"y\"\r\n";
  while (code.size() + 2 <= 64 * 1024) code += "ä";
  // The loop stops before a character would be cut in half, so this only adds bytes. The opening
  // text has 13 bytes, the two-byte characters bring it to 65,535, and one "x" fills it to 65,536.
  code.resize(64 * 1024, 'x');
  ASSERT_EQ(store->HandIn(Pupil(made, "key-of-ada-000001", "Ada", code)).fault, ClassFault::kNone);
  EXPECT_EQ(List(*store, made)[0].code, code);
  EXPECT_EQ(
      store->HandIn(Pupil(made, "key-of-bob-000001", "Bob", code + std::string(1024, 'x'))).fault,
      ClassFault::kCodeTooLarge);
  // The refused hand-in left no entry for Bob.
  EXPECT_EQ(List(*store, made).size(), 1u);
}

TEST_P(ClassStoreTest, HandInsAtOnceKeepTheLimits) {
  ClassLimits limits;
  limits.handins = 30;
  // Eight connections let hand-ins overlap in the database, so the limit has to hold between
  // checking for a free place and taking it.
  auto store = Open(limits, 8);
  MadeClass made = MakeClass(*store);
  std::atomic<int> accepted{0}, full{0}, soon{0};
  std::vector<std::thread> pupils;
  // 40 new pupils for 30 places, and one pupil's key from ten tabs at once.
  for (int pupil = 0; pupil < 40; ++pupil)
    pupils.emplace_back([&, pupil] {
      // `pupil` is captured by value because the loop goes on changing it while the threads run.
      // Any fault other than kFull is counted in `soon`, so expecting 0 there also catches
      // unexpected ones.
      ClassFault fault =
          store->HandIn(Pupil(made, "pupil-key-" + std::to_string(100000 + pupil), "P")).fault;
      (fault == ClassFault::kNone ? accepted : fault == ClassFault::kFull ? full : soon)++;
    });
  for (auto& pupil : pupils) pupil.join();
  EXPECT_EQ(accepted, 30);
  EXPECT_EQ(full, 10);
  EXPECT_EQ(soon, 0);

  // With the default 500 places the class cannot fill up, so in this half only the gap between
  // hand-ins can refuse a tab.
  ClassLimits roomy;
  auto other = Open(roomy, 8);
  MadeClass second = MakeClass(*other, "Zweite");
  accepted = soon = 0;
  // The joined threads have to go, since joining them a second time below would throw.
  pupils.clear();
  for (int tab = 0; tab < 10; ++tab)
    pupils.emplace_back([&] {
      ClassFault fault = other->HandIn(Pupil(second, "key-of-ada-000001", "Ada")).fault;
      (fault == ClassFault::kNone ? accepted : soon)++;
    });
  for (auto& pupil : pupils) pupil.join();
  // The clock stands still, so whichever tab comes first wins and the other nine fall within its
  // gap.
  EXPECT_EQ(accepted, 1);
  EXPECT_EQ(soon, 9);
  EXPECT_EQ(List(*other, second).at(0).count, 1u);
}

TEST_P(ClassStoreTest, NothingOfAClassIsReachedWithAnothersIdsOrAWrongToken) {
  auto store = Open();
  MadeClass mine = MakeClass(*store, "Meine");
  MadeClass theirs = MakeClass(*store, "Andere");
  // The same pupil key in both classes: two pupils, one in each.
  ASSERT_EQ(store->HandIn(Pupil(mine, "key-of-ada-000001", "Ada", "VW 1")).fault,
            ClassFault::kNone);
  ASSERT_EQ(store->HandIn(Pupil(theirs, "key-of-ada-000001", "Ada", "VW 2")).fault,
            ClassFault::kNone);

  // Changes one digit only, so the token keeps its length and its alphabet and must be refused by
  // comparison. The others tried are another class's valid token, an empty one and one that is a
  // digit too long.
  std::string wrong = mine.teacherToken;
  wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
  for (const std::string& token :
       {theirs.teacherToken, wrong, std::string(), mine.teacherToken + "0"}) {
    SCOPED_TRACE(token);
    EXPECT_EQ(store->HandIns(mine.info.id, token).fault, ClassFault::kWrongToken);
    EXPECT_EQ(store->SetOpen(mine.info.id, token, false), ClassFault::kWrongToken);
    EXPECT_EQ(store->Delete(mine.info.id, token), ClassFault::kWrongToken);
  }
  // The refused calls must also have had no effect: the class is neither closed nor deleted.
  EXPECT_TRUE(store->Class(mine.info.id).value.open);

  std::vector<HandedIn> list = List(*store, mine);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].code, "VW 1");
  // Deleting the other class removes the hand-in with the same pupil key there; the one in this
  // class must stay, so rows have to be matched by class as well as by key.
  ASSERT_EQ(store->Delete(theirs.info.id, theirs.teacherToken), ClassFault::kNone);
  list = List(*store, mine);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].code, "VW 1");
}

TEST_P(ClassStoreTest, AClosedClassRefusesHandInsUntilItIsReopened) {
  auto store = Open();
  MadeClass made = MakeClass(*store);
  // A second class stays open throughout, so the count is expected to go from 1 to 2 and an answer
  // that ignores which class was closed would show.
  MakeClass(*store, "Noch eine");
  ASSERT_EQ(store->SetOpen(made.info.id, made.teacherToken, false), ClassFault::kNone);
  EXPECT_EQ(store->HandIn(Pupil(made, "key-of-ada-000001", "Ada")).fault, ClassFault::kClosed);
  // A closed class can still be joined; the answer says that it is not open.
  Found<ClassInfo> closed = store->Join(made.info.joinCode);
  ASSERT_EQ(closed.fault, ClassFault::kNone);
  EXPECT_FALSE(closed.value.open);
  EXPECT_EQ(store->OpenClasses(), 1u);
  // The teacher still sees and prints what came before.
  EXPECT_EQ(store->HandIns(made.info.id, made.teacherToken).fault, ClassFault::kNone);

  ASSERT_EQ(store->SetOpen(made.info.id, made.teacherToken, true), ClassFault::kNone);
  // The same key was refused a moment ago at the same clock time, so a refusal must not start the
  // gap.
  EXPECT_EQ(store->HandIn(Pupil(made, "key-of-ada-000001", "Ada")).fault, ClassFault::kNone);
  EXPECT_EQ(store->OpenClasses(), 2u);
}

TEST_P(ClassStoreTest, ADeletedClassIsToldApartFromOneThatNeverWas) {
  auto store = Open();
  MadeClass made = MakeClass(*store);
  ASSERT_EQ(store->HandIn(Pupil(made, "key-of-ada-000001", "Ada")).fault, ClassFault::kNone);
  ASSERT_EQ(store->Delete(made.info.id, made.teacherToken), ClassFault::kNone);

  const std::string& id = made.info.id;
  // The reason outlasts the class and is found by id and by join code alike. It also comes before
  // the token check, so the former teacher gets kDeleted and not kWrongToken.
  EXPECT_EQ(store->Class(id).fault, ClassFault::kDeleted);
  EXPECT_EQ(store->Join(made.info.joinCode).fault, ClassFault::kDeleted);
  EXPECT_EQ(store->HandIn(Pupil(made, "key-of-bob-000001", "Bob")).fault, ClassFault::kDeleted);
  EXPECT_EQ(store->HandIns(id, made.teacherToken).fault, ClassFault::kDeleted);
  EXPECT_EQ(store->SetOpen(id, made.teacherToken, true), ClassFault::kDeleted);
  EXPECT_EQ(store->Delete(id, made.teacherToken), ClassFault::kDeleted);
  EXPECT_EQ(store->OpenClasses(), 0u);
  // Nothing of it is left but the reason.
  auto database = place_->Open();
  EXPECT_TRUE(database->Run("SELECT * FROM handins", {}).empty());
  EXPECT_TRUE(database->Run("SELECT * FROM classes", {}).empty());

  // Any id that was never given out gets the same answer, whatever its form, and the token of
  // another class does not change that.
  for (const std::string& never : {std::string("abcdefghjkmnpqrstuvw"), std::string("nonsense")}) {
    EXPECT_EQ(store->Class(never).fault, ClassFault::kUnknown);
    NewHandIn handIn = Pupil(made, "key-of-ada-000001", "Ada");
    handIn.classId = never;
    EXPECT_EQ(store->HandIn(handIn).fault, ClassFault::kUnknown);
    EXPECT_EQ(store->Delete(never, made.teacherToken), ClassFault::kUnknown);
  }
  EXPECT_EQ(store->Join("ZZZZZZ").fault, ClassFault::kUnknown);
  // O and 0 are not in the alphabet, so no class can have this code; it is answered like a code
  // that nobody has.
  EXPECT_EQ(store->Join("O0O0O0").fault, ClassFault::kUnknown);
}

TEST_P(ClassStoreTest, AClassExpiresWithItsHandInsAfterTheKeepingTime) {
  // With a keeping time of 10 s, "Alt" is made at 0 and expires at 10 s, and "Jung" is made at 4 s
  // and expires at 14 s. The first Expire runs at 9.999 s and finds nothing.
  ClassLimits limits;
  limits.keep = seconds(10);
  auto store = Open(limits);
  MadeClass old = MakeClass(*store, "Alt");
  ASSERT_EQ(store->HandIn(Pupil(old, "key-of-ada-000001", "Ada")).fault, ClassFault::kNone);
  clock_.Advance(seconds(4));
  MadeClass young = MakeClass(*store, "Jung");
  ASSERT_EQ(store->HandIn(Pupil(young, "key-of-bob-000001", "Bob")).fault, ClassFault::kNone);
  clock_.Advance(milliseconds(5999));
  EXPECT_EQ(store->Expire(), 0u);
  EXPECT_EQ(store->HandIn(Pupil(old, "key-of-cem-000001", "Cem")).fault, ClassFault::kNone);

  // Past its time a class is gone at once, before the sweep removes it.
  clock_.Advance(milliseconds(1));
  EXPECT_EQ(store->HandIn(Pupil(old, "key-of-dan-000001", "Dan")).fault, ClassFault::kExpired);
  EXPECT_EQ(store->Class(old.info.id).fault, ClassFault::kExpired);
  EXPECT_EQ(store->HandIns(old.info.id, old.teacherToken).fault, ClassFault::kExpired);
  // Still unswept, the expired class is already left out of the count, so the 1 is "Jung".
  EXPECT_EQ(store->OpenClasses(), 1u);
  EXPECT_EQ(store->Expire(), 1u);
  // A class is counted by the sweep that removes it and not again, although its reason is still
  // kept.
  EXPECT_EQ(store->Expire(), 0u);
  EXPECT_EQ(store->Join(old.info.joinCode).fault, ClassFault::kExpired);
  auto database = place_->Open();
  SqlRows left = database->Run("SELECT class_id FROM handins", {});
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0][0], young.info.id);
  EXPECT_EQ(List(*store, young).size(), 1u);

  // After as long again, not even the reason is left.
  clock_.Advance(seconds(10));
  // The clock is at 20 s. The 1 is "Jung", expired since 14 s and removed only now; forgetting the
  // reason for "Alt" is not counted.
  EXPECT_EQ(store->Expire(), 1u);
  EXPECT_EQ(store->Class(old.info.id).fault, ClassFault::kUnknown);
  EXPECT_EQ(store->Class(young.info.id).fault, ClassFault::kExpired);
  EXPECT_TRUE(database->Run("SELECT * FROM handins", {}).empty());
}

TEST_P(ClassStoreTest, AClientMakesAtMostTenClassesAnHour) {
  auto store = Open();
  for (int i = 0; i < 10; ++i) {
    MakeClass(*store, "Klasse " + std::to_string(i), "198.51.100.7");
    clock_.Advance(std::chrono::minutes(1));
  }
  Found<MadeClass> refused = store->Make({"Noch eine", "", "", "198.51.100.7"});
  EXPECT_EQ(refused.fault, ClassFault::kTooManyClasses);
  // The classes were made at minutes 0 to 9 and it is now minute 10. The first one leaves the hour
  // at minute 60, so the wait is 50 minutes.
  EXPECT_EQ(refused.retryAfter, std::chrono::minutes(50));
  EXPECT_EQ(store->Make({"Andere Schule", "", "", "203.0.113.9"}).fault, ClassFault::kNone);
  clock_.Advance(std::chrono::minutes(50));
  // At minute 60 exactly one start has left the hour, which makes room for one more class.
  EXPECT_EQ(store->Make({"Noch eine", "", "", "198.51.100.7"}).fault, ClassFault::kNone);
  // The client key is kept as a hash, and only for the hour.
  auto database = place_->Open();
  EXPECT_TRUE(
      database->Run("SELECT * FROM class_starts WHERE client_hash = $1", {"198.51.100.7"}).empty());
  // Now at minute 120, the newest start is from minute 60 and so exactly an hour old, which is
  // enough for Expire to remove it.
  clock_.Advance(std::chrono::hours(1));
  store->Expire();
  EXPECT_TRUE(database->Run("SELECT * FROM class_starts", {}).empty());
}

// Each store has its own connections, so a class made or closed through one has to be read from
// the database by the other and not from anything kept in memory.
TEST_P(ClassStoreTest, TwoStoresOnOneDatabaseShareTheClasses) {
  auto one = Open();
  auto other = Open();
  MadeClass made = MakeClass(*one);
  ASSERT_EQ(other->HandIn(Pupil(made, "key-of-ada-000001", "Ada")).fault, ClassFault::kNone);
  EXPECT_EQ(List(*one, made).size(), 1u);
  ASSERT_EQ(one->SetOpen(made.info.id, made.teacherToken, false), ClassFault::kNone);
  EXPECT_EQ(other->HandIn(Pupil(made, "key-of-bob-000001", "Bob")).fault, ClassFault::kClosed);
}

TEST(SqliteClassStore, ItsFilesAreTheServicesAloneInAnyFolder) {
  TempDir folder;
  // Opens the folder to everyone, so the files' own permissions have to keep others out.
  std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
  auto store = OpenClassStore(folder.path());
  // The write makes sure that there is a -wal file to look at. The store must stay open during the
  // checks, because SQLite normally deletes that file when the last connection closes.
  ASSERT_TRUE(store->Make({"Sterne", "", "", "192.0.2.1"}));
  for (const char* name : {"classes.sqlite", "classes.sqlite-wal"}) {
    auto perms = std::filesystem::status(folder / name).permissions();
    EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none)
        << name;
  }
}

TEST(SqliteClassStore, WaitsForTheDiskUnlessItLastsOnlyForTheRun) {
  TempDir folder;
  const struct {
    Durability durability;
    const char* synchronous;  // SQLite's own default in WAL mode: FULL (2)
  } cases[] = {{Durability::kDurable, "2"}, {Durability::kForTheRun, "0"}};
  for (const auto& c : cases) {
    auto database = OpenSqlite(folder.path(), c.durability);
    // SQLite keeps this setting for each connection and not in the file, so it has to be asked on
    // the connection that OpenSqlite returned. 0 is OFF: SQLite does not wait for the disk.
    SqlRows rows = database->Run("PRAGMA synchronous", {});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], c.synchronous);
  }
}

// Runs each TEST_P above once for each engine, with EngineName giving the end of the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, ClassStoreTest,
                         testing::Values(Engine::kSqlite, Engine::kPostgres), EngineName);

}  // namespace
