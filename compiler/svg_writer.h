// The drawing as SVG: the page, then one <line> per line drawn, in order,
// then what a reader of the drawing needs to know about it. Presentation
// attributes only, so that a page can put the SVG inline under a strict
// content security policy.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "turtle_steps.h"

class ByteSink;

// The paper the service's PDF is printed on, in points.
struct PageSize {
  double width;
  double height;
};

// "a4" or "letter".
std::optional<PageSize> PaperNamed(std::string_view name);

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
  void Line(const Segment& segment);
  void End(const DrawingSummary& summary);

 private:
  ByteSink& sink_;
  PageSize page_;
};
