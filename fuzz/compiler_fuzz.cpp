// Source bytes through the whole compiler, checked against a plain
// reference evaluation of the same tokens: accepted programs start with the
// prologue, and each repeat expands to count times its body, written
// statement by statement as the parse goes. Scanning the file's bytes as
// they stand must find what scanning the loaded text with its line ends
// made CR LF finds. The SVG of an accepted program is whole and within its
// line limit; every rejected source gets a diagnosis placed inside it, with
// its words in English and in German.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "byte_sink.h"
#include "codegen.h"
#include "console.h"
#include "diagnostics.h"
#include "parser.h"
#include "run_error.h"
#include "scanner.h"
#include "source_text.h"
#include "svg_actions.h"
#include "wording.h"

namespace {

constexpr size_t kLargestChecked = 1 << 20;  // expanded bytes worth comparing

// A recursive-descent reading of the token list that builds the program
// line directly, or nullopt for a list that is no program.
class Reference {
 public:
  explicit Reference(const std::vector<AToken>& tokens) : tokens_(tokens) {}

  std::optional<std::string> Program() {
    std::optional<std::string> line = Statements();
    if (!line || pos_ != tokens_.size()) return std::nullopt;
    return line;
  }
  bool tooLarge = false;

 private:
  int32_t Peek() const { return pos_ < tokens_.size() ? tokens_[pos_].ID : 0; }

  std::optional<std::string> Statements() {
    std::string text;
    bool any = false;
    while (Peek() == VW || Peek() == RE || Peek() == WH || Peek() == FARBE || Peek() == STIFT) {
      std::optional<std::string> one = Statement();
      if (!one) return std::nullopt;
      text += *one;
      any = true;
      if (text.size() > kLargestChecked) tooLarge = true;
      if (tooLarge) text.clear();
    }
    if (!any) return std::nullopt;
    return text;
  }

  std::optional<std::string> Statement() {
    int32_t keyword = tokens_[pos_++].ID;
    if (keyword == FARBE) {
      if (Peek() != COLOR) return std::nullopt;
      std::string_view name = tokens_[pos_++].Text;
      if (name == "rot") return "255 0 0 setrgbcolor ";
      if (name == "blau") return "0 0 255 setrgbcolor ";
      if (name == "gruen") return "0 255 0 setrgbcolor ";
      if (name == "gelb") return "255 255 0 setrgbcolor ";
      return "0 0 0 setrgbcolor ";
    }
    if (Peek() != NUMBER) return std::nullopt;
    std::string number(tokens_[pos_++].Text);
    if (keyword == VW) return number + " draw ";
    if (keyword == RE) return number + " turn ";
    if (keyword == STIFT) return number + " setlinewidth ";
    if (Peek() != LBRACK) return std::nullopt;
    ++pos_;
    std::optional<std::string> body = Statements();
    if (!body || Peek() != RBRACK) return std::nullopt;
    ++pos_;
    std::string digits = number.substr(std::min(number.find_first_not_of('0'), number.size()));
    uint64_t count = digits.size() > 10 ? UINT64_MAX : std::strtoull(digits.c_str(), nullptr, 10);
    if (count > INT32_MAX) {
      tooLarge = true;  // the compiler stops with a run-time error here
      return std::string();
    }
    if (count * body->size() > kLargestChecked) tooLarge = true;
    std::string text;
    if (!tooLarge && !body->empty()) {
      for (uint64_t i = 0; i < count; ++i) text += *body;
    }
    return text;
  }

  const std::vector<AToken>& tokens_;
  size_t pos_ = 0;
};

const std::string kPrologueStart = "%!PS-Adobe-2.0\r\n";

// Line ends the plain way, one byte at a time.
std::string PlainNormalise(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\0'));
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' || bytes[i] == '\n') {
      if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      text += "\r\n";
    } else {
      text += bytes[i];
    }
  }
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  return text;
}

// The tokens up to the first that no pattern matches, and the text from
// there on.
struct Scan {
  std::vector<AToken> tokens;
  std::string_view rest;
};

Scan ScanAll(std::string_view text) {
  Scan scan;
  TokenCursor cursor(text);
  for (AToken token = cursor.Next(); token.ID != 0; token = cursor.Next())
    scan.tokens.push_back(token);
  scan.rest = cursor.Rest();
  return scan;
}

bool SameTokens(const std::vector<AToken>& a, const std::vector<AToken>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].ID != b[i].ID || a[i].Text != b[i].Text) return false;
  }
  return true;
}

struct Parsed {
  int result = -1;  // -1: a run-time error ended the parse
  std::string text;
};

