/*
 * Turns the place where scanning or parsing stopped into a message, a hint and a span of the
 * source, and prints them as one line of text or one JSON object. A scan failure is judged from
 * the characters around it, trying the more specific explanations first; a syntax failure from the
 * symbols the parse tables accept in the current state and from the parser's stacks. Spans are
 * byte offsets, found by subtracting pointers, so token texts must be views into the very buffer
 * being diagnosed. Report turns offsets into lines and columns at the end, and the wording for the
 * language is fetched on first use.
 */
#include "diagnostics.h"

#include <array>
#include <cstdio>

#include "console.h"
#include "json_text.h"
#include "parse_tables.h"
#include "scanner.h"
#include "utf8.h"
#include "word_mistakes.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The letters that may stand for a digit: O and o for 0, l and I for 1.
bool LooksLikeDigit(char c) { return c == 'O' || c == 'o' || c == 'l' || c == 'I'; }

// Compares addresses, not characters: `part` has to be a view into `text`, since a copy of the
// same characters has no place in it. A view that starts outside the buffer counts as standing at
// the end of the text.
size_t OffsetIn(std::string_view text, std::string_view part) {
  if (part.data() < text.data() || part.data() > text.data() + text.size()) return text.size();
  return static_cast<size_t>(part.data() - text.data());
}

// The end is clamped, so a part from outside the text gives an empty span at its end rather than
// one that runs past it.
Span SpanOf(std::string_view text, std::string_view part) {
  size_t begin = OffsetIn(text, part);
  return {begin, std::min(text.size(), begin + part.size())};
}

// The last two tokens that end at or before `offset`, the later one
// second; ID 0 where there are fewer.
std::array<AToken, 2> TokensBefore(std::string_view text, size_t offset) {
  std::array<AToken, 2> before{};
  // Scans again from the start of the text, so a call costs time in proportion to `offset`.
  TokenCursor cursor(text);
  for (AToken token = cursor.Next(); token.ID != 0; token = cursor.Next()) {
    // A token that reaches past `offset` is left out along with what follows it. For "VW 10 20"
    // and offset 6, VW ends at 2 and 10 at 5, but 20 ends at 8: the result is VW and 10.
    if (OffsetIn(text, token.Text) + token.Text.size() > offset) break;
    before = {before[1], token};
  }
  return before;
}

// FARBE is absent because a colour follows it; UnknownWord handles it by itself.
bool TakesNumber(int32_t id) { return id == VW || id == RE || id == WH || id == STIFT; }

// The digits after `at`, past blanks on the same line; empty when none.
std::string_view NumberAfter(std::string_view text, size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  size_t end = at;
  while (end < text.size() && IsDigit(text[end])) ++end;
  return text.substr(at, end - at);
}

// A word of letters meant as a number: digits and O, o, l, I run together,
// with a digit among them or after a keyword that takes a number.
std::optional<Diagnosis> LetterDigits(std::string_view text, Span word, const Wording& say) {
  // One letter that cannot pass for a digit rules the number out, and the caller goes on to
  // UnknownWord.
  for (size_t at = word.begin; at < word.end; ++at) {
    if (!LooksLikeDigit(text[at])) return std::nullopt;
  }
  // The word holds letters only, so the digits it touches have to be gathered from both sides: in
  // "1O0" the word is "O" and the run becomes "1O0".
  Span run = word;
  while (run.begin > 0 && (IsDigit(text[run.begin - 1]) || LooksLikeDigit(text[run.begin - 1])))
    --run.begin;
  while (run.end < text.size() && (IsDigit(text[run.end]) || LooksLikeDigit(text[run.end])))
    ++run.end;
  std::string_view digits = text.substr(run.begin, run.end - run.begin);
  bool anyDigit = digits.find_first_of("0123456789") != std::string_view::npos;
  // Without a real digit the letters may just as well be a misspelt word, so the token before
  // decides: "lO" is taken for a number after VW, but not after FARBE.
  if (!anyDigit && !TakesNumber(TokensBefore(text, run.begin)[1].ID)) return std::nullopt;
  Advice advice = AdviseLetterDigits(digits, say);
  return Diagnosis{run, std::move(advice.message), std::move(advice.hint), {}, {}};
}

