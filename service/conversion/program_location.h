// Where the service finds the programs it runs beside Ghostscript: the
// turtle compiler and the forked interpreter.
#pragma once

#include <string>

// The program at `configured`, made absolute; when that is empty, `name`
// installed beside this program or with the package's helpers (in the
// build tree: in a folder of its own beside the service's, or in one
// below it), else `name` itself, to be looked up in PATH.
std::string LocateProgram(const std::string& configured, const std::string& name);
