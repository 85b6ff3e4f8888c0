// SVG generation: the semantic actions of the turtle grammar, drawing the
// program as it is parsed.
#pragma once

#include <cstdint>

#include "parser.h"
#include "svg_writer.h"
#include "turtle_steps.h"

// A repeat count too large for a signed 32-bit number raises CountTooLarge.
class SvgActions final : public SemanticActions, private SegmentSink {
 public:
  // Writes the root and the page to `sink` at once; at most `maxLines`
  // lines follow.
  SvgActions(ByteSink& sink, PageSize page, uint64_t maxLines);
  void ParseAction(int32_t rule, ParserContext& context) override;

 private:
  bool Line(const Segment& segment) override;
  void FinishStatement(int32_t length, ParserContext& context);

  SvgWriter writer_;
  PageSize page_;
  uint64_t maxLines_;
  DrawingSummary summary_;
  Turtle turtle_;
  StepArena arena_;
  int32_t finishedStatements_ = 0;  // of the outermost list
};
