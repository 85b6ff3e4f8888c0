/*
 * Buffers report lines; destruction flushes them, and a failed last word drops what remains.
 */
#include "console.h"

Console::~Console() { LastWord({}); }

void Console::Line(std::string_view text) {
  out_.Write(text);
  out_.Write("\r\n");
}

void Console::LastWord(std::string_view text) noexcept {
  try {
    if (!text.empty()) Line(text);
    out_.Flush();
  } catch (...) {
    out_.Discard();
  }
}
