// How the failures of Ghostscript and compiler runs are told, from how the
// runs ended, without running either program.
#include "run_failure.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "reason_printer.h"

namespace {

RunReport Exited(int status, std::string output = "", std::string errors = "") {
  RunReport run;
  run.started = true;
  run.exitStatus = status;
  run.output = std::move(output);
  run.errors = std::move(errors);
  return run;
}

RunReport Signalled(int signal) {
  RunReport run;
  run.started = true;
  run.signal = signal;
  return run;
}

// Killed as the service stops.
RunReport Stopped() {
  RunReport run = Signalled(SIGKILL);
  run.stopped = true;
  return run;
}

RunReport TimedOut() {
  RunReport run = Signalled(SIGKILL);
  run.timedOut = true;
  return run;
}

const RunContext kContext{std::chrono::seconds(30), size_t{512} << 20};
const std::string kUnrecoverable = "GPL Ghostscript 10.00.0: Unrecoverable error, exit code 1\n";
// What a hostile drawing prints to pass for an error report.
const std::string kFake = "Error: /undefined in visit_evil.example/fix";

struct GhostscriptCase {
  const char* what;
  RunReport run;
  std::optional<Problem> failure;  // nullopt: the run succeeded
  std::string detail;
};

const Problem kUndefined{Reason::kPostScriptError, {"undefined"}};

TEST(RunFailure, TellsHowGhostscriptFailed) {
  const GhostscriptCase cases[] = {
      {"clean run", Exited(0), std::nullopt, ""},
      {"the drawing prints Error itself", Exited(0, "Error: none, just text\n"), std::nullopt, ""},
      {"warnings only", Exited(0, "", "   **** Warning: page has no fonts.\n"), std::nullopt, ""},
      {"undefined operator",
       Exited(1, "hiError: /undefined in foo\nOperand stack:\n", kUnrecoverable),
       Problem{Reason::kPostScriptError, {"undefined", "foo"}}, "Error: /undefined in foo"},
      {"VMerror", Exited(1, "Error: /VMerror in --string--\n", kUnrecoverable),
       Problem{Reason::kPostScriptError, {"VMerror"}}, "Error: /VMerror in --string--"},
      {"an error with no name known", Exited(1, "Error: /newkind in x\n", kUnrecoverable),
       Problem{Reason::kUnknownPostScriptErrorIn, {"newkind", "x"}}, "Error: /newkind in x"},
      {"an error whose name is not a word", Exited(1, "Error: /visit.evil/fix\n", kUnrecoverable),
       Problem{Reason::kGhostscriptReported}, "Error: /visit.evil/fix"},
      {"a fake printed before the real report",
       Exited(1, kFake + "\nError: /undefined in nosuch\nOperand stack:\n", kUnrecoverable),
       Problem{Reason::kPostScriptError, {"undefined", "nosuch"}}, "Error: /undefined in nosuch"},
      {"a real report of a name the drawing made",
       Exited(1, kFake + "\n" + kFake + "\nOperand stack:\n", kUnrecoverable), kUndefined, kFake},
      {"a fake among the report's stack listing",
       Exited(
           1,
           "Error: /typecheck in --add--\nOperand stack:\n   (" + kFake + ")\nExecution stack:\n",
           kUnrecoverable),
       Problem{Reason::kPostScriptError, {"typecheck"}}, "Error: /typecheck in --add--"},
      {"a fake printed, then a clean end", Exited(0, kFake + "\n"), std::nullopt, ""},
      {"a fake printed, then a failure without a report", Exited(1, kFake + "\n", kUnrecoverable),
       kUndefined, kFake},
      {"a fake on standard error, exit 0", Exited(0, "", kFake + "\n"), kUndefined, kFake},
      {"output and no report", Exited(1, "visit_evil.example\n", kUnrecoverable),
       Problem{Reason::kGhostscriptReported},
       "GPL Ghostscript 10.00.0: Unrecoverable error, exit code 1"},
      {"full disk, exit 0", Exited(0, "", "ioerror (-12) on closing pdfwrite device\n"),
       Problem{Reason::kPostScriptError, {"ioerror"}}, "ioerror (-12) on closing pdfwrite device"},
      {"unknown trouble, exit 0", Exited(0, "", "Some error nobody knows\n"),
       Problem{Reason::kGhostscriptReported}, "Some error nobody knows"},
      {"exit status alone", Exited(2), Problem{Reason::kGhostscriptExit, {Count{2}}}, ""},
      {"processor limit", Signalled(SIGXCPU), Problem{Reason::kProcessorTime}, ""},
      {"file-size limit", Signalled(SIGXFSZ), Problem{Reason::kPdfTooLarge, {Bytes{512 << 20}}},
       ""},
      {"wall-clock limit", TimedOut(), Problem{Reason::kTimedOut, {std::chrono::seconds(30)}}, ""},
      {"another signal", Signalled(SIGSEGV), Problem{Reason::kGhostscriptSignal, {Count{11}}}, ""},
      {"not started", RunReport{}, Problem{Reason::kGhostscriptNotStarted}, ""},
      {"killed as the service stops", Stopped(), Problem{Reason::kStopped}, ""},
  };
  for (const GhostscriptCase& c : cases) {
    std::optional<ConversionResult> failure = GhostscriptFailure(c.run, kContext);
    if (!c.failure) {
      EXPECT_FALSE(failure) << c.what;
      continue;
    }
    ASSERT_TRUE(failure) << c.what;
    EXPECT_EQ(failure->failure, c.failure) << c.what;
    EXPECT_EQ(failure->detail, c.detail) << c.what;
  }
}

TEST(RunFailure, PutsGhostscriptErrorsInPlainWords) {
  const std::pair<std::string, std::optional<Problem>> cases[] = {
      {"Error: /undefined in foo", Problem{Reason::kPostScriptError, {"undefined", "foo"}}},
      {"Error: /syntaxerror in (binary token, type=137)",
       Problem{Reason::kPostScriptError, {"syntaxerror"}}},
      {"Error: /undefined in visit_evil.example/fix", kUndefined},
      {"Error: /undefined in " + std::string(41, 'x'), kUndefined},
      {"Error: /typecheck in --add--", Problem{Reason::kPostScriptError, {"typecheck"}}},
      {"Error: /stackunderflow in pop",
       Problem{Reason::kPostScriptError, {"stackunderflow", "pop"}}},
      {"Error: /invalidfileaccess in --file--",
       Problem{Reason::kPostScriptError, {"invalidfileaccess"}}},
      {"Error: /rangecheck", Problem{Reason::kPostScriptError, {"rangecheck"}}},
      {"no error here", std::nullopt},
  };
  for (const auto& [line, plain] : cases) EXPECT_EQ(PlainGhostscriptError(line), plain) << line;
}

// Every sequence complete: a lead byte followed by as many continuations
// as it announces.
bool IsWholeUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return false;
    i += length;
  }
  return true;
}