// Describes the surroundings of the word for AdviseWord: the token before tells whether a colour
// or a number was due, and the digits after it, as the 100 in "VM 100", are passed on as well.
// With neither a colour nor a number due, `place` keeps its default.
Diagnosis UnknownWord(std::string_view text, Span word, const Wording& say) {
  AToken before = TokensBefore(text, word.begin)[1];
  WordContext context;
  if (before.ID == FARBE) {
    context.place = WordPlace::kColour;
  } else if (TakesNumber(before.ID)) {
    context.place = WordPlace::kNumber;
    context.keyword = before.Text;
  }
  context.number = NumberAfter(text, word.end);
  Advice advice = AdviseWord(text.substr(word.begin, word.end - word.begin), context, say);
  return {word, std::move(advice.message), std::move(advice.hint), {}, {}};
}

// The digit string one greater.
std::string PlusOne(std::string digits) {
  // Works on the characters, so the length of the number does not matter and nothing overflows.
  // Trailing nines turn to zeros and the digit before them goes up by one: "199" becomes "200".
  size_t at = digits.size();
  while (at > 0 && digits[at - 1] == '9') digits[--at] = '0';
  // Reached when every digit was a nine: "99" has become "00" and gets a 1 in front, "100".
  if (at == 0) return "1" + digits;
  ++digits[at - 1];
  return digits;
}

// A number written with a sign, a decimal point or a decimal comma, around
// `at`.
std::optional<Diagnosis> NotWhole(std::string_view text, size_t at, const Wording& say) {
  // `start` is where the reported span begins, sign included; `wholeStart` is the first digit of
  // the whole part. They differ only for a signed number.
  size_t start = at, wholeStart = at;
  if ((text[at] == '-' || text[at] == '+') && at + 1 < text.size() && IsDigit(text[at + 1])) {
    wholeStart = at + 1;
  } else if ((text[at] == '.' || text[at] == ',') && at > 0 && IsDigit(text[at - 1]) &&
             at + 1 < text.size() && IsDigit(text[at + 1])) {
    while (start > 0 && IsDigit(text[start - 1])) --start;
    // The failure is at the point or comma, behind digits that were already read, so the span
    // steps back over them. In "12.5" the failure is at offset 2 and both starts become 0.
    wholeStart = start;
  } else {
    return std::nullopt;
  }
  size_t wholeEnd = wholeStart;
  while (wholeEnd < text.size() && IsDigit(text[wholeEnd])) ++wholeEnd;
  size_t end = wholeEnd;
  // A point or comma belongs to the number only with a digit after it. Just one fraction is taken:
  // of "1.2.3" the span covers "1.2".
  if (end + 1 < text.size() && (text[end] == '.' || text[end] == ',') && IsDigit(text[end + 1])) {
    for (++end; end < text.size() && IsDigit(text[end]);) ++end;
  }
  Span span{start, end};
  std::string shown = Shortened(text.substr(start, end - start));
  std::string whole(text.substr(wholeStart, wholeEnd - wholeStart));
  // The fraction is handled before the sign, so "-3.5" is reported as not whole, with 3 or 4 as
  // the suggestion.
  if (wholeEnd != end) {
    std::string_view fraction = text.substr(wholeEnd + 1, end - wholeEnd - 1);
    std::string message = Format(say(N_("'%s' is not a whole number")), {shown});
    // A fraction of zeros leaves one candidate: "2.00" suggests 2, while "2.5" suggests 2 or 3.
    if (fraction.find_first_not_of('0') == std::string_view::npos)
      return Diagnosis{
          span, message, Format(say(N_("Whole numbers only: %s")), {Shortened(whole)}), {}, {}};
    return Diagnosis{span,
                     message,
                     Format(say(N_("Whole numbers only: %1$s or %2$s")),
                            {Shortened(whole), Shortened(PlusOne(whole))}),
                     {},
                     {}};
  }
  // A number found by its point or comma has a fraction and has returned above, so what is left
  // begins with a plus or a minus.
  std::string digits = Shortened(whole);
  if (text[start] == '+')
    return Diagnosis{span,
                     Format(say(N_("'%s' has a plus sign")), {shown}),
                     Format(say(N_("Leave the sign out: %s")), {digits}),
                     {},
                     {}};
  std::string message = Format(say(N_("'%s' has a minus sign")), {shown});
  AToken before = TokensBefore(text, start)[1];
  std::string hint;
  if (before.ID == VW) {
    hint = Format(say(N_("To go back, turn first: RE 180, then %s")), {"VW " + digits});
  } else if (before.ID == RE) {
    uint32_t rest = 0;
    // Reducing at each digit keeps `rest` below 360, so a number of any length fits. RE -450 gives
    // 90 and the hint RE 270; the outer remainder turns the 360 of RE -360 into 0.
    for (char digit : whole) rest = (rest * 10 + static_cast<uint32_t>(digit - '0')) % 360;
    hint = Format(say(N_("You can only turn right: for a left turn, write %s")),
                  {"RE " + std::to_string((360 - rest) % 360)});
  } else {
    hint = Format(say(N_("Leave the sign out: %s")), {digits});
  }
  return Diagnosis{span, std::move(message), std::move(hint), {}, {}};
}

