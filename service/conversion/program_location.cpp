/*
 * Picks a helper program's path: the configured one if set, else the first executable candidate
 * around the running binary, else the bare name.
 */
#include "program_location.h"

#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

std::string LocateProgram(const std::string& configured, const std::string& name) {
  std::error_code error;
  if (!configured.empty()) return fs::absolute(configured, error).string();
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return name;
  const fs::path here = self.parent_path(), above = here.parent_path();
  // The order decides: a copy beside this binary wins over the others.
  for (const fs::path& candidate : {here / name, above / name / name, here / "zygote" / name,
                                    above / "libexec" / "turtle2pdf" / name}) {
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return name;
}
