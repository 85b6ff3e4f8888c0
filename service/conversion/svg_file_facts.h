// The facts of a drawing's SVG that is kept in a file (a download of the
// whole drawing, too large to read whole): read from its metadata, the
// last element, found from the file's end.
#pragma once

#include <optional>
#include <string>

#include "compiler_output.h"

// nullopt when the file cannot be read or holds no turtle metadata.
std::optional<DrawingFacts> DrawingFactsOfFile(const std::string& path);
