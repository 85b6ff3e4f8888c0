#include "compile_stage.h"

#include <optional>

#include "codegen.h"
#include "console.h"
#include "output_file.h"
#include "run_error.h"
#include "scanner.h"

namespace {

RunError CannotWrite(const std::string& outputName) {
  return RunError("Cannot write output file: " + outputName);
}

// An output file opened before parsing, so that each finished statement
// goes straight into it. Its failures wait until the parse has succeeded:
// a syntax error or a bad repeat count found later is still what the run
// reports.
class EarlyOutputFile final : public ByteSink {
 public:
  explicit EarlyOutputFile(const std::string& name) : name_(name) {
    try {
      file_.emplace(name);
    } catch (const WriteError& error) {
      error_ = error;
    }
  }

  void Write(std::string_view bytes) override {
    if (!file_) return;
    try {
      file_->Bytes().Write(bytes);
    } catch (const WriteError& error) {
      error_ = error;
      file_.reset();
    }
  }

  void Commit() {
    try {
      if (error_) throw *error_;
      file_->Commit();
    } catch (const WriteError&) {
      throw CannotWrite(name_);
    }
  }

 private:
  std::string name_;
  std::optional<OutputFile> file_;
  std::optional<WriteError> error_;
};

int Parse(TokenSource& tokens, ByteSink* sink, Console& console) {
  TOutput output(sink);
  TurtleActions actions(output);
  return yyparse(tokens, actions, console);
}

int StreamToFile(TokenSource& tokens, const std::string& outputName, Console& console) {
  EarlyOutputFile file(outputName);
  if (Parse(tokens, &file, console) != 0) return 1;
  file.Commit();
  return 0;
}

// Standard output and devices must receive nothing unless the parse
// succeeds, and cannot take back what they received: the program is parsed
// once to decide, and again to be written.
int CheckThenWrite(TokenSource& tokens, const std::string& outputName, Console& console) {
  if (Parse(tokens, nullptr, console) != 0) return 1;
  TokenSource again(tokens.text(), tokens.file());
  if (outputName.empty()) {
    if (Parse(again, &console.Bytes(), console) != 0) return 1;
    console.Line("");
    return 0;
  }
  try {
    OutputFile file(outputName);
    if (Parse(again, &file.Bytes(), console) != 0) return 1;
    file.Commit();
    return 0;
  } catch (const WriteError&) {
    throw CannotWrite(outputName);
  }
}

}  // namespace

int CompileTokens(TokenSource& tokens, const std::string& outputName, Console& console) {
  if (!outputName.empty() && OutputFile::ViaTemporary(outputName))
    return StreamToFile(tokens, outputName, console);
  return CheckThenWrite(tokens, outputName, console);
}
