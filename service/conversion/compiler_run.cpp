#include "compiler_run.h"

#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

#ifdef TURTLE2PDF_SANITIZED
// The compiler of a sanitized build reserves terabytes of shadow memory.
constexpr rlim_t kCompilerMemory = RLIM_INFINITY;
#else
constexpr rlim_t kCompilerMemory = SandboxLimits{}.memory;
#endif

}  // namespace

std::string LocateCompiler(const std::string& configured) {
  std::error_code error;
  if (!configured.empty()) return fs::absolute(configured, error).string();
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return "compiler";
  for (const fs::path& candidate : {self.parent_path() / "compiler",
                                    self.parent_path().parent_path() / "compiler" / "compiler"}) {
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return "compiler";
}

RunReport RunCompiler(Sandbox& sandbox, const std::string& compiler,
                      const std::vector<std::string>& arguments, const std::string& folder,
                      const CompilerLimits& limits) {
  std::vector<std::string> argv = {compiler};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return sandbox.Run(
      argv, folder,
      {limits.time, kCompilerMemory, static_cast<rlim_t>(limits.maxOutput), limits.clientFd});
}
