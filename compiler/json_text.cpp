/*
 * Builds the quoted string in one pass, copying valid multi-byte UTF-8 sequences whole and
 * escaping the quote, the backslash and the bytes below 0x20.
 */
#include "json_text.h"

#include <cstdio>

#include "utf8.h"

std::string JsonString(std::string_view text) {
  std::string quoted = "\"";
  for (size_t at = 0; at < text.size();) {
    auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x80) {
      size_t length = Utf8Length(text, at);
      if (length == 0) {
        // Only this one byte is passed over, so the next may still begin a valid sequence.
        quoted += "\\ufffd";
        ++at;
      } else {
        quoted.append(text.substr(at, length));
        at += length;
      }
      continue;
    }
    ++at;
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\r') {
      quoted += "\\r";
    } else if (c == '\t') {
      quoted += "\\t";
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      quoted += escape;
    } else {
      quoted += static_cast<char>(c);
    }
  }
  quoted += '"';
  return quoted;
}
