#include "run_failure.h"

#include <signal.h>

#include <algorithm>
#include <vector>

#include "utf8.h"

namespace {

constexpr size_t kCompilerMessageLimit = 4 << 10;

// The PostScript language's errors, which Ghostscript reports by name;
// the pages put each in plain words.
constexpr std::string_view kPostScriptErrors[] = {
    "undefined",         "syntaxerror",       "typecheck",         "rangecheck",
    "stackunderflow",    "stackoverflow",     "dictstackoverflow", "dictstackunderflow",
    "execstackoverflow", "VMerror",           "limitcheck",        "invalidaccess",
    "invalidfileaccess", "undefinedfilename", "ioerror",           "undefinedresult",
    "unmatchedmark",     "nocurrentpoint",    "invalidfont",       "invalidrestore",
    "invalidexit",       "undefinedresource", "unregistered",      "interrupt",
    "timeout",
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
std::optional<Problem> NamedErrorIn(std::string_view text) {
  for (std::string_view name : kPostScriptErrors) {
    if (text.find(name) != std::string_view::npos)
      return Problem{Reason::kPostScriptError, {std::string(name)}};
  }
  return std::nullopt;
}

ConversionResult Failed(Reason reason, std::vector<Argument> arguments = {},
                        std::string_view detail = {}) {
  return {Problem{reason, std::move(arguments)}, std::string(detail)};
}

// Stops that a run's limits make, alike for every program.
std::optional<ConversionResult> LimitStop(const RunReport& run, const RunContext& context,
                                          Reason notStarted) {
  if (!run.started) return Failed(notStarted);
  if (run.stopped) return Failed(Reason::kStopped);
  if (run.timedOut) return Failed(Reason::kTimedOut, {context.timeout});
  if (run.signal == SIGXCPU) return Failed(Reason::kProcessorTime);
  return std::nullopt;
}

Count SignalOf(const RunReport& run) { return {static_cast<uint64_t>(run.signal)}; }
Count ExitStatusOf(const RunReport& run) { return {static_cast<uint64_t>(run.exitStatus)}; }

}  // namespace

std::span<const std::string_view> PostScriptErrorNames() { return kPostScriptErrors; }

std::optional<Problem> PlainGhostscriptError(std::string_view line) {
  size_t at = line.find(kReportStart);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(at + kReportStart.size());
  std::string_view name = rest.substr(0, rest.find(' '));
  std::string_view where;
  constexpr std::string_view kIn = " in ";
  if (rest.substr(name.size(), kIn.size()) == kIn) where = rest.substr(name.size() + kIn.size());
  // "--string--" and the like name only a value's type, which says nothing.
  std::vector<Argument> arguments = {std::string(name)};
  if (IsPlainWord(where)) arguments.emplace_back(std::string(where));
  for (std::string_view known : kPostScriptErrors) {
    if (known == name) return Problem{Reason::kPostScriptError, std::move(arguments)};
  }
  if (!IsPlainWord(name)) return Problem{Reason::kGhostscriptReported};
  return Problem{
      arguments.size() > 1 ? Reason::kUnknownPostScriptErrorIn : Reason::kUnknownPostScriptError,
      std::move(arguments)};
}

std::optional<ConversionResult> GhostscriptFailure(const RunReport& run,
                                                   const RunContext& context) {
  if (auto stop = LimitStop(run, context, Reason::kGhostscriptNotStarted)) return stop;
  if (run.signal == SIGXFSZ) return Failed(Reason::kPdfTooLarge, {Bytes{context.fileSizeLimit}});
  if (run.signal != 0) return Failed(Reason::kGhostscriptSignal, {SignalOf(run)});
  std::string_view errorLine = ErrorLineOf(run.errors);
  if (run.exitStatus == 0 && errorLine.empty()) return std::nullopt;

  // Only a run that failed has a report on its output; the rest of that
  // output is the drawing's, and never becomes the headline.
  std::string_view line = run.exitStatus != 0 ? PostScriptErrorLine(run.output) : "";
  if (line.empty()) line = errorLine;
  std::optional<Problem> plain = PlainGhostscriptError(line);
  if (!plain) plain = NamedErrorIn(line);
  if (!plain) plain = NamedErrorIn(run.errors);
  if (!plain && !line.empty()) plain = Problem{Reason::kGhostscriptReported};
  if (!plain) plain = Problem{Reason::kGhostscriptExit, {ExitStatusOf(run)}};
  return ConversionResult{std::move(plain), std::string(line)};
}

std::optional<ConversionResult> VerdictFailure(zygote::Verdict verdict,
                                               const ChildContext& context) {
  switch (verdict) {
    case zygote::Verdict::kDone:
      return std::nullopt;
    case zygote::Verdict::kTooManyPages:
      return Failed(Reason::kTooManyPages, {Count{context.maxPages}});
    case zygote::Verdict::kTooMuchDisk:
      return Failed(Reason::kTooMuchDisk, {Bytes{context.diskBytes}});
    case zygote::Verdict::kNoOutput:
      return Failed(Reason::kNoCompletePdf);
    case zygote::Verdict::kIsolationFailed:
      break;
  }
  return Failed(Reason::kIsolationFailed);
}

std::optional<ConversionResult> CompilerFailure(const RunReport& run, const RunContext& context) {
  const bool preview = context.output == CompilerOutput::kPreview;
  if (preview && run.started && !run.stopped && (run.timedOut || run.signal == SIGXCPU))
    return Failed(Reason::kPreviewTooSlow);
  if (auto stop = LimitStop(run, context, Reason::kCompilerNotStarted)) return stop;
  if (run.signal == SIGXFSZ)
    return preview ? Failed(Reason::kSvgTooLarge)
                   : Failed(Reason::kPostScriptTooLarge, {Bytes{context.fileSizeLimit}});
  if (run.signal != 0) return Failed(Reason::kCompilerSignal, {SignalOf(run)});
  if (run.exitStatus == 0) return std::nullopt;
  // A scan error echoes the rest of the source before its message: a long
  // one keeps its start and its last line.
  std::string detail = ElideMiddle(run.output, kCompilerMessageLimit);
  if (preview || run.exitStatus != 1 || detail.empty())
    return Failed(Reason::kCompilerExit, {ExitStatusOf(run)}, detail);
  return Failed(Reason::kCompileError, {}, detail);
}