// What a child of the forked interpreter found: the job's fault with the
// limit it passed, or the service's when it could not shut itself in.
TEST(RunFailure, TellsWhatAForkedChildFound) {
  using zygote::Verdict;
  const ChildContext context{10000, uint64_t{129} << 20};
  const std::pair<Verdict, std::optional<Problem>> cases[] = {
      {Verdict::kDone, std::nullopt},
      {Verdict::kTooManyPages, Problem{Reason::kTooManyPages, {Count{10000}}}},
      {Verdict::kTooMuchDisk, Problem{Reason::kTooMuchDisk, {Bytes{uint64_t{129} << 20}}}},
      {Verdict::kNoOutput, Problem{Reason::kNoCompletePdf}},
      {Verdict::kIsolationFailed, Problem{Reason::kIsolationFailed}},
  };
  for (const auto& [verdict, failure] : cases) {
    const std::optional<ConversionResult> result = VerdictFailure(verdict, context);
    EXPECT_EQ(result ? result->failure : std::nullopt, failure) << static_cast<int>(verdict);
  }
}

TEST(RunFailure, TellsHowTheCompilerFailed) {
  const std::string longScanError =
      "?" + std::string(10000, 'x') + "\n\nNo matching token found!\n";
  std::optional<ConversionResult> syntax = CompilerFailure(Exited(1, "syntax error\n"), kContext);
  ASSERT_TRUE(syntax);
  EXPECT_EQ(syntax->failure, Problem{Reason::kCompileError});
  EXPECT_EQ(syntax->detail, "syntax error\n");

  std::optional<ConversionResult> scan = CompilerFailure(Exited(1, longScanError), kContext);
  ASSERT_TRUE(scan);
  EXPECT_EQ(scan->failure, Problem{Reason::kCompileError});
  EXPECT_EQ(scan->detail.size(), 4096u) << "cut at a few KB";
  EXPECT_EQ(scan->detail.substr(0, 100), longScanError.substr(0, 100));
  EXPECT_EQ(scan->detail.substr(4096 - 30), "\n...\nNo matching token found!\n")
      << "the message kept";

  // A cut between characters: at the end of the kept start, and within a
  // long last line.
  for (const char* character : {"\xc3\xa4", "\xe4\xba\x80", "\xf0\x9f\x90\xa2"}) {
    std::string start, lastLine;
    while (start.size() < 5000) start += character;
    while (lastLine.size() < 2000) lastLine += character;
    for (const std::string& output :
         {"?x" + start + "\n\nNo matching token found!\n", "?" + start + "\n" + lastLine + "\n"}) {
      std::optional<ConversionResult> cut = CompilerFailure(Exited(1, output), kContext);
      ASSERT_TRUE(cut);
      EXPECT_LE(cut->detail.size(), 4096u);
      EXPECT_GE(cut->detail.size(), 4096u - 6);
      EXPECT_TRUE(IsWholeUtf8(cut->detail)) << std::string(character).size() << "-byte characters";
    }
  }

  std::optional<ConversionResult> huge =
      CompilerFailure(Signalled(SIGXFSZ), {std::chrono::seconds(30), size_t{64} << 20});
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->failure, (Problem{Reason::kPostScriptTooLarge, {Bytes{64 << 20}}}));

  std::optional<ConversionResult> slow = CompilerFailure(TimedOut(), kContext);
  ASSERT_TRUE(slow);
  EXPECT_EQ(slow->failure, (Problem{Reason::kTimedOut, {std::chrono::seconds(30)}}));
  EXPECT_FALSE(CompilerFailure(Exited(0), kContext));
  EXPECT_EQ(CompilerFailure(RunReport{}, kContext)->failure, Problem{Reason::kCompilerNotStarted});
  EXPECT_EQ(CompilerFailure(Stopped(), kContext)->failure, Problem{Reason::kStopped});
}

}  // namespace
