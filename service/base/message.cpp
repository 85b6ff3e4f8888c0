/*
 * Turns typed arguments into English text and puts them into the numbered places of a pattern.
 * FormatMessage consumes the pattern from the left and never scans inserted text again, so braces
 * inside an argument stay literal.
 */
#include "message.h"

#include <charconv>

#include "text.h"

std::string FormatArgument(const Argument& argument) {
  struct Writer {
    std::string operator()(Count count) const { return std::to_string(count.value); }
    std::string operator()(Bytes bytes) const { return FormatBytes(bytes.value); }
    std::string operator()(std::chrono::seconds seconds) const { return FormatDuration(seconds); }
    std::string operator()(const std::string& text) const { return text; }
  };
  // std::visit needs a Writer overload for every kind that Argument can hold.
  return std::visit(Writer{}, argument);
}

std::string FormatMessage(std::string_view pattern, std::span<const Argument> arguments,
                          const ArgumentWriter& write) {
  std::string message;
  message.reserve(pattern.size());
  for (size_t open = pattern.find('{'); open != std::string_view::npos; open = pattern.find('{')) {
    message += pattern.substr(0, open);
    pattern.remove_prefix(open);
    const size_t close = pattern.find('}');
    size_t number = 0;
    const char* digits = pattern.data() + 1;
    // Without a closing brace the range is empty, so from_chars reports an error and the brace is
    // kept.
    const char* end = pattern.data() + (close == std::string_view::npos ? 1 : close);
    const auto [stop, error] = std::from_chars(digits, end, number);
    if (close != std::string_view::npos && error == std::errc() && stop == end && number >= 1 &&
        number <= arguments.size()) {
      message += write(arguments[number - 1]);
      pattern.remove_prefix(close + 1);
    } else {
      // Only the brace is consumed, so a place later in the same stretch is still found: "{a {1}"
      // keeps "{a " and fills {1}.
      message += '{';
      pattern.remove_prefix(1);
    }
  }
  return message + std::string(pattern);
}
