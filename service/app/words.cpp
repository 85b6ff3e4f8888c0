/*
 * Looks messages up in embedded gettext catalogs and fills their places as the language writes
 * them. The constructor of Words only records names and catalog bytes; Loaded builds a language's
 * locale on first need and must run before that locale is used. Wording binds one language, gets
 * the pattern from Words and hands it to FormatMessage with Write for the arguments. Write passes
 * sizes and durations to Size and Time, which are themselves messages of the same Wording. Where a
 * language or its catalog is lacking, the English source text comes back.
 */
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
  // Guards the three fields below, which Loaded fills through a const reference, from whichever
  // thread comes first. Read them only once Loaded has returned for this language.
  mutable std::once_flag made;
  mutable std::locale locale;
  mutable bool translates = false;
  mutable std::string decimalMark = ".";
};

const Words& Words::Builtin() {
  static const Words words(EmbeddedCatalogs());
  return words;
}

// English goes in first, so languages_.front() exists even without catalogs; DecimalMark falls
// back on it.
Words::Words(std::span<const EmbeddedCatalog> catalogs) {
  auto english = std::make_unique<Language>();
  english->name = kEnglish;
  languages_.push_back(std::move(english));
  for (const EmbeddedCatalog& catalog : catalogs) {
    // The first catalog of a language wins: a second "de", or one for "en", is passed over.
    if (catalog.language == kEnglish || Find(catalog.language)) continue;
    auto language = std::make_unique<Language>();
    language->name = catalog.language;
    // Only a view is kept, and it is read at first use, so the bytes must live as long as this
    // Words.
    language->catalog = catalog.bytes;
    languages_.push_back(std::move(language));
  }
  for (const auto& language : languages_) names_.push_back(language->name);
}

// Defined here because the unique_ptrs can only delete a Language where it is a complete type.
Words::~Words() = default;

bool Words::Speaks(std::string_view language) const { return Find(language) != nullptr; }

// Names must match byte for byte: "de-AT" does not find "de". The pointer stays good as long as
// this Words, whose list does not change after construction.
const Words::Language* Words::Find(std::string_view language) const {
  for (const auto& known : languages_) {
    if (known->name == language) return known.get();
  }
  return nullptr;
}

// Threads that meet a new language together wait here until one of them has filled its fields;
// later calls pass straight through.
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
      // Boost.Locale asks this instead of the file system. With the empty path above, German is
      // wanted as "/de/LC_MESSAGES/turtle2pdf.mo"; another name gets no bytes, which means that
      // there is no such file.
      info.callback = [wanted, bytes](const std::string& file, const std::string&) {
        return file == wanted ? std::vector<char>(bytes.begin(), bytes.end()) : std::vector<char>();
      };
      try {
        // Adds the messages to the generated locale, so its number format is kept for the sample
        // below. If the catalog throws, neither assignment happens, and the language still gets
        // its own decimal mark.
        language.locale =
            std::locale(language.locale, locale::gnu_gettext::create_messages_facet<char>(info));
        language.translates = true;
      } catch (const std::exception&) {
        // A catalog that does not read leaves the language's words English.
      }
    }
    // The decimal mark is read off a sample: German writes 1.5 as "1,5", and what stands between
    // the first and last byte is the mark, even when it takes several bytes. A sample without a
    // plain 1 and 5 at its ends leaves the point.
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
  // The empty source string is the catalog's header, never a message.
  if (*english == '\0') return english;
  const Language* found = Find(language);
  // Returning before Loaded spares English and unknown languages the making of a locale.
  if (!found || found->catalog.empty()) return english;
  const Language& loaded = Loaded(*found);
  if (!loaded.translates) return english;
  return boost::locale::translate(english).str(loaded.locale);
}

std::string Words::Translate(std::string_view language, PluralText english, uint64_t n) const {
  const Language* found = Find(language);
  // Loaded runs last in this test, and only for a language with a catalog. The English rule gives
  // `one` to 1 alone, so 0 takes `other`.
  if (!found || found->catalog.empty() || !Loaded(*found).translates)
    return n == 1 ? english.one : english.other;
  // Boost.Locale counts in int: a larger count takes the form of one that
  // fits and ends in the same six digits, which is all a plural rule reads.
  const int count =
      n > 1000000000 ? 1000000000 + static_cast<int>(n % 1000000) : static_cast<int>(n);
  // For n = 5000000021 the count is 1000000021; the largest possible, 1000999999, still fits a
  // 32-bit int. The locale can be read directly, as the test above has loaded it.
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

// Keeps a reference, so `words` must outlive the Wording. The language is settled here, and later
// look-ups find it.
Wording::Wording(const Words& words, std::string_view language)
    : words_(words), language_(words.Speaks(language) ? language : kEnglish) {}

std::string Wording::operator()(const char* english,
                                std::initializer_list<Argument> arguments) const {
  return Format(words_.Translate(language_, english), arguments);
}

std::string Wording::operator()(PluralText english, uint64_t n,
                                std::initializer_list<Argument> arguments) const {
  return Format(words_.Translate(language_, english, n), arguments);
}

std::string Wording::Format(std::string_view pattern, std::span<const Argument> arguments) const {
  // Without arguments the pattern is not parsed, so a "{1}" in it stays as it is.
  if (arguments.empty()) return std::string(pattern);
  return FormatMessage(pattern, arguments,
                       [this](const Argument& argument) { return Write(argument); });
}

std::string Wording::Write(const Argument& argument) const {
  struct Writer {
    const Wording& wording;
    std::string operator()(Count count) const { return std::to_string(count.value); }
    std::string operator()(Bytes bytes) const { return wording.Size(bytes.value); }
    std::string operator()(std::chrono::seconds seconds) const { return wording.Time(seconds); }
    std::string operator()(const std::string& text) const { return text; }
  };
  return std::visit(Writer{*this}, argument);
}

std::string Wording::Size(uint64_t bytes) const {
  const RoundedSize size = RoundBytes(bytes);
  std::string number = std::to_string(size.whole);
  // 7 whole and 7 tenths become "7,7" in German. The number is then passed as finished text, which
  // Write leaves alone.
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
  // A negative count is shown as 0; cast to unsigned, it would become a huge number.
  const uint64_t n = rounded.count < 0 ? 0 : static_cast<uint64_t>(rounded.count);
  switch (rounded.unit) {
    case RoundedDuration::kSeconds:
      // n is given twice: once to choose the plural form, once to fill the place.
      return (*this)(NP_("{1} second", "{1} seconds"), n, {Count{n}});
    case RoundedDuration::kMinutes:
      return (*this)(NP_("{1} minute", "{1} minutes"), n, {Count{n}});
    case RoundedDuration::kHours:
      break;
  }
  return (*this)(NP_("{1} hour", "{1} hours"), n, {Count{n}});
}
