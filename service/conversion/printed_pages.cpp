/*
 * Builds one pupil's PostScript program as a string: definitions and procedures, then the
 * drawing's page, then numbered code pages if there is code. The page's measures reach the
 * procedures as t2p-left, t2p-top and t2p-room, which must be defined before the first header is
 * shown. Text passes through PostScriptText, whose arrays t2p-show walks, showing strings as they
 * are and numbers by glyph. The drawing is stroked anew from the SVG's line tags, with the y axis
 * turned.
 */
#include "printed_pages.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <vector>

#include "utf8.h"

namespace {

constexpr double kMargin = 36;       // left and right, and below the code
constexpr double kHeaderDrop = 24;   // from the page's top to the header's baseline
constexpr double kNoteLeading = 11;  // between the header and each line of the note
constexpr double kCodeSize = 9;      // as t2p-mono
constexpr double kCodeLeading = 11;
constexpr double kCodeTop = 54;       // from the page's top to the first code line
constexpr double kMonoAdvance = 0.6;  // of a monospaced character, in ems
constexpr size_t kNoteWidth = 110;    // characters of a note's line
constexpr size_t kNoteLines = 4;      // at most
constexpr size_t kNumberWidth = 5;    // of a code line's number and the space after it

// The procedures. Every glyph a font has for a character is found in
// Ghostscript's list of glyph names (name to code), or else by the name
// "uniXXXX" that the fonts give to the others; '?' stands for the rest.
constexpr std::string_view kProcedures = R"(/t2p-glyphs-of {
  /CharStrings get /t2p-cs exch def
  /t2p-map 1000 dict def
  AdobeGlyphList {
    dup type /integertype eq {
      t2p-cs 2 index known { t2p-map exch 2 index put } { pop } ifelse
    } { pop } ifelse
    pop
  } forall
  t2p-map
} bind def
/t2p-style {
  findfont dup t2p-glyphs-of 3 1 roll exch scalefont exch 2 array astore
} bind def
/t2p-uni {
  dup 16#FFFF gt { pop /question } {
    16#10000 add 16 5 string cvrs 1 4 getinterval
    7 string dup 0 (uni) putinterval dup 3 4 -1 roll putinterval cvn
  } ifelse
} bind def
/t2p-show {
  dup 0 get setfont 1 get /t2p-g exch def
  {
    dup type /stringtype eq { show } {
      dup t2p-g exch known { t2p-g exch get glyphshow } {
        t2p-uni dup currentfont /CharStrings get exch known { glyphshow } { pop (?) show } ifelse
      } ifelse
    } ifelse
  } forall
} bind def
/t2p-width { gsave nulldevice 0 0 moveto t2p-show currentpoint pop grestore } bind def
/t2p-fit { t2p-room 2 copy gt { exch div } { pop pop 1 } ifelse } bind def
/t2p-line {
  /t2p-s exch def /t2p-x exch def gsave 0 setgray t2p-left exch translate
  t2p-x t2p-s t2p-width t2p-fit dup scale 0 0 moveto t2p-x t2p-s t2p-show grestore
} bind def
/t2p-header {
  /t2p-t exch def /t2p-n exch def
  t2p-n t2p-bold t2p-width 12 add t2p-t t2p-regular t2p-width add t2p-fit /t2p-k exch def
  gsave 0 setgray t2p-left t2p-top translate t2p-k dup scale 0 0 moveto
  t2p-n t2p-bold t2p-show 12 0 rmoveto t2p-t t2p-regular t2p-show grestore
} bind def
/t2p-bold 9 /NimbusSans-Bold t2p-style def
/t2p-regular 9 /NimbusSans-Regular t2p-style def
/t2p-note 8 /NimbusSans-Italic t2p-style def
/t2p-mono 9 /NimbusMonoPS-Regular t2p-style def
/L { 4 2 roll moveto lineto stroke } bind def
)";

// A number as PostScript reads it, at most ten significant digits.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

