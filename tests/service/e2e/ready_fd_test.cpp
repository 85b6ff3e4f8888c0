// How a program that starts the service learns, without polling, that it
// listens: --ready-fd.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "process.h"

namespace {

constexpr int kReadyFd = 5;

// Everything written to `fd` until its last writer closes it (at most 20 s).
std::string ReadUntilClosed(int fd) {
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd readable{fd, POLLIN, 0};
    if (::poll(&readable, 1, 100) <= 0) continue;
    char buffer[256];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return text;
    text.append(buffer, n);
  }
  return text + "(still open)";
}

TEST(ServiceReadyFd, SaysWhereItListensThenClosesTheFdAndServes) {
  int pipeFds[2];
  ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], kReadyFd);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {SERVICE_PROGRAM, "--listen", "127.0.0.1:0", "--ready-fd",
                                   std::to_string(kReadyFd)};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid;
  ASSERT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);

  std::string said = ReadUntilClosed(pipeFds[0]);
  ::close(pipeFds[0]);
  std::smatch port;
  EXPECT_TRUE(std::regex_match(said, port, std::regex("listening on 127\\.0\\.0\\.1:([0-9]+)\n")))
      << said;

  // The fd is closed, yet the service runs and answers at once.
  if (!port.empty()) {
    httplib::Client client("127.0.0.1", std::stoi(port[1]));
    auto form = client.Get("/");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->status, 200);
  }
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(ServiceReadyFd, RefusesWhatIsNoFdAndFailsOnAClosedOne) {
  for (const char* bad : {"-1", "x", ""}) {
    ProcessResult run = RunProcess({SERVICE_PROGRAM, "--listen", "127.0.0.1:0", "--ready-fd", bad});
    EXPECT_EQ(run.status, 2) << bad;
    EXPECT_NE(run.err.find("bad value for --ready-fd"), std::string::npos) << run.err;
  }
  // Nothing is open at 200 in the child: a launcher that would never hear
  // from the service is told at once by its exit.
  ProcessResult closed =
      RunProcess({SERVICE_PROGRAM, "--listen", "127.0.0.1:0", "--ready-fd", "200"});
  EXPECT_EQ(closed.status, 1);
  EXPECT_NE(closed.err.find("cannot write to --ready-fd 200"), std::string::npos) << closed.err;
}

}  // namespace
