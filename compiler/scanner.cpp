#include "scanner.h"

#include <array>
#include <bit>
#include <cstdint>

#include "console.h"
#include "source_text.h"

namespace {

// The ten token patterns, in the order they are tried. Each is matched by
// hand rather than by a regular-expression engine, which keeps every step
// proportional to the length of the token it finds; the expression is kept
// beside its matcher as the definition of what it accepts.
struct TokenPattern {
  const char* expression;
  int32_t id;
  // Either a set of characters (taken once, or as a run when `run` is set)
  // or literal alternatives, tried from left to right up to the first empty.
  std::string_view charset;
  bool run;
  std::array<std::string_view, 5> words;
};

constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kWhiteSpace = " \t\n\r\f";

constexpr std::array<TokenPattern, 10> kPatterns = {{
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
// pattern), so that a step tries only those, and the one pattern when there
// is only one; and, for the patterns that are character sets, whether it
// belongs to the set.
struct PatternIndex {
  static constexpr int8_t kSeveral = -1;
  std::array<uint16_t, 256> candidates{};
  std::array<int8_t, 256> only{};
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
    for (std::string_view word : kPatterns[p].words) {
      if (!word.empty()) index.candidates[static_cast<unsigned char>(word[0])] |= 1u << p;
    }
  }
  for (size_t c = 0; c < 256; ++c) {
    index.only[c] = std::popcount(index.candidates[c]) == 1
                        ? static_cast<int8_t>(std::countr_zero(index.candidates[c]))
                        : PatternIndex::kSeveral;
  }
  return index;
}

const PatternIndex kIndex = BuildIndex();

// A plain loop: the words are a few bytes long, too short for memcmp.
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
    if (word.empty()) break;
    if (StartsWith(text, word)) return word.size();
  }
  return 0;
}

}  // namespace

AToken MatchToken(std::string_view text) {
  if (text.empty()) return {};
  // The patterns' first characters are pairwise distinct, so one pattern
  // at most is worth trying.
  int8_t only = kIndex.only[static_cast<unsigned char>(text[0])];
  if (only != PatternIndex::kSeveral) {
    const TokenPattern& pattern = kPatterns[only];
    size_t length = 0;
    if (!pattern.charset.empty()) {
      // The first character is in the set, or the pattern would not be here.
      const std::array<bool, 256>& inSet = kIndex.inSet[only];
      length = 1;
      if (pattern.run) {
        while (length < text.size() && inSet[static_cast<unsigned char>(text[length])]) ++length;
      }
    } else {
      length = MatchLength(static_cast<size_t>(only), text);
      if (length == 0) return {};
    }
    return {pattern.id, {text.data(), length}};
  }
  AToken best;
  unsigned candidates = kIndex.candidates[static_cast<unsigned char>(text[0])];
  while (candidates != 0) {  // in pattern order, so that the earlier wins a tie
    size_t p = static_cast<size_t>(std::countr_zero(candidates));
    candidates &= candidates - 1;
    size_t length = MatchLength(p, text);
    if (length > best.Text.size()) best = {kPatterns[p].id, text.substr(0, length)};
  }
  return best;
}

AToken TokenCursor::Next() {
  // White space is matched one character at a time and dropped, so a run
  // of it can be passed over at once.
  const std::array<bool, 256>& isBlank = kIndex.inSet[kIndex.whiteSpace];
  while (pos_ < text_.size() && isBlank[static_cast<unsigned char>(text_[pos_])]) ++pos_;
  AToken token = MatchToken({text_.data() + pos_, text_.size() - pos_});
  pos_ += token.Text.size();
  return token;
}

bool TokenSource::ScanTokens(Console& console) const {
  TokenCursor cursor(text_);
  while (cursor.Next().ID != 0) {
  }
  std::string_view rest = cursor.Rest();
  if (rest.empty()) return true;
  WriteLines(rest, console.Bytes());
  console.Line("");
  console.Line("");
  console.Line("No matching token found!");
  return false;
}

int32_t TokenSource::NextToken() {
  if (TokenPos < INT32_MAX) ++TokenPos;
  AToken token = cursor_.Next();
  Lexeme = token.Text;
  return token.ID;
}
