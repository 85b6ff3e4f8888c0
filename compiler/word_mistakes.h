// The common mistakes in a word that is no token, each with its fix: the
// other languages' and the long German words for the commands, keywords
// in the wrong case, colour names in capitals, with umlauts or in English,
// near misses, and the letters O and l typed for the digits 0 and 1. Each
// is found by a rule on the word itself, wherever it stands.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class Wording;

// What the program wants where the word stands.
enum class WordPlace {
  kStatement,  // a statement begins
  kColour,     // after FARBE
  kNumber,     // after VW, RE, WH or STIFT
};

struct Advice {
  std::string message;  // what is wrong, naming the word
  std::string hint;     // how to fix it
};

struct WordContext {
  WordPlace place = WordPlace::kStatement;
  std::string_view keyword;  // the keyword before, for kNumber
  std::string_view number;   // the digits right after the word, if any
};

// The word: letters only, ASCII or not.
Advice AdviseWord(std::string_view word, const WordContext& context, const Wording& say);

// A run of digits and the letters O, o, l and I, with at least one letter:
// what it says when it is meant as a number.
Advice AdviseLetterDigits(std::string_view run, const Wording& say);

// The word in lower case with the umlauts and ß written out (ae, oe, ue,
// ss), as the rules compare it.
std::string Normalised(std::string_view word);

// An example of the statement that begins with `keyword` ("VW 100").
std::string ExampleOf(std::string_view keyword);
