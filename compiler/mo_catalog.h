// A compiled message catalog (.mo) read in place: the English source
// strings and their translations, with the plural rule of its header. It
// reads bytes that stay alive as long as it does, such as a catalog built
// into the program, and refuses any that are not a well-formed catalog.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "plural_rule.h"

class MoCatalog {
 public:
  // nullopt when the bytes are no catalog: a wrong magic number or
  // revision, or a table or string that reaches past the end.
  static std::optional<MoCatalog> Read(std::string_view bytes);

  // The translation of `english`; nullopt when the catalog has none.
  std::optional<std::string_view> Find(std::string_view english) const;
  // The form of the plural translation of `english` that `n` takes;
  // nullopt when the catalog has none, or no such form.
  std::optional<std::string_view> FindPlural(std::string_view english, uint64_t n) const;

  const PluralRule& plural() const { return plural_; }

 private:
  MoCatalog() = default;
  uint32_t Word(size_t offset) const;
  // The string whose length and offset stand at `entry`.
  std::string_view StringAt(size_t entry) const;
  // The index of the entry whose source is `english`, or count_.
  uint32_t IndexOf(std::string_view english) const;

  std::string_view bytes_;
  bool swapped_ = false;
  bool sorted_ = true;
  uint32_t count_ = 0;
  uint32_t originals_ = 0;
  uint32_t translations_ = 0;
  PluralRule plural_;
};
