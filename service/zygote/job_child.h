// What a child of the zygote does with its one job, from the fork to its
// exit. It never returns.
//
// What a child inherits from the zygote, and what it does with it:
// - the zygote's memory: the initialised, warmed interpreters, which hold
//   no job's data (the zygote never opens a job's files; its warm-up
//   folder is gone), and its address layout, the same in every child;
// - its descriptors: the control socket and whatever else is open. The
//   child keeps only the job's three (standard output and error, the
//   report socket) and closes every other before it reads the upload,
//   as a fork without exec applies no close-on-exec;
// - Ghostscript's permitted paths: purged, then only Ghostscript's own
//   files and the job's folder are permitted;
// - its environment (a clean one from the service) and its limits: the
//   child sets its own temporary folder and the job's limits.
#pragma once

#include <sys/types.h>

#include "interpreter.h"
#include "zygote_protocol.h"

namespace zygote {

[[noreturn]] void RunJob(Interpreter& interpreter, const JobRequest& request, int output,
                         int errors, int report, pid_t zygote);

}  // namespace zygote
