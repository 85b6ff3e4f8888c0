// Runs the built compiler as a user would: a source file, arguments, and
// what it prints, its exit status and the output file it leaves.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "process.h"
#include "temp_dir.h"

struct Outcome {
  ProcessResult process;
  std::optional<std::string> output;  // the output file, when one exists
  std::vector<std::string> entries;   // what the folder holds afterwards
};

// Writes `source` to "in.t" in a fresh folder and runs the compiler there.
// In the arguments, "IN" and "OUT" stand for the source and "out.ps".
class CompilerRun {
 public:
  Outcome operator()(const std::string& source, std::vector<std::string> args,
                     const ProcessOptions& options = {}) {
    WriteFile(dir / "in.t", source);
    std::vector<std::string> argv = {COMPILER_PROGRAM};
    for (std::string& arg : args) {
      if (arg == "IN") arg = dir / "in.t";
      if (arg == "OUT") arg = dir / "out.ps";
      argv.push_back(arg);
    }
    Outcome run{RunProcess(argv, options), ReadFile(dir / "out.ps"), {}};
    run.entries = dir.Entries();
    return run;
  }

  TempDir dir;
};
