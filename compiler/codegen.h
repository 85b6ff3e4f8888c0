// PostScript generation: the semantic actions of the turtle grammar.
#pragma once

#include <optional>

#include "fragment.h"
#include "parser.h"

// The program being produced, written piece by piece in order as each is
// finished: the prologue, each statement of the outermost list, the line
// end. Without a sink the pieces are dropped unexpanded, for a parse that
// only decides whether the program is accepted.
class TOutput {
 public:
  explicit TOutput(ByteSink* sink);

  // Writes the fragment's text, expanding repeats on the way. The pieces
  // are gathered; Flush passes on the rest.
  void Add(const Fragment* fragment);
  void Flush();

 private:
  std::optional<GatheringSink> sink_;
};

// A repeat count too large for a signed 32-bit number raises a RunError.
class TurtleActions final : public SemanticActions {
 public:
  // Adds the prologue to `output` at once.
  explicit TurtleActions(TOutput& output);
  void ParseAction(int32_t rule, ParserContext& context) override;

 private:
  const Fragment* FragmentOf(const ParseValue& value);
  void FinishStatement(int32_t length, ParserContext& context);

  TOutput& output_;
  FragmentArena arena_;
  int32_t finishedStatements_ = 0;  // of the outermost list
};
