/*
 * Keeps a constant table of wording for operators and finds a row by using the path's enumerator
 * value as its index.
 */
#include "ghostscript_paths.h"

#include <iterator>

namespace {

using enum GhostscriptPath;

constexpr GhostscriptPathRow kRows[] = {
    {kNone, "none", ""},
    {kForked, "forked interpreter", "forked"},
    {kFresh, "a fresh Ghostscript for each job, while the forked interpreter does not run",
     "fresh"},
    {kStartedAhead, "Ghostscripts started ahead (--warm, --no-refill)", "started_ahead"},
};

// Evaluated by the compiler, because RowOf indexes without a check: swapping the rows of kForked
// and kFresh, say, would stop the build.
constexpr bool OneRowForEachPathInItsOrder() {
  for (size_t i = 0; i < std::size(kRows); ++i) {
    if (static_cast<size_t>(kRows[i].path) != i) return false;
  }
  return static_cast<size_t>(kStartedAhead) + 1 == std::size(kRows);
}
static_assert(OneRowForEachPathInItsOrder());

}  // namespace

const GhostscriptPathRow& RowOf(GhostscriptPath path) { return kRows[static_cast<size_t>(path)]; }

std::span<const GhostscriptPathRow> GhostscriptPathRows() { return kRows; }
