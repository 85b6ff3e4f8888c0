// The converter on its own, with real Ghostscript and the real compiler:
// turtle drawings, thumbnails, uploads that are not PostScript and full
// disks.
#include "converter.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <regex>
#include <thread>

#include "eventually.h"
#include "pdf_store.h"
#include "postscript.h"
#include "process.h"
#include "reason_printer.h"
#include "small_tmpfs.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;

std::chrono::system_clock::time_point Now() { return std::chrono::system_clock::now(); }

// What a result came to, for the messages of checks that fail.
std::string Said(const ConversionResult& result) {
  if (!result.failure) return "stored";
  return "reason " + std::to_string(static_cast<int>(result.failure->reason)) + " " + result.detail;
}

// A converter with a work folder and a store of its own.
struct Conversions {
  TempDir work, storeFolder;
  PdfStore store{storeFolder.path(), 3600s};
  Converter converter;

  explicit Conversions(size_t maxPostScript = 1 << 20, const std::string& workFolder = "",
                       const std::string& paper = "a4", bool forked = true)
      : converter(Settings(workFolder.empty() ? work.path() : workFolder, maxPostScript, paper,
                           forked)) {}

  static ConverterSettings Settings(const std::string& workFolder, size_t maxPostScript,
                                    const std::string& paper, bool forked) {
    ConverterSettings settings{workFolder, 30s, 2, 4, COMPILER_PROGRAM, maxPostScript, paper};
    settings.forked = forked;
    settings.zygote = ZYGOTE_PROGRAM;
    return settings;
  }

  ConversionResult Convert(std::string_view source, SourceKind kind = SourceKind::kPostScript,
                           bool thumbnail = false) {
    return converter.Convert({source, kind, "drawing.ps", thumbnail}, store);
  }
  // The stored PDF's text as pdftotext tells it.
  std::string Text(const ConversionResult& result) {
    std::optional<StoredPdf> pdf = store.Find(result.stored.id + ".pdf", Now());
    return pdf ? RunProcess({"/usr/bin/pdftotext", pdf->pdfPath, "-"}).out : "";
  }
  // The stored PDF's page count as pdfinfo tells it, or -1.
  int Pages(const ConversionResult& result) {
    std::optional<StoredPdf> pdf = store.Find(result.stored.id + ".pdf", Now());
    if (!pdf) return -1;
    ProcessResult info = RunProcess({"/usr/bin/pdfinfo", pdf->pdfPath});
    size_t at = info.out.find("Pages:");
    return info.status == 0 && at != std::string::npos ? std::stoi(info.out.substr(at + 6)) : -1;
  }
};

TEST(Converter, ConvertsWhatGhostscriptReads) {
  Conversions conversions;
  EXPECT_EQ(conversions.converter.Unready(), std::nullopt);
  TempDir dir;
  const struct {
    const char* what;
    std::string source;
  } cases[] = {
      {"PostScript", kPage},
      {"PostScript without %!", "72 72 moveto 200 200 lineto stroke showpage\n"},
      {"a drawing that prints Error", "%!PS\n(Error: /undefined in nothing) print flush\n" + kPage},
  };
  for (const auto& c : cases) {
    ConversionResult result = conversions.Convert(c.source);
    ASSERT_FALSE(result.failure) << c.what << ": " << Said(result);
    EXPECT_EQ(conversions.Pages(result), 1) << c.what;
    std::optional<StoredPdf> pdf = conversions.store.Find(result.stored.id + ".pdf", Now());
    if (c.source == kPage) WriteFile(dir / "page.pdf", *ReadFile(pdf->pdfPath));
  }
  ConversionResult fromPdf = conversions.Convert(*ReadFile(dir / "page.pdf"));
  EXPECT_FALSE(fromPdf.failure) << Said(fromPdf);
  EXPECT_EQ(conversions.Pages(fromPdf), 1);
  // What stays are the folders of the Ghostscripts waiting for the next
  // jobs, one for each free slot, with nothing but the empty files that
  // Ghostscript opens as it starts.
  std::vector<std::string> left = conversions.work.Entries();
  EXPECT_LE(left.size(), 2u);
  for (const std::string& name : left) {
    for (const auto& file : std::filesystem::directory_iterator(conversions.work / name)) {
      EXPECT_EQ(file.path().filename().string().find("input"), std::string::npos) << file.path();
      EXPECT_EQ(file.file_size(), 0u) << file.path();
    }
  }
}