std::optional<double> ReadNumber(std::string_view text) {
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number: "12px" stops short of the end and gives nothing.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The value of attribute `name` in `tag`, without its quotes.
std::optional<std::string_view> Attribute(std::string_view tag, std::string_view name) {
  // The space before and the =" after make the match exact: "stroke" does not find stroke-width.
  // The view returned points into the SVG's own text.
  const std::string key = " " + std::string(name) + "=\"";
  size_t at = tag.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  at += key.size();
  const size_t end = tag.find('"', at);
  if (end == std::string_view::npos) return std::nullopt;
  return tag.substr(at, end - at);
}

// "#rrggbb" as PostScript's three components.
std::optional<std::string> Colour(std::string_view hex) {
  if (hex.size() != 7 || hex[0] != '#') return std::nullopt;
  std::string components;
  for (size_t i = 1; i < 7; i += 2) {
    unsigned value = 0;
    auto [end, error] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
    // Both digits must be read: "1g" would otherwise pass as 1. "#ff8000" becomes "1 0.5019607843
    // 0 setrgbcolor".
    if (error != std::errc() || end != hex.data() + i + 2) return std::nullopt;
    components += Number(value / 255.0) + " ";
  }
  return components + "setrgbcolor";
}

// The compiler's lines, each stroked as its PostScript strokes it; the
// SVG's 0.25 is the width it writes for STIFT 0, PostScript's thinnest
// line. Lines it cannot read are left out.
std::string Strokes(std::string_view svg, double height) {
  std::string out;
  std::string colour = "0 0 0 setrgbcolor";
  // PostScript's line width is 1 at the start, so it is noted here without being written. From
  // then on `colour` and `width` hold what the program last set, and only changes are written.
  std::string width = "1";
  out += colour + "\n";
  for (size_t at = svg.find("<line "); at != std::string_view::npos;
       at = svg.find("<line ", at + 1)) {
    const size_t end = svg.find('>', at);
    if (end == std::string_view::npos) break;
    const std::string_view tag = svg.substr(at, end - at);
    std::optional<double> ends[4];
    const char* names[] = {"x1", "y1", "x2", "y2"};
    bool whole = true;
    for (int i = 0; i < 4; ++i) {
      std::optional<std::string_view> value = Attribute(tag, names[i]);
      ends[i] = value ? ReadNumber(*value) : std::nullopt;
      whole = whole && ends[i];
    }
    // Skipped before its colour and width are looked at, so a line left out never changes what the
    // next one is compared with.
    if (!whole) continue;
    if (std::optional<std::string_view> stroke = Attribute(tag, "stroke")) {
      if (std::optional<std::string> wanted = Colour(*stroke); wanted && *wanted != colour) {
        colour = *wanted;
        out += colour + "\n";
      }
    }
    if (std::optional<std::string_view> stroke = Attribute(tag, "stroke-width");
        stroke && ReadNumber(*stroke)) {
      const std::string wanted = *stroke == "0.25" ? "0" : Number(*ReadNumber(*stroke));
      if (wanted != width) {
        width = wanted;
        out += width + " setlinewidth\n";
      }
    }
    // SVG counts y down from the top, PostScript up from the bottom: on a page 842 high, y 100
    // becomes 742.
    out += Number(*ends[0]) + " " + Number(height - *ends[1]) + " " + Number(*ends[2]) + " " +
           Number(height - *ends[3]) + " L\n";
  }
  return out;
}

// Words cut into lines of at most `width` characters, between words where
// there are any.
std::vector<std::string> Wrapped(std::string_view text, size_t width) {
  std::vector<std::string> lines;
  std::string line;
  size_t characters = 0;
  while (!text.empty()) {
    const size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    text = space == std::string_view::npos ? "" : text.substr(space + 1);
    size_t length = 0;
    // Counts characters, not bytes, so that accented letters do not shorten a line.
    for (std::string_view rest = word; !rest.empty(); ++length)
      rest.remove_prefix(DecodeUtf8(rest).length);
    // The 1 is the space between: at width 110, a line of 104 takes a word of 5 but not one of 6.
    // A word longer than the width stays whole on a line of its own, which t2p-line then scales
    // down to the room.
    if (characters > 0 && characters + 1 + length > width) {
      lines.push_back(std::move(line));
      line.clear();
      characters = 0;
    }
    if (characters > 0) {
      line += ' ';
      ++characters;
    }
    line += word;
    characters += length;
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

std::string Header(const PrintedPupil& pupil, std::string_view after) {
  std::string title(pupil.title);
  // The label goes before the class's title, in the same regular type. t2p-header shrinks name and
  // title together when they are wider than the room.
  if (!after.empty()) title = std::string(after) + "  " + title;
  return PostScriptText(pupil.name) + " " + PostScriptText(title) + " t2p-header\n";
}

std::string Note(std::string_view note, double top) {
  std::string out;
  std::vector<std::string> lines = Wrapped(note, kNoteWidth);
  if (lines.size() > kNoteLines) {
    lines.resize(kNoteLines);
    // Added after wrapping, so this line may pass kNoteWidth; t2p-line fits it to the room.
    lines.back() += " …";
  }
  double y = top - kNoteLeading;
  for (const std::string& line : lines) {
    out += Number(y) + " " + PostScriptText(line) + " t2p-note t2p-line\n";
    y -= kNoteLeading;
  }
  return out;
}

std::string CodePages(const PrintedPupil& pupil, PaperSize paper) {
  const double room = paper.width - 2 * kMargin;
  // On A4 the room is 523 points and a character 5.4, so 96 fit and 91 are left for code after the
  // number.
  const size_t width = static_cast<size_t>(room / (kCodeSize * kMonoAdvance)) - kNumberWidth;
  // The first line sits at the top itself and takes no leading, hence the 1. On A4, 752 / 11 gives
  // 68, so 69 lines, the last at 788 - 748 = 40, above the margin of 36.
  const size_t perPage =
      static_cast<size_t>((paper.height - kCodeTop - kMargin) / kCodeLeading) + 1;
  // Each line with its number, and the pieces a long line is cut into
  // without one.
  std::vector<std::pair<size_t, std::string>> rows;
  size_t number = 0;
  for (std::string_view rest = pupil.code;;) {
    const size_t end = rest.find_first_of("\r\n");
    const std::string_view line = rest.substr(0, end);
    ++number;
    std::vector<std::string> pieces = CodeLines(line, width);
    // CodeLines gives at least one piece even for an empty line, so blank lines keep their row and
    // number. A 0 marks the further pieces of a long line.
    for (size_t i = 0; i < pieces.size(); ++i) rows.emplace_back(i == 0 ? number : 0, pieces[i]);
    // Checked after the row is added, so code that ends in a line break gets a last, empty
    // numbered row.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + (rest.substr(end, 2) == "\r\n" ? 2 : 1));
  }
  std::string out;
  for (size_t first = 0; first < rows.size(); first += perPage) {
    out += Header(pupil, pupil.codeLabel);
    double y = paper.height - kCodeTop;
    for (size_t i = first; i < rows.size() && i < first + perPage; ++i) {
      std::string label = rows[i].first ? std::to_string(rows[i].first) : "";
      // Right-aligned in four characters: "12" becomes "  12". The inner min keeps the unsigned
      // subtraction from wrapping for numbers of five digits or more, which are left unpadded.
      label = std::string(kNumberWidth - 1 - std::min(label.size(), kNumberWidth - 1), ' ') + label;
      // The grey is confined to the number by gsave and grestore; the code is in the black that
      // showpage restored after the drawing's page.
      out += "gsave 0.45 setgray " + Number(kMargin) + " " + Number(y) + " moveto " +
             PostScriptText(label) + " t2p-mono t2p-show grestore " +
             Number(kMargin + kNumberWidth * kCodeSize * kMonoAdvance) + " " + Number(y) +
             " moveto " + PostScriptText(rows[i].second) + " t2p-mono t2p-show\n";
      y -= kCodeLeading;
    }
    out += "showpage\n";
  }
  return out;
}

}  // namespace

PaperSize PaperOf(std::string_view paper) {
  // Any name but "letter" gives A4.
  return paper == "letter" ? PaperSize{612, 792} : PaperSize{595, 842};
}

std::string PostScriptText(std::string_view text) {
  std::string out = "[";
  // Whether a "(" is still open: it must be closed before a code point is written and at the end.
  // "it's" becomes "[(it) 39 (s)]", and empty text "[]".
  bool inString = false;
  while (!text.empty()) {
    const Utf8Character character = DecodeUtf8(text);
    text.remove_prefix(character.length);
    char32_t point = character.point;
    if (point < 0x20 || point == 0x7f || (point >= 0x80 && point < 0xa0)) point = '?';
    // In the fonts' standard encoding these two are curly quotes: they
    // are shown by their glyphs' names instead.
    if (point < 0x80 && point != '\'' && point != '`') {
      if (!inString) out += out.size() > 1 ? " (" : "(";
      inString = true;
      if (point == '(' || point == ')' || point == '\\') out += '\\';
      out += static_cast<char>(point);
      continue;
    }
    if (inString) out += ")";
    inString = false;
    out += (out.size() > 1 ? " " : "") + std::to_string(static_cast<unsigned long>(point));
  }
  if (inString) out += ")";
  return out + "]";
}

std::vector<std::string> CodeLines(std::string_view code, size_t width) {
  std::vector<std::string> lines;
  std::string line;
  size_t characters = 0;
  auto add = [&](std::string_view character) {
    // The cut waits for the next character, so a line of exactly `width` characters does not leave
    // an empty piece behind it.
    if (characters == width) {
      lines.push_back(std::move(line));
      line.clear();
      characters = 0;
    }
    line += character;
    ++characters;
  };
  while (!code.empty()) {
    const size_t length = DecodeUtf8(code).length;
    const std::string_view character = code.substr(0, length);
    code.remove_prefix(length);
    if (character == "\t") {
      // At least one space is added, so a tab already at a multiple of four moves on to the next:
      // after "ab" it gives two spaces, after "abcd" four. Columns count from the start of the
      // piece, so `width` must be at least 4 for this loop to end.
      do add(" ");
      while (characters % 4 != 0);
    } else {
      add(character);
    }
  }
  lines.push_back(std::move(line));
  return lines;
}

std::string PrintedPages(const PrintedPupil& pupil, PaperSize paper) {
  std::string out = "%!PS-Adobe-3.0\n/t2p-left " + Number(kMargin) + " def /t2p-top " +
                    Number(paper.height - kHeaderDrop) + " def /t2p-room " +
                    Number(paper.width - 2 * kMargin) + " def\n";
  out += kProcedures;
  out += Strokes(pupil.svg, paper.height);
  // Written after the strokes, whose last colour and width may be anything; t2p-header and
  // t2p-line set their own black inside gsave.
  out += Header(pupil, "");
  out += Note(pupil.note, paper.height - kHeaderDrop);
  out += "showpage\n";
  if (!pupil.code.empty()) out += CodePages(pupil, paper);
  return out;
}
