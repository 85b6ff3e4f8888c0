#include "parser.h"

#include <optional>

#include "console.h"
#include "parse_tables.h"
#include "scanner.h"

namespace {

// White space never reaches the parser, so its number doubles as the error
// token of the recovery.
constexpr int32_t kErrorToken = IGNORE;

// The first entry for `symbol` in table[first .. last], one state's slice.
template <size_t N>
std::optional<int32_t> FindEntry(const std::array<tables::Entry, N>& table, int32_t first,
                                 int32_t last, int32_t symbol) {
  for (int32_t i = first; i <= last; ++i) {
    if (table[i].symbol == symbol) return table[i].value;
  }
  return std::nullopt;
}

std::optional<int32_t> FindAction(int32_t state, int32_t symbol) {
  return FindEntry(tables::ActionTable, tables::ActionFirst[state], tables::ActionLast[state],
                   symbol);
}

std::optional<int32_t> FindGoto(int32_t state, int32_t nonterminal) {
  return FindEntry(tables::GotoTable, tables::GotoFirst[state], tables::GotoLast[state],
                   nonterminal);
}

void ReportError(Console& console, std::string_view message) {
  console.Line(message);
}

}  // namespace

int yyparse(TokenSource& tokens, SemanticActions& actions, Console& console) {
  ParserContext context;
  int32_t state = 0;
  int32_t lookahead = -1;
  int32_t recoveryCount = 0;
  bool push = true;

  for (;;) {
    if (push) {
      if (++context.Depth > kStackSize) {
        ReportError(console, "yyparse stack overflow");
        return 1;
      }
      context.StateStack[context.Depth] = state;
      context.ValueStack[context.Depth] = context.ResultValue;
    }
    push = true;

    int32_t defaultReduce = tables::DefaultReduce[state];
    if (defaultReduce == 0 && lookahead == -1) {
      lookahead = tokens.NextToken();
      if (lookahead < 0) lookahead = END_OF_INPUT;
    }

    int32_t rule = -defaultReduce;
    if (defaultReduce == 0) {
      std::optional<int32_t> action = FindAction(state, lookahead);
      if (!action) {
        if (recoveryCount == 0) ReportError(console, "syntax error");
        if (recoveryCount <= 2) {
          recoveryCount = 3;
          std::optional<int32_t> errorShift;
          while (context.Depth > 0) {
            errorShift =
                FindAction(context.StateStack[context.Depth], kErrorToken);
            if (errorShift && *errorShift > 0) break;
            --context.Depth;
          }
          if (context.Depth == 0) return 1;
          state = *errorShift;
        } else {
          if (lookahead == END_OF_INPUT) return 1;
          lookahead = -1;
          push = false;
        }
        continue;
      }
      if (*action > 0) {
        state = *action;
        lookahead = -1;
        context.ResultValue = {tokens.Lexeme, {}, nullptr};
        if (recoveryCount > 0) --recoveryCount;
        continue;
      }
      if (*action == 0) return 0;
      rule = -*action;
    }

    actions.ParseAction(rule, context);
    context.Depth -= tables::RuleTable[rule].length;
    std::optional<int32_t> target =
        FindGoto(context.StateStack[context.Depth], tables::RuleTable[rule].left);
    if (target) state = *target;
  }
}
