#include "scanner.h"

#include <array>
#include <cstdint>
#include <initializer_list>

#include "console.h"

namespace {

// The ten token patterns, in the order they are tried. Each is matched by
// hand rather than by a regular-expression engine, which keeps every step
// proportional to the length of the token it finds; the expression is kept
// beside its matcher as the definition of what it accepts.
struct TokenPattern {
  const char* expression;
  int32_t id;
  // Either a set of characters (taken once, or as a run when `run` is set)
  // or a list of literal alternatives, tried from left to right.
  std::string_view charset;
  bool run;
  std::initializer_list<std::string_view> words;
};

constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kWhiteSpace = " \t\n\r\f";

const std::array<TokenPattern, 10> kPatterns = {{
    {"^([0-9]+)", NUMBER, kDigits, true, {}},
    {"^(\\[)", LBRACK, {}, false, {"["}},
    {"^(\\])", RBRACK, {}, false, {"]"}},
    {"^(VW)", VW, {}, false, {"VW"}},
    {"^(RE)", RE, {}, false, {"RE"}},
    {"^(WH)", WH, {}, false, {"WH"}},
    {"^(FARBE)", FARBE, {}, false, {"FARBE"}},
    {"^(STIFT)", STIFT, {}, false, {"STIFT"}},
    {"^(rot|blau|gruen|gelb|schwarz)", COLOR, {}, false,
     {"rot", "blau", "gruen", "gelb", "schwarz"}},
    {"^([\\r\\s\\t\\n])", IGNORE, kWhiteSpace, false, {}},
}};

// Per byte: the patterns that can match text beginning with it (a bit per
// pattern), so that a step tries only those; and, for the patterns that
// are character sets, whether it belongs to the set.
struct PatternIndex {
  std::array<uint16_t, 256> candidates{};
  std::array<std::array<bool, 256>, kPatterns.size()> inSet{};
  size_t whiteSpace = 0;  // the pattern of the dropped characters
};

PatternIndex BuildIndex() {
  PatternIndex index;
  for (size_t p = 0; p < kPatterns.size(); ++p) {
    if (kPatterns[p].id == IGNORE) index.whiteSpace = p;
    for (char c : kPatterns[p].charset) {
      index.inSet[p][static_cast<unsigned char>(c)] = true;
      index.candidates[static_cast<unsigned char>(c)] |= 1u << p;
    }
    for (std::string_view word : kPatterns[p].words)
      index.candidates[static_cast<unsigned char>(word[0])] |= 1u << p;
  }
  return index;
}

const PatternIndex kIndex = BuildIndex();

bool StartsWith(std::string_view text, std::string_view word) {
  if (word.size() > text.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (text[i] != word[i]) return false;
  }
  return true;
}

// Length of the pattern's match at the front of text; 0 for no match.
size_t MatchLength(size_t p, std::string_view text) {
  const TokenPattern& pattern = kPatterns[p];
  if (!pattern.charset.empty()) {
    const std::array<bool, 256>& inSet = kIndex.inSet[p];
    size_t length = 0;
    while (length < text.size() && inSet[static_cast<unsigned char>(text[length])]) {
      ++length;
      if (!pattern.run) break;
    }
    return length;
  }
  for (std::string_view word : pattern.words) {
    if (StartsWith(text, word)) return word.size();
  }
  return 0;
}

}  // namespace

AToken MatchToken(std::string_view text) {
  AToken best;
  if (text.empty()) return best;
  unsigned candidates = kIndex.candidates[static_cast<unsigned char>(text[0])];
  while (candidates != 0) {  // in pattern order, so that the earlier wins a tie
    size_t p = static_cast<size_t>(__builtin_ctz(candidates));
    candidates &= candidates - 1;
    size_t length = MatchLength(p, text);
    if (length > best.Text.size()) best = {kPatterns[p].id, text.substr(0, length)};
  }
  return best;
}

bool TokenSource::ScanTokens(std::string_view text, Console& console) {
  // About one token per two bytes in dense programs; untouched capacity
  // costs address space only.
  Tokens.reserve(Tokens.size() + text.size() / 2);
  const std::array<bool, 256>& isBlank = kIndex.inSet[kIndex.whiteSpace];
  size_t pos = 0;
  while (pos < text.size()) {
    // White space is matched one character at a time and dropped, so a run
    // of it can be passed over at once.
    if (isBlank[static_cast<unsigned char>(text[pos])]) {
      ++pos;
      continue;
    }
    std::string_view remaining = text.substr(pos);
    AToken token = MatchToken(remaining);
    if (token.ID == 0) {
      console.Line(remaining);
      console.Line("");
      console.Line("No matching token found!");
      return false;
    }
    if (token.ID != IGNORE) Tokens.push_back(token);
    pos += token.Text.size();
  }
  return true;
}

int32_t TokenSource::NextToken() {
  if (TokenPos < INT32_MAX) ++TokenPos;
  if (static_cast<size_t>(TokenPos) >= Tokens.size()) {
    Lexeme = {};
    return END_OF_INPUT;
  }
  Lexeme = Tokens[TokenPos].Text;
  return Tokens[TokenPos].ID;
}
