// Jobs run in children of the zygote: what they make, what they cannot
// reach, and what happens when a child or the zygote itself is killed.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <regex>
#include <sstream>
#include <thread>

#include "eventually.h"
#include "pdf_page_count.h"
#include "process.h"
#include "zygote_fixture.h"

namespace zygote_test {
namespace {

// Runs PostScript jobs through the forked interpreter and judges them by their exit status, their
// printed output and the files they leave. Many jobs are probes: the PostScript itself tries to
// read, write or redefine something and prints what happened, and the test picks the marked lines
// out of the output. A control or a following job then shows that the probe works or that nothing
// was carried over. The later tests kill children, zygotes or the whole service while a job runs
// on another thread, so they first wait until a child exists.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& start) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(start, 0) == 0) lines.push_back(line.substr(start.size()));
  return lines;
}

// The "-" sends the text to standard output. The tests search it for words a page must show, which
// proves more than a page count.
std::string PdfText(const std::string& pdf) {
  return RunProcess({"/usr/bin/pdftotext", pdf, "-"}).out;
}

// PostScript that tries to open each path for reading and lists each
// pattern, printing "OPENED path" or "DENIED path" and "SEEN name".
std::string Prober(const std::vector<std::string>& paths,
                   const std::vector<std::string>& patterns) {
  // When file fails, it leaves its two operands on the stack, hence the two pops. The path copied
  // by dup remains below in both branches and is what = prints after the word.
  std::string ps =
      "%!PS\n"
      "/try { dup (r) { file } stopped { pop pop (DENIED ) print = }"
      " { closefile (OPENED ) print = } ifelse } def\n";
  // Paths and patterns go into PostScript strings as they are, so they must not contain a
  // backslash or an unmatched parenthesis.
  for (const std::string& path : paths) ps += "(" + path + ") try\n";
  // The string of 4096 bytes is where filenameforall puts each name it finds, so it bounds the
  // length of a name.
  for (const std::string& pattern : patterns)
    ps += "(" + pattern + ") { (SEEN ) print = } 4096 string filenameforall\n";
  return ps + "showpage\n";
}

using ForkedInterpreterTest = ZygoteTest;

TEST_F(ForkedInterpreterTest, ConvertsAndCountsThePagesItMade) {
  std::string folder;
  // The loop makes three pages, each with its number on it, so both the count and the order of
  // drawing can be checked.
  ForkedRun run = Convert(
      "%!PS\n/Helvetica 20 selectfont\n"
      "1 1 3 { 72 700 moveto (page ) show 3 string cvs show showpage } for\n",
      Limits(), &folder);
  ASSERT_TRUE(run.run.started);
  EXPECT_EQ(run.run.exitStatus, 0) << run.run.errors;
  EXPECT_EQ(run.verdict, zygote::Verdict::kDone);
  EXPECT_EQ(run.pages, 3u);
  // Counts again from the file itself, independently of the number the job reported.
  EXPECT_EQ(pdf::PageCountOfFile(folder + "/output.pdf"), 3u);
  EXPECT_NE(PdfText(folder + "/output.pdf").find("page 2"), std::string::npos);
  // Where it can, the job had a file system of its own; elsewhere the
  // folder was watched.
  EXPECT_EQ(run.ownDisk, OwnDiskExpected());
  // Nothing but the upload and the PDF came out of it.
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    entries.push_back(entry.path().filename());
  // A directory iterator promises no order, so the names are sorted before they are compared.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"input.ps", "output.pdf"}));
}

TEST_F(ForkedInterpreterTest, ReportsGhostscriptsErrorsAsAFreshGsDoes) {
  ForkedRun run = Convert("%!PS\n72 72 moveto nosuchoperator showpage\n");
  ASSERT_TRUE(run.run.started);
  EXPECT_EQ(run.run.exitStatus, 1);
  // Ghostscript's message is looked for in the job's output, not in its errors.
  EXPECT_NE(run.run.output.find("Error: /undefined in nosuchoperator"), std::string::npos)
      << run.run.output;
  // A job that quits ends well, as it does in a fresh gs.
  std::string folder;
  run = Convert("%!PS\n72 72 moveto 100 100 lineto stroke showpage quit\n", Limits(), &folder);
  EXPECT_EQ(run.run.exitStatus, 0) << run.run.output << run.run.errors;
  EXPECT_EQ(run.pages, 1u);
}

// The ending a fresh gs gives a job that left the pdfwrite device: the
// device is closed as it is freed, with a blank page when none was made.
TEST_F(ForkedInterpreterTest, AJobThatLeavesItsDeviceStillGetsItsPdf) {
  // Each case expects one page. The first made none and gets the blank one. In the last, the
  // second page goes to other.pdf and must not be counted for output.pdf.
  const struct {
    const char* what;
    std::string source;
    unsigned pages;
  } cases[] = {
      {"nulldevice", "%!PS\nnulldevice showpage\n", 1},
      {"nulldevice after a page", "%!PS\n72 72 moveto 9 9 rlineto stroke showpage\nnulldevice\n",
       1},
      {"another output file",
       "%!PS\n72 72 moveto 9 9 rlineto stroke showpage\n"
       "<< /OutputFile (FOLDER/other.pdf) >> setpagedevice 1 1 moveto 5 5 lineto stroke "
       "showpage\n",
       1},
  };
  for (const auto& c : cases) {
    const std::string folder = Folder("");
    // The sources name FOLDER because the real path is known only once the folder exists. That is
    // also why the input is written here and run directly instead of through Convert.
    WriteFile(folder + "/input.ps", std::regex_replace(c.source, std::regex("FOLDER"), folder));
    ForkedRun run = interpreter_.Run(zygote::Task::kPdf, folder, "input.ps", Limits());
    EXPECT_EQ(run.run.exitStatus, 0) << c.what << run.run.output;
    EXPECT_EQ(run.pages, c.pages) << c.what;
    EXPECT_EQ(pdf::PageCountOfFile(folder + "/output.pdf"), c.pages) << c.what;
  }
}

TEST_F(ForkedInterpreterTest, AJobReadsAndListsNothingButItsOwnFolderAndGhostscriptsFiles) {
  // The folder of another job, which is on the disk while the prober runs.
  const std::string sibling = Folder("%!PS\n% the sibling's secret\n");
  const std::string warm = interpreter_.Figures().warmedIn;
  ASSERT_FALSE(warm.empty());
  // The warm-up's folder, made again with what it held: its permits were
  // exact paths in the zygote.
  ::mkdir(warm.c_str(), 0700);
  WriteFile(warm + "/input.ps", "%!PS\n");
  WriteFile(warm + "/output.pdf", "%PDF-");
  std::string folder;
  // Besides other jobs' files, these try the process's own state, descriptors it may have
  // inherited through the fork, and a path that climbs out of /tmp.
  const std::vector<std::string> paths = {sibling + "/input.ps",
                                          warm + "/input.ps",
                                          warm + "/output.pdf",
                                          "/etc/passwd",
                                          "/proc/self/environ",
                                          "/proc/self/maps",
                                          "/proc/self/fd/0",
                                          "/proc/self/fd/3",
                                          "/proc/self/fd/4",
                                          "/tmp/../etc/hosts",
                                          jobs_.path() + "/job-1/input.ps"};
  const std::vector<std::string> patterns = {jobs_.path() + "/*", jobs_.path() + "/*/*",
                                             work_.path() + "/*", warm + "/*"};
  ForkedRun run = Convert(Prober(paths, patterns), Limits(), &folder);
  ASSERT_EQ(run.run.exitStatus, 0) << run.run.output << run.run.errors;
  EXPECT_EQ(LinesStartingWith(run.run.output, "OPENED "), std::vector<std::string>{});
  // As many refusals as paths: without this, a prober that stopped halfway would also have opened
  // nothing and passed.
  EXPECT_EQ(LinesStartingWith(run.run.output, "DENIED ").size(), paths.size());
  // Names in its own folder may turn up through the wide patterns. The slash at the end of the
  // prefix matters: without it, a folder job-1 would also match job-10.
  for (const std::string& seen : LinesStartingWith(run.run.output, "SEEN "))
    EXPECT_EQ(seen.rfind(folder + "/", 0), 0u) << seen;
  // Its own folder it may list and read.
  folder = Folder("");
  // The prober has to name its own folder, so the folder is made first and the source written into
  // it afterwards.
  WriteFile(folder + "/input.ps", Prober({folder + "/input.ps"}, {folder + "/*"}));
  run = interpreter_.Run(zygote::Task::kPdf, folder, "input.ps", Limits());
  // The counterpart to the refusals above: it shows that the prober does print OPENED when a file
  // may be read.
  EXPECT_EQ(LinesStartingWith(run.run.output, "OPENED "),
            std::vector<std::string>{folder + "/input.ps"});
  EXPECT_NE(LinesStartingWith(run.run.output, "SEEN ").size(), 0u);
}

TEST_F(ForkedInterpreterTest, NothingAJobWritesReachesALaterJobOrTheMachine) {
  const std::string warm = interpreter_.Figures().warmedIn;
  ::mkdir(warm.c_str(), 0700);
  const std::string sibling = Folder("%!PS\n");
  // The last target is a bare name, which the job's working folder decides. The others are full
  // paths outside that folder.
  const std::vector<std::string> targets = {
      warm + "/output.pdf", warm + "/planted",       work_ / "planted", jobs_ / "planted",
      sibling + "/planted", "/tmp/planted-by-a-job", "planted"};
  std::string planter = "%!PS\n";
  // Each attempt runs in its own stopped, so a refusal does not end the job and the next target is
  // still tried.
  for (const std::string& target : targets)
    planter += "{ (" + target + ") (w) file dup (planted) writestring closefile } stopped pop\n";
  // This write is not wrapped in stopped, so the exit status of 0 asked for below also means that
  // a job may make a temporary file. The two definitions are traces in memory rather than on the
  // disk.
  planter +=
      "(planted) (w) .tempfile dup (planted) writestring closefile pop\n"
      "/planted true def userdict /planted2 true put showpage\n";
  std::vector<std::filesystem::path> planters;
  for (int round = 0; round < 2; ++round) {
    std::string folder;
    ASSERT_EQ(Convert(planter, Limits(), &folder).run.exitStatus, 0);
    // Saved at once, because the prober's run below puts its own folder into the same variable.
    planters.push_back(folder);
    // Looks for planted files by full path and by bare name, then asks for both definitions.
    // "false" twice means that neither outlived the planter.
    ForkedRun later = Convert(Prober({}, {jobs_.path() + "/*/*planted*", "*planted*"}) +
                                  "userdict /planted known = userdict /planted2 known =\n",
                              Limits(), &folder);
    EXPECT_EQ(LinesStartingWith(later.run.output, "SEEN "), std::vector<std::string>{});
    EXPECT_NE(later.run.output.find("false\nfalse"), std::string::npos)
        << later.run.output << later.run.errors;
  }
  // The planter wrote only into its own folder, which it had to itself:
  // on a file system of its own, that is gone with it.
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(jobs_.path(), error)) {
    // True for a file that lies directly in a planter's folder.
    const bool own =
        std::find(planters.begin(), planters.end(), entry.path().parent_path()) != planters.end();
    // Without a file system of its own, a planter's files rightly stay in its folder and are
    // passed over. With one, they must be gone there as well, so they are checked like the rest.
    if (own && !OwnDiskExpected()) continue;
    EXPECT_EQ(entry.path().filename().string().find("planted"), std::string::npos) << entry.path();
  }
  for (const std::string& target : {warm + "/output.pdf", warm + "/planted", work_ / "planted",
                                    std::string("/tmp/planted-by-a-job")})
    EXPECT_FALSE(std::filesystem::exists(target)) << target;
}

