// The store's ids, records and expiry, on folders of the test's own.
#include "pdf_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <future>
#include <regex>
#include <thread>

#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;

// Checks how PdfStore takes in, finds, expires and removes PDFs, working on real temporary
// folders. A Job supplies the files, Adopt moves them in beside a record, and Find, Sweep and
// Fetched then work from what stands in the folder. That is why several tests open two stores on
// one folder: what one writes, the other must read. Times are passed in as arguments, so hours go
// by without sleeping. Where a quota is set, Reserve hands out promises, and a promise must stay
// alive for as long as its room is meant to count.
std::chrono::system_clock::time_point Now() { return std::chrono::system_clock::now(); }

// A finished PDF and thumbnail in a job folder, as the converter leaves them.
struct Job {
  // Must stay the first member: pdf and png are built from dir, and members are initialised in the
  // order they are declared.
  TempDir dir;
  std::string pdf = dir / "output.pdf";
  std::string png = dir / "output.png";
  Job() {
    WriteFile(pdf, "%PDF-1.7 the drawing");
    WriteFile(png, "the thumbnail");
  }
};

// Passes an empty result on instead of dereferencing it, so a failed Adopt reaches the ASSERT_TRUE
// of the calling test rather than crashing before it.
std::optional<std::string> IdOf(const std::optional<StoredPdf>& stored) {
  return stored ? std::optional<std::string>(stored->id) : std::nullopt;
}

TEST(PdfStore, KeepsThePdfItsThumbnailAndItsRecordUnderOneId) {
  TempDir folder;
  PdfStore store(folder.path(), 3600s);
  Job job;
  // Taken before Adopt, so that the lower bound on the deadline holds however long Adopt takes.
  const auto before = std::chrono::system_clock::now();
  std::optional<StoredPdf> adopted = store.Adopt(job.pdf, job.png, "Rosette");
  ASSERT_TRUE(adopted);
  const std::optional<std::string> id = adopted->id;
  EXPECT_TRUE(std::regex_match(*id, std::regex("[0-9a-f]{32}"))) << *id;
  EXPECT_EQ(folder.Entries(),
            (std::vector<std::string>{*id + ".pdf", *id + ".png", *id + ".record"}))
      << "moved in, nothing left under a temporary name";
  // ReadFile gives an empty optional for a file that is gone, so this tells a move from a copy.
  EXPECT_FALSE(ReadFile(job.pdf));

  // Either name must lead to the whole entry, with both paths and the record, not just to the file
  // that was asked for.
  for (const std::string& name : {*id + ".pdf", *id + ".png"}) {
    std::optional<StoredPdf> found = store.Find(name, Now());
    ASSERT_TRUE(found) << name;
    EXPECT_EQ(found->id, *id);
    EXPECT_EQ(ReadFile(found->pdfPath), "%PDF-1.7 the drawing");
    EXPECT_EQ(ReadFile(found->pngPath), "the thumbnail");
    EXPECT_EQ(found->record.name, "Rosette");
    EXPECT_EQ(found->pdfPath, adopted->pdfPath) << "Adopt tells what it stored";
    EXPECT_EQ(found->pngPath, adopted->pngPath);
    EXPECT_EQ(found->record.deadline, adopted->record.deadline);
    // The deadline is rounded up to a whole second. Stored at 10.4 s, it is 3610.4 s rounded to
    // 3611 s: not below 3610.4, and less than a second above it, which the 3601 s of the upper
    // bound allow for.
    EXPECT_GE(found->record.deadline, before + 3600s) << "never before the keeping time";
    EXPECT_LE(found->record.deadline, std::chrono::system_clock::now() + 3601s);
  }
}

