// Temporary files that an interrupted program must not leave behind. The
// transfers track the files they write; a program that wants them removed
// when SIGINT, SIGTERM or SIGHUP ends it calls RemoveOnSignals once.
#pragma once

#include <string>

namespace TemporaryFiles {

// Remembers path for the signal handler; the result is for Untrack, -1
// when the path cannot be tracked (too long, or too many at once).
int Track(const std::string& path);
void Untrack(int slot);

// Installs handlers for SIGINT, SIGTERM and SIGHUP that remove every
// tracked file and then end the process as the signal would have. A signal
// that is ignored when this is called stays ignored.
void RemoveOnSignals();

}  // namespace TemporaryFiles