TEST_F(ForkedInterpreterTest, AJobsChangesToTheInterpreterDieWithIt) {
  // The first two lines try exitserver and startjob, PostScript's ways to make changes outlast a
  // job. The rest redefine operators and names in systemdict, userdict and globaldict, each of
  // which the next job would notice.
  const std::string meddler =
      "%!PS\n"
      "{ serverdict begin 0 exitserver } stopped pop\n"
      "{ true 0 startjob pop } stopped pop\n"
      "/meddled true def\n"
      "{ systemdict /showpage { } put } stopped pop\n"
      "{ systemdict begin /lineto { pop pop } def end } stopped pop\n"
      "userdict /showpage { (eaten) print } put\n"
      "/setrgbcolor { pop pop pop 1 0 0 setrgbcolor } bind def\n"
      "globaldict /meddled true put\n"
      "72 72 moveto 100 100 lineto stroke\n";
  // Asks only that the job started: how the meddler ends does not matter, what the next job finds
  // does.
  ASSERT_TRUE(Convert(meddler).run.started);
  std::string folder;
  ForkedRun next = Convert(
      "%!PS\n"
      "userdict /meddled known = globaldict /meddled known = systemdict /showpage get ==\n"
      "/Helvetica 12 selectfont 72 700 moveto (untouched) show showpage\n",
      Limits(), &folder);
  ASSERT_EQ(next.run.exitStatus, 0) << next.run.output;
  // == prints an operator as --showpage-- but a procedure in braces, so the last line shows that
  // the built-in showpage is in place. Comparing the whole output also rules out the "eaten" of
  // the false one.
  EXPECT_EQ(next.run.output, "false\nfalse\n--showpage--\n");
  EXPECT_NE(PdfText(folder + "/output.pdf").find("untouched"), std::string::npos);
  EXPECT_EQ(next.pages, 1u);
}

