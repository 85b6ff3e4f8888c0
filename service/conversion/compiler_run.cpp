/*
 * Puts the compiler's path in front of its arguments and has the given runner run them, under the
 * caller's limits on time, output and client and a memory limit fixed at build time.
 */
#include "compiler_run.h"

namespace {

#ifdef TURTLE2PDF_SANITIZED
// The compiler of a sanitized build reserves terabytes of shadow memory.
constexpr rlim_t kCompilerMemory = RLIM_INFINITY;
#else
// Ordinary builds keep the default of RunLimits.
constexpr rlim_t kCompilerMemory = RunLimits{}.memory;
#endif

}  // namespace

RunReport RunCompiler(LimitedRunner& runner, const std::string& compiler,
                      const std::vector<std::string>& arguments, const std::string& folder,
                      const CompilerLimits& limits) {
  std::vector<std::string> argv = {compiler};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return runner.Run(
      argv, folder,
      {limits.time, kCompilerMemory, static_cast<rlim_t>(limits.maxOutput), limits.clientFd});
}
