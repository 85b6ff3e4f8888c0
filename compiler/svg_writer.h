// The drawing as SVG: the page, then one <line> per line drawn, in order,
// then what a reader of the drawing needs to know about it. Presentation
// attributes only, so that a page can put the SVG inline under a strict
// content security policy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "turtle_steps.h"

class ByteSink;
class StepList;

// The paper the service's PDF is printed on, in points.
struct PageSize {
  double width;
  double height;
};

// "a4" or "letter".
std::optional<PageSize> PaperNamed(std::string_view name);

// A coordinate or a width as the SVG writes it: rounded to a hundredth of
// a point, or far off the page to 9 significant digits, in the shorter of
// the plain and the exponent form, without trailing zeros.
std::string NumberText(double value);
void AppendNumber(std::string& to, double value);
// "#rrggbb".
std::string_view ColourValue(Colour colour);
// The stroke-width of a pen width: PostScript's thinnest line, width 0, is
// one device pixel; SVG has no such width.
double StrokeWidth(double width);

// What the metadata at the end tells.
struct DrawingSummary {
  uint64_t lines = 0;    // <line> elements written
  bool cut = false;      // the drawing went on beyond them
  bool offPage = false;  // a line ends outside the page
};

class SvgWriter {
 public:
  SvgWriter(ByteSink& sink, PageSize page) : sink_(sink), page_(page) {}

  // The root and the white page.
  void Begin();
  // The <line> of `segment`; with data-at when `at` is given.
  std::string LineElement(const Segment& segment, const StatementPlace* at) const;
  void Write(std::string_view element);
  // The metadata, telling the turtle's end, and the end of the root.
  std::string EndElements(const DrawingSummary& summary, const Turtle& end,
                          const StepList& steps) const;
  // Their size, for a list of steps that is cut or not and whose
  // statements and steps take `listBytes`; with room for any heading when
  // `anyHeading`.
  size_t EndBytes(const DrawingSummary& summary, const Turtle& end, bool stepsCut, size_t listBytes,
                  bool anyHeading) const;

  uint64_t written() const { return written_; }

 private:
  ByteSink& sink_;
  PageSize page_;
  uint64_t written_ = 0;
};
