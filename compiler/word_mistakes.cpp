/*
 * Turns a word the program can't use into a message and a hint, trying exact matches before near
 * misses. AdviseWord picks the rules by the place where the word stands: ColourHint after FARBE,
 * StatementHint where a statement begins, and a plain example where a number is wanted. The tables
 * are compared with the word as Normalised writes it, or in capitals for the keywords. The wording
 * passed in translates a pattern before Format fills it. AdviseLetterDigits works apart from
 * these, on runs of digits with letters among them.
 */
#include "word_mistakes.h"

#include <array>
#include <cstdint>

#include "utf8.h"
#include "wording.h"

namespace {

// Keywords stand in capitals and colours in lower case. OneOf and OneEditApart compare bytes
// exactly, so a caller brings the word to the table's form first.
constexpr std::array<std::string_view, 5> kKeywords = {"VW", "RE", "WH", "FARBE", "STIFT"};
constexpr std::array<std::string_view, 5> kColours = {"rot", "blau", "gruen", "gelb", "schwarz"};

// What a word of another language means here.
enum class Meaning { kForward, kBack, kLeft, kRight, kRepeat, kPenUp, kPenDown, kColour, kWidth };

struct KnownWord {
  std::string_view normalised;
  Meaning meaning;
};

// An entry has to be in the form Normalised returns, lower case with umlauts written out, or it
// would never match: "Rückwärts" is found as "rueckwaerts".
constexpr KnownWord kKnownWords[] = {
    {"forward", Meaning::kForward},
    {"fd", Meaning::kForward},
    {"vorwaerts", Meaning::kForward},
    {"vor", Meaning::kForward},
    {"back", Meaning::kBack},
    {"bk", Meaning::kBack},
    {"backward", Meaning::kBack},
    {"zurueck", Meaning::kBack},
    {"rueckwaerts", Meaning::kBack},
    {"left", Meaning::kLeft},
    {"lt", Meaning::kLeft},
    {"links", Meaning::kLeft},
    {"right", Meaning::kRight},
    {"rt", Meaning::kRight},
    {"rechts", Meaning::kRight},
    {"repeat", Meaning::kRepeat},
    {"wiederhole", Meaning::kRepeat},
    {"wiederholen", Meaning::kRepeat},
    {"penup", Meaning::kPenUp},
    {"pu", Meaning::kPenUp},
    {"pendown", Meaning::kPenDown},
    {"pd", Meaning::kPenDown},
    {"color", Meaning::kColour},
    {"colour", Meaning::kColour},
    {"pencolor", Meaning::kColour},
    {"pencolour", Meaning::kColour},
    {"setpencolor", Meaning::kColour},
    {"setpc", Meaning::kColour},
    {"setcolor", Meaning::kColour},
    {"setpensize", Meaning::kWidth},
    {"pensize", Meaning::kWidth},
    {"penwidth", Meaning::kWidth},
    {"setpenwidth", Meaning::kWidth},
    {"setwidth", Meaning::kWidth},
};

struct EnglishColour {
  std::string_view english;
  std::string_view german;
};
constexpr EnglishColour kEnglishColours[] = {
    {"red", "rot"}, {"blue", "blau"}, {"green", "gruen"}, {"yellow", "gelb"}, {"black", "schwarz"},
};

// The umlauts and ß as UTF-8, and how they are written out.
struct Umlaut {
  std::string_view letter;
  std::string_view written;
};
// Capital umlauts map to small letters too, because Normalised copies the written form without
// lowering it.
constexpr Umlaut kUmlauts[] = {
    {"\xC3\xA4", "ae"}, {"\xC3\xB6", "oe"}, {"\xC3\xBC", "ue"}, {"\xC3\x84", "ae"},
    {"\xC3\x96", "oe"}, {"\xC3\x9C", "ue"}, {"\xC3\x9F", "ss"},
};

std::string AsciiUpper(std::string_view word) {
  std::string upper(word);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// Umlauts keep their bytes here, unlike in Normalised. ColourHint relies on that difference to
// tell a mere mistake of case from an umlaut.
std::string AsciiLower(std::string_view word) {
  std::string lower(word);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// The first umlaut or ß of the word; nullptr when it has none.
const Umlaut* FirstUmlaut(std::string_view word) {
  for (size_t at = 0; at < word.size(); ++at) {
    for (const Umlaut& umlaut : kUmlauts) {
      // substr stops at the end of the word, so a sequence cut short there compares unequal.
      if (word.substr(at, umlaut.letter.size()) == umlaut.letter) return &umlaut;
    }
  }
  return nullptr;
}

// Whether one letter added, left out, changed or two swapped turn `a`
// into `b`; both ASCII.
bool OneEditApart(std::string_view a, std::string_view b) {
  if (a == b) return false;
  // With `a` the shorter one, a letter added and a letter left out become the same case.
  if (a.size() > b.size()) std::swap(a, b);
  if (b.size() - a.size() > 1) return false;
  size_t front = 0;
  while (front < a.size() && a[front] == b[front]) ++front;
  // The first difference must be the extra letter, with equal rests after it. "rot" and "rott"
  // agree for 3 letters, and then nothing is left on either side.
  if (a.size() < b.size()) return a.substr(front) == b.substr(front + 1);
  if (a.substr(front + 1) == b.substr(front + 1)) return true;  // changed
  // At equal lengths only a swap of neighbours remains: "gebl" and "gelb" part at index 2, where
  // b, l stands against l, b. The length test comes first to keep the indexes inside both words.
  return front + 1 < a.size() && a[front] == b[front + 1] && a[front + 1] == b[front] &&
         a.substr(front + 2) == b.substr(front + 2);  // swapped
}

// The one candidate a near miss of `word` means; empty when none or
// several. Words shorter than three letters are too short to guess at.
template <size_t N>
std::string_view NearMiss(std::string_view word,
                          const std::array<std::string_view, N>& candidates) {
  if (word.size() < 3) return {};
  std::string_view found;
  for (std::string_view candidate : candidates) {
    if (!OneEditApart(word, candidate)) continue;
    // A second match makes the guess ambiguous, so none is given: "VWH" is one letter away from
    // both VW and WH.
    if (!found.empty()) return {};
    found = candidate;
  }
  return found;
}

template <size_t N>
bool OneOf(std::string_view word, const std::array<std::string_view, N>& words) {
  for (std::string_view candidate : words) {
    if (candidate == word) return true;
  }
  return false;
}

// The colour a word means in any spelling the rules know: its case, its
// umlauts or its English name; empty for none.
std::string_view ColourMeant(std::string_view word) {
  std::string normalised = Normalised(word);
  for (std::string_view colour : kColours) {
    // Returns the table's entry rather than `normalised`, a local string that a returned view
    // would outlive.
    if (colour == normalised) return colour;
  }
  for (const EnglishColour& colour : kEnglishColours) {
    if (colour.english == normalised) return colour.german;
  }
  return {};
}

// n degrees to the left as a turn to the right: 360 - n, modulo 360.
std::string LeftAsRight(std::string_view digits) {
  uint32_t rest = 0;
  // Reducing at each digit keeps `rest` below 360, so a number of any length can't overflow. 450
  // leaves 90 and gives 270; 360 leaves 0, and the last modulo turns 360 - 0 into 0. The input
  // must be digits only.
  for (char digit : digits) rest = (rest * 10 + static_cast<uint32_t>(digit - '0')) % 360;
  return std::to_string((360 - rest) % 360);
}

// An empty `number` means that no digits followed the word; `otherwise` is then shown as it
// stands, so it must be a whole statement, keyword included.
std::string WithNumber(std::string_view keyword, std::string_view number,
                       std::string_view otherwise) {
  if (number.empty()) return std::string(otherwise);
  return std::string(keyword) + " " + Shortened(number);
}

// The braces may hold temporary strings: they live until Format has returned a string of its own.
std::string MeaningHint(Meaning meaning, std::string_view number, const Wording& say) {
  switch (meaning) {
    case Meaning::kForward:
      return Format(say(N_("VW means forward: %s")), {WithNumber("VW", number, "VW 100")});
    case Meaning::kBack:
      return Format(say(N_("To go back, turn first: RE 180, then %s")),
                    {WithNumber("VW", number, "VW 100")});
    case Meaning::kLeft:
      // Without a number the hint shows 270, the right turn that equals 90 degrees to the left.
      return Format(say(N_("You can only turn right: for a left turn, write %s")),
                    {"RE " + (number.empty() ? std::string("270") : LeftAsRight(number))});
    case Meaning::kRight:
      return Format(say(N_("RE means turn right: %s")), {WithNumber("RE", number, "RE 90")});
    case Meaning::kRepeat:
      // The digits typed become the count and a sample body completes the statement: "repeat 5"
      // gives "WH 5 [ VW 100 RE 90 ]".
      return Format(
          say(N_("WH means repeat: %s")),
          {number.empty() ? ExampleOf("WH") : "WH " + Shortened(number) + " [ VW 100 RE 90 ]"});
    case Meaning::kPenUp:
      return std::string(say(N_("There is no pen up: every VW draws a line")));
    case Meaning::kPenDown:
      return std::string(say(N_("The pen is always down: every VW draws a line")));
    case Meaning::kColour:
      return Format(say(N_("FARBE sets the colour: %s")), {"FARBE rot"});
    case Meaning::kWidth:
      return Format(say(N_("STIFT sets the width of the pen: %s")),
                    {WithNumber("STIFT", number, "STIFT 3")});
  }
  return {};
}

std::string ColourHint(std::string_view word, const Wording& say) {
  std::string normalised = Normalised(word);
  for (std::string_view colour : kColours) {
    // "GELB" matches here, while "GRÜN" keeps its umlaut bytes and goes on to the next test.
    if (AsciiLower(word) == colour)
      return Format(say(N_("Colour names are lower case: %s")), {colour});
    if (normalised == colour) {
      // Searches the word as typed, since `normalised` no longer holds the umlaut: "Grün" yields
      // the advice to write ü as ue.
      const Umlaut* umlaut = FirstUmlaut(word);
      if (umlaut)
        // TRANSLATORS: %1$s is an umlaut or ß as typed, %2$s how it is
        // written out (ue), %3$s the colour name.
        return Format(say(N_("Write %1$s as %2$s: %3$s")),
                      {umlaut->letter, umlaut->written, colour});
      return Format(say(N_("Colour names are lower case: %s")), {colour});
    }
  }
  for (const EnglishColour& colour : kEnglishColours) {
    if (colour.english == normalised)
      return Format(say(N_("The colours have German names here: %s")), {colour.german});
  }
  if (std::string_view near = NearMiss(normalised, kColours); !near.empty())
    return Format(say(N_("Did you mean %s?")), {near});
  return std::string(say(N_("The colours are rot, blau, gruen, gelb and schwarz")));
}

std::string StatementHint(std::string_view word, std::string_view number, const Wording& say) {
  std::string normalised = Normalised(word);
  for (const KnownWord& known : kKnownWords) {
    if (known.normalised == normalised) return MeaningHint(known.meaning, number, say);
  }
  std::string upper = AsciiUpper(word);
  if (OneOf(upper, kKeywords)) return Format(say(N_("Write it in capital letters: %s")), {upper});
  // Colours are tried before near misses of keywords: "red" means rot, though its capitals RED are
  // also one letter away from RE.
  std::string_view colour = ColourMeant(word);
  if (colour.empty()) colour = NearMiss(normalised, kColours);
  if (!colour.empty())
    return Format(say(N_("Write FARBE before the colour: %s")), {"FARBE " + std::string(colour)});
  if (std::string_view near = NearMiss(upper, kKeywords); !near.empty())
    return Format(say(N_("Did you mean %s?")), {near});
  return std::string(say(N_("A statement begins with VW, RE, WH, FARBE or STIFT")));
}

}  // namespace

// An umlaut takes both its bytes in one step, so "GRÜN" becomes "gruen". Bytes that match no table
// entry and are no ASCII capital, such as those of other alphabets, are copied unchanged.
std::string Normalised(std::string_view word) {
  std::string result;
  for (size_t at = 0; at < word.size();) {
    const Umlaut* found = nullptr;
    for (const Umlaut& umlaut : kUmlauts) {
      if (word.substr(at, umlaut.letter.size()) == umlaut.letter) found = &umlaut;
    }
    if (found) {
      result += found->written;
      at += found->letter.size();
      continue;
    }
    char c = word[at++];
    result += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return result;
}

std::string ExampleOf(std::string_view keyword) {
  if (keyword == "VW") return "VW 100";
  if (keyword == "RE") return "RE 90";
  if (keyword == "WH") return "WH 4 [ VW 100 RE 90 ]";
  if (keyword == "STIFT") return "STIFT 3";
  return "FARBE rot";
}

Advice AdviseWord(std::string_view word, const WordContext& context, const Wording& say) {
  std::string shown = Shortened(word);
  switch (context.place) {
    case WordPlace::kColour:
      // TRANSLATORS: %s is the word as it was typed; quote it as your
      // language quotes words.
      return {Format(say(N_("I don't know the colour '%s'")), {shown}), ColourHint(word, say)};
    // The keyword must be set for this place: it is printed in the hint and selects the example.
    case WordPlace::kNumber:
      return {Format(say(N_("'%s' is not a number")), {shown}),
              Format(say(N_("%1$s needs a number, for example %2$s")),
                     {context.keyword, ExampleOf(context.keyword)})};
    // Goes on to the statement rules below, which alone use the number after the word.
    case WordPlace::kStatement:
      break;
  }
  return {Format(say(N_("I don't know the word '%s'")), {shown}),
          StatementHint(word, context.number, say)};
}

Advice AdviseLetterDigits(std::string_view run, const Wording& say) {
  std::string digits(run);
  char letter = 0;
  for (char& c : digits) {
    if (c >= '0' && c <= '9') continue;
    // The first letter decides which hint is given, but every letter is replaced: "1Ol" is
    // explained by its O and shown as 101.
    if (letter == 0) letter = c;
    c = c == 'O' || c == 'o' ? '0' : '1';
  }
  std::string shownLetter(1, letter);
  std::string hint = letter == 'O' || letter == 'o'
                         ? Format(say(N_("That is the letter %1$s, not the digit 0: %2$s")),
                                  {shownLetter, Shortened(digits)})
                         : Format(say(N_("That is the letter %1$s, not the digit 1: %2$s")),
                                  {shownLetter, Shortened(digits)});
  return {Format(say(N_("'%s' is not a number")), {Shortened(run)}), hint};
}