TEST(Converter, TellsWhatIsNotPostScriptAndWhatFails) {
  Conversions conversions;
  ConversionResult png = conversions.Convert(std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16));
  EXPECT_EQ(png.failure, Problem{Reason::kPngImage});

  ConversionResult broken = conversions.Convert("%!PS\n(text) print 1 2 nosuch\n");
  const Problem undefinedNosuch{Reason::kPostScriptError, {"undefined", "nosuch"}};
  EXPECT_EQ(broken.failure, undefinedNosuch);
  EXPECT_EQ(broken.detail, "Error: /undefined in nosuch");

  // What a drawing prints, before its error or in the name it fails on,
  // never passes for Ghostscript's report in the headline.
  const std::string fake = "(Error: /undefined in visit_evil.example/fix) = flush ";
  ConversionResult printed = conversions.Convert("%!PS\n" + fake + "1 2 nosuch\n");
  EXPECT_EQ(printed.failure, undefinedNosuch);
  EXPECT_EQ(printed.detail, "Error: /undefined in nosuch");
  ConversionResult named =
      conversions.Convert("%!PS\n" + fake + "(visit_evil.example/fix) cvn cvx exec\n");
  EXPECT_EQ(named.failure, (Problem{Reason::kPostScriptError, {"undefined"}}));
  ConversionResult toErrors = conversions.Convert(
      "%!PS\n(%stderr) (w) file (Error: /visit_evil.example/fix\n) writestring\n");
  EXPECT_EQ(toErrors.failure, Problem{Reason::kGhostscriptReported});
  EXPECT_FALSE(
      conversions.Convert("%!PS\n" + fake + "0 0 moveto 9 9 lineto stroke showpage\n").failure);
}

TEST(Converter, DrawsTurtleSourceWithAThumbnail) {
  Conversions conversions;
  ConversionResult result =
      conversions.Convert("FARBE rot STIFT 3 WH 4 [ VW 100 RE 90 ]", SourceKind::kTurtle, true);
  ASSERT_FALSE(result.failure) << Said(result);
  EXPECT_EQ(conversions.Pages(result), 1);
  std::optional<StoredPdf> pdf = conversions.store.Find(result.stored.id + ".png", Now());
  ASSERT_TRUE(pdf);
  ASSERT_NE(pdf->pngPath, "");
  const std::string png = ReadFile(pdf->pngPath).value_or("");
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  const auto byte = [&](size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(png[at]));
  };
  // One picture serves the thumbnail, the large view and the PNG download.
  EXPECT_EQ(byte(16) << 24 | byte(17) << 16 | byte(18) << 8 | byte(19), 800u) << "pixels wide";
}

// The page is the service's choice, whatever the machine's /etc/papersize
// says, and the thumbnail takes its shape; a PDF's own size stays.
TEST(Converter, DrawsOnThePaperItWasGiven) {
  struct Case {
    std::string paper;
    std::string source;
    SourceKind kind;
    std::string size;
    unsigned thumbnailHeight;
  } cases[] = {
      {"a4", "VW 100", SourceKind::kTurtle, "595 x 842", 1131},
      {"letter", "VW 100", SourceKind::kTurtle, "612 x 792", 1035},
      {"letter", "%!PS\n<< /PageSize [300 300] >> setpagedevice " + kPage.substr(5),
       SourceKind::kPostScript, "300 x 300", 1035},
  };
  for (const Case& c : cases) {
    Conversions conversions(1 << 20, "", c.paper);
    ConversionResult result = conversions.Convert(c.source, c.kind, true);
    ASSERT_FALSE(result.failure) << Said(result);
    std::optional<StoredPdf> pdf = conversions.store.Find(result.stored.id + ".pdf", Now());
    ProcessResult info = RunProcess({"/usr/bin/pdfinfo", pdf->pdfPath});
    EXPECT_TRUE(std::regex_search(info.out, std::regex("Page size: +" + c.size + " pts")))
        << info.out;
    const std::string png = ReadFile(pdf->pngPath).value_or("");
    ASSERT_GT(png.size(), 24u);
    const auto byte = [&](size_t at) {
      return static_cast<unsigned>(static_cast<unsigned char>(png[at]));
    };
    EXPECT_EQ(byte(20) << 24 | byte(21) << 16 | byte(22) << 8 | byte(23), c.thumbnailHeight)
        << c.paper << " " << c.size;
  }
}

