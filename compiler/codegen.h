// PostScript generation: the semantic actions of the turtle grammar.
#pragma once

#include <vector>

#include "fragment.h"
#include "parser.h"

// The program being produced, piece by piece in order: the prologue, each
// statement of the outermost list as soon as it is finished, the line end.
// Without a stream it keeps the pieces for WriteTo; with one it writes each
// piece at once and keeps nothing.
class TOutput {
 public:
  TOutput() = default;
  explicit TOutput(ByteSink& stream) : stream_(&stream) {}

  void Add(const Fragment* fragment);
  bool Streams() const { return stream_ != nullptr; }
  // Writes the kept text, expanding repeats on the way.
  void WriteTo(ByteSink& sink) const;

  std::vector<const Fragment*> Text;

 private:
  ByteSink* stream_ = nullptr;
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