TEST(PdfStore, PutsTheNodeInEveryIdAndServesAnyWellFormedOne) {
  TempDir folder;
  PdfStore n2(folder.path(), 3600s, "n2");
  PdfStore plain(folder.path(), 3600s);
  Job first, second;
  std::optional<std::string> fromN2 = IdOf(n2.Adopt(first.pdf, "", "a"));
  std::optional<std::string> fromPlain = IdOf(plain.Adopt(second.pdf, "", "b"));
  ASSERT_TRUE(fromN2 && fromPlain);
  EXPECT_TRUE(std::regex_match(*fromN2, std::regex("n2-[0-9a-f]{32}"))) << *fromN2;
  // The node in an id does not bind the PDF to its maker: each of the two stores has to serve both
  // ids from the shared folder.
  for (PdfStore* store : {&n2, &plain}) {
    EXPECT_TRUE(store->Find(*fromN2 + ".pdf", Now()));
    EXPECT_TRUE(store->Find(*fromPlain + ".pdf", Now()));
    std::optional<StoredPdf> noThumbnail = store->Find(*fromPlain + ".pdf", Now());
    EXPECT_EQ(noThumbnail->pngPath, "");
    // Asking for a thumbnail that was not stored finds nothing, although the id is known and its
    // PDF is served.
    EXPECT_FALSE(store->Find(*fromPlain + ".png", Now()));
  }
  // Drops the three characters "n2-", leaving the 32 digits.
  const std::string hex = fromN2->substr(3);
  // These fail for different reasons. The digits with .pdf are well formed, but this PDF is stored
  // under its node's prefix. The others break the form: a record's ending, a capital or empty
  // node, an underscore for the dash, a step out of the folder, a further suffix, no ending at
  // all, and 31 digits.
  for (const std::string& bad : {hex + ".record", hex + ".pdf", "N2-" + hex + ".pdf",
                                 "-" + hex + ".pdf", "n2_" + hex + ".pdf", "../" + *fromN2 + ".pdf",
                                 *fromN2 + ".pdf.tmp", *fromN2, "n2-" + hex.substr(1) + ".pdf"}) {
    EXPECT_FALSE(n2.Find(bad, Now())) << bad;
  }
}

// Instances with different --keep on one store, or with clocks apart:
// each PDF lives by the deadline its maker fixed.
TEST(PdfStore, ExpiresEachPdfByTheDeadlineFixedWhenItWasStored) {
  TempDir folder;
  PdfStore brief(folder.path(), 1s, "brief");
  PdfStore lasting(folder.path(), 3600s, "lasting");
  Job first, second;
  // Taken before Adopt, so the one-second PDF cannot expire before stored + 1 s. Stored at 10.3 s,
  // its deadline is 11.3 s rounded up to 12 s: a look at 11.29 s still finds it, and later, at
  // 12.4 s or after, does not.
  const auto stored = Now();
  std::optional<std::string> short_lived = IdOf(brief.Adopt(first.pdf, first.png, "a"));
  std::optional<std::string> fresh = IdOf(lasting.Adopt(second.pdf, second.png, "b"));
  ASSERT_TRUE(short_lived && fresh);
  // The record keeps whole seconds, rounded up: a full second, at most two.
  const auto later = Now() + 2100ms;

  // Asked of the store that keeps for an hour, which shows that the reader's own keeping time
  // plays no part.
  EXPECT_TRUE(lasting.Find(*short_lived + ".pdf", stored + 990ms)) << "kept a whole second";
  EXPECT_FALSE(lasting.Find(*short_lived + ".pdf", later)) << "expired for every reader";
  // The sweeping store keeps its own PDFs for one second, yet it must judge the other's files by
  // their record and leave them.
  brief.Sweep(later);
  EXPECT_EQ(folder.Entries(),
            (std::vector<std::string>{*fresh + ".pdf", *fresh + ".png", *fresh + ".record"}));
  EXPECT_TRUE(brief.Find(*fresh + ".pdf", later))
      << "the short keeper serves the other's fresh PDF";
}

TEST(PdfStore, SweepsOnlyWhatIsItsOwnKind) {
  TempDir folder;
  PdfStore store(folder.path(), 3600s);
  WriteFile(folder / "notes.txt", "an operator's file");
  WriteFile(folder / ".incoming-0123456789abcdef", "a fresh temporary of another instance");
  // Sweeping at the present time matters for the temporary: it was written a moment ago, and
  // another instance may still be filling it. The other name is none the store gives out.
  store.Sweep(Now());
  EXPECT_EQ(folder.Entries(),
            (std::vector<std::string>{".incoming-0123456789abcdef", "notes.txt"}));
}