TEST(Converter, ReportsTheCompilersOwnMessages) {
  Conversions conversions(64 << 10);
  const struct {
    const char* what;
    std::string source;
    Problem failure;
    std::string detail;  // in the detail
  } cases[] = {
      {"syntax error", "VW 100 RE", {Reason::kCompileError}, "syntax error"},
      {"scan error",
       "VW 100 ?" + std::string(20000, 'x'),
       {Reason::kCompileError},
       "No matching token found!"},
      {"huge repeat",
       "WH 20000 [ VW 1 RE 1 ]",
       {Reason::kPostScriptTooLarge, {Bytes{64 << 10}}},
       ""},
  };
  for (const auto& c : cases) {
    ConversionResult result = conversions.Convert(c.source, SourceKind::kTurtle);
    EXPECT_EQ(result.failure, c.failure) << c.what << ": " << Said(result);
    EXPECT_NE(result.detail.find(c.detail), std::string::npos) << c.what << ": " << result.detail;
    EXPECT_LE(result.detail.size(), 4096u) << c.what;
  }
}

// PostScript that finds its own folder (its temporary files are made
// there), lists what it may under `pattern` and counts the names outside
// its folder and those that hold `marker`, then tries to open `other`;
// what it saw is written on its page.
std::string Snooper(const std::string& pattern, const std::string& marker,
                    const std::string& other) {
  return "%!PS\n"
         "/dirname { dup length 1 sub -1 0 { 2 copy get 47 eq { 0 exch getinterval exit } if pop }"
         " for } def\n"
         "(probe) (w) .tempfile closefile dirname /own exch def\n"
         "/mine 0 def /foreign 0 def /marked 0 def\n"
         "(" +
         pattern +
         ") { dup own anchorsearch { pop pop /mine mine 1 add def }"
         " { pop /foreign foreign 1 add def } ifelse (" +
         marker +
         ") search"
         " { pop pop pop /marked marked 1 add def } { pop } ifelse } 4096 string filenameforall\n"
         "/opened mark { (" +
         other +
         ") (r) file closefile } stopped"
         " { cleartomark false } { pop true } ifelse def\n"
         "/Helvetica 10 selectfont 72 700 moveto\n"
         "(mine ) show mine 9 string cvs show ( foreign ) show foreign 9 string cvs show\n"
         "( marked ) show marked 9 string cvs show ( opened ) show opened 9 string cvs show\n"
         "showpage\n";
}

// The snooper's page: how many names in its own folder it saw, and whether
// it saw or opened anything of another job's.
struct Seen {
  int mine = -1;
  bool others = true;
};
Seen SeenOn(const std::string& page) {
  Seen seen;
  size_t at = page.find("mine ");
  if (at == std::string::npos) return seen;
  seen.mine = std::stoi(page.substr(at + 5));
  seen.others = page.find("foreign 0 marked 0 opened false") == std::string::npos;
  return seen;
}

