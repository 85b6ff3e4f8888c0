// The words the diagnostics say, in the language asked for. The English
// source strings stand in the code, marked for the catalogs: N_ for a text,
// NP_ for a text with its plural, both extracted by xgettext
// (po/update-catalogs). A language is a catalog built into the program;
// nothing is looked up in the environment or on disk.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "mo_catalog.h"

#define N_(text) text
#define NP_(one, other) (PluralText{one, other})

// An English text for one and for any other count.
struct PluralText {
  const char* one;
  const char* other;
};

class Wording {
 public:
  // English: the source strings as they stand.
  Wording() = default;
  explicit Wording(std::optional<MoCatalog> catalog) : catalog_(std::move(catalog)) {}

  // The translation, or the English text when the catalog has none.
  std::string_view operator()(const char* english) const;
  std::string_view operator()(PluralText english, uint64_t n) const;

 private:
  std::optional<MoCatalog> catalog_;
};

// The wording of a language by its catalog's name ("de"); English for "en"
// and for any name without a catalog, or when the catalog is unreadable.
Wording WordingFor(std::string_view language);

// `pattern` with "%s" replaced by the next argument, "%N$s" by the N-th,
// and "%%" by "%". A directive without its argument is left out.
std::string Format(std::string_view pattern, std::initializer_list<std::string_view> arguments);
