// The pages a class's print has for one pupil, as a PostScript program
// for Ghostscript's pdfwrite: the drawing true to size, each of its lines
// where the drawing's own PDF has it, with the pupil's name and the
// class's title in small type in the top margin; then, when asked, the
// code on pages of its own.
//
// The drawing is read from the compiler's SVG, which holds each line the
// PostScript would stroke (with its colour and width, the y axis turned
// down the page) and stops at the line limit it was made with; the
// program strokes the same lines the way the compiler's PostScript does.
//
// Text is set in the fonts Ghostscript ships, which hold Latin, Greek and
// Cyrillic letters: each character is shown by the glyph the font has for
// it, found by Ghostscript's own list of glyph names, and as '?' where the
// font has none.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct PrintedPupil {
  std::string_view name;   // in bold, first in the margin
  std::string_view title;  // the class's, after the name
  // The compiler's SVG of the drawing; empty for code with a mistake,
  // whose page holds only the header and the note.
  std::string_view svg;
  // Below the header: that the drawing is cut, or what its mistake is;
  // may be empty.
  std::string_view note;
  std::string_view code;       // on pages after the drawing; empty: none
  std::string_view codeLabel;  // after the name in the header of those pages
};

// The page of `paper` ("a4" or "letter"), in points.
struct PaperSize {
  double width = 595;
  double height = 842;
};
PaperSize PaperOf(std::string_view paper);

// A whole program: the procedures, then the pupil's pages, each shown.
std::string PrintedPages(const PrintedPupil& pupil, PaperSize paper);

// `text` as the program's text procedures take it: an array of strings
// of printable ASCII and the code points of the other characters, such
// as "[(Zo) 235 (e)]" for "Zoëe"; control characters become '?'.
std::string PostScriptText(std::string_view text);

// The lines a line of `width` characters of `code` is broken into: its
// own lines (CR LF, CR or LF), each cut into pieces of at most `width`
// characters, tabs as spaces to the next multiple of four.
std::vector<std::string> CodeLines(std::string_view code, size_t width);
