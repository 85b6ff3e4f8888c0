// PostScript generation: the semantic actions of the turtle grammar.
#pragma once

#include <vector>

#include "fragment.h"
#include "parser.h"

// The program being produced; the action of the start rule fills it.
class TOutput {
 public:
  void Add(const Fragment* fragment) { Text.push_back(fragment); }
  // Writes the whole text, expanding repeats on the way.
  void WriteTo(ByteSink& sink) const;

  std::vector<const Fragment*> Text;
};

// A repeat count too large for a signed 32-bit number raises a RunError.
class TurtleActions final : public SemanticActions {
 public:
  explicit TurtleActions(TOutput& output) : output_(output) {}
  void ParseAction(int32_t rule, ParserContext& context) override;

 private:
  const Fragment* FragmentOf(const ParseValue& value);

  TOutput& output_;
  FragmentArena arena_;
};
