/*
 * Writes the service's JSON by joining strings. Text values pass through JsonQuoted, which adds
 * the quotes and escapes, while numbers, booleans and nested arrays go in as they are. PreviewJson
 * calls DiagnosticsJson, which calls DiagnosticJson for each mistake, and both a mistake and its
 * related places get their position from SpanJson.
 */
#include "json_text.h"

#include <cstdio>

#include "utf8.h"

namespace {

const char* Boolean(bool value) { return value ? "true" : "false"; }

}  // namespace

std::string JsonQuoted(std::string_view text) {
  std::string quoted = "\"";
  quoted.reserve(text.size() + 2);
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const Utf8Character character = DecodeUtf8(text.substr(i));
      if (character.wellFormed)
        quoted += text.substr(i, character.length);
      else
        AppendUtf8(quoted, kReplacementCharacter);
      // Ill-formed bytes count in `length` too, so it has to be at least 1 or the loop would stand
      // still.
      i += character.length;
      continue;
    }
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\r') {
      quoted += "\\r";
    } else if (c == '\t') {
      quoted += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      quoted += escaped;
    } else {
      quoted += static_cast<char>(c);
    }
    ++i;
  }
  return quoted + "\"";
}

std::string JsonError(int status, std::string_view code, std::string_view message,
                      std::string_view detail, std::string_view diagnostics) {
  // `diagnostics` goes in unquoted, so it must be valid JSON already; "[]" still counts as given,
  // and only empty text leaves the member out.
  return "{\"error\": {\"status\": " + std::to_string(status) + ", \"code\": " + JsonQuoted(code) +
         ", \"message\": " + JsonQuoted(message) + ", \"detail\": " + JsonQuoted(detail) + "}" +
         (diagnostics.empty() ? "" : ", \"diagnostics\": " + std::string(diagnostics)) + "}";
}

namespace {

// Members without braces, so that a caller can put them first in an object of its own.
std::string SpanJson(long line, long column, long endLine, long endColumn) {
  return "\"line\": " + std::to_string(line) + ", \"column\": " + std::to_string(column) +
         ", \"endLine\": " + std::to_string(endLine) +
         ", \"endColumn\": " + std::to_string(endColumn);
}

}  // namespace

std::string DiagnosticJson(const Diagnostic& diagnostic) {
  std::string related;
  for (const RelatedPlace& place : diagnostic.related) {
    // Each object is non-empty, so an empty `related` marks the first one: two places give "{…},
    // {…}".
    related += (related.empty() ? "{" : ", {") +
               SpanJson(place.line, place.column, place.endLine, place.endColumn) +
               ", \"message\": " + JsonQuoted(place.message) + "}";
  }
  return "{" +
         SpanJson(diagnostic.line, diagnostic.column, diagnostic.endLine, diagnostic.endColumn) +
         ", \"message\": " + JsonQuoted(diagnostic.message) +
         ", \"hint\": " + JsonQuoted(diagnostic.hint) + ", \"related\": [" + related + "]}";
}

std::string DiagnosticsJson(const std::vector<Diagnostic>& diagnostics) {
  std::string json;
  for (const Diagnostic& diagnostic : diagnostics)
    json += (json.empty() ? "" : ", ") + DiagnosticJson(diagnostic);
  return "[" + json + "]";
}

std::string PreviewJson(const Preview& preview) {
  return "{\"svg\": " + JsonQuoted(preview.svg) +
         ", \"diagnostics\": " + DiagnosticsJson(preview.diagnostics) +
         ", \"lines\": " + std::to_string(preview.facts.lines) +
         ", \"cut\": " + Boolean(preview.facts.cut) +
         ", \"offPage\": " + Boolean(preview.facts.offPage) + "}";
}
