// compiler: translates a turtle program into PostScript.
#include <csignal>
#include <new>
#include <string>
#include <vector>

#include "compile_stage.h"
#include "console.h"
#include "run_error.h"
#include "scanner.h"
#include "source_text.h"

namespace {

struct CommandLine {
  bool ShowTokens = false;
  std::string InputName;
  std::string OutputName;
};

std::string LowerAsciiLetters(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// False after writing the complaint about the arguments.
bool ReadArguments(const std::vector<std::string>& arguments, CommandLine& line, Console& console) {
  for (const std::string& argument : arguments) {
    if (LowerAsciiLetters(argument) == "-t") {
      line.ShowTokens = true;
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

void ListTokens(const TokenSource& tokens, Console& console) {
  TokenCursor cursor(tokens.text(), tokens.file());
  for (AToken token = cursor.Next(); token.ID != 0; token = cursor.Next()) {
    std::string line = "TokenID: " + std::to_string(token.ID) + "  =  ";
    line.append(token.Text);
    console.Line(line);
  }
}

int Run(const std::vector<std::string>& arguments, Console& console) {
  CommandLine line;
  if (!ReadArguments(arguments, line, console)) return 1;

  SourceFile source(line.InputName);
  TokenSource tokens(source.Text(), &source);
  if (!tokens.ScanTokens(console)) return 1;
  if (line.ShowTokens) ListTokens(tokens, console);
  return CompileTokens(tokens, line.OutputName, console);
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe on standard output is reported like any failed write.
  std::signal(SIGPIPE, SIG_IGN);
  Console console;
  try {
    int status = Run(std::vector<std::string>(argv + 1, argv + argc), console);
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