// "#" or "//" and the rest of its line.
std::optional<Diagnosis> Comment(std::string_view text, size_t at, const Wording& say) {
  // A single '/' gives an empty mark and is left to UnexpectedCharacter. Near the end of the text
  // substr just returns fewer characters.
  std::string_view mark = text[at] == '#' ? "#" : text.substr(at, 2) == "//" ? "//" : "";
  if (mark.empty()) return std::nullopt;
  size_t end = text.find_first_of("\r\n", at);
  if (end == std::string_view::npos) end = text.size();
  return Diagnosis{{at, end},
                   std::string(say(N_("There are no comments in this language"))),
                   Format(say(N_("Delete the text from %s to the end of the line")), {mark}),
                   {},
                   {}};
}

Diagnosis UnexpectedCharacter(std::string_view text, size_t at, const Wording& say) {
  size_t length = Utf8Length(text, at);
  char code[32];
  if (length == 0) {
    // Without the cast a byte above 0x7F could be a negative char and be printed with its sign
    // extended, as 0xFFFFFFE9 instead of 0xE9.
    std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned char>(text[at]));
    return {{at, at + 1},
            Format(say(N_("There is a byte here that is no text (%s)")), {code}),
            std::string(say(N_("Delete it, or save the file as UTF-8 text"))),
            {},
            {}};
  }
  Span span{at, at + length};
  std::string_view sequence = text.substr(at, length);
  uint32_t point = CodePoint(sequence);
  std::snprintf(code, sizeof code, "U+%04X", point);
  // Controls and spaces other than the five blanks would show as nothing.
  bool visible = point > 0x20 && point != 0x7F && !(point >= 0x80 && point <= 0xA0) &&
                 point != 0xFEFF && !(point >= 0x200B && point <= 0x200F);
  if (!visible)
    return {span,
            Format(say(N_("There is an invisible character here (%s)")), {code}),
            std::string(say(N_("Delete it"))),
            {},
            {}};
  std::string message = Format(say(N_("The sign '%s' does not belong in a program")), {sequence});
  std::string hint;
  // A comma between two digits was already taken by NotWhole; the one in "RE 90, VW 10" has a
  // blank after it and ends up here.
  if (point == ',' || point == ';' || point == ':') {
    hint = say(N_("Statements need only spaces between them: delete it"));
  } else if (point == '(' || point == ')' || point == '{' || point == '}') {
    hint = Format(say(N_("A repeat has square brackets: %s")), {ExampleOf("WH")});
  } else {
    hint = say(N_("Delete it"));
  }
  return {span, std::move(message), std::move(hint), {}, {}};
}

// Any entry in the table counts, not only a shift: a symbol is expected when the state has some
// action for it.
bool Expects(int32_t state, int32_t symbol) { return LookUpAction(state, symbol).has_value(); }

// The state the parser is in right after a '[': the one that a shift of
// LBRACK leads to.
int32_t AfterOpeningBracket() {
  // Searching the tables avoids a fixed state number that would go stale when they are generated
  // anew. The first shift found is used, which relies on every '[' leading to the same state. The
  // -1 for no such shift matches no state on the stack.
  for (int32_t state = 0; state < tables::kStateCount; ++state) {
    std::optional<int32_t> action = LookUpAction(state, LBRACK);
    if (action && *action > 0) return *action;
  }
  return -1;
}

