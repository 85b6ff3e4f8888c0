// Loading the turtle source.
#pragma once

#include <string>
#include <string_view>

// Reads the whole file; a RunError when it cannot be opened or read.
std::string ReadWholeFile(const std::string& name);

// The text as the scanner sees it: cut into lines at CR LF, a lone CR or a
// lone LF, ended at the first NUL byte, the lines joined with CR LF, and
// the line ends at the very end removed.
std::string NormaliseSource(std::string_view bytes);
