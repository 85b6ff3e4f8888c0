/*
 * Parses the compiler's two outputs strictly: JSON lines into diagnostics, and the attributes of
 * the SVG's closing metadata tag into facts. Both readers give nullopt for the whole result as
 * soon as one part is missing or malformed, so a caller never gets half of it. The helpers report
 * a bad field by their return value, and the readers pass that on.
 */
#include "compiler_output.h"

#include <charconv>
#include <nlohmann/json.hpp>

namespace {

// The value of attribute `name` in the tag `tag`, without its quotes.
std::optional<std::string_view> Attribute(std::string_view tag, std::string_view name) {
  // The leading space keeps a name from matching the tail of a longer one. In a tag holding
  // data-lines="12", the search resumes after the opening quote and gives 12, as a view into the
  // tag.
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
  // A missing attribute equals neither word, so it ends as nullopt, like any other value.
  if (value == "true") return true;
  if (value == "false") return false;
  return std::nullopt;
}

}  // namespace

namespace {

// The place and span of a diagnostic's object; false when one is missing,
// not a number, not positive, or the end comes before the start.
template <typename Place>
bool ReadSpan(const nlohmann::json& object, Place& place) {
  // Both arrays must keep the same order, since one index pairs a key with its field.
  const char* keys[] = {"line", "column", "endLine", "endColumn"};
  long* values[] = {&place.line, &place.column, &place.endLine, &place.endColumn};
  for (size_t i = 0; i < std::size(keys); ++i) {
    auto found = object.find(keys[i]);
    // The type is checked before get, which throws on a value that is no number.
    if (found == object.end() || !found->is_number_integer() || found->get<long>() < 1)
      return false;
    *values[i] = found->get<long>();
  }
  // Columns count only within one line: 3:9 to 4:1 passes, 3:9 to 3:9 is an empty span, 3:9 to 3:8
  // is refused.
  return place.endLine > place.line ||
         (place.endLine == place.line && place.endColumn >= place.column);
}

bool ReadText(const nlohmann::json& object, const char* key, std::string& text) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return false;
  text = found->get<std::string>();
  return true;
}

}  // namespace

std::optional<std::vector<Diagnostic>> DiagnosticsOf(std::string_view output) {
  std::vector<Diagnostic> diagnostics;
  while (!output.empty()) {
    size_t end = output.find('\n');
    // The last line needs its newline too, so output that breaks off midway is refused.
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view line = output.substr(0, end);
    output.remove_prefix(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // With exceptions off, a line that is no JSON gives a discarded value, which the is_object
    // check turns away.
    const nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
    Diagnostic diagnostic;
    if (!object.is_object() || !ReadSpan(object, diagnostic) ||
        !ReadText(object, "message", diagnostic.message) || diagnostic.message.empty() ||
        !ReadText(object, "hint", diagnostic.hint))
      return std::nullopt;
    auto related = object.find("related");
    if (related == object.end() || !related->is_array()) return std::nullopt;
    for (const nlohmann::json& place : *related) {
      RelatedPlace read;
      if (!place.is_object() || !ReadSpan(place, read) || !ReadText(place, "message", read.message))
        return std::nullopt;
      diagnostic.related.push_back(std::move(read));
    }
    // A note (a NUL that ends the program) is no mistake of the drawing.
    auto severity = object.find("severity");
    // Notes are dropped only after the checks above, so a malformed one still refuses the whole
    // output; output of notes alone ends as nullopt.
    if (severity != object.end() && *severity == "note") continue;
    diagnostics.push_back(std::move(diagnostic));
  }
  if (diagnostics.empty()) return std::nullopt;
  return diagnostics;
}

std::optional<DrawingFacts> DrawingFactsOf(std::string_view svg) {
  // The last match is taken, as the metadata stands at the end.
  size_t start = svg.rfind("<metadata id=\"turtle\"");
  if (start == std::string_view::npos) return std::nullopt;
  size_t end = svg.find('>', start);
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view tag = svg.substr(start, end - start);
  std::optional<std::string_view> lines = Attribute(tag, "data-lines");
  long count = 0;
  if (!lines) return std::nullopt;
  // The number must fill the value: for 12a parsing stops at the a, short of the end, and the
  // check below refuses it.
  auto [stop, error] = std::from_chars(lines->data(), lines->data() + lines->size(), count);
  std::optional<bool> cut = Flag(tag, "data-cut");
  std::optional<bool> offPage = Flag(tag, "data-off-page");
  if (error != std::errc() || stop != lines->data() + lines->size() || count < 0 || !cut ||
      !offPage)
    return std::nullopt;
  return DrawingFacts{count, *cut, *offPage};
}
