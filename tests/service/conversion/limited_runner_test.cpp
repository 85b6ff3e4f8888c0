// Runs started ahead of their work: the input they wait for, the limits
// that count from when it comes, and one that died while it waited.
#include "limited_runner.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <thread>

#include "eventually.h"
#include "temp_dir.h"
#include "utf8.h"

namespace {

using namespace std::chrono_literals;

// Processor time in clock ticks, as a process sees its own.
long TicksUsed(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string field;
  long user = 0, system = 0;
  for (int i = 1; i < 14 && stat >> field; ++i) {
  }
  return stat >> user >> system ? user + system : -1;
}

// Burns `before` ticks of processor time, reads a line, burns `after`
// ticks more and says what it read.
std::vector<std::string> Burner(int before, int after) {
  return {"awk",
          "function burn(t,  i, l, f) { for (;;) { for (i = 0; i < 20000; i++);"
          " getline l < \"/proc/self/stat\"; close(\"/proc/self/stat\"); split(l, f, \" \");"
          " if (f[14] + f[15] >= t) return } }"
          " BEGIN { burn(" +
              std::to_string(before) + "); getline line < \"/dev/stdin\"; burn(" +
              std::to_string(before + after) + "); print \"read \" line }"};
}

TEST(LimitedRunner, AStartedRunGetsItsWholeProcessorTimeOnceItsInputComes) {
  TempDir folder;
  LimitedRunner runner;
  // One second of processor time to start with, most of it used waiting.
  StartedRun run = runner.Start(Burner(70, 60), folder.path(), RunLimits{0ms});
  ASSERT_TRUE(run.valid());
  ASSERT_TRUE(Eventually([&] { return TicksUsed(run.pid()) >= 70; }, 20s, 10ms))
      << "it used its time waiting";
  RunReport report = runner.Finish(run, "job\n", RunLimits{5s});
  EXPECT_TRUE(report.started);
  EXPECT_EQ(report.signal, 0) << "stopped by the limit of its start";
  EXPECT_EQ(report.exitStatus, 0);
  EXPECT_EQ(report.output, "read job\n");
}

TEST(LimitedRunner, ARunThatDiedWaitingIsNotStarted) {
  TempDir folder;
  LimitedRunner runner;
  StartedRun run = runner.Start({"cat"}, folder.path(), RunLimits{5s});
  ASSERT_TRUE(run.valid());
  ::kill(run.pid(), SIGKILL);
  ASSERT_TRUE(Eventually([&] { return run.Ended(); }, 5s));
  EXPECT_FALSE(runner.Finish(run, "job\n", RunLimits{5s}).started);

  StartedRun alive = runner.Start({"cat"}, folder.path(), RunLimits{5s});
  RunReport report = runner.Finish(alive, "job\n", RunLimits{5s});
  EXPECT_TRUE(report.started);
  EXPECT_EQ(report.output, "job\n");
}

// A long output keeps its start and its end around the elision, and cuts
// no character in two, whichever byte each cut falls on.
TEST(LimitedRunner, KeepsTheStartAndTheEndOfALongOutputCutBetweenCharacters) {
  TempDir folder;
  LimitedRunner runner;
  for (const char* lead : {"", "a", "aa"}) {
    // Three-byte characters after `lead`, some 200 KB of them, then a last line.
    RunReport report = runner.Run({"awk",
                                   "BEGIN { printf \"%s\", ARGV[1]; for (i = 0; i < 70000; i++) "
                                   "printf \"\\342\\202\\254\"; print \"\"; print \"the end\" }",
                                   lead},
                                  folder.path(), RunLimits{20s});
    ASSERT_EQ(report.exitStatus, 0) << lead;
    const std::string& out = report.output;
    EXPECT_LE(out.size(), LimitedRunner::kKeptOutput + kElision.size() + LimitedRunner::kKeptTail)
        << lead;
    EXPECT_GE(out.size(), LimitedRunner::kKeptOutput + kElision.size()) << lead;
    EXPECT_TRUE(out.ends_with("\xe2\x82\xac\nthe end\n")) << lead;
    EXPECT_EQ(out.find(kElision), out.rfind(kElision)) << lead;
    for (size_t at = 0; at < out.size();) {
      const Utf8Character character = DecodeUtf8(std::string_view(out).substr(at));
      ASSERT_TRUE(character.wellFormed) << lead << ": at " << at << " of " << out.size();
      at += character.length;
    }
  }
}

}  // namespace
