#include "codegen.h"

#include <array>
#include <cstdint>
#include <string>

#include "repeat_count.h"

namespace {

// The prologue that defines the turtle's procedures, one line per entry.
constexpr std::array<std::string_view, 11> kPrologue = {
    "%!PS-Adobe-2.0\r\n",
    "/orient 0 def /xpos 0 def /ypos 0 def \r\n",
    "0 0 0 setrgbcolor\r\n",
    "/goto { /ypos exch def /xpos exch def xpos ypos moveto} def\r\n",
    "/turn { /orient exch orient add def} def \r\n",
    "/draw { /len exch def newpath xpos ypos moveto \r\n",
    "   /xpos xpos orient sin len mul add def \r\n",
    "   /ypos ypos orient cos len mul add def \r\n",
    "   xpos ypos lineto stroke \r\n",
    "} def \r\n",
    "300 400 goto\r\n",
};

constexpr std::string_view kLineEnd = "\r\n";

struct ColourFragment {
  std::string_view name;
  std::string_view postscript;
};

constexpr std::array<ColourFragment, 5> kColours = {{
    {"blau", "0 0 255 setrgbcolor "},
    {"rot", "255 0 0 setrgbcolor "},
    {"gruen", "0 255 0 setrgbcolor "},
    {"gelb", "255 255 0 setrgbcolor "},
    {"schwarz", "0 0 0 setrgbcolor "},
}};

std::string_view ColourPostScript(std::string_view name) {
  std::string_view postscript;
  for (const ColourFragment& colour : kColours) {
    if (colour.name == name) postscript = colour.postscript;
  }
  return postscript;
}

}  // namespace

TOutput::TOutput(ByteSink* sink) {
  if (sink) sink_.emplace(*sink);
}

void TOutput::Add(const Fragment* fragment) {
  if (sink_ && fragment) WriteExpanded(fragment, *sink_);
}

void TOutput::Flush() {
  if (sink_) sink_->Flush();
}

TurtleActions::TurtleActions(TOutput& output) : output_(output) {
  for (std::string_view line : kPrologue) output_.Add(arena_.Text(line));
}

const Fragment* TurtleActions::FragmentOf(const ParseValue& value) {
  return value.fragment ? value.fragment : arena_.Text(value.text, value.tail);
}

// The outermost list's statements sit right above the start state, one
// stack entry each, and are reduced in source order: each can go to the
// output as soon as it is reduced. Its value is left empty, so the list's
// own reductions at the end join nothing, and its fragments, the only ones
// alive, are freed.
void TurtleActions::FinishStatement(int32_t length, ParserContext& context) {
  if (context.Depth - length != finishedStatements_ + 1) return;
  ++finishedStatements_;
  output_.Add(FragmentOf(context.ResultValue));
  context.ResultValue = {};
  arena_.Clear();
}

void TurtleActions::ParseAction(int32_t rule, ParserContext& context) {
  ParseValue& result = context.ResultValue;
  switch (rule) {
    case 1:  // program -> statements, whose text has gone out already
      output_.Add(FragmentOf(context.RightSide(1, 1)));
      output_.Add(arena_.Text(kLineEnd));
      output_.Flush();
      break;
    case 2:  // statements -> statement
      result = context.RightSide(1, 1);
      break;
    case 3: {  // statements -> statement statements
      const ParseValue& statement = context.RightSide(2, 1);
      const Fragment* rest = FragmentOf(context.RightSide(2, 2));
      result.fragment = statement.fragment ? arena_.Concat(statement.fragment, rest)
                                           : arena_.Text(statement.text, statement.tail, rest);
      result.text = result.tail = {};
      break;
    }
    case 4:  // statement -> VW NUMBER
      result = {context.RightSide(2, 2).text, " draw ", {nullptr}};
      FinishStatement(2, context);
      break;
    case 5:  // statement -> RE NUMBER
      result = {context.RightSide(2, 2).text, " turn ", {nullptr}};
      FinishStatement(2, context);
      break;
    case 6: {  // statement -> WH NUMBER [ statements ]
      result = {};
      uint32_t count = RepeatCount(context.RightSide(5, 2).text);
      result.fragment = arena_.Repeat(count, FragmentOf(context.RightSide(5, 4)));
      FinishStatement(5, context);
      break;
    }
    case 7:  // statement -> FARBE COLOR
      result = {ColourPostScript(context.RightSide(2, 2).text), {}, {nullptr}};
      FinishStatement(2, context);
      break;
    case 8:  // statement -> STIFT NUMBER
      result = {context.RightSide(2, 2).text, " setlinewidth ", {nullptr}};
      FinishStatement(2, context);
      break;
    default:
      break;
  }
}