// The '[' still open on the stack, the innermost first in `innermost`;
// their count.
size_t OpenBrackets(const ParserContext& context, int32_t& innermostDepth) {
  // The search through the states runs once, on the first call.
  static const int32_t kAfterBracket = AfterOpeningBracket();
  size_t open = 0;
  innermostDepth = 0;
  // Walks from the top of the stack down, so the first match is the innermost. A closed repeat has
  // been reduced to a statement and its '[' is gone from the stack. After "WH 2 [ WH 3 [" the
  // brackets are at depths 3 and 6: the count is 2 and `innermostDepth` 6. It stays 0 when none is
  // open.
  for (int32_t depth = context.Depth; depth > 0; --depth) {
    if (context.StateStack[depth] != kAfterBracket) continue;
    if (open++ == 0) innermostDepth = depth;
  }
  return open;
}

// The span marks the keyword that lacks its number, not the token at which the parser stopped.
Diagnosis MissingNumber(std::string_view text, std::string_view keyword, const Wording& say) {
  return {SpanOf(text, keyword),
          Format(say(N_("A number is missing after %s")), {keyword}),
          Format(say(N_("For example %s")), {ExampleOf(keyword)}),
          {},
          {}};
}

// A statement was to begin at the token `lexeme`.
Diagnosis NoStatement(std::string_view text, int32_t lookahead, std::string_view lexeme, Span at,
                      const Wording& say) {
  std::string shown = Shortened(lexeme);
  switch (lookahead) {
    // An end inside an open bracket is dealt with by DiagnoseSyntax before it comes here.
    case END_OF_INPUT:
      return {at,
              std::string(say(N_("The program is empty"))),
              Format(say(N_("Write a statement, for example %s")), {ExampleOf("VW")}),
              {},
              {}};
    case NUMBER: {
      std::array<AToken, 2> before = TokensBefore(text, at.begin);
      // For "VW 10 20" the two tokens before 20 are VW and 10, which gives the hint "VW 10". WH is
      // not in the list because after its count the parser expects '[', a case that DiagnoseSyntax
      // answers itself.
      if (before[1].ID == NUMBER &&
          (before[0].ID == VW || before[0].ID == RE || before[0].ID == STIFT)) {
        std::string keyword(before[0].Text);
        return {at,
                Format(say(N_("'%s' is one number too many")), {shown}),
                Format(say(N_("%1$s takes one number: %2$s")),
                       {keyword, keyword + " " + Shortened(before[1].Text)}),
                {},
                {}};
      }
      return {at,
              Format(say(N_("A statement cannot begin with the number %s")), {shown}),
              Format(say(N_("Write what to do before it, for example %s")), {"VW " + shown}),
              {},
              {}};
    }
    case COLOR:
      return {at,
              Format(say(N_("The colour %s needs FARBE before it")), {shown}),
              Format(say(N_("For example %s")), {"FARBE " + shown}),
              {},
              {}};
    case LBRACK:
      return {at,
              std::string(say(N_("The bracket '[' only comes after WH and a number"))),
              Format(say(N_("For example %s")), {ExampleOf("WH")}),
              {},
              {}};
    default:
      return {at,
              std::string(say(N_("This does not fit here"))),
              std::string(say(N_("A statement begins with VW, RE, WH, FARBE or STIFT"))),
              {},
              {}};
  }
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
      // Utf8Length gives 0 for a malformed byte; counting at least one byte keeps the loop moving.
      i += std::max<size_t>(1, Utf8Length(text, i));
    }
  }
  return position;
}

// `failure` must be the index of a byte in `text`, since the helpers read the character there.
Diagnosis DiagnoseScan(std::string_view text, size_t failure, const Wording& say) {
  size_t length = 0;
  if (LetterAt(text, failure, length)) {
    Span word{LettersBefore(text, failure), LettersAfter(text, failure)};
    if (std::optional<Diagnosis> number = LetterDigits(text, word, say)) return *number;
    return UnknownWord(text, word, say);
  }
  // The order matters: UnexpectedCharacter accepts whatever it is given, so signed and decimal
  // numbers and comments have to be recognised before it.
  if (std::optional<Diagnosis> number = NotWhole(text, failure, say)) return *number;
  if (std::optional<Diagnosis> comment = Comment(text, failure, say)) return *comment;
  return UnexpectedCharacter(text, failure, say);
}

