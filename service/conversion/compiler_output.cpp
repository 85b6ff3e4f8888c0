#include "compiler_output.h"

#include <charconv>

namespace {

std::optional<long> PositiveNumber(std::string_view digits) {
  long value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || value < 1)
    return std::nullopt;
  return value;
}

// The value of attribute `name` in the tag `tag`, without its quotes.
std::optional<std::string_view> Attribute(std::string_view tag, std::string_view name) {
  const std::string key = " " + std::string(name) + "=\"";
  size_t at = tag.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  at += key.size();
  size_t end = tag.find('"', at);
  if (end == std::string_view::npos) return std::nullopt;
  return tag.substr(at, end - at);
}

std::optional<bool> Flag(std::string_view tag, std::string_view name) {
  std::optional<std::string_view> value = Attribute(tag, name);
  if (value == "true") return true;
  if (value == "false") return false;
  return std::nullopt;
}

}  // namespace

std::optional<Diagnostic> DiagnosticOf(std::string_view output) {
  constexpr std::string_view kError = ": error: ";
  if (output.size() < 2 || output.substr(output.size() - 2) != "\r\n") return std::nullopt;
  output.remove_suffix(2);
  if (output.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
  // The name comes first and may hold colons itself, so the numbers are
  // read backwards from the first ": error: ".
  size_t error = output.find(kError);
  if (error == std::string_view::npos) return std::nullopt;
  std::string_view place = output.substr(0, error);
  size_t columnStart = place.rfind(':');
  if (columnStart == std::string_view::npos) return std::nullopt;
  size_t lineStart = place.rfind(':', columnStart - 1);
  if (columnStart == 0 || lineStart == std::string_view::npos) return std::nullopt;
  std::optional<long> line =
      PositiveNumber(place.substr(lineStart + 1, columnStart - lineStart - 1));
  std::optional<long> column = PositiveNumber(place.substr(columnStart + 1));
  std::string_view message = output.substr(error + kError.size());
  if (!line || !column || message.empty()) return std::nullopt;
  return Diagnostic{*line, *column, std::string(message)};
}

std::optional<DrawingFacts> DrawingFactsOf(std::string_view svg) {
  size_t start = svg.rfind("<metadata id=\"turtle\"");
  if (start == std::string_view::npos) return std::nullopt;
  size_t end = svg.find('>', start);
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view tag = svg.substr(start, end - start);
  std::optional<std::string_view> lines = Attribute(tag, "data-lines");
  long count = 0;
  if (!lines) return std::nullopt;
  auto [stop, error] = std::from_chars(lines->data(), lines->data() + lines->size(), count);
  std::optional<bool> cut = Flag(tag, "data-cut");
  std::optional<bool> offPage = Flag(tag, "data-off-page");
  if (error != std::errc() || stop != lines->data() + lines->size() || count < 0 || !cut ||
      !offPage)
    return std::nullopt;
  return DrawingFacts{count, *cut, *offPage};
}