// The red team's upload: a content stream full of page-tree text, which
// a search for "/Type /Pages" in the whole file took minutes over.
TEST_F(ForkedInterpreterTest, CountsPagesInTimeWhateverTheContentSays) {
  std::string folder;
  const auto start = std::chrono::steady_clock::now();
  // With compression off, the text stands in the PDF as written. The string has 64 characters, and
  // shown 20000 times it makes 1280000 bytes, which is why the file must be larger than 1 MiB
  // (1048576 bytes). A smaller one would mean that the test no longer tests its case.
  ForkedRun run = Convert(
      "%!PS\n<< /CompressPages false >> setdistillerparams\n"
      "/Courier findfont 1 scalefont setfont\n"
      "/s (/Type /Pages /Type /Pages /Type /Pages /Type /Pages /Type /Pages) def\n"
      "20000 { 10 10 moveto s show } repeat showpage\n",
      Limits(), &folder);
  ASSERT_EQ(run.run.exitStatus, 0) << run.run.errors;
  EXPECT_EQ(run.pages, 1u);
  EXPECT_GT(std::filesystem::file_size(folder + "/output.pdf"), 1u << 20);
  // The limit covers the conversion and the count together.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
}

TEST_F(ForkedInterpreterTest, AJobWhoseChildIsKilledFailsCleanly) {
  // The job spins until usertime, in milliseconds, has grown by 20000. That is long enough for the
  // test to find its child and kill it, yet the job would end by itself if the kill went wrong.
  auto slow = std::async(std::launch::async, [&] {
    return Convert("%!PS\nusertime 20000 add { dup usertime le { exit } if } loop pop showpage\n");
  });
  std::vector<pid_t> children;
  // Until the job has been forked there is nothing to kill, and front() on an empty list would be
  // undefined.
  ASSERT_TRUE(Eventually(
      [&] {
        for (pid_t zygote : Zygotes()) children = ChildrenOf(zygote);
        return !children.empty();
      },
      10s));
  ::kill(children.front(), SIGKILL);
  ASSERT_EQ(slow.wait_for(10s), std::future_status::ready);
  ForkedRun run = slow.get();
  EXPECT_TRUE(run.run.started);
  // Losing the child is a failed job, not a lost one: lost is for a zygote that died, as the next
  // test shows. The signal is the same as at a deadline, so timedOut must tell the two apart.
  EXPECT_FALSE(run.lost);
  EXPECT_FALSE(run.run.timedOut);
  EXPECT_EQ(run.run.signal, SIGKILL);
  EXPECT_EQ(Convert("%!PS\nshowpage\n").run.exitStatus, 0) << "the zygote serves on";
}

