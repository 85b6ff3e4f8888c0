#include "interpreter.h"

#include <fcntl.h>
#include <ghostscript/iapi.h>
#include <ghostscript/ierrors.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "ghostscript_command.h"

namespace zygote {
namespace {

// Ghostscript's own tree, its fonts among them: a trailing "*" reaches
// into subfolders. pdfwrite cannot open without it.
constexpr char kGhostscriptFiles[] = "/usr/share/ghostscript/*";
// An output file that no child may open: set as the device's output it
// makes the device close the one it has and fail to open another.
constexpr char kNowhere[] = "/nonexistent/closed.pdf";

// While set, what Ghostscript writes on its standard error is dropped: the
// complaint that kNowhere cannot be opened.
bool quiet = false;

int WriteAll(int fd, const char* text, int length) {
  for (int left = length; left > 0;) {
    ssize_t n = ::write(fd, text + (length - left), static_cast<size_t>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return length;  // the reader is gone: nothing to wait for
    left -= static_cast<int>(n);
  }
  return length;
}

int NoInput(void*, char*, int) { return 0; }
int Output(void*, const char* text, int length) { return WriteAll(1, text, length); }
int Errors(void*, const char* text, int length) {
  return quiet ? length : WriteAll(2, text, length);
}

// Whether the file at `path` ends with "%%EOF", as a closed PDF does.
bool EndsAsPdf(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char tail[32] = {};
  const off_t size = ::lseek(fd, 0, SEEK_END);
  const ssize_t n = size > 0 ? ::pread(fd, tail, sizeof tail - 1, size > 31 ? size - 31 : 0) : 0;
  ::close(fd);
  return n > 0 &&
         std::string_view(tail, static_cast<size_t>(n)).find("%%EOF") != std::string_view::npos;
}

std::string PostScriptString(const std::string& text) {
  std::string quoted = "(";
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + ")";
}

}  // namespace

Interpreter::~Interpreter() {
  if (!instance_) return;
  if (initialised_) gsapi_exit(instance_);
  gsapi_delete_instance(instance_);
}

bool Interpreter::Initialise(const std::string& folder, std::string& why) {
  if (gsapi_new_instance(&instance_, nullptr) < 0) {
    instance_ = nullptr;
    why = "libgs made no interpreter";
    return false;
  }
  gsapi_set_stdio(instance_, NoInput, Output, Errors);
  gsapi_set_arg_encoding(instance_, GS_ARG_ENCODING_UTF8);
  std::vector<std::string> args =
      GhostscriptCommand(task_, paper_, folder + "/" + std::string(OutputName(task_)));
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  const int code = gsapi_init_with_args(instance_, static_cast<int>(argv.size()), argv.data());
  initialised_ = true;  // gsapi_exit is owed even after a failed start
  // -dBATCH quits after the (empty) standard input: the end of a start.
  if (code < 0 && code != gs_error_Quit) {
    why = "Ghostscript did not start (" + std::to_string(code) + ")";
    return false;
  }
  gsapi_add_control_path(instance_, GS_PERMIT_FILE_READING, (folder + "/*").c_str());
  return true;
}

bool Interpreter::WarmUp(const std::string& input, std::string& why) {
  JobRun run = Run(input);
  if (!run.ok()) {
    why = "the warm-up drawing failed (" + std::to_string(run.code) + ")";
    return false;
  }
  // The device is closed now; it writes nothing until a child opens it on
  // its own file, so that no output or scratch file is shared.
  quiet = true;
  gsapi_set_param(instance_, "OutputFile", kNowhere, gs_spt_string);
  quiet = false;
  return true;
}

void Interpreter::Confine(const std::string& folder) {
  for (int type : {GS_PERMIT_FILE_READING, GS_PERMIT_FILE_WRITING, GS_PERMIT_FILE_CONTROL})
    gsapi_purge_control_paths(instance_, type);
  gsapi_add_control_path(instance_, GS_PERMIT_FILE_READING, kGhostscriptFiles);
  for (int type : {GS_PERMIT_FILE_READING, GS_PERMIT_FILE_WRITING, GS_PERMIT_FILE_CONTROL})
    gsapi_add_control_path(instance_, type, (folder + "/*").c_str());
}

int Interpreter::RunString(const std::string& text) {
  int exitCode = 0;
  const int code = gsapi_run_string(instance_, text.c_str(), 0, &exitCode);
  return code == 0 || code == gs_error_Quit ? exitCode : (exitCode != 0 ? exitCode : 1);
}

bool Interpreter::OpenOutput(const std::string& path) {
  return RunString("<< /OutputFile " + PostScriptString(path) + " >> setpagedevice\n") == 0;
}

JobRun Interpreter::Run(const std::string& path) {
  // As a fresh gs runs a file named on its command line: errors are
  // reported on the standard output and end the run with exit code 1.
  JobRun run;
  run.code = gsapi_run_string(instance_, (PostScriptString(path) + " .runfile\n").c_str(), 0,
                              &run.exitCode);
  if (run.code < 0 && run.code != gs_error_Quit && run.exitCode == 0) run.exitCode = 1;
  // What the job printed last is still in the interpreter's buffer; a
  // fresh gs flushes it after each file too.
  int ignored = 0;
  gsapi_run_string(instance_, "flush (%stderr) (w) file flushfile\n", 0, &ignored);
  return run;
}

void Interpreter::CloseOutput(const std::string& path) {
  // A fresh gs closes the device that is current at its end, and any
  // other it opened as it frees them. While the job's own device is
  // current, closing it is all that remains. When the PDF is not whole
  // after that (the job changed devices, or never drew on this one), the
  // child gets the whole end of a fresh gs.
  quiet = true;
  gsapi_set_param(instance_, "OutputFile", kNowhere, gs_spt_string);
  quiet = false;
  if (!EndsAsPdf(path)) {
    gsapi_exit(instance_);
    initialised_ = false;
  }
}

}  // namespace zygote
