// SVG generation: the semantic actions of the turtle grammar, drawing the
// program as it is parsed.
#pragma once

#include <cstdint>
#include <string_view>

#include "parser.h"
#include "svg_places.h"
#include "svg_steps.h"
#include "svg_writer.h"
#include "turtle_steps.h"

struct SvgLimits {
  uint64_t lines = 200000;
  // The SVG's size; the page and the metadata are written whatever it is.
  uint64_t bytes = UINT64_MAX;
};

// A repeat count too large for a signed 32-bit number raises CountTooLarge.
class SvgActions final : public SemanticActions, private StepSink {
 public:
  // The list of steps holds twice as many statements as the line limit
  // allows lines, and never more than this.
  static constexpr uint64_t kMostSteps = 1000000;

  // Writes the root and the page to `sink` at once. `source` is the text
  // the tokens lie in, and `file` the one that holds it, if any.
  SvgActions(ByteSink& sink, PageSize page, SvgLimits limits, std::string_view source,
             const SourceFile* file = nullptr);
  void ParseAction(int32_t rule, ParserContext& context) override;

 private:
  bool Line(const Segment& segment, const StatementPlace& place) override;
  bool Lists() const override { return steps_.Lists(); }
  bool Statement(const Step& effect, const Turtle& after) override;
  // Whether `more` bytes leave room for the metadata of the drawing as
  // `summary` and `end` tell it, with the list of steps cut or not.
  bool Fits(size_t more, const DrawingSummary& summary, const Turtle& end, bool stepsCut) const;
  const Step* Leaf(int32_t rule, const ParserContext& context);
  void FinishStatement(int32_t length, ParserContext& context);

  SvgWriter writer_;
  PageSize page_;
  SvgLimits limits_;
  size_t mostEndBytes_;  // the metadata's size at most, beside the list of steps
  StatementPlaces places_;
  StepList steps_;
  DrawingSummary summary_;
  Turtle turtle_;
  StepArena arena_;
  int32_t finishedStatements_ = 0;    // of the outermost list
  uint64_t lastDrawer_ = UINT64_MAX;  // the statement that drew the last line
};
