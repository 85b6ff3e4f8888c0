#include "compile_stage.h"

#include "codegen.h"
#include "console.h"
#include "output_file.h"
#include "run_error.h"
#include "scanner.h"

namespace {

void WriteOutputFile(const TOutput& output, const std::string& outputName) {
  try {
    OutputFile file(outputName);
    output.WriteTo(file.Bytes());
    file.Commit();
  } catch (const WriteError&) {
    throw RunError("Cannot write output file: " + outputName);
  }
}

}  // namespace

int CompileTokens(TokenSource& tokens, const std::string& outputName,
                  Console& console) {
  TOutput output;
  TurtleActions actions(output);
  if (yyparse(tokens, actions, console) != 0) return 1;

  if (outputName.empty()) {
    output.WriteTo(console.Bytes());
    console.Line("");
  } else {
    WriteOutputFile(output, outputName);
  }
  return 0;
}
