// Small operations on text that several parts of the service need alike.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

// Without the spaces and tabs at either end.
std::string_view Trim(std::string_view text);

// ASCII letters in lower case; other bytes as they are.
std::string Lower(std::string_view text);
// Equal, or equal but for the case of ASCII letters.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
bool StartsWithIgnoringCase(std::string_view text, std::string_view start);

// The value of a hex digit of either case, or -1.
int HexValue(char c);
// Two hex digits for `byte`, lower case unless `upper`.
void AppendHex(std::string& out, unsigned char byte, bool upper = false);
// Each %XX replaced by its byte; a '%' without two hex digits after it
// stays. In a form's fields (`plusIsSpace`) a '+' is a space.
std::string PercentDecoded(std::string_view text, bool plusIsSpace = false);

// A size as the pages write it: in the largest binary unit it reaches,
// with one decimal below 10 (`tenths`, 0 when there is none to show) and
// none above; bytes below 1 KB.
struct RoundedSize {
  enum Unit { kBytes, kKB, kMB, kGB } unit;
  unsigned long long whole;
  unsigned tenths;
};
RoundedSize RoundBytes(unsigned long long bytes);
// "64 MB", "7.7 MB", "500 KB", "812 bytes", by RoundBytes, in English.
std::string FormatBytes(size_t bytes);
// A length of time as the pages write it: seconds below two minutes, whole
// hours from two hours on, minutes (rounded) otherwise.
struct RoundedDuration {
  enum Unit { kSeconds, kMinutes, kHours } unit;
  long long count;
};
RoundedDuration RoundDuration(std::chrono::seconds duration);
// "1 second", "15 minutes", "2 hours", by RoundDuration, in English.
std::string FormatDuration(std::chrono::seconds duration);

// How FormatUtc writes a time.
enum class UtcForm {
  kRfc3339,  // "2026-01-05T03:39:32Z"
  kClock,    // "03:39 UTC"
};
// `when` in UTC.
std::string FormatUtc(std::chrono::system_clock::time_point when, UtcForm form = UtcForm::kRfc3339);