// Every instance sharing the store learns of a fetch from the record;
// older instances read on the first three lines as before.
TEST(PdfStore, KeepsTheLastFetchInTheRecord) {
  TempDir folder;
  PdfStore store(folder.path(), 3600s);
  Job job;
  // The 2 is the page count, the record's third line. A fetch then goes on the fourth.
  std::optional<StoredPdf> stored = store.Adopt(job.pdf, "", "Rosette", 2);
  ASSERT_TRUE(stored);
  const std::string record = folder / (stored->id + ".record");
  const std::optional<std::string> before = ReadFile(record);
  // The 300 ms are there to be cut off: the second fetch, at 1700000060.3, is written as
  // 1700000060.
  const auto fetched = std::chrono::system_clock::time_point(1700000000s) + 300ms;
  store.Fetched(stored->id, fetched);
  store.Fetched(stored->id, fetched + 1min);
  const std::optional<std::string> after = ReadFile(record);
  ASSERT_TRUE(before && after);
  // Two fetches add one line, not two, since the later one replaces the earlier. The lines before
  // it must come through unchanged.
  EXPECT_EQ(*after, *before + "1700000060\n")
      << "the last fetch, in whole seconds, on a line of its own";
  // A new store with another keeping time reads the folder afresh, so the fetch, the pages and the
  // name can come from the record alone.
  std::optional<StoredPdf> found = PdfStore(folder.path(), 60s).Find(stored->id + ".pdf", Now());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->record.fetched, std::chrono::system_clock::time_point(1700000060s));
  EXPECT_EQ(found->record.pages, 2u);
  EXPECT_EQ(found->record.name, "Rosette");

  // The first id is well formed but has no PDF, the second is no id at all. Neither may create a
  // file, inside the folder or above it.
  store.Fetched(std::string(32, 'b'), fetched);
  store.Fetched("../escape", fetched);
  EXPECT_EQ(folder.Entries(),
            (std::vector<std::string>{stored->id + ".pdf", stored->id + ".record"}))
      << "no record made for a PDF the store does not hold";
  // Removes the PDF but leaves its record, the state another instance could cause between the
  // lookup and the note of the fetch.
  ASSERT_EQ(::unlink(found->pdfPath.c_str()), 0);
  store.Fetched(stored->id, fetched);
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{})
      << "a PDF that went while it was fetched leaves no record behind";
}

// One instance stored the PDFs and saw them fetched; another, whose store
// is full to its quota, lets them leave: fetched ones only, the oldest
// fetch first, none within ten minutes of its fetch.
TEST(PdfStore, LetsFetchedPdfsLeaveOldestFetchFirstWhenTheQuotaIsReached) {
  TempDir folder;
  PdfStore maker(folder.path(), 3600s, "maker");
  Job first, second, third;
  std::optional<std::string> a = IdOf(maker.Adopt(first.pdf, "", "a"));
  std::optional<std::string> b = IdOf(maker.Adopt(second.pdf, "", "b"));
  std::optional<std::string> never = IdOf(maker.Adopt(third.pdf, "", "never fetched"));
  ASSERT_TRUE(a && b && never);
  const auto start = Now();
  maker.Fetched(*a, start);
  maker.Fetched(*b, start + 1min);
  // Measured as disk usage, not as the length of the text, because that is how the quota counts.
  // The record belongs to what a leaving PDF frees.
  const uint64_t pdf = DiskUsage(folder / (*a + ".pdf")) + DiskUsage(folder / (*a + ".record"));
  const uint64_t used = FolderUsage(folder.path(), {}).bytes;
  // Room for one more PDF of that size is one byte short.
  PdfStore full(folder.path(), 3600s, "full", pdf, {used + pdf - 1, 0});
  // Asks at a given minute after start. The PDFs are kept for 60 minutes, so at up to 50 a missing
  // one has been let go for room and has not expired.
  const auto kept = [&](const std::optional<std::string>& id, std::chrono::minutes after) {
    return full.Find(*id + ".pdf", start + after).has_value();
  };
  // Starts as another reason than the one expected, so that kStoreFull below shows that Reserve
  // set it.
  Reason why = Reason::kStoreOutOfDisk;
  EXPECT_FALSE(full.Reserve(why, "", start + 9min)) << "fetched less than ten minutes ago";
  EXPECT_EQ(why, Reason::kStoreFull);
  EXPECT_EQ(full.Unready(start + 9min), Reason::kStoreFull);
  EXPECT_TRUE(kept(a, 9min) && kept(b, 9min) && kept(never, 9min));

  // Held until the test ends. Were it dropped, its room would be free again and the next Reserve
  // would not need to remove b.
  StoreSpace::Promise one = full.Reserve(why, "", start + 10min);
  EXPECT_TRUE(one) << "the first fetch is ten minutes old";
  EXPECT_FALSE(kept(a, 10min));
  EXPECT_FALSE(std::filesystem::exists(folder / (*a + ".record")));
  EXPECT_TRUE(kept(b, 10min) && kept(never, 10min)) << "one PDF made room enough";

  StoreSpace::Promise another = full.Reserve(why, "", start + 20min);
  EXPECT_TRUE(another);
  EXPECT_FALSE(kept(b, 20min));
  EXPECT_FALSE(full.Reserve(why, "", start + 50min))
      << "a PDF nobody has fetched stays until its deadline";
  EXPECT_EQ(why, Reason::kStoreFull);
  EXPECT_TRUE(kept(never, 50min));
}

