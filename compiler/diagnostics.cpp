/*
 * Turns a failure of the scanner or the parser into one error line with a position and a hint
 * about what to write instead. DiagnoseScan and DiagnoseSyntax only work out a Diagnosis, a byte
 * offset into the program text and a message; Report converts the offset with PositionOf and
 * prints the line to the console. Scan failures are judged from the text around the failing byte,
 * syntax failures from the parser's state, its stack and the action table. Lexemes and stack
 * values are located by address, so they must be views into the very text being diagnosed.
 */
#include "diagnostics.h"

#include <array>
#include <cstdio>
#include <optional>

#include "console.h"
#include "parse_tables.h"
#include "repeat_count.h"
#include "scanner.h"

namespace {

constexpr std::string_view kStatements = "VW, RE, WH, FARBE or STIFT";
constexpr std::string_view kColours = "rot, blau, gruen, gelb or schwarz";

// Length of the valid UTF-8 sequence at `at`; 0 when the bytes there are
// none.
size_t Utf8Length(std::string_view text, size_t at) {
  // Plain char may be signed, and bytes from 0x80 up would then compare as negative numbers.
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 0;
  // Has to come before the later bytes are read: a sequence cut off by the end of the text counts
  // as invalid.
  if (length == 0 || at + length > text.size()) return 0;
  // The second byte's range excludes overlong forms, surrogates and code
  // points above U+10FFFF.
  unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  if (byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

// Needs a sequence that Utf8Length accepted. The shifted mask keeps the payload bits of the lead
// byte, 0x1F for two bytes, 0x0F for three, 0x07 for four: C3 BC gives 3, then 3 << 6 | 0x3C =
// 0xFC.
uint32_t CodePoint(std::string_view sequence) {
  if (sequence.size() == 1) return static_cast<unsigned char>(sequence[0]);
  uint32_t value = static_cast<unsigned char>(sequence[0]) & (0x7F >> sequence.size());
  for (size_t i = 1; i < sequence.size(); ++i)
    value = value << 6 | (static_cast<unsigned char>(sequence[i]) & 0x3F);
  return value;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Words and numbers of any length are shown as far as a line can sensibly
// show them.
std::string Quoted(std::string_view text) {
  std::string quoted(1, '\'');
  quoted.append(ShownDigits(text));
  quoted += '\'';
  return quoted;
}

std::string Where(std::string_view text, size_t offset) {
  SourcePosition position = PositionOf(text, offset);
  return std::to_string(position.line) + ":" + std::to_string(position.column);
}

// The token that ends last at or before `offset`; ID 0 when there is none.
AToken TokenBefore(std::string_view text, size_t offset) {
  // Tokens are read again from the start of the text; one that ends exactly at `offset` still
  // counts as standing before it.
  AToken before;
  TokenCursor cursor(text);
  for (AToken token = cursor.Next(); token.ID != 0; token = cursor.Next()) {
    if (static_cast<size_t>(token.Text.data() + token.Text.size() - text.data()) > offset) break;
    before = token;
  }
  return before;
}

template <size_t N>
bool OneOf(std::string_view word, const std::array<std::string_view, N>& words) {
  for (std::string_view candidate : words) {
    if (candidate == word) return true;
  }
  return false;
}

std::string Cased(std::string_view word, bool upper) {
  std::string result(word);
  for (char& c : result) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

// The token before the word decides first, since it tells what was wanted there: after FARBE even
// "Vw" is an unknown colour. Only then is the word tried in the other case, so "vw" at the start
// of a program gets the upper-case hint and "Rot" the lower-case one.
Diagnosis UnknownWord(std::string_view text, size_t start, std::string_view word) {
  constexpr std::array<std::string_view, 5> kKeywords = {"VW", "RE", "WH", "FARBE", "STIFT"};
  constexpr std::array<std::string_view, 5> kColourNames = {"rot", "blau", "gruen", "gelb",
                                                            "schwarz"};
  std::string quoted = Quoted(word);
  AToken before = TokenBefore(text, start);
  if (before.ID == FARBE)
    return {start, "unknown colour " + quoted + ": use " + std::string(kColours)};
  if (before.ID == VW || before.ID == RE || before.ID == WH || before.ID == STIFT)
    return {start, "a number is missing after " + std::string(before.Text) + ", not " + quoted};
  if (OneOf(Cased(word, true), kKeywords))
    return {start,
            "unknown word " + quoted + ": keywords are upper case (VW, RE, WH, FARBE, STIFT)"};
  if (OneOf(Cased(word, false), kColourNames))
    return {start, "unknown word " + quoted +
                       ": colours are lower case (rot, blau, gruen, gelb, schwarz)"};
  return {start,
          "unknown word " + quoted + ": a statement begins with " + std::string(kStatements)};
}

// A number written with a sign, a decimal point or a decimal comma, around
// `at`: its offset and its text.
std::optional<Diagnosis> NotWhole(std::string_view text, size_t at) {
  // The number may start before the failing character: for "3.14" failing at the point, `start`
  // moves back to the 3. A minus needs a digit after it, a point or comma one on both sides;
  // otherwise the caller reports a plain character.
  size_t start = at, end = at;
  if (text[at] == '-' && at + 1 < text.size() && IsDigit(text[at + 1])) {
    end = at + 1;
  } else if ((text[at] == '.' || text[at] == ',') && at > 0 && IsDigit(text[at - 1]) &&
             at + 1 < text.size() && IsDigit(text[at + 1])) {
    while (start > 0 && IsDigit(text[start - 1])) --start;
    end = at + 1;
  } else {
    return std::nullopt;
  }
  while (end < text.size() && IsDigit(text[end])) ++end;
  // A fraction can still follow, after a signed number or after a first fraction, so "-12.5" and
  // "1.2.3" are quoted whole. The separator is taken only with a digit behind it.
  if (end + 1 < text.size() && (text[end] == '.' || text[end] == ',') && IsDigit(text[end + 1])) {
    for (++end; end < text.size() && IsDigit(text[end]);) ++end;
  }
  return Diagnosis{
      start, "numbers are whole and not negative: " + Quoted(text.substr(start, end - start))};
}

Diagnosis UnexpectedCharacter(std::string_view text, size_t at) {
  size_t length = Utf8Length(text, at);
  char code[32];
  // A byte that is not part of valid UTF-8 is given as its hexadecimal value and not copied into
  // the message.
  if (length == 0) {
    std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned char>(text[at]));
    return {at, std::string("unexpected byte ") + code};
  }
  std::string_view sequence = text.substr(at, length);
  uint32_t point = CodePoint(sequence);
  std::snprintf(code, sizeof code, "U+%04X", point);
  // Controls and spaces other than the five blanks would show as nothing.
  bool visible = point > 0x20 && point != 0x7F && !(point >= 0x80 && point <= 0xA0);
  if (!visible) return {at, std::string("unexpected character ") + code};
  if (point < 0x80) return {at, "unexpected character " + Quoted(sequence)};
  return {at, "unexpected character " + Quoted(sequence) + " (" + code + ")"};
}

std::string Found(int32_t lookahead, std::string_view lexeme) {
  switch (lookahead) {
    case END_OF_INPUT:
      return "the end of the program";
    case NUMBER:
      return "the number " + ShownDigits(lexeme);
    case COLOR:
      return "the colour " + std::string(lexeme);
    default:
      return Quoted(lexeme);
  }
}

// Any table entry for the symbol counts here, whereas AfterOpeningBracket takes only the positive
// ones, which are shifts.
bool Expects(int32_t state, int32_t symbol) { return LookUpAction(state, symbol).has_value(); }

// The state the parser is in right after a '[': the one that a shift of
// LBRACK leads to.
int32_t AfterOpeningBracket() {
  // Stops at the first shift found, which relies on all shifts of '[' leading to one state; in the
  // grammar it stands only after WH NUMBER.
  for (int32_t state = 0; state < tables::kStateCount; ++state) {
    std::optional<int32_t> action = LookUpAction(state, LBRACK);
    if (action && *action > 0) return *action;
  }
  return -1;
}

// The innermost '[' still open on the stack; empty when there is none.
std::string_view OpenBracket(const ParserContext& context) {
  static const int32_t kAfterBracket = AfterOpeningBracket();
  // Goes from the top of the stack down, so that the first match is the innermost bracket.
  for (int32_t depth = context.Depth; depth > 0; --depth) {
    if (context.StateStack[depth] == kAfterBracket) return context.ValueStack[depth].text;
  }
  return {};
}

}  // namespace

SourcePosition PositionOf(std::string_view text, size_t offset) {
  SourcePosition position{1, 1};
  offset = std::min(offset, text.size());
  for (size_t i = 0; i < offset;) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      ++position.line;
      position.column = 1;
      i += c == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    } else {
      ++position.column;
      i += std::max<size_t>(1, Utf8Length(text, i));
    }
  }
  return position;
}

// `failure` must lie inside the text, as the byte there is read.
Diagnosis DiagnoseScan(std::string_view text, size_t failure) {
  if (IsLetter(text[failure])) {
    // The failure may be in the middle of a word, so it is widened both ways to name the whole
    // word and point at its start.
    size_t start = failure, end = failure;
    while (start > 0 && IsLetter(text[start - 1])) --start;
    while (end < text.size() && IsLetter(text[end])) ++end;
    return UnknownWord(text, start, text.substr(start, end - start));
  }
  if (std::optional<Diagnosis> number = NotWhole(text, failure)) return *number;
  return UnexpectedCharacter(text, failure);
}

// Several of the conditions below can hold at once and the first one gives the message, so their
// order matters: what the state lacks inside a statement comes first, then brackets, then the
// general cases.
Diagnosis DiagnoseSyntax(std::string_view text, int32_t state, int32_t lookahead,
                         std::string_view lexeme, const ParserContext& context) {
  size_t at = lexeme.data() >= text.data() && lexeme.data() <= text.data() + text.size()
                  ? static_cast<size_t>(lexeme.data() - text.data())
                  : text.size();
  // At the end of input the position is the end of the text, wherever the lexeme points.
  if (lookahead == END_OF_INPUT) at = text.size();
  // Where a number is wanted the top entry is the keyword before it, and where '[' is wanted it is
  // the repeat count, so the messages can quote it.
  std::string_view top = context.ValueStack[context.Depth].text;
  std::string found = Found(lookahead, lexeme);
  std::string_view open = OpenBracket(context);
  auto diagnosis = [at](std::string message) { return Diagnosis{at, std::move(message)}; };

  if (Expects(state, NUMBER)) return diagnosis("a number is missing after " + std::string(top));
  if (Expects(state, COLOR))
    return diagnosis("a colour is missing after FARBE: use " + std::string(kColours));
  if (Expects(state, LBRACK))
    return diagnosis("'[' is missing after WH " + ShownDigits(top) + ": write WH " +
                     ShownDigits(top) + " [ ... ]");
  // Has to precede the test for VW, which also holds right after a '[' and would call "WH 4 [" an
  // empty program.
  if (lookahead == END_OF_INPUT && !open.empty())
    return diagnosis("'[' opened at " + Where(text, open.data() - text.data()) +
                     " is never closed");
  // Equal addresses mean that the '[' itself is on top of the stack, with no statement after it.
  if (lookahead == RBRACK && !open.empty() && top.data() == open.data())
    return diagnosis("the repeat is empty: write statements between '[' and ']'");
  if (lookahead == RBRACK && open.empty()) return diagnosis("']' has no matching '['");
  if (Expects(state, VW)) {
    // An open '[' was dealt with above, so the input ended before any statement.
    if (lookahead == END_OF_INPUT)
      return diagnosis("the program is empty: write a statement such as VW 100");
    std::string hint = lookahead == COLOR
                           ? " (a colour is set with FARBE " + std::string(lexeme) + ")"
                       : lookahead == LBRACK ? " (a repeat is written WH 4 [ ... ])"
                                             : "";
    return diagnosis("a statement begins with " + std::string(kStatements) + ", not with " + found +
                     hint);
  }
  if (Expects(state, RBRACK)) return diagnosis("']' is expected here, not " + found);
  if (Expects(state, END_OF_INPUT)) return diagnosis("the program should end here, not " + found);
  return diagnosis("unexpected " + found);
}

// A view from outside the text is placed at its end, so a position can be reported for it too.
size_t Diagnostics::OffsetOf(std::string_view part) const {
  if (part.data() < text_.data() || part.data() > text_.data() + text_.size()) return text_.size();
  return static_cast<size_t>(part.data() - text_.data());
}

void Diagnostics::Report(const Diagnosis& diagnosis) {
  SourcePosition position = PositionOf(text_, diagnosis.offset);
  console_.Line(name_ + ":" + std::to_string(position.line) + ":" +
                std::to_string(position.column) + ": error: " + diagnosis.message);
}

void Diagnostics::ScanError(size_t failure) { Report(DiagnoseScan(text_, failure)); }

// The limit named is the largest signed 32-bit number, the bound RepeatCount is documented to
// keep.
void Diagnostics::CountTooLarge(std::string_view digits) {
  Report({OffsetOf(digits),
          "the repeat count " + ShownDigits(digits) + " is too large (at most 2147483647)"});
}

void Diagnostics::SyntaxError(int32_t state, int32_t lookahead, std::string_view lexeme,
                              const ParserContext& context) {
  Report(DiagnoseSyntax(text_, state, lookahead, lexeme, context));
}

// Length counts as well as nesting because the statement list is right-recursive: each statement
// keeps a stack entry until its list ends.
void Diagnostics::StackOverflow(std::string_view lexeme) {
  Report({OffsetOf(lexeme),
          "the program is too long or nests too deeply: the parser holds at "
          "most " +
              std::to_string(kStackSize) + " entries"});
}
