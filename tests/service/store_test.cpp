// The store's ids, records and expiry, on folders of the test's own.
#include "store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <thread>

#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;

// Checks PdfStore by storing small files in temporary folders and looking at what Find, Sweep and
// the folder's listing show afterwards. Adopt writes the deadline into a record beside the PDF,
// and each store on the folder goes by that record, whatever its own keeping time. Find and Sweep
// are told the time, so expiry is tested without waiting.
std::chrono::system_clock::time_point Now() { return std::chrono::system_clock::now(); }

// A finished PDF and thumbnail in a job folder, as the converter leaves them.
struct Job {
  // Has to be declared before the two paths, whose initialisers use it.
  TempDir dir;
  std::string pdf = dir / "output.pdf";
  std::string png = dir / "output.png";
  Job() {
    WriteFile(pdf, "%PDF-1.7 the drawing");
    WriteFile(png, "the thumbnail");
  }
};

// Keeps a failed Adopt as an empty optional, which the tests assert on before they use the id.
std::optional<std::string> IdOf(const std::optional<StoredPdf>& stored) {
  return stored ? std::optional<std::string>(stored->id) : std::nullopt;
}

TEST(PdfStore, KeepsThePdfItsThumbnailAndItsRecordUnderOneId) {
  TempDir folder;
  PdfStore store(folder.path(), 3600s);
  Job job;
  const auto before = std::chrono::system_clock::now();
  std::optional<StoredPdf> adopted = store.Adopt(job.pdf, job.png, "Rosette");
  ASSERT_TRUE(adopted);
  const std::optional<std::string> id = adopted->id;
  EXPECT_TRUE(std::regex_match(*id, std::regex("[0-9a-f]{32}"))) << *id;
  EXPECT_EQ(folder.Entries(),
            (std::vector<std::string>{*id + ".pdf", *id + ".png", *id + ".record"}))
      << "moved in, nothing left under a temporary name";
  // The job's file is gone, so Adopt moved it and did not copy it.
  EXPECT_FALSE(ReadFile(job.pdf));

  for (const std::string& name : {*id + ".pdf", *id + ".png"}) {
    std::optional<StoredPdf> found = store.Find(name, Now());
    ASSERT_TRUE(found) << name;
    EXPECT_EQ(found->id, *id);
    EXPECT_EQ(ReadFile(found->pdfPath), "%PDF-1.7 the drawing");
    EXPECT_EQ(ReadFile(found->pngPath), "the thumbnail");
    EXPECT_EQ(found->record.name, "Rosette");
    EXPECT_EQ(found->pdfPath, adopted->pdfPath) << "Adopt tells what it stored";
    EXPECT_EQ(found->pngPath, adopted->pngPath);
    // The record holds whole seconds, cut off rather than rounded up, while the result of Adopt
    // still has the fraction. Stored at 10.4 s, Adopt tells 3610.4 s and Find reads 3610 s.
    // Comparing the two directly would fail.
    EXPECT_EQ(found->record.deadline,
              std::chrono::time_point_cast<std::chrono::seconds>(adopted->record.deadline));
    // Cutting off the fraction can take almost a second away, which the 1s allows for. It never
    // adds any, so the upper bound needs no such margin.
    EXPECT_GE(found->record.deadline, before + 3600s - 1s);
    EXPECT_LE(found->record.deadline, std::chrono::system_clock::now() + 3600s);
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
  // Both stores must serve both ids: the node in front of an id says who made it, not who may read
  // it.
  for (PdfStore* store : {&n2, &plain}) {
    EXPECT_TRUE(store->Find(*fromN2 + ".pdf", Now()));
    EXPECT_TRUE(store->Find(*fromPlain + ".pdf", Now()));
    std::optional<StoredPdf> noThumbnail = store->Find(*fromPlain + ".pdf", Now());
    EXPECT_EQ(noThumbnail->pngPath, "");
    EXPECT_FALSE(store->Find(*fromPlain + ".png", Now()));
  }
  const std::string hex = fromN2->substr(3);
  // All of these must be turned down, including the bare digits with .pdf: that name has a good
  // form, but the PDF is stored with "n2-" in front.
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
  std::optional<std::string> short_lived = IdOf(brief.Adopt(first.pdf, first.png, "a"));
  std::optional<std::string> fresh = IdOf(lasting.Adopt(second.pdf, second.png, "b"));
  ASSERT_TRUE(short_lived && fresh);
  // The deadline is at most one second after Adopt, so 1100 ms from now it has passed for certain.
  const auto later = Now() + 1100ms;

  EXPECT_TRUE(lasting.Find(*short_lived + ".pdf", Now())) << "kept for a second";
  EXPECT_FALSE(lasting.Find(*short_lived + ".pdf", later)) << "expired for every reader";
  // Swept by the store that keeps for one second. The other's files stay because their record
  // gives them an hour.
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
  // At the present time the temporary is only moments old, and another instance may still be
  // writing it.
  store.Sweep(Now());
  EXPECT_EQ(folder.Entries(),
            (std::vector<std::string>{".incoming-0123456789abcdef", "notes.txt"}));
}

TEST(PdfStore, LeavesNothingBehindWhenItCannotStore) {
  TempDir folder;
  // The subfolder does not exist, so there is nowhere to store anything.
  PdfStore store(folder / "missing", 3600s);
  Job job;
  EXPECT_FALSE(store.Adopt(job.pdf, job.png, "a"));
  // Here the folder is good and the name is at fault: a line break in it would shift the lines of
  // the record after it.
  EXPECT_FALSE(PdfStore(folder.path(), 3600s).Adopt(job.pdf, job.png, "two\nlines"))
      << "a name is one line of the record";
  EXPECT_NE(store.Unready(), "");
  EXPECT_TRUE(ReadFile(job.pdf)) << "the job's file stays where it was";
}

}  // namespace
