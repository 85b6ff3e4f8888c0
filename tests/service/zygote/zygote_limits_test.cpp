// The limits a child sets itself and those the service keeps: processor
// time, the largest file, the page count and the disk a job may fill.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "process.h"
#include "zygote_fixture.h"
#include "zygote_protocol.h"

namespace zygote_test {
namespace {

using ZygoteLimits = ZygoteTest;

TEST_F(ZygoteLimits, TheLargestFileStopsAChild) {
  ForkedLimits limits = Limits();
  limits.run.fileSize = 64 << 10;
  // Pages of noise, which pdfwrite cannot compress below their size.
  ForkedRun run = Convert(
      "%!PS\n/r 1 def /rnd { /r r 1103515245 mul 12345 add 16#7fffffff and def r 255 and } def\n"
      "4 { 200 200 8 [200 0 0 200 0 0] { 600 string dup length 1 sub -1 0 { 1 index exch rnd put }"
      " for } false 3 colorimage showpage } repeat\n",
      limits);
  ASSERT_TRUE(run.run.started);
  EXPECT_EQ(run.run.signal, SIGXFSZ) << run.run.errors;
}

TEST_F(ZygoteLimits, MorePagesThanAllowedAreTheJobsFault) {
  ForkedLimits limits = Limits();
  limits.maxPages = 3;
  ForkedRun run = Convert("%!PS\n4 { showpage } repeat\n", limits);
  EXPECT_EQ(run.verdict, zygote::Verdict::kTooManyPages);
  EXPECT_EQ(run.pages, 4u);
  limits.maxPages = 4;
  EXPECT_EQ(Convert("%!PS\n4 { showpage } repeat\n", limits).verdict, zygote::Verdict::kDone);
}

// Files made with .tempfile, which -dSAFER allows in the job's folder,
// until the disk is full: the bound stops the job, a file system of its
// own or a watch of its folder.
TEST_F(ZygoteLimits, AJobCannotFillTheDisk) {
  const std::string bomb =
      "%!PS\n/chunk 65536 string def\n"
      "{ (bomb) (w) .tempfile exch pop 16 { dup chunk writestring } repeat closefile } loop\n";
  for (bool ownDisk : {true, false}) {
    ForkedLimits limits = Limits();
    limits.diskBytes = 8 << 20;
    limits.ownDisk = ownDisk;
    std::string folder;
    const auto start = std::chrono::steady_clock::now();
    ForkedRun run = Convert(bomb, limits, &folder);
    EXPECT_EQ(run.verdict, zygote::Verdict::kTooMuchDisk) << ownDisk << run.run.errors;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(run.ownDisk, ownDisk && OwnDiskExpected());
    // What the job wrote on its own file system never reached the folder.
    uintmax_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      bytes += entry.file_size();
    if (run.ownDisk) {
      EXPECT_LT(bytes, 1u << 20);
    }
  }
}

// The processor limit, which the child sets itself, stops it even where
// nobody watches its deadline: the zygote is spoken to directly here.
TEST(ZygoteProtocol, TheProcessorLimitStopsAChild) {
  TempDir work, job;
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
  const pid_t zygote = ::fork();
  if (zygote == 0) {
    ::dup2(pair[1], zygote::kControlFd);
    ::execl(ZYGOTE_PROGRAM, ZYGOTE_PROGRAM, "--work", work.path().c_str(), nullptr);
    ::_exit(127);
  }
  ::close(pair[1]);
  std::optional<zygote::Hello> hello = zygote::Receive<zygote::Hello>(pair[0], nullptr, 0, 20000);
  ASSERT_TRUE(hello && hello->ok);
  WriteFile(job / "input.ps", "%!PS\n{ } loop\n");
  // Asks for the job in `folder`; the report socket's end and the pidfd
  // come back.
  auto ask = [&](const std::string& folder, int& report, std::vector<int>& pidfd) {
    zygote::JobRequest request;
    request.limits.cpuSeconds = 1;
    request.limits.memory = kJobMemory == RLIM_INFINITY ? 0 : kJobMemory;
    zygote::Fill(request.folder, folder);
    zygote::Fill(request.input, "input.ps");
    int out[2], err[2], reports[2];
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, reports), 0);
    const int passed[] = {out[1], err[1], reports[1]};
    EXPECT_TRUE(zygote::Send(pair[0], request, passed));
    for (int fd : {out[0], out[1], err[0], err[1], reports[1]}) ::close(fd);
    report = reports[0];
    return zygote::Receive<zygote::Forked>(pair[0], &pidfd, 1, 5000);
  };
  int report = -1;
  std::vector<int> pidfd;
  std::optional<zygote::Forked> forked = ask(job.path(), report, pidfd);
  ASSERT_TRUE(forked && forked->ok);
  ASSERT_EQ(pidfd.size(), 1u);
  // The report socket's last message is the zygote's, once it reaped the child.
  std::optional<zygote::Ended> ended = zygote::Receive<zygote::Ended>(report, nullptr, 0, 10000);
  ASSERT_TRUE(ended);
  EXPECT_TRUE(WIFSIGNALED(ended->status));
  EXPECT_EQ(WTERMSIG(ended->status), SIGXCPU);
  ::close(report);
  ::close(pidfd.front());
  // A request the zygote cannot take is refused, and it serves on.
  forked = ask("relative/folder", report, pidfd);
  ASSERT_TRUE(forked);
  EXPECT_FALSE(forked->ok);
  ::close(report);
  // Closing its socket ends it.
  ::close(pair[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(zygote, &status, 0), zygote);
  EXPECT_TRUE(WIFEXITED(status));
}

TEST(ZygoteProtocol, AZygoteThatCannotStartSaysWhy) {
  ForkedInterpreter interpreter({ZYGOTE_PROGRAM, "/nonexistent/work", "a4", 1, 10s});
  EXPECT_FALSE(interpreter.WaitStarted());
  EXPECT_FALSE(interpreter.Ready());
  EXPECT_NE(interpreter.Figures().why.find("/nonexistent/work"), std::string::npos)
      << interpreter.Figures().why;
  ForkedInterpreter missing({"/nonexistent/conversion-zygote", "/tmp", "a4", 1, 10s});
  EXPECT_FALSE(missing.WaitStarted());
  ForkedRun run = missing.Run(zygote::Task::kPdf, "/tmp", "input.ps", Limits());
  EXPECT_FALSE(run.run.started) << "the caller runs the job another way";
}

}  // namespace
}  // namespace zygote_test
