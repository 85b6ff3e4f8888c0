#include "words.h"

#include <boost/locale/format.hpp>
#include <boost/locale/formatting.hpp>
#include <boost/locale/generator.hpp>
#include <boost/locale/gnu_gettext.hpp>
#include <boost/locale/message.hpp>
#include <iomanip>
#include <mutex>
#include <sstream>

#include "text.h"

namespace {

constexpr std::string_view kEnglish = "en";
constexpr char kDomain[] = "turtle2pdf";

}  // namespace

// A language and its locale, made when it is first used: making one reads
// the language's data from ICU (some milliseconds), which a start of the
// service, or a service that meets no other language, need not pay for.
struct Words::Language {
  std::string name;
  std::string_view catalog;  // the .mo file; empty for English
  mutable std::once_flag made;
  mutable std::locale locale;
  mutable bool translates = false;
  mutable std::string decimalMark = ".";
};

std::string FillPlaces(std::string_view pattern, std::span<const std::string> values) {
  std::string filled;
  filled.reserve(pattern.size());
  for (size_t i = 0; i < pattern.size();) {
    size_t close = pattern[i] == '{' ? pattern.find('}', i + 1) : std::string_view::npos;
    if (close != std::string_view::npos && close > i + 1 && close - i <= 4) {
      std::string_view digits = pattern.substr(i + 1, close - i - 1);
      size_t number = 0;
      bool valid = digits[0] != '0';
      for (char c : digits) {
        valid = valid && c >= '0' && c <= '9';
        number = number * 10 + static_cast<size_t>(c - '0');
      }
      if (valid && number <= values.size()) {
        filled += values[number - 1];
        i = close + 1;
        continue;
      }
    }
    filled += pattern[i++];
  }
  return filled;
}

const Words& Words::Builtin() {
  static const Words words(EmbeddedCatalogs());
  return words;
}

Words::Words(std::span<const EmbeddedCatalog> catalogs) {
  auto english = std::make_unique<Language>();
  english->name = kEnglish;
  languages_.push_back(std::move(english));
  for (const EmbeddedCatalog& catalog : catalogs) {
    if (catalog.language == kEnglish || Find(catalog.language)) continue;
    auto language = std::make_unique<Language>();
    language->name = catalog.language;
    language->catalog = catalog.bytes;
    languages_.push_back(std::move(language));
  }
  for (const auto& language : languages_) names_.push_back(language->name);
}

Words::~Words() = default;

bool Words::Speaks(std::string_view language) const { return Find(language) != nullptr; }

const Words::Language* Words::Find(std::string_view language) const {
  for (const auto& known : languages_) {
    if (known->name == language) return known.get();
  }
  return nullptr;
}

const Words::Language& Words::Loaded(const Language& language) const {
  std::call_once(language.made, [&] {
    // English is the source strings' own, with a decimal point: it needs
    // no locale.
    if (language.catalog.empty()) return;
    namespace locale = boost::locale;
    locale::generator generator;
    language.locale = generator(language.name + ".UTF-8");
    if (!language.catalog.empty()) {
      locale::gnu_gettext::messages_info info;
      info.language = language.name;
      info.encoding = "UTF-8";
      info.domains.emplace_back(kDomain);
      info.paths.emplace_back("");
      const std::string wanted = "/" + language.name + "/LC_MESSAGES/" + kDomain + ".mo";
      const std::string_view bytes = language.catalog;
      info.callback = [wanted, bytes](const std::string& file, const std::string&) {
        return file == wanted ? std::vector<char>(bytes.begin(), bytes.end()) : std::vector<char>();
      };
      try {
        language.locale =
            std::locale(language.locale, locale::gnu_gettext::create_messages_facet<char>(info));
        language.translates = true;
      } catch (const std::exception&) {
        // A catalog that does not read leaves the language's words English.
      }
    }
    std::ostringstream number;
    number.imbue(language.locale);
    number << locale::as::number << std::fixed << std::setprecision(1) << 1.5;
    const std::string written = number.str();
    if (written.size() >= 3 && written.front() == '1' && written.back() == '5')
      language.decimalMark = written.substr(1, written.size() - 2);
  });
  return language;
}

