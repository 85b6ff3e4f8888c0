#include "svg_actions.h"

#include <algorithm>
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

// Far beyond any drawing, with the longest numbers a turtle can reach.
size_t MostEndBytes(const SvgWriter& writer) {
  Turtle farthest;
  farthest.x = -1.23456789e300;
  farthest.y = 1.23456789e300;
  return writer.EndBytes({UINT64_MAX, false, false}, farthest, false, 0, true);
}

}  // namespace

SvgActions::SvgActions(ByteSink& sink, PageSize page, SvgLimits limits, std::string_view source,
                       const SourceFile* file)
    : writer_(sink, page),
      page_(page),
      limits_(limits),
      mostEndBytes_(MostEndBytes(writer_)),
      places_(source, file),
      steps_(std::min(limits.lines, kMostSteps / 2) * 2) {
  writer_.Begin();
}

// Once the list of steps is cut, turns change the heading unchecked: the
// metadata keeps room for any.
bool SvgActions::Fits(size_t more, const DrawingSummary& summary, const Turtle& end,
                      bool stepsCut) const {
  uint64_t before = writer_.written() + steps_.places().size() + steps_.steps().size() + more;
  if (before + mostEndBytes_ <= limits_.bytes) return true;
  return before + writer_.EndBytes(summary, end, stepsCut, 0, stepsCut) <= limits_.bytes;
}

bool SvgActions::Line(const Segment& segment, const StatementPlace& place) {
  if (summary_.lines == limits_.lines) {
    summary_.cut = true;
    return false;
  }
  std::string element =
      writer_.LineElement(segment, place.number != lastDrawer_ ? &place : nullptr);
  std::optional<StepList::Entry> entry = steps_.LineEntry(place);
  DrawingSummary after = summary_;
  ++after.lines;
  if (segment.x2 < 0 || segment.x2 > page_.width || segment.y2 < 0 || segment.y2 > page_.height)
    after.offPage = true;
  Turtle end = turtle_;
  end.x = segment.x2;
  end.y = segment.y2;
  if (!Fits(element.size() + (entry ? entry->size : 0), after, end, steps_.cut())) {
    summary_.cut = true;
    return false;
  }
  writer_.Write(element);
  if (steps_.Lists()) steps_.Add(entry);
  summary_ = after;
  lastDrawer_ = place.number;
  return true;
}

bool SvgActions::Statement(const Step& effect, const Turtle& after) {
  std::optional<StepList::Entry> entry = steps_.EffectEntry(effect, after);
  if (!Fits(entry ? entry->size : 0, summary_, after, !entry)) {
    summary_.cut = true;
    return false;
  }
  steps_.Add(entry);
  return true;
}

// The step of a VW, RE, FARBE or STIFT; not made once the drawing is cut,
// since nothing more is drawn then.
const Step* SvgActions::Leaf(int32_t rule, const ParserContext& context) {
  StatementPlace place = places_.Next(context.RightSide(2, 1).text);
  std::string_view operand = context.RightSide(2, 2).text;
  switch (rule) {
    case 4:
      return arena_.Draw(Magnitude(operand), place);
    case 5:
      return arena_.Turn(Degrees(operand), place);
    case 7:
      return arena_.SetColour(ColourNamed(operand), place);
    default:
      return arena_.SetWidth(Magnitude(operand), place);
  }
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
      writer_.Write(writer_.EndElements(summary_, turtle_, steps_));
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
    case 5:  // statement -> RE NUMBER
    case 7:  // statement -> FARBE COLOR
    case 8:  // statement -> STIFT NUMBER
      result = {};
      if (!summary_.cut) result.step = Leaf(rule, context);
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
    default:
      break;
  }
}
