// The reading of what the compiler wrote for a preview, on arbitrary
// bytes: a diagnostic taken is one line "NAME:LINE:COLUMN: error: MESSAGE"
// with positive numbers and a message that ends it; the facts taken from
// an SVG count no fewer than zero lines. The first line of the input is
// read as the compiler's output, the whole as an SVG.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "compiler_output.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (std::string_view output : {input, input.substr(0, input.find('\n') + 1)}) {
    std::optional<Diagnostic> diagnostic = DiagnosticOf(output);
    if (!diagnostic) continue;
    if (diagnostic->line < 1 || diagnostic->column < 1 || diagnostic->message.empty() ||
        diagnostic->message.find_first_of("\r\n") != std::string::npos)
      std::abort();
    if (!output.ends_with(": error: " + diagnostic->message + "\r\n")) std::abort();
    // The same place and message after any name reads the same.
    std::string again = "in.turtle:" + std::to_string(diagnostic->line) + ":" +
                        std::to_string(diagnostic->column) + ": error: " + diagnostic->message +
                        "\r\n";
    std::optional<Diagnostic> reread = DiagnosticOf(again);
    if (!reread || reread->line != diagnostic->line || reread->column != diagnostic->column ||
        reread->message != diagnostic->message)
      std::abort();
  }
  std::optional<DrawingFacts> facts = DrawingFactsOf(input);
  if (facts && facts->lines < 0) std::abort();
  return 0;
}
