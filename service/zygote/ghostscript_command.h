// The command line of Ghostscript for each task of a conversion, one list
// for both ways the service runs it: a fresh `gs` per job, and the forked
// interpreter, which is initialised with the same arguments so that its
// output matches a fresh run's.
#pragma once

#include <string>
#include <vector>

#include "zygote_protocol.h"

namespace zygote {

// The command line of a Ghostscript for `task` on `paper` ("a4" or
// "letter") that writes `output` and reads what to run from its standard
// input. The forked interpreter is initialised with it too: its standard
// input is empty then, and pdfwrite names the same command line in the
// PDFs it writes.
inline std::vector<std::string> GhostscriptCommand(Task task, const std::string& paper,
                                                   const std::string& output) {
  std::vector<std::string> argv = {"gs", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dQUIET"};
  if (task == Task::kPdf) {
    argv.insert(argv.end(), {"-sDEVICE=pdfwrite", "-sPAPERSIZE=" + paper});
  } else {
    // The first page as one 800 px wide picture, in the page's shape: the
    // thumbnail, the large view and the PNG download all show it.
    argv.insert(argv.end(), {"-sDEVICE=png16m", "-dFirstPage=1", "-dLastPage=1",
                             paper == "letter" ? "-g800x1035" : "-g800x1131", "-dPDFFitPage",
                             "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4"});
  }
  argv.push_back("-sOutputFile=" + output);
  argv.push_back("-");
  return argv;
}

}  // namespace zygote