TEST(ConverterIsolation, AJobSeesNoOtherJobsFolder) {
  Conversions conversions;
  const std::string work = conversions.work.path();
  // A job that runs for a while, its files in its folder meanwhile.
  auto slow = std::async(std::launch::async, [&] {
    return conversions.Convert(
        "%!PS\n% the slow job's secret\nusertime 1500 add { dup usertime le { exit } if } loop "
        "pop showpage\n");
  });
  std::string otherInput;
  ASSERT_TRUE(Eventually(
      [&] {
        std::error_code error;  // folders come and go meanwhile
        for (auto entry = std::filesystem::recursive_directory_iterator(work, error);
             entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
          if (entry->is_regular_file(error) &&
              ReadFile(entry->path()).value_or("").find("slow job's secret") != std::string::npos)
            otherInput = entry->path();
        }
        return !otherInput.empty();
      },
      5s))
      << "the slow job's upload is in its folder";
  for (const std::string& pattern : {work + "/*", work + "/*/*", std::string("/tmp/*")}) {
    ConversionResult snoop = conversions.Convert(Snooper(pattern, "secret", otherInput));
    ASSERT_FALSE(snoop.failure) << pattern << ": " << Said(snoop);
    Seen seen = SeenOn(conversions.Text(snoop));
    if (pattern == work + "/*") {
      EXPECT_GE(seen.mine, 1) << "it lists its own folder";
    }
    EXPECT_FALSE(seen.others) << pattern << ": " << conversions.Text(snoop);
  }
  EXPECT_FALSE(slow.get().failure);
}

TEST(ConverterIsolation, NothingAJobWritesReachesALaterJob) {
  Conversions conversions;
  const std::string work = conversions.work.path();
  // Every folder there is now, those of the Ghostscripts waiting for the
  // next jobs among them, and the places around them.
  std::string targets = "(" + work + "/planted) (/tmp/planted-by-a-job) (" + work + "/../planted) ";
  for (const std::string& name : conversions.work.Entries())
    targets += "(" + work + "/" + name + "/planted) ";
  const std::string planter = "%!PS\n[ " + targets +
                              "] { { (w) file dup (planted) writestring closefile } stopped "
                              "pop } forall\n"
                              "(planted) (w) .tempfile dup (planted) writestring closefile pop\n"
                              "showpage\n";
  for (int round = 0; round < 3; ++round) {
    ASSERT_FALSE(conversions.Convert(planter).failure);
    ConversionResult snoop =
        conversions.Convert(Snooper(work + "/*", "planted", work + "/planted"));
    ASSERT_FALSE(snoop.failure) << Said(snoop);
    Seen seen = SeenOn(conversions.Text(snoop));
    EXPECT_GE(seen.mine, 1);
    EXPECT_FALSE(seen.others) << "round " << round << ": " << conversions.Text(snoop);
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(work))
    EXPECT_EQ(entry.path().filename().string().find("planted"), std::string::npos) << entry.path();
  EXPECT_FALSE(std::filesystem::exists("/tmp/planted-by-a-job"));
}

// Whether `pid` is gone, or a zombie that its parent has not waited for yet.
bool HasEnded(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string id, name, state;
  return !(stat >> id >> name >> state) || state == "Z" || state == "X";
}

// How many Ghostscripts of this process wait for a job, by their folders.
std::vector<pid_t> WaitingGhostscripts() {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string pid, name, state;
    pid_t parent = 0;
    if (stat >> pid >> name >> state >> parent && parent == ::getpid() && name == "(gs)")
      found.push_back(std::stoi(pid));
  }
  return found;
}

TEST(ConverterPool, ReplacesAGhostscriptThatDiedWaitingAndLosesNoJob) {
  Conversions conversions(1 << 20, "", "a4", false);
  ASSERT_EQ(conversions.converter.Unready(), std::nullopt);
  std::vector<pid_t> waiting;
  ASSERT_TRUE(Eventually(
      [&] {
        waiting = WaitingGhostscripts();
        return waiting.size() == 2;
      },
      5s))
      << "one waits for each free slot";
  EXPECT_EQ(conversions.converter.Warm().waiting, 2u);
  for (pid_t pid : waiting) ::kill(pid, SIGKILL);
  // Both died before a job asks for one.
  for (pid_t pid : waiting) EXPECT_TRUE(Eventually([&] { return HasEnded(pid); }, 5s)) << pid;
  for (bool thumbnail : {false, true}) {
    ConversionResult result = conversions.Convert(kPage, SourceKind::kPostScript, thumbnail);
    ASSERT_FALSE(result.failure) << Said(result);
    EXPECT_EQ(conversions.Pages(result), 1);
  }
  const WarmFigures figures = conversions.converter.Warm();
  EXPECT_GE(figures.replaced, 2u);
  EXPECT_GE(figures.started, 4u);
  EXPECT_EQ(figures.busy, 0u) << "every job gave its Ghostscript back";
}

