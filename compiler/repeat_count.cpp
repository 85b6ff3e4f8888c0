/*
 * Converts a repeat's digits to a number, or throws an error whose message quotes them shortened.
 */
#include "repeat_count.h"

#include <algorithm>
#include <string>

namespace {
constexpr size_t kEchoedDigits = 40;
}  // namespace

std::string ShownDigits(std::string_view digits) {
  std::string shown(digits.substr(0, kEchoedDigits));
  if (digits.size() > kEchoedDigits) shown += "...";
  return shown;
}

CountTooLarge::CountTooLarge(std::string_view written)
    : RunError("Repeat count too large: " + ShownDigits(written)), digits(written) {}

uint32_t RepeatCount(std::string_view digits) {
  // For all zeros the search gives npos, which min turns into the size: "000" leaves nothing and
  // counts as 0.
  std::string_view significant =
      digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
  // Ten digits cannot overflow the 64-bit sum.
  if (significant.size() > 10) throw CountTooLarge(digits);
  uint64_t value = 0;
  for (char digit : significant) value = value * 10 + (digit - '0');
  if (value > INT32_MAX) throw CountTooLarge(digits);
  return static_cast<uint32_t>(value);
}