std::string Words::Translate(std::string_view language, const char* english) const {
  const Language* found = Find(language);
  if (!found || found->catalog.empty()) return english;
  const Language& loaded = Loaded(*found);
  if (!loaded.translates) return english;
  return boost::locale::translate(english).str(loaded.locale);
}

std::string Words::Translate(std::string_view language, PluralText english, uint64_t n) const {
  const Language* found = Find(language);
  if (!found || found->catalog.empty() || !Loaded(*found).translates)
    return n == 1 ? english.one : english.other;
  // Boost.Locale counts in int: a larger count takes the form of one that
  // fits and ends in the same six digits, which is all a plural rule reads.
  const int count =
      n > 1000000000 ? 1000000000 + static_cast<int>(n % 1000000) : static_cast<int>(n);
  return boost::locale::translate(english.one, english.other, count).str(found->locale);
}

const std::string& Words::DecimalMark(std::string_view language) const {
  const Language* found = Find(language);
  return Loaded(found ? *found : *languages_.front()).decimalMark;
}

const Wording& EnglishWording() {
  static const Wording english(Words::Builtin(), kEnglish);
  return english;
}

Wording::Wording(const Words& words, std::string_view language)
    : words_(words), language_(words.Speaks(language) ? language : kEnglish) {}

std::string Wording::operator()(const char* english,
                                std::initializer_list<Argument> arguments) const {
  return Fill(words_.Translate(language_, english), arguments);
}

std::string Wording::operator()(PluralText english, uint64_t n,
                                std::initializer_list<Argument> arguments) const {
  return Fill(words_.Translate(language_, english, n), arguments);
}

std::string Wording::Fill(const std::string& pattern,
                          std::initializer_list<Argument> arguments) const {
  if (arguments.size() == 0) return pattern;
  std::vector<std::string> values;
  values.reserve(arguments.size());
  for (const Argument& argument : arguments) values.push_back(Formatted(argument));
  return FillPlaces(pattern, values);
}

std::string Wording::Formatted(const Argument& argument) const {
  struct Visitor {
    const Wording& wording;
    std::string operator()(std::string_view text) const { return std::string(text); }
    std::string operator()(long long count) const { return wording.Count(count); }
    std::string operator()(ByteSize size) const { return wording.Size(size.bytes); }
    std::string operator()(Duration duration) const { return wording.Time(duration.value); }
  };
  return std::visit(Visitor{*this}, argument.value());
}

std::string Wording::Size(uint64_t bytes) const {
  const RoundedSize size = RoundBytes(bytes);
  std::string number = std::to_string(size.whole);
  if (size.tenths) number += decimalMark() + std::to_string(size.tenths);
  switch (size.unit) {
    case RoundedSize::kBytes:
      return (*this)(NP_("{1} byte", "{1} bytes"), size.whole, {number});
    case RoundedSize::kKB:
      return (*this)(N_("{1} KB"), {number});
    case RoundedSize::kMB:
      return (*this)(N_("{1} MB"), {number});
    case RoundedSize::kGB:
      break;
  }
  return (*this)(N_("{1} GB"), {number});
}

std::string Wording::Time(std::chrono::seconds duration) const {
  const RoundedDuration rounded = RoundDuration(duration);
  const uint64_t n = rounded.count < 0 ? 0 : static_cast<uint64_t>(rounded.count);
  switch (rounded.unit) {
    case RoundedDuration::kSeconds:
      return (*this)(NP_("{1} second", "{1} seconds"), n, {rounded.count});
    case RoundedDuration::kMinutes:
      return (*this)(NP_("{1} minute", "{1} minutes"), n, {rounded.count});
    case RoundedDuration::kHours:
      break;
  }
  return (*this)(NP_("{1} hour", "{1} hours"), n, {rounded.count});
}
