/*
 * Finds a diagnostic's text in the chosen language and fills in its arguments. WordingFor picks a
 * catalog by name, the Wording it returns uses the English text as the lookup key and as the
 * fallback, and Format then replaces the directives in whichever text came back.
 */
#include "wording.h"

#include <vector>

#include "embedded_catalogs.h"

std::string_view Wording::operator()(const char* english) const {
  if (catalog_) {
    if (std::optional<std::string_view> found = catalog_->Find(english)) return *found;
  }
  return english;
}

std::string_view Wording::operator()(PluralText english, uint64_t n) const {
  if (catalog_) {
    // The singular alone is the key; n goes along to choose the form.
    if (std::optional<std::string_view> found = catalog_->FindPlural(english.one, n)) return *found;
  }
  return n == 1 ? english.one : english.other;
}

Wording WordingFor(std::string_view language) {
  for (const EmbeddedCatalog& embedded : EmbeddedCatalogs()) {
    if (embedded.language == language) return Wording(MoCatalog::Read(embedded.bytes));
  }
  return Wording();
}

std::string Format(std::string_view pattern, std::initializer_list<std::string_view> arguments) {
  std::vector<std::string_view> given(arguments);
  std::string text;
  size_t next = 0;
  for (size_t at = 0; at < pattern.size(); ++at) {
    if (pattern[at] != '%' || at + 1 == pattern.size()) {
      text += pattern[at];
      continue;
    }
    if (pattern[at + 1] == '%') {
      text += '%';
      ++at;
      continue;
    }
    size_t end = at + 1, position = 0;
    while (end < pattern.size() && pattern[end] >= '0' && pattern[end] <= '9')
      position = position * 10 + static_cast<size_t>(pattern[end++] - '0');
    size_t index = next;
    if (position > 0 && end + 1 < pattern.size() && pattern[end] == '$' &&
        pattern[end + 1] == 's') {
      // Numbered directives let a translation reorder the arguments and leave `next` alone: "%2$s
      // %1$s" with a and b gives "b a".
      index = position - 1;
      end += 1;
    } else if (end == at + 1 && pattern[end] == 's') {
      ++next;
    } else {
      // Copies just the "%" and reads on as plain text, so "5% of" stays as it is.
      text += pattern[at];
      continue;
    }
    if (index < given.size()) text += given[index];
    at = end;
  }
  return text;
}