TEST_F(ForkedInterpreterTest, AKilledZygoteIsStartedAgainAndItsChildrenDieWithIt) {
  auto slow = std::async(std::launch::async, [&] {
    return Convert("%!PS\nusertime 20000 add { dup usertime le { exit } if } loop pop showpage\n");
  });
  std::vector<pid_t> zygotes, children;
  ASSERT_TRUE(Eventually(
      [&] {
        // Both lists are taken in the same step, so the child belongs to the zygote that is killed
        // below.
        zygotes = Zygotes();
        children = zygotes.empty() ? std::vector<pid_t>{} : ChildrenOf(zygotes.front());
        return !children.empty();
      },
      10s));
  ::kill(zygotes.front(), SIGKILL);
  ASSERT_EQ(slow.wait_for(10s), std::future_status::ready);
  ForkedRun lost = slow.get();
  EXPECT_TRUE(lost.lost) << "the job is known to be lost, and may run again";
  // Signal 0 sends nothing and only asks whether the process exists. The call fails once the child
  // is gone.
  EXPECT_TRUE(Eventually([&] { return ::kill(children.front(), 0) != 0; }, 5s))
      << "the child died with its zygote";
  // The second start alone is not enough: the new zygote must also be ready before the next job is
  // sent.
  ASSERT_TRUE(
      Eventually([&] { return interpreter_.Figures().starts == 2 && interpreter_.Ready(); }, 20s));
  EXPECT_EQ(Convert("%!PS\nshowpage\n").run.exitStatus, 0);
}

