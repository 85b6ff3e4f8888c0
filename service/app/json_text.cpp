#include "json_text.h"

#include <cstdio>

namespace {

// The length of the well-formed UTF-8 sequence at `at`, or 0.
size_t SequenceLength(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length = lead < 0xc2 ? 0 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : lead < 0xf5 ? 4 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xc0) != 0x80) return 0;
  }
  // Overlong forms, surrogates and values beyond U+10FFFF.
  const unsigned char second = byte(at + 1);
  if ((lead == 0xe0 && second < 0xa0) || (lead == 0xed && second > 0x9f) ||
      (lead == 0xf0 && second < 0x90) || (lead == 0xf4 && second > 0x8f))
    return 0;
  return length;
}

const char* Boolean(bool value) { return value ? "true" : "false"; }

}  // namespace

std::string JsonQuoted(std::string_view text) {
  std::string quoted = "\"";
  quoted.reserve(text.size() + 2);
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const size_t length = SequenceLength(text, i);
      quoted += length ? text.substr(i, length) : "\xef\xbf\xbd";
      i += length ? length : 1;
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

std::string JsonError(int status, std::string_view message, std::string_view detail) {
  return "{\"error\": {\"status\": " + std::to_string(status) +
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
