// What the service says to people, in the language of the request. The
// English source strings stand in the code, marked for the catalogs (N_
// for a text, NP_ for a text with its plural, both extracted by xgettext
// through po/update-catalogs); po/LANG.po translates them, compiled into
// the program. They are looked up for each request by its language, never
// through the process's locale, so no system locale needs to be installed.
//
// A message is one whole sentence with numbered places, "{1}", "{2}",
// filled with typed arguments when the answer is made: a text, a count, a
// size or a duration, each written as the language writes it ("7,7 MB" in
// German, "7.7 MB" in English).
//
// This is the application layer's: the layers below hand up reasons and
// figures, and only the pages and answers put them into words.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "embedded_catalogs.h"
#include "message.h"

#define NP_(one, other) (PluralText{one, other})

// An English text for one and for any other count.
struct PluralText {
  const char* one;
  const char* other;
};

class Wording;

// The catalogs of a program: English, the language of the source strings,
// and one language for each catalog.
class Words {
 public:
  // The catalogs built into the service from po/*.po.
  static const Words& Builtin();
  explicit Words(std::span<const EmbeddedCatalog> catalogs);
  ~Words();
  Words(const Words&) = delete;
  Words& operator=(const Words&) = delete;

  // "en" first, then each catalog's language as its file is named ("de").
  const std::vector<std::string>& Languages() const { return names_; }
  bool Speaks(std::string_view language) const;

  // The translation of `english`, or `english` when the language has
  // none, or no catalog.
  std::string Translate(std::string_view language, const char* english) const;
  // The plural form that `n` takes in the language.
  std::string Translate(std::string_view language, PluralText english, uint64_t n) const;
  // The mark between a number's whole part and its decimals: "," in German.
  const std::string& DecimalMark(std::string_view language) const;

 private:
  struct Language;
  const Language* Find(std::string_view language) const;
  const Language& Loaded(const Language& language) const;

  std::vector<std::unique_ptr<Language>> languages_;
  std::vector<std::string> names_;
};

class Wording;
// The built-in catalogs' English, for what is said before a request is known.
const Wording& EnglishWording();

// The words of one language, as a request uses them: the arguments of a
// message (base/reason.h's Argument) are written as the language writes
// them.
class Wording {
 public:
  // `language` should be one that `words` speaks; any other is English.
  Wording(const Words& words, std::string_view language);

  const std::string& language() const { return language_; }
  const Words& words() const { return words_; }
  const std::string& decimalMark() const { return words_.DecimalMark(language_); }
  // The translation alone, its places left for the caller to fill.
  std::string Translate(const char* english) const { return words_.Translate(language_, english); }

  // The translated message, its places filled.
  std::string operator()(const char* english, std::initializer_list<Argument> arguments = {}) const;
  // The form for `n`, its places filled (give `n` again to show it).
  std::string operator()(PluralText english, uint64_t n,
                         std::initializer_list<Argument> arguments = {}) const;
  // `pattern`, translated already, with its places filled.
  std::string Format(std::string_view pattern, std::span<const Argument> arguments) const;
  // One argument as the language writes it.
  std::string Write(const Argument& argument) const;

  // "812 bytes", "1 KB", "7.7 MB": binary units, one decimal below 10 (left
  // out when it is 0) and none above, as FormatBytes writes English.
  std::string Size(uint64_t bytes) const;
  // "1 second", "15 minutes", "2 hours", as FormatDuration rounds them.
  std::string Time(std::chrono::seconds duration) const;

 private:
  const Words& words_;
  std::string language_;
};
