// What the compiler wrote for a preview, read: the drawing's facts at the
// end of its SVG, and its one-line diagnostic. Pure functions, tested by
// tables.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Diagnostic {
  long line = 0;
  long column = 0;
  std::string message;
};

// The drawing's facts, from the <metadata id="turtle"> the SVG ends with.
struct DrawingFacts {
  long lines = 0;
  bool cut = false;      // stopped at the line limit
  bool offPage = false;  // a line ends outside the page
};

struct Preview {
  std::string svg;  // empty when the code has an error
  std::vector<Diagnostic> diagnostics;
  DrawingFacts facts;
};

// "NAME:LINE:COLUMN: error: MESSAGE" and its line end, as the compiler's
// --diagnostics prints it; nullopt for any other text.
std::optional<Diagnostic> DiagnosticOf(std::string_view output);

// nullopt when the SVG lacks the metadata or a value in it is malformed.
std::optional<DrawingFacts> DrawingFactsOf(std::string_view svg);
