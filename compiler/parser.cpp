#include "parser.h"

#include <array>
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

// Every symbol the driver looks up has a column: end of input, then the
// tokens from the error token 256 on; nonterminals from -2 down.
constexpr int32_t kTokenColumns = COLOR - IGNORE + 2;
constexpr int32_t kNonterminalColumns = 3;

int32_t TokenColumn(int32_t symbol) {
  if (symbol == END_OF_INPUT) return 0;
  if (symbol >= IGNORE && symbol <= COLOR) return symbol - IGNORE + 1;
  return -1;
}

// The slices of both tables looked up once for every state and symbol, so
// that a step of the parse costs one load instead of a scan; kNone where a
// slice has no entry.
constexpr int32_t kNone = INT32_MIN;

struct DenseTables {
  std::array<std::array<int32_t, kTokenColumns>, tables::kStateCount> action;
  std::array<std::array<int32_t, kNonterminalColumns>, tables::kStateCount> go;
};

DenseTables BuildDenseTables() {
  DenseTables dense;
  for (int32_t state = 0; state < tables::kStateCount; ++state) {
    for (int32_t column = 0; column < kTokenColumns; ++column) {
      int32_t symbol = column == 0 ? END_OF_INPUT : IGNORE + column - 1;
      dense.action[state][column] = FindEntry(tables::ActionTable, tables::ActionFirst[state],
                                              tables::ActionLast[state], symbol)
                                        .value_or(kNone);
    }
    for (int32_t column = 0; column < kNonterminalColumns; ++column) {
      dense.go[state][column] = FindEntry(tables::GotoTable, tables::GotoFirst[state],
                                          tables::GotoLast[state], -2 - column)
                                    .value_or(kNone);
    }
  }
  return dense;
}

const DenseTables kDense = BuildDenseTables();

// kNone for a symbol without a column.
int32_t FindAction(int32_t state, int32_t symbol) {
  int32_t column = TokenColumn(symbol);
  if (column < 0) return kNone;
  return kDense.action[state][column];
}

int32_t FindGoto(int32_t state, int32_t nonterminal) {
  int32_t column = -2 - nonterminal;
  if (column < 0 || column >= kNonterminalColumns) return kNone;
  return kDense.go[state][column];
}

class ReportedOnConsole final : public ParseErrors {
 public:
  explicit ReportedOnConsole(Console& console) : console_(console) {}
  void SyntaxError(int32_t, int32_t, std::string_view, const ParserContext&) override {
    ReportError("syntax error");
  }
  void StackOverflow(std::string_view) override { ReportError("yyparse stack overflow"); }

 private:
  void ReportError(std::string_view message) { console_.Line(message); }

  Console& console_;
};

}  // namespace

std::optional<int32_t> LookUpAction(int32_t state, int32_t symbol) {
  int32_t action = FindAction(state, symbol);
  if (action == kNone) return std::nullopt;
  return action;
}

int yyparse(TokenSource& tokens, SemanticActions& actions, Console& console) {
  ReportedOnConsole errors(console);
  return yyparse(tokens, actions, errors);
}

int yyparse(TokenSource& tokens, SemanticActions& actions, ParseErrors& errors) {
  ParserContext context;
  // The depth lives here, and is handed to context.Depth only for those who
  // look at the stacks: kept in memory, every step would wait for its last
  // store.
  int32_t depth = 0;
  int32_t* const states = context.StateStack.data();
  ParseValue* const values = context.ValueStack.data();
  int32_t state = 0;
  int32_t lookahead = -1;
  int32_t recoveryCount = 0;

  // The current state and `value`, which is ResultValue, go on top; false
  // on overflow.
  auto push = [&](const ParseValue& value) {
    if (++depth > kStackSize) {
      context.Depth = depth;
      errors.StackOverflow(tokens.Lexeme);
      return false;
    }
    states[depth] = state;
    values[depth] = value;
    return true;
  };

  if (!push(context.ResultValue)) return 1;
  for (;;) {
    int32_t defaultReduce = tables::DefaultReduce[state];
    if (defaultReduce == 0 && lookahead == -1) {
      lookahead = tokens.NextToken();
      if (lookahead < 0) lookahead = END_OF_INPUT;
    }

    int32_t rule = -defaultReduce;
    if (defaultReduce == 0) {
      int32_t action = FindAction(state, lookahead);
      if (action == kNone) {
        context.Depth = depth;
        if (recoveryCount == 0) errors.SyntaxError(state, lookahead, tokens.Lexeme, context);
        if (recoveryCount <= 2) {
          recoveryCount = 3;
          int32_t errorShift = kNone;
          while (depth > 0) {
            errorShift = FindAction(states[depth], kErrorToken);
            if (errorShift != kNone && errorShift > 0) break;
            --depth;
          }
          if (depth == 0) return 1;
          state = errorShift;
          if (!push(context.ResultValue)) return 1;
        } else {
          if (lookahead == END_OF_INPUT) return 1;
          lookahead = -1;
        }
        continue;
      }
      if (action > 0) {
        state = action;
        lookahead = -1;
        // Pushed from the local rather than read back from ResultValue,
        // which the processor would have to wait for.
        const ParseValue shifted{tokens.Lexeme, {}, {nullptr}};
        context.ResultValue = shifted;
        if (recoveryCount > 0) --recoveryCount;
        if (!push(shifted)) return 1;
        continue;
      }
      if (action == 0) return 0;
      rule = -action;
    }

    context.Depth = depth;
    actions.ParseAction(rule, context);
    depth = context.Depth - tables::RuleTable[rule].length;
    int32_t target = FindGoto(states[depth], tables::RuleTable[rule].left);
    if (target != kNone) state = target;
    if (!push(context.ResultValue)) return 1;
  }
}