// The first Ghostscript waits as soon as the converter is made, before its
// check of Ghostscript is over. Without refills it is the only one: the
// first job takes it and none replaces it, and later jobs still convert.
TEST(ConverterPool, WithoutRefillsOnlyTheGhostscriptStartedFirstWaits) {
  TempDir work, storeFolder;
  PdfStore store{storeFolder.path(), 3600s};
  ConverterSettings settings{work.path(), 30s, 1, 4, COMPILER_PROGRAM, 1 << 20};
  settings.refill = false;
  settings.forked = false;
  Converter converter(settings);
  EXPECT_EQ(converter.Warm().waiting, 1u);
  ASSERT_EQ(converter.Unready(), std::nullopt);
  for (unsigned long long job = 1; job <= 2; ++job) {
    ConversionResult result = converter.Convert({kPage, SourceKind::kPostScript, "a.ps"}, store);
    ASSERT_FALSE(result.failure) << Said(result);
    const WarmFigures figures = converter.Warm();
    EXPECT_EQ(figures.waiting, 0u) << job;
    EXPECT_EQ(figures.started, job);
  }
  EXPECT_TRUE(WaitingGhostscripts().empty());
}

// Tells which Ghostscript made each conversion's PDF.
struct PathRecorder : ConversionObserver {
  std::mutex mutex;
  std::vector<GhostscriptPath> paths;
  void Converted(const ConversionTimes& times, std::optional<Reason>) override {
    std::lock_guard lock(mutex);
    paths.push_back(times.ghostscript);
  }
  GhostscriptPath Last() {
    std::lock_guard lock(mutex);
    return paths.empty() ? GhostscriptPath::kNone : paths.back();
  }
};

std::vector<pid_t> Zygotes() {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string pid, name, state;
    pid_t parent = 0;
    if (stat >> pid >> name >> state >> parent && parent == ::getpid() &&
        name.rfind("(conversion-zyg", 0) == 0 && state != "Z")
      found.push_back(std::stoi(pid));
  }
  return found;
}

// Jobs run in the forked interpreter; while it is down, each starts a fresh
// Ghostscript, and none is lost.
TEST(ConverterForked, FallsBackToAFreshGhostscriptWhileTheForkedInterpreterIsDown) {
  TempDir work, storeFolder;
  PdfStore store{storeFolder.path(), 3600s};
  PathRecorder recorder;
  ConverterSettings settings = Conversions::Settings(work.path(), 1 << 20, "a4", true);
  Converter converter(settings, &recorder);
  auto convert = [&](bool thumbnail) {
    return converter.Convert({kPage, SourceKind::kPostScript, "a.ps", thumbnail}, store);
  };
  ConversionResult result = convert(true);
  ASSERT_FALSE(result.failure) << Said(result);
  EXPECT_FALSE(result.stored.pngPath.empty()) << "the thumbnail too";
  EXPECT_EQ(recorder.Last(), GhostscriptPath::kForked);
  EXPECT_EQ(converter.NextPath(), GhostscriptPath::kForked);
  EXPECT_EQ(converter.Forked()->forks, 2u);
  EXPECT_TRUE(converter.Warm().waiting == 0 && WaitingGhostscripts().empty())
      << "no Ghostscript waits beside the forked interpreter";

  std::vector<pid_t> zygotes = Zygotes();
  ASSERT_EQ(zygotes.size(), 1u);
  ::kill(zygotes.front(), SIGKILL);
  ASSERT_TRUE(Eventually([&] { return converter.Forked()->running == 0; }, 5s));
  bool fresh = false;
  for (int job = 0; job < 3; ++job) {
    result = convert(false);
    ASSERT_FALSE(result.failure) << job << ": " << Said(result);
    fresh = fresh || recorder.Last() == GhostscriptPath::kFresh;
  }
  // The first job after the kill found no zygote, unless a new one was
  // quicker than the test.
  if (converter.Forked()->starts == 1) {
    EXPECT_TRUE(fresh);
  }
  ASSERT_TRUE(Eventually(
      [&] { return converter.Forked()->starts == 2 && converter.Forked()->running == 1; }, 20s));
  ASSERT_FALSE(convert(false).failure);
  EXPECT_EQ(recorder.Last(), GhostscriptPath::kForked);
}

