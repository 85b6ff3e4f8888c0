/*
 * Compares, decodes and formats short pieces of text for the rest of the service. Sizes and
 * durations take two steps: RoundBytes and RoundDuration choose a unit and a number, and
 * FormatBytes and FormatDuration only add the English words. The functions share no state, and
 * Trim returns a view into its argument, which must outlive it.
 */
#include "text.h"

#include <algorithm>
#include <cctype>
#include <ctime>

namespace {

// The cast matters: std::tolower is undefined for a negative char other than EOF.
char LowerByte(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string Plural(long long count, std::string_view unit) {
  return std::to_string(count) + " " + std::string(unit) + (count == 1 ? "" : "s");
}

}  // namespace

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerByte(c);
  return lower;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because this form of std::equal reads as many bytes from b as a
  // has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return LowerByte(x) == LowerByte(y);
         });
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && EqualsIgnoringCase(text.substr(0, start.size()), start);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void AppendHex(std::string& out, unsigned char byte, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  out += digits[byte >> 4];
  out += digits[byte & 15];
}

std::string PercentDecoded(std::string_view text, bool plusIsSpace) {
  std::string decoded;
  decoded.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    int high = -1, low = -1;
    // i + 2 must be a valid index, so a "%4" that ends the text is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      high = HexValue(text[i + 1]);
      low = HexValue(text[i + 2]);
    }
    if (high >= 0 && low >= 0) {
      decoded += static_cast<char>(high * 16 + low);
      // Decoded bytes are not looked at again: "%2B" gives a '+' that stays a '+' even when
      // plusIsSpace is set.
      i += 2;
    } else {
      decoded += plusIsSpace && text[i] == '+' ? ' ' : text[i];
    }
  }
  return decoded;
}

RoundedSize RoundBytes(unsigned long long bytes) {
  // The same rule as formatBytes() in www/units.mjs.
  constexpr unsigned long long kSizes[] = {1, 1ull << 10, 1ull << 20, 1ull << 30};
  if (bytes < kSizes[1]) return {RoundedSize::kBytes, bytes, 0};
  size_t unit = 1;
  while (unit + 1 < std::size(kSizes) && bytes >= kSizes[unit + 1]) ++unit;
  const unsigned long long size = kSizes[unit];
  // Tenths of the unit, rounded to the nearest: 1536 bytes give (15360 + 512) / 1024 = 15, shown
  // as 1.5 KB.
  const unsigned long long tenths = (bytes * 10 + size / 2) / size;
  if (tenths < 100)
    return {static_cast<RoundedSize::Unit>(unit), tenths / 10, static_cast<unsigned>(tenths % 10)};
  // Rounded afresh from the bytes, since rounding the tenths again could round up twice.
  const unsigned long long whole = (bytes + size / 2) / size;
  // Rounding can reach the next unit: 1048064 bytes come to 1024 KB and are returned as 1 MB. GB
  // has no unit above it and keeps its number.
  if (whole >= 1024 && unit + 1 < std::size(kSizes))
    return {static_cast<RoundedSize::Unit>(unit + 1), 1, 0};
  return {static_cast<RoundedSize::Unit>(unit), whole, 0};
}

std::string FormatBytes(size_t bytes) {
  // Indexed by RoundedSize::Unit, so the order must match; the first entry is unused because bytes
  // return early.
  constexpr const char* kUnits[] = {"", "KB", "MB", "GB"};
  const RoundedSize size = RoundBytes(bytes);
  if (size.unit == RoundedSize::kBytes) return Plural(static_cast<long long>(size.whole), "byte");
  return std::to_string(size.whole) + (size.tenths ? "." + std::to_string(size.tenths) : "") + " " +
         kUnits[size.unit];
}

RoundedDuration RoundDuration(std::chrono::seconds duration) {
  const long long seconds = duration.count();
  if (seconds < 120) return {RoundedDuration::kSeconds, seconds};
  // Hours appear only when exact: 7200 seconds are 2 hours, but 9000 seconds are 150 minutes.
  if (seconds >= 2LL * 3600 && seconds % 3600 == 0)
    return {RoundedDuration::kHours, seconds / 3600};
  return {RoundedDuration::kMinutes, (seconds + 30) / 60};
}

std::string FormatDuration(std::chrono::seconds duration) {
  constexpr const char* kUnits[] = {"second", "minute", "hour"};
  const RoundedDuration rounded = RoundDuration(duration);
  return Plural(rounded.count, kUnits[rounded.unit]);
}

std::string FormatUtc(std::chrono::system_clock::time_point when, UtcForm form) {
  const std::time_t time = std::chrono::system_clock::to_time_t(when);
  std::tm parts;
  ::gmtime_r(&time, &parts);
  char text[64];
  // strftime returns the number of characters written, which becomes the string's length.
  return std::string(
      text, std::strftime(text, sizeof text,
                          form == UtcForm::kClock ? "%H:%M UTC" : "%Y-%m-%dT%H:%M:%SZ", &parts));
}