// One parse of `text`, its program written out, or dropped unexpanded when
// `write` is not set.
Parsed Parse(std::string_view text, bool write, Console& console) {
  Parsed parsed;
  StringSink written;
  TOutput output(write ? &written : nullptr);
  TurtleActions actions(output);
  TokenSource tokens(text);
  try {
    parsed.result = yyparse(tokens, actions, console);
  } catch (const RunError&) {
    return parsed;  // a repeat count too large, when its repeat was reduced
  }
  parsed.text = std::move(written.text);
  return parsed;
}

const Wording& English() {
  static const Wording english;
  return english;
}
const Wording& German() {
  static const Wording german = WordingFor("de");
  return german;
}

// A diagnosis lies in the text, from its beginning to its end, and says
// something in each language.
void CheckDiagnosis(std::string_view text, const Diagnosis& diagnosis) {
  if (diagnosis.span.begin > diagnosis.span.end || diagnosis.span.end > text.size()) std::abort();
  if (diagnosis.message.empty() || diagnosis.hint.empty()) std::abort();
  if (diagnosis.related && diagnosis.related->end > text.size()) std::abort();
  PositionOf(text, diagnosis.span.end);
}

// Diagnoses each syntax error and stack overflow, checking that the place
// lies in the text.
class CheckedDiagnoses final : public ParseErrors {
 public:
  explicit CheckedDiagnoses(std::string_view text) : text_(text) {}
  void SyntaxError(int32_t state, int32_t lookahead, std::string_view lexeme,
                   const ParserContext& context) override {
    for (const Wording* say : {&English(), &German()})
      CheckDiagnosis(text_, DiagnoseSyntax(text_, state, lookahead, lexeme, context, *say));
  }
  void StackOverflow(std::string_view) override {}

 private:
  std::string_view text_;
};

// The SVG of `text`, at most `maxLines` lines, as the run writes it.
void CheckSvg(std::string_view text, int expected) {
  constexpr uint64_t kMaxLines = 1000;
  StringSink svg;
  SvgActions actions(svg, *PaperNamed("a4"), {kMaxLines}, text);
  TokenSource tokens(text);
  CheckedDiagnoses errors(text);
  int result = yyparse(tokens, actions, errors);
  if (result != expected) std::abort();
  if (result != 0) return;
  if (svg.text.rfind("<svg ", 0) != 0) std::abort();
  if (svg.text.size() < 8 || svg.text.substr(svg.text.size() - 8) != "</svg>\r\n") std::abort();
  size_t lines = 0;
  for (size_t at = svg.text.find("<line "); at != std::string::npos;
       at = svg.text.find("<line ", at + 1))
    ++lines;
  if (lines > kMaxLines) std::abort();
  if (svg.text.find("data-lines=\"" + std::to_string(lines) + "\"") == std::string::npos)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int devNull = ::open("/dev/null", O_WRONLY);
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string source = NormaliseSource(bytes);
  if (source != PlainNormalise(bytes)) std::abort();

  std::string_view scanned = ScannedText(bytes);
  Scan raw = ScanAll(scanned);
  Scan loaded = ScanAll(source);
  if (!SameTokens(raw.tokens, loaded.tokens)) std::abort();
  StringSink rest;
  WriteLines(raw.rest, rest);
  if (rest.text != loaded.rest) std::abort();

  Console console(devNull);
  if (!TokenSource(scanned).ScanTokens(console)) {
    if (raw.rest.empty()) std::abort();
    size_t failure = scanned.size() - raw.rest.size();
    if (TokenSource(scanned).FailurePosition() != failure) std::abort();
    for (const Wording* say : {&English(), &German()}) {
      Diagnosis diagnosis = DiagnoseScan(scanned, failure, *say);
      CheckDiagnosis(scanned, diagnosis);
      if (diagnosis.span.begin > failure || diagnosis.span.end <= failure) std::abort();
    }
    return 0;
  }
  if (!raw.rest.empty()) std::abort();

  Reference reference(raw.tokens);
  std::optional<std::string> expected = reference.Program();
  // As for standard output: a parse that only decides, then one that
  // writes, unless the text is too large to compare.
  Parsed decided = Parse(scanned, false, console);
  if (!decided.text.empty()) std::abort();
  if (decided.result == -1 || reference.tooLarge) return 0;
  if (decided.result != 0 && decided.result != 1) std::abort();
  bool fitsStack = raw.tokens.size() < 3000;  // deep nesting may overflow instead
  if (fitsStack && (decided.result == 0) != expected.has_value()) std::abort();

  try {
    CheckSvg(scanned, decided.result);
  } catch (const RunError&) {
    std::abort();  // the deciding parse met every count already
  }

  Parsed written = Parse(scanned, true, console);
  if (written.result != decided.result) std::abort();
  if (written.result != 0) return 0;
  if (written.text.rfind(kPrologueStart, 0) != 0) std::abort();
  size_t lineStart = written.text.rfind("\r\n", written.text.size() - 3) + 2;
  if (written.text.substr(lineStart) != *expected + "\r\n") std::abort();
  return 0;
}