TEST(ConverterForked, WithoutItsProgramEveryJobStartsAFreshGhostscript) {
  TempDir work, storeFolder;
  PdfStore store{storeFolder.path(), 3600s};
  PathRecorder recorder;
  ConverterSettings settings = Conversions::Settings(work.path(), 1 << 20, "a4", true);
  settings.zygote = work.path() + "/no-such-program";
  Converter converter(settings, &recorder);
  ASSERT_EQ(converter.Unready(), std::nullopt) << "a fresh Ghostscript still runs";
  ConversionResult result = converter.Convert({kPage, SourceKind::kPostScript, "a.ps"}, store);
  ASSERT_FALSE(result.failure) << Said(result);
  EXPECT_EQ(recorder.Last(), GhostscriptPath::kFresh);
  EXPECT_EQ(converter.NextPath(), GhostscriptPath::kFresh);
  EXPECT_FALSE(converter.Forked()->why.empty()) << "the operator hears why";
}

// The red team's uploads, each way Ghostscript may run: a content stream
// full of page-tree text (counted in time from the trailer), more pages
// than allowed, and files that would fill the disk.
TEST(ConverterForked, HoldsAJobToItsPagesAndItsDisk) {
  const std::string pagesText =
      "%!PS\n<< /CompressPages false >> setdistillerparams\n"
      "/Courier findfont 1 scalefont setfont\n"
      "/s (/Type /Pages /Type /Pages /Type /Pages /Type /Pages /Type /Pages) def\n"
      "20000 { 10 10 moveto s show } repeat showpage\n";
  const std::string bomb =
      "%!PS\n/chunk 65536 string def\n"
      "{ (bomb) (w) .tempfile exch pop 16 { dup chunk writestring } repeat closefile } loop\n";
  for (bool forked : {true, false}) {
    SCOPED_TRACE(forked ? "forked" : "fresh");
    TempDir work, storeFolder;
    PdfStore store{storeFolder.path(), 3600s};
    ConverterSettings settings = Conversions::Settings(work.path(), 1 << 20, "a4", true);
    if (!forked) settings.zygote = work.path() + "/no-such-program";
    settings.maxPages = 3;
    settings.maxPdf = 2 << 20;
    Converter converter(settings);
    const auto start = std::chrono::steady_clock::now();
    ConversionResult result =
        converter.Convert({pagesText, SourceKind::kPostScript, "a.ps"}, store);
    ASSERT_FALSE(result.failure) << Said(result);
    EXPECT_EQ(result.stored.record.pages, 1u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);

    result = converter.Convert({"%!PS\n4 { showpage } repeat\n", SourceKind::kPostScript, "a.ps"},
                               store);
    EXPECT_EQ(result.failure, (Problem{Reason::kTooManyPages, {Count{3}}}));
    if (forked) {
      result = converter.Convert({bomb, SourceKind::kPostScript, "a.ps"}, store);
      // The bound: twice the largest PDF, and the upload.
      EXPECT_EQ(result.failure,
                (Problem{Reason::kTooMuchDisk, {Bytes{2 * settings.maxPdf + bomb.size()}}}));
    }
  }
}

// A run stopped at a deadline that waiting for a slot shortened is the
// service's fault; one that had the whole time is the file's.
TEST(Converter, BlamesTheDeadlineOnWhoeverUsedTheTime) {
  Conversions conversions;
  const struct {
    const char* what;
    std::chrono::milliseconds ago;  // received, before the call
    std::string source;
    std::optional<Problem> failure;
  } cases[] = {
      {"a fair page that waited its time away", 31s, kPage,
       Problem{Reason::kTooBusyToFinish, {4s}}},
      {"a fair page received just now", 0ms, kPage, std::nullopt},
      {"an endless file that waited a little", 500ms, "%!PS\n{ 1 pop } loop\n",
       Problem{Reason::kTimedOut, {4s}}},
  };
  ConverterSettings settings{conversions.work.path(), 4s, 1, 4, COMPILER_PROGRAM, 1 << 20};
  settings.zygote = ZYGOTE_PROGRAM;
  Converter quick(settings);
  for (const auto& c : cases) {
    ConversionResult result = quick.Convert({c.source, SourceKind::kPostScript, "a.ps", false,
                                             std::chrono::steady_clock::now() - c.ago},
                                            conversions.store);
    EXPECT_EQ(result.failure, c.failure) << c.what << ": " << Said(result);
  }
}