// The fair-share rule on the quota, with PDFs stored: a school that fills
// its half while someone else keeps a PDF does not keep that one out.
TEST(PdfStore, KeepsAClientToItsShareWhileAnotherStillConverts) {
  TempDir folder;
  constexpr uint64_t kRoom = 64 << 10;
  // A little more than eight rooms: the folder itself takes a block.
  PdfStore store(folder.path(), 3600s, "", kRoom, {8 * kRoom + (8 << 10), 0});
  Reason why = Reason::kStoreOutOfDisk;
  std::vector<StoreSpace::Promise> school;
  for (int i = 0; i < 8; ++i) school.push_back(store.Reserve(why, "school"));
  for (const auto& promise : school) EXPECT_TRUE(promise) << "alone, the whole quota";
  // Gives all eight promises back, so the next part starts from an empty quota.
  school.clear();

  Job fromHome;
  {
    // The promise covers the PDF until it is stored and goes at the end of the block. From then on
    // home counts as a client only through the PDF it keeps.
    StoreSpace::Promise room = store.Reserve(why, "home");
    ASSERT_TRUE(room);
    ASSERT_TRUE(store.Adopt(fromHome.pdf, "", "home", 1, "home"));
  }
  for (int i = 0; i < 3; ++i) {
    // A new Job each round, because Adopt moves the file away.
    Job job;
    StoreSpace::Promise room = store.Reserve(why, "school");
    ASSERT_TRUE(room) << i;
    ASSERT_TRUE(store.Adopt(job.pdf, "", "school", 1, "school")) << i;
  }
  // Three small PDFs and three running conversions: the fourth would pass half.
  for (int i = 0; i < 3; ++i) {
    school.push_back(store.Reserve(why, "school"));
    EXPECT_TRUE(school.back()) << i;
  }
  // Three promises are 192 KiB and a fourth makes 256, which alone would fit into 260. The three
  // stored PDFs tip it: with blocks of 4 KiB, each takes 8 KiB with its record, which makes 280.
  EXPECT_FALSE(store.Reserve(why, "school")) << "not past half while home keeps a PDF";
  EXPECT_EQ(why, Reason::kStoreFull);
  Job another;
  StoreSpace::Promise room = store.Reserve(why, "home");
  ASSERT_TRUE(room) << "home still converts";
  EXPECT_TRUE(store.Adopt(another.pdf, "", "home", 1, "home"));
}

TEST(PdfStore, LeavesNothingBehindWhenItCannotStore) {
  TempDir folder;
  // Nobody creates this subfolder, so Adopt has no place to move the files to.
  PdfStore store(folder / "missing", 3600s);
  Job job;
  EXPECT_FALSE(store.Adopt(job.pdf, job.png, "a"));
  EXPECT_FALSE(PdfStore(folder.path(), 3600s).Adopt(job.pdf, job.png, "two\nlines"))
      << "a name is one line of the record";
  EXPECT_NE(store.Unready(), std::nullopt);
  EXPECT_TRUE(ReadFile(job.pdf)) << "the job's file stays where it was";
}

}  // namespace

