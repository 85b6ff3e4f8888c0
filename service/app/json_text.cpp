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
                      std::string_view detail) {
  return "{\"error\": {\"status\": " + std::to_string(status) + ", \"code\": " + JsonQuoted(code) +
         ", \"message\": " + JsonQuoted(message) + ", \"detail\": " + JsonQuoted(detail) + "}}";
}

std::string PreviewJson(const Preview& preview) {
  std::string diagnostics;
  for (const Diagnostic& diagnostic : preview.diagnostics) {
    if (!diagnostics.empty()) diagnostics += ", ";
    diagnostics += "{\"line\": " + std::to_string(diagnostic.line) +
                   ", \"column\": " + std::to_string(diagnostic.column) +
                   ", \"message\": " + JsonQuoted(diagnostic.message) + "}";
  }
  return "{\"svg\": " + JsonQuoted(preview.svg) + ", \"diagnostics\": [" + diagnostics +
         "], \"lines\": " + std::to_string(preview.facts.lines) +
         ", \"cut\": " + Boolean(preview.facts.cut) +
         ", \"offPage\": " + Boolean(preview.facts.offPage) + "}";
}
