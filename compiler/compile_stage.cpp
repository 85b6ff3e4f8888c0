#include "compile_stage.h"

#include <optional>

#include "codegen.h"
#include "console.h"
#include "output_file.h"
#include "run_error.h"
#include "scanner.h"
#include "svg_actions.h"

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

// How one parse goes: what it writes, and to whom it reports.
struct Stage {
  Console& console;
  const OutputFormat& format;
  ParseErrors* errors;
};

int Parse(TokenSource& tokens, ByteSink* sink, const Stage& stage) {
  auto parse = [&](SemanticActions& actions) {
    return stage.errors ? yyparse(tokens, actions, *stage.errors)
                        : yyparse(tokens, actions, stage.console);
  };
  if (sink && stage.format.svg) {
    SvgActions actions(*sink, stage.format.page, {stage.format.maxLines, stage.format.maxBytes},
                       tokens.text(), tokens.file());
    return parse(actions);
  }
  TOutput output(sink);
  TurtleActions actions(output);
  return parse(actions);
}

int StreamToFile(TokenSource& tokens, const std::string& outputName, const Stage& stage) {
  EarlyOutputFile file(outputName);
  if (Parse(tokens, &file, stage) != 0) return 1;
  file.Commit();
  return 0;
}

// Standard output and devices must receive nothing unless the parse
// succeeds, and cannot take back what they received: the program is parsed
// once to decide, and again to be written.
int CheckThenWrite(TokenSource& tokens, const std::string& outputName, const Stage& stage) {
  if (Parse(tokens, nullptr, stage) != 0) return 1;
  TokenSource again(tokens.text(), tokens.file());
  if (outputName.empty()) {
    if (Parse(again, &stage.console.Bytes(), stage) != 0) return 1;
    if (!stage.format.svg) stage.console.Line("");
    return 0;
  }
  try {
    OutputFile file(outputName);
    if (Parse(again, &file.Bytes(), stage) != 0) return 1;
    file.Commit();
    return 0;
  } catch (const WriteError&) {
    throw CannotWrite(outputName);
  }
}

}  // namespace

int CompileTokens(TokenSource& tokens, const std::string& outputName, Console& console,
                  const OutputFormat& format, ParseErrors* errors) {
  Stage stage{console, format, errors};
  if (!outputName.empty() && OutputFile::ViaTemporary(outputName))
    return StreamToFile(tokens, outputName, stage);
  return CheckThenWrite(tokens, outputName, stage);
}