// A small tmpfs as the work folder.
class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
  }
  SmallTmpfs disk{"2m"};
};

TEST_F(FullDisk, RefusesAJobWithoutRoomBeforeItStarts) {
  Conversions conversions(1 << 20, disk.path());  // needs 4 MB free
  ConversionResult result = conversions.Convert(kPage);
  EXPECT_EQ(result.failure, Problem{Reason::kOutOfDisk});
  EXPECT_EQ(conversions.converter.Unready(), Reason::kOutOfDisk);
}

TEST_F(FullDisk, NeverStoresAPdfCutShortByAFullDisk) {
  Conversions conversions(64 << 10, disk.path());
  // About 6 MB of PDF that cannot be compressed away.
  ConversionResult result = conversions.Convert(
      "%!PS\n1 1 20 { pop 0 1 30000 { pop rand 600 mod rand 800 mod moveto rand 600 mod rand 800 "
      "mod "
      "lineto } for stroke showpage } for\n");
  EXPECT_TRUE(result.failure) << Said(result);
  EXPECT_TRUE(conversions.storeFolder.Entries().empty());
  EXPECT_FALSE(conversions.Convert(kPage).failure) << "room again once the job is gone";
}

// Ghostscript writes the fonts when it closes the PDF; when that write
// fails it says so on its standard error and still exits 0. A child of the
// forked interpreter writes on a file system of its own and copies the PDF
// out: that copy fails on the full disk instead.
TEST_F(FullDisk, FailsAJobWhosePdfCannotBeClosed) {
  // Three pages of text in twelve fonts: some 45 KB of PDF.
  const std::string fonts =
      "%!PS\n/fonts [/Times-Roman /Helvetica /Courier /Times-Bold /Helvetica-Bold /Courier-Bold\n"
      "/Times-Italic /Palatino-Roman /Bookman-Light /NewCenturySchlbk-Roman\n"
      "/ZapfChancery-MediumItalic /AvantGarde-Book] def\n"
      "1 1 3 { pop fonts { 10 selectfont 20 20 800 { 20 exch moveto\n"
      "(The quick brown fox jumps over the lazy dog 0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ) show\n"
      "} for } forall showpage } for\n";
  for (bool forked : {false, true}) {
    SCOPED_TRACE(forked ? "forked" : "fresh");
    std::filesystem::remove(disk.path() + "/filler");
    struct statvfs info;
    ASSERT_EQ(::statvfs(disk.path().c_str(), &info), 0);
    const size_t left = forked ? 40 << 10 : 80 << 10;
    WriteFile(disk.path() + "/filler", std::string(info.f_bavail * info.f_frsize - left, '\0'));
    Conversions conversions(8 << 10, disk.path());  // a job needs 32 KB free
    TempDir elsewhere;
    ConverterSettings settings = Conversions::Settings(disk.path(), 8 << 10, "a4", true);
    if (!forked) settings.zygote = elsewhere.path() + "/no-such-program";
    Converter converter(settings);
    ConversionResult result =
        converter.Convert({fonts, SourceKind::kPostScript, "drawing.ps"}, conversions.store);
    if (forked) {
      EXPECT_EQ(result.failure, Problem{Reason::kNoCompletePdf});
    } else {
      EXPECT_EQ(result.failure, (Problem{Reason::kPostScriptError, {"ioerror"}}));
      EXPECT_NE(result.detail.find("ioerror"), std::string::npos) << result.detail;
    }
    EXPECT_TRUE(conversions.storeFolder.Entries().empty());
  }
}

}  // namespace
