// The table-driven LALR(1) parse driver. It knows nothing of the turtle
// language beyond the parse tables and the semantic actions it calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

class Console;
class TokenSource;
struct Fragment;
struct Step;

// A value on the parser's value stack: the text of a shifted token, or what
// a semantic action made of its right side: PostScript, or a step of the
// drawing, by the actions in use. A short text made by an action may stand
// inline, as text followed by tail, without a fragment.
struct ParseValue {
  std::string_view text;
  std::string_view tail;
  union {
    const Fragment* fragment = nullptr;
    const Step* step;
  };
};

constexpr int32_t kStackSize = 10240;

// The driver's stacks, shared with the semantic actions.
class ParserContext {
 public:
  ParserContext() : StateStack(kStackSize + 1), ValueStack(kStackSize + 1) {}

  // The k-th of the n values of the right side being reduced, from 1.
  const ParseValue& RightSide(int32_t n, int32_t k) const { return ValueStack[Depth - n + k]; }

  // Positions 1 to kStackSize are used; the top is at Depth.
  std::vector<int32_t> StateStack;
  std::vector<ParseValue> ValueStack;
  int32_t Depth = 0;
  // Set by every shift and by the actions, and never cleared: an action
  // that does not assign it passes the previous value on to its left side.
  ParseValue ResultValue;
};

class SemanticActions {
 public:
  // Runs the action of `rule` while its right side is still on the stack.
  virtual void ParseAction(int32_t rule, ParserContext& context) = 0;

 protected:
  ~SemanticActions() = default;
};

// Hears of the parser's failures, while its stacks still hold what it had
// read.
class ParseErrors {
 public:
  // The first syntax error of a parse: no action for `lookahead`, whose text
  // is `lexeme`, in `state`, the state on top of the stack.
  virtual void SyntaxError(int32_t state, int32_t lookahead, std::string_view lexeme,
                           const ParserContext& context) = 0;
  // A push beyond kStackSize; `lexeme` is the text of the token last read.
  virtual void StackOverflow(std::string_view lexeme) = 0;

 protected:
  ~ParseErrors() = default;
};

// 0 when the tokens form a program, 1 after a syntax error or a stack
// overflow, which it reports to `errors`. Errors raised by an action pass
// through.
int yyparse(TokenSource& tokens, SemanticActions& actions, ParseErrors& errors);
// Reports the failures as the lines "syntax error" and "yyparse stack
// overflow" on the console.
int yyparse(TokenSource& tokens, SemanticActions& actions, Console& console);

// The action of `state` for `symbol`, as the tables give it.
std::optional<int32_t> LookUpAction(int32_t state, int32_t symbol);
