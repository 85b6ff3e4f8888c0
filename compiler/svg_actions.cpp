/*
 * Draws the program as SVG while it is being parsed. Reductions build steps in the arena; once a
 * statement of the outermost list is complete, Walk runs its steps from the state kept in turtle_
 * and hands the segments to Line, which counts and writes them. The constructor begins the output
 * and rule 1, the last reduction, ends it with the summary.
 */
#include "svg_actions.h"

#include <array>
#include <string_view>

#include "repeat_count.h"

namespace {

// The index is cast straight to Colour, so the names must stand in the order of its enumerators.
Colour ColourNamed(std::string_view name) {
  constexpr std::array<std::string_view, 5> kNames = {"blau", "rot", "gruen", "gelb", "schwarz"};
  for (size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return static_cast<Colour>(i);
  }
  return Colour::None;
}

}  // namespace

SvgActions::SvgActions(ByteSink& sink, PageSize page, uint64_t maxLines)
    : writer_(sink, page), page_(page), maxLines_(maxLines) {
  writer_.Begin();
}

bool SvgActions::Line(const Segment& segment) {
  // Tested before counting: with a limit of 2, the third segment sets the cut and is not written.
  if (summary_.lines == maxLines_) {
    summary_.cut = true;
    return false;
  }
  ++summary_.lines;
  writer_.Line(segment);
  if (segment.x2 < 0 || segment.x2 > page_.width || segment.y2 < 0 || segment.y2 > page_.height)
    summary_.offPage = true;
  return true;
}

// As in the PostScript generation: each statement of the outermost list is
// drawn as soon as it is reduced, and its steps are freed.
void SvgActions::FinishStatement(int32_t length, ParserContext& context) {
  // The list recurses on its right, so finished outermost statements stay on the stack above one
  // bottom entry. After two of them, "VW 5" is reduced at depth 5, and 5 - 2 equals 2 + 1; inside
  // brackets the open WH adds entries and the test fails.
  if (context.Depth - length != finishedStatements_ + 1) return;
  ++finishedStatements_;
  // After a cut nothing more is walked, yet later statements are still reduced, so a repeat count
  // too large still throws.
  if (!summary_.cut) Walk(context.ResultValue.step, turtle_, *this);
  // Emptied so that no pointer to a step in the cleared arena goes onto the stack.
  context.ResultValue = {};
  arena_.Clear();
}

void SvgActions::ParseAction(int32_t rule, ParserContext& context) {
  ParseValue& result = context.ResultValue;
  switch (rule) {
    case 1:  // program -> statements, drawn already
      writer_.End(summary_);
      break;
    case 2:  // statements -> statement
      result = context.RightSide(1, 1);
      break;
    case 3: {  // statements -> statement statements
      const Step* sequence =
          arena_.Sequence(context.RightSide(2, 1).step, context.RightSide(2, 2).step);
      result = {};
      result.step = sequence;
      break;
    }
    case 4:  // statement -> VW NUMBER
      // Drops the text left in the result by the last shift, which would otherwise travel on with
      // the step.
      result = {};
      result.step = arena_.Draw(Magnitude(context.RightSide(2, 2).text));
      FinishStatement(2, context);
      break;
    case 5:  // statement -> RE NUMBER
      result = {};
      result.step = arena_.Turn(Degrees(context.RightSide(2, 2).text));
      FinishStatement(2, context);
      break;
    case 6: {  // statement -> WH NUMBER [ statements ]
      uint32_t count = RepeatCount(context.RightSide(5, 2).text);
      const Step* repeat = arena_.Repeat(count, context.RightSide(5, 4).step);
      result = {};
      result.step = repeat;
      FinishStatement(5, context);
      break;
    }
    case 7:  // statement -> FARBE COLOR
      result = {};
      result.step = arena_.SetColour(ColourNamed(context.RightSide(2, 2).text));
      FinishStatement(2, context);
      break;
    case 8:  // statement -> STIFT NUMBER
      result = {};
      result.step = arena_.SetWidth(Magnitude(context.RightSide(2, 2).text));
      FinishStatement(2, context);
      break;
    default:
      break;
  }
}
