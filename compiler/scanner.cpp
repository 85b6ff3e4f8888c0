#include "scanner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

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
    {"^(rot|blau|gruen|gelb|schwarz)",
     COLOR,
     {},
     false,
     {"rot", "blau", "gruen", "gelb", "schwarz"}},
    {"^([\\r\\s\\t\\n])", IGNORE, kWhiteSpace, false, {}},
}};

// A word as bits of one 8-byte load, for the texts with 8 bytes to spare.
struct WordBits {
  uint64_t bits = 0;
  uint64_t mask = 0;
};

WordBits BitsOf(std::string_view word) {
  WordBits result;
  unsigned char ones[8] = {};
  std::fill_n(ones, word.size(), 0xFF);
  std::memcpy(&result.bits, word.data(), word.size());
  std::memcpy(&result.mask, ones, sizeof ones);
  return result;
}

// Per byte: the patterns that can match text beginning with it (a bit per
// pattern), so that a step tries only those, and the one pattern when there
// is only one; for the patterns that are character sets, whether it belongs
// to the set; and the patterns' words as bits.
struct PatternIndex {
  static constexpr int8_t kSeveral = -1;
  std::array<uint16_t, 256> candidates{};
  std::array<int8_t, 256> only{};
  std::array<std::array<bool, 256>, kPatterns.size()> inSet{};
  std::array<std::array<WordBits, 5>, kPatterns.size()> wordBits{};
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
    for (size_t w = 0; w < kPatterns[p].words.size(); ++w) {
      std::string_view word = kPatterns[p].words[w];
      if (word.empty()) break;
      index.candidates[static_cast<unsigned char>(word[0])] |= 1u << p;
      index.wordBits[p][w] = BitsOf(word);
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

bool StartsWith(std::string_view text, std::string_view word, WordBits bits) {
  if (text.size() >= sizeof bits.bits) {
    uint64_t front;
    std::memcpy(&front, text.data(), sizeof front);
    return (front & bits.mask) == bits.bits;
  }
  if (word.size() > text.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (text[i] != word[i]) return false;
  }
  return true;
}

// Length of the pattern's match at the front of text; 0 for no match.
[[gnu::always_inline]] inline size_t MatchLength(size_t p, std::string_view text) {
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
  for (size_t w = 0; w < pattern.words.size() && !pattern.words[w].empty(); ++w) {
    if (StartsWith(text, pattern.words[w], kIndex.wordBits[p][w])) return pattern.words[w].size();
  }
  return 0;
}

struct Match {
  int32_t id = 0;
  size_t length = 0;
};

// The longest match of the patterns at the front of text, the earlier
// pattern winning a tie; id 0 for none.
inline Match LongestMatch(std::string_view text) {
  if (text.empty()) return {};
  // The patterns' first characters are pairwise distinct: mostly a single
  // pattern can begin here, and it alone is tried.
  int8_t only = kIndex.only[static_cast<unsigned char>(text[0])];
  if (only != PatternIndex::kSeveral) {
    const TokenPattern& pattern = kPatterns[only];
    if (pattern.charset.empty()) {
      size_t length = MatchLength(static_cast<size_t>(only), text);
      return {length == 0 ? 0 : pattern.id, length};
    }
    // The first character is in the set, or the pattern would not be here.
    const std::array<bool, 256>& inSet = kIndex.inSet[only];
    size_t length = 1;
    if (pattern.run) {
      while (length < text.size() && inSet[static_cast<unsigned char>(text[length])]) ++length;
    }
    return {pattern.id, length};
  }
  Match best;
  unsigned candidates = kIndex.candidates[static_cast<unsigned char>(text[0])];
  while (candidates != 0) {  // in pattern order, so that the earlier wins a tie
    size_t p = static_cast<size_t>(std::countr_zero(candidates));
    candidates &= candidates - 1;
    size_t length = MatchLength(p, text);
    if (length > best.length) best = {kPatterns[p].id, length};
  }
  return best;
}

// The patterns as one automaton over bytes, for the check before parsing,
// which needs to know only whether the text splits into tokens: a state
// between tokens, one inside the run of the one run pattern, and one per
// proper prefix of a word. No two patterns share a first byte and no word
// is a prefix of another, so the longest match is the path the automaton
// takes without ever looking back.
class TokenAutomaton {
 public:
  TokenAutomaton() {
    AddState();  // kBetween
    AddState();  // kInRun
    AddState();  // kFailed
    for (size_t p = 0; p < kPatterns.size(); ++p) {
      for (char c : kPatterns[p].charset) {
        auto byte = static_cast<unsigned char>(c);
        next_[kBetween][byte] = kPatterns[p].run ? kInRun : kBetween;
        if (kPatterns[p].run) next_[kInRun][byte] = kInRun;
      }
      for (std::string_view word : kPatterns[p].words) {
        if (!word.empty()) AddWord(word);
      }
    }
    // The end of a run is a place between tokens.
    for (size_t c = 0; c < 256; ++c) {
      if (next_[kInRun][c] != kInRun) next_[kInRun][c] = next_[kBetween][c];
    }
    for (size_t c = 0; c < 256; ++c) {
      resets_[c] = std::all_of(next_.begin(), next_.end(), [c](const Row& row) {
        return row[c] == kBetween || row[c] == kFailed;
      });
    }
  }

  // True when the text is a sequence of tokens; reads each byte once and
  // lets `file` forget the pages it has passed.
  bool Accepts(std::string_view text, const SourceFile* file) const {
    constexpr size_t kPiece = 4 << 20;
    uint32_t state = kBetween;
    for (size_t at = 0; at < text.size() && state != kFailed; at += kPiece) {
      std::string_view piece = text.substr(at, kPiece);
      state = RunInLanes(piece, state);
      if (file) file->Forget(piece);
    }
    return state == kBetween || state == kInRun;
  }

 private:
  using Row = std::array<uint8_t, 256>;
  static constexpr uint8_t kBetween = 0, kInRun = 1, kFailed = 2;

  // The state after `text`, from `state`.
  uint32_t Run(std::string_view text, uint32_t state) const {
    const Row* rows = next_.data();
    for (char c : text) state = rows[state][static_cast<unsigned char>(c)];
    return state;
  }

  // Run's result, found in lanes that step side by side, since each step
  // of one lane waits for its previous step. After a byte that resets,
  // the state is kBetween or kFailed whatever came before: a lane that
  // starts after one starts between tokens, and holds if the lanes before
  // it have not failed.
  uint32_t RunInLanes(std::string_view text, uint32_t state) const {
    constexpr size_t kLanes = 4;
    std::array<size_t, kLanes + 1> start{};
    start[kLanes] = text.size();
    for (size_t lane = 1; lane < kLanes; ++lane) {
      size_t at = std::max(start[lane - 1], text.size() / kLanes * lane);
      while (at < text.size() && !resets_[static_cast<unsigned char>(text[at])]) ++at;
      start[lane] = std::min(at + 1, text.size());
    }
    std::array<uint32_t, kLanes> states{state, kBetween, kBetween, kBetween};
    size_t together = text.size();
    for (size_t lane = 0; lane < kLanes; ++lane)
      together = std::min(together, start[lane + 1] - start[lane]);
    const Row* rows = next_.data();
    for (size_t i = 0; i < together; ++i) {
      for (size_t lane = 0; lane < kLanes; ++lane)
        states[lane] = rows[states[lane]][static_cast<unsigned char>(text[start[lane] + i])];
    }
    uint32_t result = state;
    for (size_t lane = 0; lane < kLanes; ++lane) {
      if (start[lane] == start[lane + 1]) continue;
      size_t from = start[lane] + together;
      uint32_t end = Run(text.substr(from, start[lane + 1] - from), states[lane]);
      result = lane > 0 && result == kFailed ? kFailed : end;
    }
    return result;
  }

  uint8_t AddState() {
    Row row;
    row.fill(kFailed);
    next_.push_back(row);
    return static_cast<uint8_t>(next_.size() - 1);
  }

  void AddWord(std::string_view word) {
    uint8_t state = kBetween;
    for (size_t i = 0; i + 1 < word.size(); ++i) {
      auto byte = static_cast<unsigned char>(word[i]);
      if (next_[state][byte] == kFailed) {
        uint8_t added = AddState();  // which may move the rows
        next_[state][byte] = added;
      }
      state = next_[state][byte];
    }
    next_[state][static_cast<unsigned char>(word.back())] = kBetween;
  }

  std::vector<Row> next_;
  std::array<bool, 256> resets_{};
};

const TokenAutomaton kAutomaton;

}  // namespace

AToken MatchToken(std::string_view text) {
  Match match = LongestMatch(text);
  return {match.id, text.substr(0, match.length)};
}

[[gnu::always_inline]] inline AToken TokenCursor::Advance() {
  // White space is matched one character at a time and dropped, so a run
  // of it can be passed over at once; a long one gives back its pages as
  // it goes.
  const std::array<bool, 256>& isBlank = kIndex.inSet[kIndex.whiteSpace];
  // The run is passed a step at a time; the position always lies less than
  // a step past what was given back.
  size_t pos = pos_;
  for (;;) {
    size_t stepEnd = forgotten_ + kForgetStep;
    size_t stop = std::min(text_.size(), stepEnd);
    while (pos < stop && isBlank[static_cast<unsigned char>(text_[pos])]) ++pos;
    if (pos != stepEnd) break;
    ForgetBefore(pos);
  }
  Match match = LongestMatch({text_.data() + pos, text_.size() - pos});
  AToken token{match.id, {text_.data() + pos, match.length}};
  pos_ = pos + match.length;
  if (pos_ - forgotten_ >= kForgetStep) ForgetBefore(pos_);
  return token;
}

AToken TokenCursor::Next() { return Advance(); }

void TokenCursor::ForgetBefore(size_t pos) {
  if (file_) file_->Forget(text_.substr(forgotten_, pos - forgotten_));
  forgotten_ = pos;
}

size_t TokenSource::FailurePosition() const {
  if (kAutomaton.Accepts(text_, file_)) return std::string_view::npos;
  // Scanned again token by token, to find where the text fails.
  TokenCursor cursor(text_, file_);
  while (cursor.Next().ID != 0) {
  }
  std::string_view rest = cursor.Rest();
  return rest.empty() ? std::string_view::npos : text_.size() - rest.size();
}

bool TokenSource::ScanTokens(Console& console) const {
  size_t failure = FailurePosition();
  if (failure == std::string_view::npos) return true;
  WriteLines(text_.substr(failure), console.Bytes());
  console.Line("");
  console.Line("");
  console.Line("No matching token found!");
  return false;
}

int32_t TokenSource::NextToken() {
  if (TokenPos < INT32_MAX) ++TokenPos;
  AToken token = cursor_.Advance();
  Lexeme = token.Text;
  return token.ID;
}
