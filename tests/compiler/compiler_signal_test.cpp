// Interrupting the compiler while it writes: a signal it was not told to
// ignore removes the half-written file and ends the run as that signal
// would; one that was ignored when it started stays ignored.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "eventually.h"
#include "temp_dir.h"

namespace {

struct Interrupted {
  bool sentWhileWriting = false;  // the signal was sent while the output was written
  int status = -1;                // exit status, or -1 when ended by a signal
  int signal = 0;
};

bool HoldsTemporary(const TempDir& dir) {
  for (const std::string& name : dir.Entries()) {
    if (name.rfind(".out.ps.", 0) == 0) return true;
  }
  return false;
}

// The bytes `pid` has written so far, or -1 when that cannot be read.
long long BytesWritten(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long long value = -1;
  while (io >> key >> value) {
    if (key == "wchar:") return value;
  }
  return -1;
}

// Polled this often: the run is caught in the middle of its write.
constexpr std::chrono::microseconds kPoll{200};

// Runs the compiler on dir/in.t with `signal` ignored or not, sends it that
// signal once its temporary file exists, and waits for its end.
Interrupted CompileAndSignal(const TempDir& dir, const std::string& output, int signal,
                             bool ignored, bool waitForTemporary) {
  const std::string input = dir / "in.t";  // made before fork, as the child must not allocate
  pid_t pid = ::fork();
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(signal, ignored ? SIG_IGN : SIG_DFL);
    ::execl(COMPILER_PROGRAM, COMPILER_PROGRAM, input.c_str(), output.c_str(), nullptr);
    ::_exit(127);
  }
  Interrupted run;
  // A device is written without a temporary file: there the first bytes tell.
  run.sentWhileWriting =
      Eventually([&] { return waitForTemporary ? HoldsTemporary(dir) : BytesWritten(pid) > 0; },
                 std::chrono::seconds(20), kPoll);
  ::kill(pid, signal);
  int status = 0;
  if (!Eventually([&] { return ::waitpid(pid, &status, WNOHANG) != 0; },
                  std::chrono::seconds(60))) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

// About 500 MB of output: long enough to be caught in the middle even on a
// busy machine, where a tenth of that was written before the test looked.
constexpr unsigned kLongCount = 75000000;
const std::string kLongWrite = "WH " + std::to_string(kLongCount) + " [ VW 1 ]";

TEST(CompilerSignals, InterruptedFileWriteLeavesTheOldFileAndNothingElse) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    TempDir dir;
    WriteFile(dir / "in.t", kLongWrite);
    WriteFile(dir / "out.ps", "old contents");
    Interrupted run = CompileAndSignal(dir, dir / "out.ps", signal, false, true);
    EXPECT_TRUE(run.sentWhileWriting) << signal;
    EXPECT_EQ(run.signal, signal);
    EXPECT_EQ(ReadFile(dir / "out.ps"), "old contents") << signal;
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.t", "out.ps"})) << signal;
  }
}

TEST(CompilerSignals, IgnoredSignalsLetTheRunFinish) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    TempDir dir;
    WriteFile(dir / "in.t", kLongWrite);
    Interrupted run = CompileAndSignal(dir, dir / "out.ps", signal, true, true);
    EXPECT_TRUE(run.sentWhileWriting) << signal;
    EXPECT_EQ(run.signal, 0) << signal;
    EXPECT_EQ(run.status, 0) << signal;
    std::optional<std::string> output = ReadFile(dir / "out.ps");
    ASSERT_TRUE(output) << signal;
    EXPECT_EQ(output->size(), 365u + size_t{kLongCount} * 7 + 2) << signal;
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.t", "out.ps"})) << signal;
  }
}

// Another program shortens the source while it is parsed: reading the
// mapped file then faults, and the half-written file goes with the run.
TEST(CompilerSignals, ASourceShortenedUnderTheRunLeavesTheOldFile) {
  TempDir dir;
  std::string group = "WH 1 [";
  for (int i = 0; i < 4000; ++i) group += " VW 1";
  group += " ]\n";
  std::string source;
  for (int i = 0; i < 3000; ++i) source += group;  // about 60 MB
  WriteFile(dir / "in.t", source);
  WriteFile(dir / "out.ps", "old contents");

  const std::string input = dir / "in.t", output = dir / "out.ps";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::execl(COMPILER_PROGRAM, COMPILER_PROGRAM, input.c_str(), output.c_str(), nullptr);
    ::_exit(127);
  }
  const bool sawTemporary =
      Eventually([&] { return HoldsTemporary(dir); }, std::chrono::seconds(20), kPoll);
  ASSERT_EQ(::truncate((dir / "in.t").c_str(), 0), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);

  EXPECT_TRUE(sawTemporary);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGBUS);
  EXPECT_EQ(ReadFile(dir / "out.ps"), "old contents");
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.t", "out.ps"}));
}

TEST(CompilerSignals, DevicesGetTheSignalsAsTheyCame) {
  // There is no temporary file to wait for: the signal comes once it has
  // written to /dev/null, which takes 7 ms per 15 GB.
  TempDir dir;
  WriteFile(dir / "in.t", "WH 2147483647 [ WH 2147483647 [ VW 1 ] ]");
  Interrupted ended = CompileAndSignal(dir, "/dev/null", SIGTERM, false, false);
  EXPECT_TRUE(ended.sentWhileWriting);
  EXPECT_EQ(ended.signal, SIGTERM);
  WriteFile(dir / "in.t", "WH 100 [ WH 2147483647 [ VW 1 ] ]");
  Interrupted ignored = CompileAndSignal(dir, "/dev/null", SIGHUP, true, false);
  EXPECT_TRUE(ignored.sentWhileWriting);
  EXPECT_EQ(ignored.signal, 0);
  EXPECT_EQ(ignored.status, 0);
}

}  // namespace