// The checks run from the narrowest state to the widest, and the first that fits wins. States that
// wait for one particular symbol come first, then brackets left open, empty or unmatched, then the
// places where a statement could begin.
Diagnosis DiagnoseSyntax(std::string_view text, int32_t state, int32_t lookahead,
                         std::string_view lexeme, const ParserContext& context,
                         const Wording& say) {
  // The end of input has no characters of its own, so it is marked by an empty span behind the
  // last one.
  Span at = lookahead == END_OF_INPUT ? Span{text.size(), text.size()} : SpanOf(text, lexeme);
  // This is source text only while the top entry is a shifted token, as in the states that wait
  // for a number, a colour or '['. A reduced statement can hold something else, such as the
  // PostScript that TurtleActions stores for a colour.
  std::string_view top = context.ValueStack[context.Depth].text;
  int32_t innermost = 0;
  size_t open = OpenBrackets(context, innermost);

  if (Expects(state, NUMBER)) return MissingNumber(text, top, say);
  if (Expects(state, COLOR))
    return {SpanOf(text, top),
            std::string(say(N_("A colour is missing after FARBE"))),
            std::string(say(N_("The colours are rot, blau, gruen, gelb and schwarz"))),
            {},
            {}};
  if (Expects(state, LBRACK)) {
    // The stack holds WH and its count.
    std::string_view keyword = context.ValueStack[context.Depth - 1].text;
    std::string count = Shortened(top);
    if (lookahead == NUMBER)
      return {at,
              Format(say(N_("'%s' is one number too many")), {Shortened(lexeme)}),
              Format(say(N_("%1$s takes one number: %2$s")), {"WH", "WH " + count + " [ ... ]"}),
              {},
              {}};
    // Covers the keyword and its count together, "WH 4" in "WH 4 VW 10", since the bracket belongs
    // behind both.
    Span repeat = SpanOf(text, keyword);
    repeat.end = SpanOf(text, top).end;
    return {repeat,
            Format(say(N_("The bracket '[' is missing after %s")), {"WH " + count}),
            Format(say(N_("Write what to repeat in brackets: %s")),
                   {"WH " + count + " [ VW 100 RE 90 ]"}),
            {},
            {}};
  }
  // Has to come before the check for VW: a statement could also begin inside the bracket, and the
  // answer would then be that the program is empty. The main span is the innermost '[', with the
  // end of the text as the related place.
  if (lookahead == END_OF_INPUT && open > 0) {
    Diagnosis unclosed{SpanOf(text, context.ValueStack[innermost].text),
                       std::string(say(N_("This '[' is never closed"))),
                       Format(say(NP_("Close it with ']' after the statements it repeats",
                                      "%s brackets are still open: close each with ']'"),
                                  open),
                              {std::to_string(open)}),
                       at, std::string(say(N_("The program ends here")))};
    return unclosed;
  }
  // The innermost '[' being the top entry means that nothing was read since. For "WH 4 [ ]" the
  // span runs from '[' to ']' and the count is the entry just below.
  if (lookahead == RBRACK && open > 0 && innermost == context.Depth) {
    // The count lies below the '['.
    std::string count = Shortened(context.ValueStack[innermost - 1].text);
    return {{SpanOf(text, top).begin, at.end},
            std::string(say(N_("There is nothing between '[' and ']'"))),
            Format(say(N_("Write in between what to repeat: %s")),
                   {"WH " + count + " [ VW 100 RE 90 ]"}),
            {},
            {}};
  }
  if (lookahead == RBRACK && open == 0)
    return {at,
            std::string(say(N_("This ']' has no '[' before it"))),
            Format(say(N_("Delete it, or begin a repeat before it: %s")), {"WH 4 ["}),
            {},
            {}};
  // After a statement inside brackets both another statement and ']' would fit, so this comes
  // before the check for RBRACK and lets NoStatement explain the token that was found.
  if (Expects(state, VW)) return NoStatement(text, lookahead, lexeme, at, say);
  if (Expects(state, RBRACK))
    return {at,
            std::string(say(N_("The bracket ']' is missing here"))),
            std::string(say(N_("Close the repeat with ']'"))),
            {},
            {}};
  if (Expects(state, END_OF_INPUT))
    return {at,
            std::string(say(N_("The program should end here"))),
            std::string(say(N_("Delete what follows"))),
            {},
            {}};
  return {at,
          std::string(say(N_("This does not fit here"))),
          std::string(say(N_("A statement begins with VW, RE, WH, FARBE or STIFT"))),
          {},
          {}};
}

