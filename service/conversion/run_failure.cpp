#include "run_failure.h"

#include <signal.h>

#include <algorithm>

#include "text.h"

namespace {

constexpr size_t kCompilerMessageLimit = 4 << 10;

struct ErrorName {
  std::string_view name;
  std::string_view plain;  // followed by ": " and what the error was in
};

// Ghostscript's error names; see the PostScript language's list of errors.
constexpr ErrorName kGhostscriptErrors[] = {
    {"undefined", "The file uses an operator that is not defined"},
    {"syntaxerror", "The file has a syntax error"},
    {"typecheck", "An operator was given an operand of the wrong type"},
    {"rangecheck", "An operator was given a value out of its range"},
    {"stackunderflow", "An operator found too few operands on the stack"},
    {"stackoverflow", "The file puts too many values on the stack"},
    {"dictstackoverflow", "The file begins too many dictionaries"},
    {"dictstackunderflow", "The file ends more dictionaries than it began"},
    {"execstackoverflow", "The file nests procedures too deeply"},
    {"VMerror", "The conversion ran out of memory"},
    {"limitcheck", "The file goes beyond one of Ghostscript's limits"},
    {"invalidaccess", "The file uses something it may not access"},
    {"invalidfileaccess", "The file tries to use a file it may not access"},
    {"undefinedfilename", "The file names a file that does not exist"},
    {"ioerror", "Ghostscript could not read or write a file"},
    {"undefinedresult", "A calculation in the file has no result"},
    {"unmatchedmark", "The file lacks a mark that an operator expects"},
    {"nocurrentpoint", "The file draws from a current point it never set"},
    {"invalidfont", "The file uses a damaged or unknown font"},
    {"invalidrestore", "The file restores a state it may not restore"},
    {"invalidexit", "The file uses exit outside a loop"},
    {"undefinedresource", "The file uses a resource that does not exist"},
    {"unregistered", "Ghostscript met an internal error"},
    {"interrupt", "The conversion was interrupted"},
    {"timeout", "The conversion took too long"},
};

std::string_view Line(std::string_view text, size_t at) {
  size_t end = text.find('\n', at);
  std::string_view line = text.substr(at, end == std::string_view::npos ? end : end - at);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  return line;
}

constexpr std::string_view kReportStart = "Error: /";

// Ghostscript reports a PostScript error on the drawing's own output, maybe
// right after the drawing's last text. The drawing stops at the error, so
// whatever it printed comes before the report: the report is the last
// "Error: /" that a stack listing follows, or else the last one at all.
std::string_view PostScriptErrorLine(std::string_view output) {
  std::string_view last;
  for (size_t at = output.rfind(kReportStart); at != std::string_view::npos;
       at = at == 0 ? std::string_view::npos : output.rfind(kReportStart, at - 1)) {
    std::string_view line = Line(output, at);
    if (last.empty()) last = line;
    size_t end = output.find('\n', at);
    std::string_view next = end == std::string_view::npos ? "" : output.substr(end + 1);
    if (next.starts_with("Operand stack:") || next.starts_with("Additional information:"))
      return line;
  }
  return last;
}

// A name the drawing made cannot pass for words of the service's: only a
// plain word, such as a misspelt operator, is put into a headline.
bool IsPlainWord(std::string_view text) {
  return !text.empty() && text.size() <= 40 && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// The first line of Ghostscript's standard error that reports an error.
std::string_view ErrorLineOf(std::string_view errors) {
  for (size_t at = 0; at < errors.size();) {
    std::string_view line = Line(errors, at);
    if (line.find("rror") != std::string_view::npos) return line;
    size_t end = errors.find('\n', at);
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return {};
}

// Ghostscript's own messages ("ioerror (-12) on closing pdfwrite device")
// name the error without the form of a PostScript error line.
std::string NamedErrorIn(std::string_view text) {
  for (const ErrorName& error : kGhostscriptErrors) {
    if (text.find(error.name) != std::string_view::npos) return std::string(error.plain);
  }
  return "";
}

// A scan error echoes the rest of the source before its message, so a
// long text keeps its start and its last line, each cut between characters.
std::string CutMiddle(std::string_view text) {
  if (text.size() <= kCompilerMessageLimit) return std::string(text);
  std::string_view body = text;
  while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.remove_suffix(1);
  size_t lastLine = body.rfind('\n');
  std::string_view last = body.substr(lastLine == std::string_view::npos ? 0 : lastLine + 1);
  last = ShortenedUtf8(last, kCompilerMessageLimit / 4);
  constexpr std::string_view kCut = "\n...\n";
  return std::string(ShortenedUtf8(text, kCompilerMessageLimit - kCut.size() - last.size() - 1)) +
         std::string(kCut) + std::string(last) + "\n";
}

ConversionResult Failed(std::string message, std::string_view detail = {}) {
  return {Outcome::kFailed, "", std::move(message), std::string(detail)};
}

// The service's own failure: the upload may well be fine.
ConversionResult Unavailable(std::string message) {
  return {Outcome::kUnavailable, "", std::move(message), ""};
}

// Stops that the sandbox's limits make, alike for every program.
std::optional<ConversionResult> LimitStop(const RunReport& run, const RunContext& context,
                                          std::string_view what) {
  if (!run.started) return Unavailable("The service cannot start " + std::string(what) + ".");
  if (run.stopped) return Unavailable("The service is stopping; try again in a moment.");
  if (run.timedOut)
    return Failed("The conversion took longer than " + std::to_string(context.timeout.count()) +
                  " seconds and was stopped.");
  if (run.signal == SIGXCPU) return Failed("The conversion used too much processor time.");
  return std::nullopt;
}

}  // namespace

std::string PlainGhostscriptError(std::string_view line) {
  size_t at = line.find(kReportStart);
  if (at == std::string_view::npos) return "";
  std::string_view rest = line.substr(at + kReportStart.size());
  std::string_view name = rest.substr(0, rest.find(' '));
  std::string_view where;
  constexpr std::string_view kIn = " in ";
  if (rest.substr(name.size(), kIn.size()) == kIn) where = rest.substr(name.size() + kIn.size());
  // "--string--" and the like name only a value's type, which says nothing.
  const std::string in = IsPlainWord(where) ? std::string(where) : "";
  for (const ErrorName& error : kGhostscriptErrors) {
    if (error.name == name) return std::string(error.plain) + (in.empty() ? "" : ": " + in);
  }
  if (!IsPlainWord(name)) return "Ghostscript reported an error.";
  return "Ghostscript stopped with the error " + std::string(name) +
         (in.empty() ? "" : " in " + in);
}

std::optional<ConversionResult> GhostscriptFailure(const RunReport& run,
                                                   const RunContext& context) {
  if (auto stop = LimitStop(run, context, "Ghostscript")) return stop;
  if (run.signal == SIGXFSZ)
    return Failed("The PDF would be larger than " + FormatBytes(context.fileSizeLimit) + ".");
  if (run.signal != 0)
    return Failed("The conversion was stopped (signal " + std::to_string(run.signal) + ").");
  std::string_view errorLine = ErrorLineOf(run.errors);
  if (run.exitStatus == 0 && errorLine.empty()) return std::nullopt;

  // Only a run that failed has a report on its output; the rest of that
  // output is the drawing's, and never becomes the headline.
  std::string_view line = run.exitStatus != 0 ? PostScriptErrorLine(run.output) : "";
  if (line.empty()) line = errorLine;
  std::string plain = PlainGhostscriptError(line);
  if (plain.empty()) plain = NamedErrorIn(line);
  if (plain.empty()) plain = NamedErrorIn(run.errors);
  if (plain.empty() && !line.empty()) plain = "Ghostscript reported an error.";
  if (plain.empty())
    plain = "Ghostscript failed with exit status " + std::to_string(run.exitStatus) + ".";
  return Failed(plain, line);
}

std::optional<ConversionResult> VerdictFailure(zygote::Verdict verdict,
                                               const ChildContext& context) {
  switch (verdict) {
    case zygote::Verdict::kDone:
      return std::nullopt;
    case zygote::Verdict::kTooManyPages:
      return Failed("The drawing makes more than " + std::to_string(context.maxPages) + " pages.");
    case zygote::Verdict::kTooMuchDisk:
      return Failed("The drawing writes more than " + FormatBytes(context.diskBytes) +
                    " of files.");
    case zygote::Verdict::kNoOutput:
      return Failed("Ghostscript produced no complete PDF.");
    case zygote::Verdict::kIsolationFailed:
      break;
  }
  return Unavailable("The service cannot confine the conversion now.");
}

std::optional<ConversionResult> CompilerFailure(const RunReport& run, const RunContext& context) {
  if (auto stop = LimitStop(run, context, "the turtle compiler")) return stop;
  if (run.signal == SIGXFSZ)
    return Failed("The drawing's PostScript would be larger than " +
                  FormatBytes(context.fileSizeLimit) + ".");
  if (run.signal != 0)
    return Failed("The compiler was stopped (signal " + std::to_string(run.signal) + ").");
  if (run.exitStatus == 0) return std::nullopt;
  std::string detail = CutMiddle(run.output);
  if (run.exitStatus != 1 || detail.empty())
    return Failed("The compiler failed with exit status " + std::to_string(run.exitStatus) + ".",
                  detail);
  return ConversionResult{Outcome::kCompileError, "", "The drawing has an error.", detail};
}
