// compiler: translates a turtle program into PostScript.
#include <csignal>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compile_stage.h"
#include "console.h"
#include "diagnostics.h"
#include "repeat_count.h"
#include "run_error.h"
#include "scanner.h"
#include "source_text.h"

namespace {

struct CommandLine {
  bool ShowTokens = false;
  std::optional<DiagnosticFormat> Diagnostics;
  std::string Language = "en";
  OutputFormat Format;
  std::string InputName;
  std::string OutputName;
};

// `prefix` and digits, such as "--max-lines=20000", as a number that
// saturates; nullopt for any other argument.
std::optional<uint64_t> NumberOption(std::string_view argument, std::string_view prefix) {
  if (!argument.starts_with(prefix) || argument.size() == prefix.size()) return std::nullopt;
  uint64_t value = 0;
  for (char c : argument.substr(prefix.size())) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value > (UINT64_MAX - 9) / 10 ? UINT64_MAX : value * 10 + (c - '0');
  }
  return value;
}

// The options of the SVG output and of the diagnostics count only when
// spelled exactly so; false for any other argument. --lang takes any
// value: a language without a catalog is English.
bool ReadOption(std::string_view argument, CommandLine& line) {
  constexpr std::string_view kLanguage = "--lang=";
  if (argument == "--svg") {
    line.Format.svg = true;
  } else if (argument == "--diagnostics") {
    line.Diagnostics = DiagnosticFormat::kLine;
  } else if (argument == "--diagnostics=json") {
    line.Diagnostics = DiagnosticFormat::kJson;
  } else if (argument.starts_with(kLanguage)) {
    line.Language = argument.substr(kLanguage.size());
  } else if (argument.starts_with("--paper=") && PaperNamed(argument.substr(8))) {
    line.Format.page = *PaperNamed(argument.substr(8));
  } else if (std::optional<uint64_t> maxLines = NumberOption(argument, "--max-lines=")) {
    line.Format.maxLines = *maxLines;
  } else if (std::optional<uint64_t> maxBytes = NumberOption(argument, "--max-bytes=")) {
    line.Format.maxBytes = *maxBytes;
  } else {
    return false;
  }
  return true;
}

// Works on A to Z alone, so the result does not depend on the locale.
std::string LowerAsciiLetters(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// False after writing the complaint about the arguments.
bool ReadArguments(const std::vector<std::string>& arguments, CommandLine& line, Console& console) {
  // Options may stand anywhere among the names. What no option matches becomes the input name,
  // then the output name; a third such argument ends the run.
  for (const std::string& argument : arguments) {
    if (LowerAsciiLetters(argument) == "-t") {
      line.ShowTokens = true;
    } else if (ReadOption(argument, line)) {
    } else if (line.InputName.empty()) {
      line.InputName = argument;
    } else if (line.OutputName.empty()) {
      line.OutputName = argument;
    } else {
      console.Line("Too many argument!");
      return false;
    }
  }
  if (line.InputName.empty()) {
    console.Line(
        "You need to specify input and outputfile: compiler.exe input.txt "
        "output.txt");
    return false;
  }
  return true;
}

// Reads with a cursor of its own from the start of the text, so the listing leaves the const token
// source where it was for the parse. Token number 0 ends the list.
void ListTokens(const TokenSource& tokens, Console& console) {
  TokenCursor cursor(tokens.text(), tokens.file());
  for (AToken token = cursor.Next(); token.ID != 0; token = cursor.Next()) {
    std::string line = "TokenID: " + std::to_string(token.ID) + "  =  ";
    line.append(token.Text);
    console.Line(line);
  }
}

// Where the NUL byte lies that ended the loaded `text`, a prefix of the
// file's `bytes`: past it only the line ends that loading dropped.
std::optional<size_t> NulAfter(std::string_view bytes, std::string_view text) {
  size_t at = text.size();
  while (at < bytes.size() && (bytes[at] == '\r' || bytes[at] == '\n')) ++at;
  if (at < bytes.size() && bytes[at] == '\0') return at;
  return std::nullopt;
}

int Run(const std::vector<std::string>& arguments, Console& console) {
  CommandLine line;
  if (!ReadArguments(arguments, line, console)) return 1;

  SourceFile source(line.InputName);
  TokenSource tokens(source.Text(), &source);
  if (!line.Diagnostics) {
    if (!tokens.ScanTokens(console)) return 1;
    if (line.ShowTokens) ListTokens(tokens, console);
    return CompileTokens(tokens, line.OutputName, console, line.Format);
  }
  Diagnostics diagnostics(line.InputName, tokens.text(), console, *line.Diagnostics, line.Language);
  if (size_t failure = tokens.FailurePosition(); failure != std::string_view::npos) {
    diagnostics.ScanError(failure);
    return 1;
  }
  if (line.ShowTokens) ListTokens(tokens, console);
  try {
    if (CompileTokens(tokens, line.OutputName, console, line.Format, &diagnostics) != 0) return 1;
  } catch (const CountTooLarge& error) {
    diagnostics.CountTooLarge(error.digits);
    return 1;
  }
  // A program that goes to standard output is left as it is, with no note
  // inside it.
  if (std::optional<size_t> nul = NulAfter(source.Bytes(), tokens.text());
      nul && !line.OutputName.empty())
    diagnostics.ProgramEndsAtNul(source.Bytes(), *nul);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe on standard output is reported like any failed write.
  std::signal(SIGPIPE, SIG_IGN);
  // Declared outside the try block so that the handlers below can still write to it.
  Console console;
  try {
    int status = Run(std::vector<std::string>(argv + 1, argv + argc), console);
    // Flushed inside the try block, so a write that fails only now still turns the exit status
    // into 1.
    console.Flush();
    return status;
  } catch (const RunError& error) {
    console.LastWord(error.what());
  } catch (const std::bad_alloc&) {
    console.LastWord("Out of memory");
  } catch (const WriteError&) {
    console.LastWord("Cannot write to standard output");
  }
  return 1;
}