const Wording& Diagnostics::Say() {
  // Fetched once and kept, so a run that reports nothing does not look up any wording. The
  // reference returned is to the member and lasts as long as this object.
  if (!wording_) wording_ = WordingFor(language_);
  return *wording_;
}

size_t Diagnostics::OffsetOf(std::string_view part) const { return OffsetIn(text_, part); }

// The offsets in `diagnosis` must refer to `measured`, or to the program text when that is left
// out.
void Diagnostics::Report(const Diagnosis& diagnosis, Severity severity, std::string_view measured) {
  // Tests the pointer and not the length, so an empty view that does point somewhere is still used
  // as given.
  if (measured.data() == nullptr) measured = text_;
  SourcePosition begin = PositionOf(measured, diagnosis.span.begin);
  const char* kind = severity == Severity::kError ? "error" : "note";
  // The line format gives only where the span begins and leaves out the related place; the JSON
  // format has both.
  if (format_ == DiagnosticFormat::kLine) {
    std::string text = diagnosis.message;
    if (!diagnosis.hint.empty())
      // TRANSLATORS: a message (%1$s) and its hint (%2$s) on one line.
      text = Format(Say()(N_("%1$s. %2$s")), {diagnosis.message, diagnosis.hint});
    console_.Line(name_ + ":" + std::to_string(begin.line) + ":" + std::to_string(begin.column) +
                  ": " + kind + ": " + text);
    return;
  }
  // The end is exclusive: the word "VM" at the start of the text has column 1 and endColumn 3.
  auto place = [&](Span span) {
    SourcePosition from = PositionOf(measured, span.begin);
    SourcePosition to = PositionOf(measured, span.end);
    return "\"line\": " + std::to_string(from.line) +
           ", \"column\": " + std::to_string(from.column) +
           ", \"endLine\": " + std::to_string(to.line) +
           ", \"endColumn\": " + std::to_string(to.column);
  };
  std::string related;
  if (diagnosis.related)
    related = "{" + place(*diagnosis.related) +
              ", \"message\": " + JsonString(diagnosis.relatedMessage) + "}";
  console_.Line("{" + place(diagnosis.span) + ", \"severity\": \"" + kind +
                "\", \"message\": " + JsonString(diagnosis.message) +
                ", \"hint\": " + JsonString(diagnosis.hint) + ", \"related\": [" + related + "]}");
}

void Diagnostics::ScanError(size_t failure) { Report(DiagnoseScan(text_, failure, Say())); }

// `digits` has to be the token's own view into the program text, since its position is taken from
// its address.
void Diagnostics::CountTooLarge(std::string_view digits) {
  size_t at = OffsetOf(digits);
  Report({{at, std::min(text_.size(), at + digits.size())},
          Format(Say()(N_("The number %s is too large for WH")), {Shortened(digits)}),
          std::string(Say()(N_("WH repeats at most 2147483647 times"))),
          {},
          {}});
}

void Diagnostics::SyntaxError(int32_t state, int32_t lookahead, std::string_view lexeme,
                              const ParserContext& context) {
  Report(DiagnoseSyntax(text_, state, lookahead, lexeme, context, Say()));
}

// The grammar's lists recurse on the right, so each statement keeps a stack entry until its list
// ends, while a finished repeat takes up just one. A flat list of 1000 statements needs about 1000
// entries; ten groups of 100 in WH 1 [ ... ] need little more than 110. That is why the hint
// suggests grouping.
void Diagnostics::StackOverflow(std::string_view lexeme) {
  size_t at = OffsetOf(lexeme);
  Report({{at, std::min(text_.size(), at + lexeme.size())},
          std::string(
              Say()(N_("The program is too long, or has too many brackets inside each other"))),
          std::string(Say()(N_("Put long lists of statements in WH 1 [ ... ]"))),
          {},
          {}});
}

void Diagnostics::ProgramEndsAtNul(std::string_view bytes, size_t nul) {
  // The position is measured in `bytes`, cut right behind the NUL, so that the character itself
  // lies inside the measured text. It is reported as a note rather than an error.
  Report({{nul, nul + 1},
          std::string(Say()(N_("The program ends here, at a NUL character"))),
          std::string(Say()(N_("The rest of the file is not read: delete the NUL character to "
                               "draw it"))),
          {},
          {}},
         Severity::kNote, bytes.substr(0, nul + 1));
}
