// What operators are told of the Ghostscript that runs the jobs
// (GhostscriptPath): its words on /readyz and its label in the metrics,
// one row a path, in English.
#pragma once

#include <span>
#include <string_view>

#include "conversion_result.h"

struct GhostscriptPathRow {
  GhostscriptPath path;
  std::string_view ready;   // after "ghostscript: " on /readyz
  std::string_view metric;  // turtle2pdf_ghostscript_runs_total{path}; empty: never counted
};

const GhostscriptPathRow& RowOf(GhostscriptPath path);
// Every row, in the order of GhostscriptPath.
std::span<const GhostscriptPathRow> GhostscriptPathRows();
