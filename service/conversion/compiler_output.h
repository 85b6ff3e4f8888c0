// What the compiler wrote for a preview, read: the drawing's facts at the
// end of its SVG, and its diagnostics as JSON lines. Pure functions,
// tested by tables.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A second place that belongs to a diagnostic, such as the end of a
// program whose '[' is never closed.
struct RelatedPlace {
  long line = 0;
  long column = 0;
  long endLine = 0;
  long endColumn = 0;
  std::string message;
};

// Where a mistake lies, from line:column to endLine:endColumn (the end
// exclusive; the same as the start for a place between characters), what
// is wrong and how to fix it.
struct Diagnostic {
  long line = 0;
  long column = 0;
  std::string message;
  long endLine = 0;
  long endColumn = 0;
  std::string hint;
  std::vector<RelatedPlace> related;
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

// The diagnostics of --diagnostics=json: one JSON object a line, each with
// the place and the span, "message", "hint" and "related"; nullopt when
// there is none, or a line is not such an object.
std::optional<std::vector<Diagnostic>> DiagnosticsOf(std::string_view output);

// nullopt when the SVG lacks the metadata or a value in it is malformed.
std::optional<DrawingFacts> DrawingFactsOf(std::string_view svg);
