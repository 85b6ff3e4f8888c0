// How the failures of Ghostscript and compiler runs are told, from how the
// runs ended, without running either program.
#include "run_failure.h"

#include <gtest/gtest.h>
#include <signal.h>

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
  std::string message;  // empty: the run succeeded
  std::string detail;
  Outcome outcome = Outcome::kFailed;
};

TEST(RunFailure, TellsHowGhostscriptFailed) {
  const GhostscriptCase cases[] = {
      {"clean run", Exited(0), "", ""},
      {"the drawing prints Error itself", Exited(0, "Error: none, just text\n"), "", ""},
      {"warnings only", Exited(0, "", "   **** Warning: page has no fonts.\n"), "", ""},
      {"undefined operator",
       Exited(1, "hiError: /undefined in foo\nOperand stack:\n", kUnrecoverable),
       "The file uses an operator that is not defined: foo", "Error: /undefined in foo"},
      {"VMerror", Exited(1, "Error: /VMerror in --string--\n", kUnrecoverable),
       "The conversion ran out of memory", "Error: /VMerror in --string--"},
      {"an error with no name known", Exited(1, "Error: /newkind in x\n", kUnrecoverable),
       "Ghostscript stopped with the error newkind in x", "Error: /newkind in x"},
      {"an error whose name is not a word", Exited(1, "Error: /visit.evil/fix\n", kUnrecoverable),
       "Ghostscript reported an error.", "Error: /visit.evil/fix"},
      {"a fake printed before the real report",
       Exited(1, kFake + "\nError: /undefined in nosuch\nOperand stack:\n", kUnrecoverable),
       "The file uses an operator that is not defined: nosuch", "Error: /undefined in nosuch"},
      {"a real report of a name the drawing made",
       Exited(1, kFake + "\n" + kFake + "\nOperand stack:\n", kUnrecoverable),
       "The file uses an operator that is not defined", kFake},
      {"a fake among the report's stack listing",
       Exited(
           1,
           "Error: /typecheck in --add--\nOperand stack:\n   (" + kFake + ")\nExecution stack:\n",
           kUnrecoverable),
       "An operator was given an operand of the wrong type", "Error: /typecheck in --add--"},
      {"a fake printed, then a clean end", Exited(0, kFake + "\n"), "", ""},
      {"a fake printed, then a failure without a report", Exited(1, kFake + "\n", kUnrecoverable),
       "The file uses an operator that is not defined", kFake},
      {"a fake on standard error, exit 0", Exited(0, "", kFake + "\n"),
       "The file uses an operator that is not defined", kFake},
      {"output and no report", Exited(1, "visit_evil.example\n", kUnrecoverable),
       "Ghostscript reported an error.",
       "GPL Ghostscript 10.00.0: Unrecoverable error, exit code 1"},
      {"full disk, exit 0", Exited(0, "", "ioerror (-12) on closing pdfwrite device\n"),
       "Ghostscript could not read or write a file", "ioerror (-12) on closing pdfwrite device"},
      {"unknown trouble, exit 0", Exited(0, "", "Some error nobody knows\n"),
       "Ghostscript reported an error.", "Some error nobody knows"},
      {"exit status alone", Exited(2), "Ghostscript failed with exit status 2.", ""},
      {"processor limit", Signalled(SIGXCPU), "The conversion used too much processor time.", ""},
      {"file-size limit", Signalled(SIGXFSZ), "The PDF would be larger than 512 MB.", ""},
      {"wall-clock limit", TimedOut(),
       "The conversion took longer than 30 seconds and was stopped.", ""},
      {"another signal", Signalled(SIGSEGV), "The conversion was stopped (signal 11).", ""},
      {"not started", RunReport{}, "The service cannot start Ghostscript.", "",
       Outcome::kUnavailable},
      {"killed as the service stops", Stopped(), "The service is stopping; try again in a moment.",
       "", Outcome::kUnavailable},
  };
  for (const GhostscriptCase& c : cases) {
    std::optional<ConversionResult> failure = GhostscriptFailure(c.run, kContext);
    if (c.message.empty()) {
      EXPECT_FALSE(failure) << c.what << ": " << failure->message;
      continue;
    }
    ASSERT_TRUE(failure) << c.what;
    EXPECT_EQ(failure->outcome, c.outcome) << c.what;
    EXPECT_EQ(failure->message, c.message) << c.what;
    EXPECT_EQ(failure->detail, c.detail) << c.what;
  }
}

TEST(RunFailure, PutsGhostscriptErrorsInPlainWords) {
  const std::pair<std::string, std::string> cases[] = {
      {"Error: /undefined in foo", "The file uses an operator that is not defined: foo"},
      {"Error: /syntaxerror in (binary token, type=137)", "The file has a syntax error"},
      {"Error: /undefined in visit_evil.example/fix",
       "The file uses an operator that is not defined"},
      {"Error: /undefined in " + std::string(41, 'x'),
       "The file uses an operator that is not defined"},
      {"Error: /typecheck in --add--", "An operator was given an operand of the wrong type"},
      {"Error: /stackunderflow in pop", "An operator found too few operands on the stack: pop"},
      {"Error: /invalidfileaccess in --file--", "The file tries to use a file it may not access"},
      {"Error: /rangecheck", "An operator was given a value out of its range"},
      {"no error here", ""},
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

TEST(RunFailure, TellsHowTheCompilerFailed) {
  const std::string longScanError =
      "?" + std::string(10000, 'x') + "\n\nNo matching token found!\n";
  std::optional<ConversionResult> syntax = CompilerFailure(Exited(1, "syntax error\n"), kContext);
  ASSERT_TRUE(syntax);
  EXPECT_EQ(syntax->outcome, Outcome::kCompileError);
  EXPECT_EQ(syntax->detail, "syntax error\n");

  std::optional<ConversionResult> scan = CompilerFailure(Exited(1, longScanError), kContext);
  ASSERT_TRUE(scan);
  EXPECT_EQ(scan->outcome, Outcome::kCompileError);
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
  EXPECT_EQ(huge->outcome, Outcome::kFailed);
  EXPECT_EQ(huge->message, "The drawing's PostScript would be larger than 64 MB.");

  std::optional<ConversionResult> slow = CompilerFailure(TimedOut(), kContext);
  ASSERT_TRUE(slow);
  EXPECT_EQ(slow->message, "The conversion took longer than 30 seconds and was stopped.");
  EXPECT_FALSE(CompilerFailure(Exited(0), kContext));
  for (const RunReport& ours : {RunReport{}, Stopped()})
    EXPECT_EQ(CompilerFailure(ours, kContext)->outcome, Outcome::kUnavailable);
}

}  // namespace
