// The count of a repeat, as the digits of its NUMBER token give it.
#pragma once

#include <cstdint>
#include <string_view>

#include "run_error.h"

// A count above 2147483647. `digits` points into the source text, so that
// the error can be placed in it.
struct CountTooLarge : RunError {
  explicit CountTooLarge(std::string_view written);
  std::string_view digits;
};

// Digits as written, leading zeros allowed.
uint32_t RepeatCount(std::string_view digits);

// The digits (or any text) as far as a message line can sensibly show
// them: the first 40 characters, then "..." when there are more.
std::string ShownDigits(std::string_view digits);
