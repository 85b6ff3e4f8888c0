// A forked interpreter of a test's own, with a work folder for its
// warm-up and a folder for the jobs' folders.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "forked_interpreter.h"
#include "temp_dir.h"

namespace zygote_test {

using namespace std::chrono_literals;

#ifdef TURTLE2PDF_SANITIZED
// A sanitized child reserves terabytes of shadow memory.
inline constexpr rlim_t kJobMemory = RLIM_INFINITY;
#else
inline constexpr rlim_t kJobMemory = rlim_t{1} << 30;
#endif

// Whether a child makes a file system of its own for its job here: it
// needs root (or unprivileged user namespaces, which a test cannot tell
// apart from a refusal) and a single thread, which ThreadSanitizer's
// runtime thread takes from it.
inline bool OwnDiskExpected() {
#ifdef __SANITIZE_THREAD__
  return false;
#else
  return ::geteuid() == 0;
#endif
}

inline ForkedLimits Limits(std::chrono::milliseconds timeout = 30s) {
  ForkedLimits limits;
  limits.run = RunLimits{timeout, kJobMemory, rlim_t{64} << 20};
  limits.diskBytes = uint64_t{200} << 20;
  limits.maxPages = 10000;
  return limits;
}

// The processes whose parent is `parent` and whose name starts with `name`.
inline std::vector<pid_t> ChildrenOf(pid_t parent, const std::string& name = "") {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string pid, comm, state;
    pid_t ppid = 0;
    if (stat >> pid >> comm >> state >> ppid && ppid == parent && comm.rfind("(" + name, 0) == 0 &&
        state != "Z")
      found.push_back(std::stoi(pid));
  }
  return found;
}

class ZygoteTest : public ::testing::Test {
 protected:
  explicit ZygoteTest(unsigned zygotes = 1)
      : interpreter_({ZYGOTE_PROGRAM, work_.path(), "a4", zygotes}) {}
  void SetUp() override { ASSERT_TRUE(interpreter_.WaitStarted()) << interpreter_.Figures().why; }

  // A new job folder under jobs_ holding `source` as `input`.
  std::string Folder(const std::string& source, const std::string& input = "input.ps") {
    std::string folder = jobs_ / ("job-" + std::to_string(++folders_));
    ::mkdir(folder.c_str(), 0700);
    WriteFile(folder + "/" + input, source);
    return folder;
  }
  ForkedRun Convert(const std::string& source, const ForkedLimits& limits = Limits(),
                    std::string* folderOut = nullptr) {
    const std::string folder = Folder(source);
    if (folderOut) *folderOut = folder;
    return interpreter_.Run(zygote::Task::kPdf, folder, "input.ps", limits);
  }
  std::vector<pid_t> Zygotes() const { return ChildrenOf(::getpid(), "conversion-zyg"); }

  TempDir work_, jobs_;
  ForkedInterpreter interpreter_;
  std::atomic<int> folders_{0};
};

}  // namespace zygote_test
