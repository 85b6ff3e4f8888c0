// The turtle compiler run on a drawing in a job's folder, as conversions
// and previews both run it: the limits it runs under.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "defaults.h"
#include "limited_runner.h"

struct CompilerLimits {
  std::chrono::milliseconds time{60000};
  size_t maxOutput = defaults::kMaxUpload;  // the largest file it may write
  int clientFd = -1;                        // stopped once this client hangs up; -1: none
};

// Runs `compiler` with `arguments` in `folder` and waits for it to end.
RunReport RunCompiler(LimitedRunner& runner, const std::string& compiler,
                      const std::vector<std::string>& arguments, const std::string& folder,
                      const CompilerLimits& limits);