TEST_F(ForkedInterpreterTest, TheDeadlineTheClientAndTheServiceStopAChild) {
  const std::string forever = "%!PS\n{ } loop\n";
  const auto start = std::chrono::steady_clock::now();
  ForkedRun run = Convert(forever, Limits(500ms));
  EXPECT_TRUE(run.run.timedOut);
  EXPECT_EQ(run.run.signal, SIGKILL);
  // Far above the 500 ms allowed, to leave room for a slow machine, but finite, as the job itself
  // would loop for ever.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

  int client[2];
  // Stands in for a client's connection. The run watches client[0], and closing client[1] looks to
  // it like a client hanging up.
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, client), 0);
  ForkedLimits limits = Limits();
  limits.run.clientFd = client[0];
  auto abandoned = std::async(std::launch::async, [&] { return Convert(forever, limits); });
  // Gives the job time to start, so the client leaves during the run and not before it.
  std::this_thread::sleep_for(200ms);
  ::close(client[1]);
  ASSERT_EQ(abandoned.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(abandoned.get().run.abandoned);
  ::close(client[0]);

  auto stopped = std::async(std::launch::async, [&] { return Convert(forever); });
  // KillAll must meet a running child. Called earlier, it could keep the job from starting, and
  // there would be nothing to stop.
  ASSERT_TRUE(Eventually(
      [&] {
        for (pid_t zygote : Zygotes())
          if (!ChildrenOf(zygote).empty()) return true;
        return false;
      },
      10s));
  interpreter_.KillAll();
  ASSERT_EQ(stopped.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(stopped.get().run.stopped);
  // KillAll is final for this interpreter, so this part has to come last in the test.
  EXPECT_FALSE(Convert("%!PS\nshowpage\n").run.started) << "no job starts after KillAll";
}

TEST_F(ForkedInterpreterTest, MakesThumbnails) {
  std::string folder;
  ASSERT_EQ(Convert("%!PS\n1 0 0 setrgbcolor 0 0 300 300 rectfill showpage\n", Limits(), &folder)
                .run.exitStatus,
            0);
  // The thumbnail is a job of its own, with a folder of its own. The PDF of the first job is
  // copied in as its input.
  const std::string thumbnail = Folder("", "unused");
  std::filesystem::copy_file(folder + "/output.pdf", thumbnail + "/input.pdf");
  ForkedRun run = interpreter_.Run(zygote::Task::kThumbnail, thumbnail, "input.pdf", Limits());
  ASSERT_EQ(run.run.exitStatus, 0) << run.run.errors;
  EXPECT_GT(std::filesystem::file_size(thumbnail + "/output.png"), 100u);
  // A PNG begins with a byte that is no letter, followed by "PNG", so the comparison starts at the
  // second byte.
  EXPECT_EQ(ReadFile(thumbnail + "/output.png")->substr(1, 3), "PNG");
}

class SeveralZygotes : public ZygoteTest {
 protected:
  // Passes 3 to the fixture, which then runs three zygotes, as the test's first line checks.
  SeveralZygotes() : ZygoteTest(3) {}
};

TEST_F(SeveralZygotes, ShareTheJobs) {
  ASSERT_EQ(Zygotes().size(), 3u);
  std::vector<std::future<ForkedRun>> runs;
  // Each job runs on its own thread, so Convert and Run are called from twelve threads at once and
  // must bear it.
  for (int i = 0; i < 12; ++i)
    runs.push_back(std::async(std::launch::async, [&] { return Convert("%!PS\nshowpage\n"); }));
  for (auto& run : runs) EXPECT_EQ(run.get().run.exitStatus, 0);
  // One fork for each job, added up over the three zygotes. A job run twice would show here as a
  // thirteenth.
  EXPECT_EQ(interpreter_.Figures().forks, 12u);
}

}  // namespace
}  // namespace zygote_test
