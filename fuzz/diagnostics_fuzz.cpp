// The reading of what the compiler wrote for a preview, on arbitrary
// bytes: the diagnostics taken are JSON lines whose places are positive
// and whose spans do not end before they begin, each with a message, and
// the same diagnostic written again as a line reads the same; the facts
// taken from an SVG count no fewer than zero lines.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "compiler_output.h"

namespace {

template <typename Place>
nlohmann::json SpanOf(const Place& place) {
  return {{"line", place.line},
          {"column", place.column},
          {"endLine", place.endLine},
          {"endColumn", place.endColumn},
          {"message", place.message}};
}

template <typename Place>
bool SameSpan(const Place& a, const Place& b) {
  return a.line == b.line && a.column == b.column && a.endLine == b.endLine &&
         a.endColumn == b.endColumn && a.message == b.message;
}

template <typename Place>
bool Sound(const Place& place) {
  return place.line >= 1 && place.column >= 1 &&
         (place.endLine > place.line ||
          (place.endLine == place.line && place.endColumn >= place.column));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (std::optional<std::vector<Diagnostic>> read = DiagnosticsOf(input)) {
    for (const Diagnostic& diagnostic : *read) {
      if (!Sound(diagnostic) || diagnostic.message.empty()) std::abort();
      nlohmann::json line = SpanOf(diagnostic);
      line["severity"] = "error";
      line["hint"] = diagnostic.hint;
      line["related"] = nlohmann::json::array();
      for (const RelatedPlace& place : diagnostic.related) {
        if (!Sound(place)) std::abort();
        line["related"].push_back(SpanOf(place));
      }
      // What was read is UTF-8: the reader takes no other JSON text.
      std::optional<std::vector<Diagnostic>> reread = DiagnosticsOf(line.dump() + "\r\n");
      if (!reread || reread->size() != 1 || !SameSpan(reread->front(), diagnostic) ||
          reread->front().hint != diagnostic.hint ||
          reread->front().related.size() != diagnostic.related.size())
        std::abort();
      for (size_t i = 0; i < diagnostic.related.size(); ++i) {
        if (!SameSpan(reread->front().related[i], diagnostic.related[i])) std::abort();
      }
    }
  }
  std::optional<DrawingFacts> facts = DrawingFactsOf(input);
  if (facts && facts->lines < 0) std::abort();
  return 0;
}