namespace {

TEST(PdfStore, ReadsOnlyWellFormedRecordsWithDeadlinesInRange) {
  // The limit lies in the conversion to nanoseconds: 7258118400 s are about 7.3e18 ns and fit
  // below 9.2e18, while 10413792000 s are about 10.4e18 and would overflow. A last line that is no
  // number costs only the fetch, and the record is still read.
  const struct {
    const char* what;
    std::string text;
    bool read;
    long long fetched = 0;  // seconds since the epoch; 0: never
  } cases[] = {
      {"a record", "1700000000\nRosette\n2\n", true},
      {"no pages", "1700000000\nRosette\n", true},
      {"in 2200", "7258118400\nRosette\n1\n", true},
      // The clock counts nanoseconds in 64 bits: it ends in 2262.
      {"in 2300, past the clock's end", "10413792000\nRosette\n1\n", false},
      {"empty", "", false},
      {"garbage", "soon\nRosette\n", false},
      {"INT64_MAX", "9223372036854775807\nRosette\n", false},
      {"beyond long long", "99999999999999999999\nx\n", false},
      {"negative", "-5\nx\n", false},
      {"no line end", "1700000000", false},
      {"fetched", "1700000000\nRosette\n2\n1699999000\n", true, 1699999000},
      {"a fetch that is garbage", "1700000000\nRosette\n2\nsoon\n", true},
  };
  for (const auto& c : cases) {
    std::optional<PdfRecord> record = ParseRecord(c.text);
    EXPECT_EQ(record.has_value(), c.read) << c.what;
    // The check of c.read keeps std::stoll from throwing on a text such as "soon" if the parser
    // should accept it by mistake.
    if (record && c.read) {
      EXPECT_EQ(record->name, "Rosette") << c.what;
      // std::stoll stops at the first line end, so it yields the first line of the text, the
      // expected deadline in seconds.
      EXPECT_EQ(
          std::chrono::duration_cast<std::chrono::seconds>(record->deadline.time_since_epoch())
              .count(),
          std::stoll(c.text))
          << c.what;
      EXPECT_EQ(record->fetched.has_value(), c.fetched != 0) << c.what;
      if (record->fetched && c.fetched) {
        EXPECT_EQ(record->fetched->time_since_epoch(), std::chrono::seconds(c.fetched)) << c.what;
      }
    }
  }
}

// In a shared store anything may stand under a record's name; none of it
// may block a request, and what no record explains is swept once old.
TEST(PdfStore, NeitherWaitsOnNorKeepsWhatNoRecordExplains) {
  TempDir folder;
  PdfStore store(folder.path(), 3600s);
  // A well-formed id, so Find does not turn the name down before it comes to the record.
  const std::string id = std::string(32, 'a');
  const struct {
    const char* what;
    // Puts something in the record's place, given its path. "missing" leaves the place empty.
    std::function<void(const std::string&)> make;
  } records[] = {
      {"missing", [](const std::string&) {}},
      {"empty", [](const std::string& path) { WriteFile(path, ""); }},
      {"overflowing", [](const std::string& path) { WriteFile(path, "9223372036854775807\nx\n"); }},
      {"a directory", [](const std::string& path) { ::mkdir(path.c_str(), 0700); }},
      {"a FIFO", [](const std::string& path) { ::mkfifo(path.c_str(), 0600); }},
      {"huge",
       [](const std::string& path) {
         // The first line is a good deadline far ahead, but a mebibyte without a line end follows.
         // The PDF must not be served on the strength of that first line.
         WriteFile(path, "4000000000\n" + std::string(1 << 20, 'x'));
       }},
  };
  for (const auto& c : records) {
    const std::string pdf = folder / (id + ".pdf"), record = folder / (id + ".record");
    WriteFile(pdf, "%PDF-1.7 orphan");
    c.make(record);
    // Opening a FIFO for reading waits until someone writes, and here nobody does. Running Find on
    // another thread lets the test notice that after five seconds instead of hanging at the call.
    auto found = std::async(std::launch::async, [&] { return store.Find(id + ".pdf", Now()); });
    ASSERT_EQ(found.wait_for(5s), std::future_status::ready) << c.what << ": Find blocked";
    EXPECT_FALSE(found.get()) << c.what;
    store.Sweep(Now());
    EXPECT_TRUE(std::filesystem::exists(pdf)) << c.what << ": swept while young";
    // The time passed in lies the keeping time and another 25 hours ahead, so the PDF written just
    // now counts as old.
    auto sweep = std::async(std::launch::async, [&] { store.Sweep(Now() + 3600s + 25h); });
    ASSERT_EQ(sweep.wait_for(5s), std::future_status::ready) << c.what << ": Sweep blocked";
    EXPECT_FALSE(std::filesystem::exists(pdf)) << c.what << ": the orphan leaks";
    std::error_code ignored;
    // The next case uses the same id, so the place must be empty again. remove_all also takes the
    // directory, and a record that is already gone is no error.
    std::filesystem::remove_all(record, ignored);
  }
}

}  // namespace
