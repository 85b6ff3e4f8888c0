// The LALR(1) parse tables of the turtle grammar, as constant data.
#pragma once

#include <array>
#include <cstdint>

namespace tables {

// Nonterminals carry negative numbers.
enum Nonterminal : int32_t { PROGRAM = -2, STATEMENTS = -3, STATEMENT = -4 };

struct Entry {
  int32_t symbol;
  int32_t value;  // action (shift > 0, reduce < 0, accept 0) or goto target
};

struct Rule {
  int32_t length;  // of the right side
  int32_t left;    // nonterminal
};

constexpr int kStateCount = 18;
constexpr int kRuleCount = 8;

// Tables are indexed from 1 as the grammar numbers them; element 0 is unused.
extern const std::array<Entry, 26> ActionTable;
extern const std::array<Entry, 8> GotoTable;
extern const std::array<Rule, kRuleCount + 1> RuleTable;

// Per state: 0 decides by the lookahead; -r reduces by rule r at once.
extern const std::array<int32_t, kStateCount> DefaultReduce;
// A state's entries are ActionTable[ActionFirst .. ActionLast] and
// GotoTable[GotoFirst .. GotoLast]; First = Last + 1 when it has none.
extern const std::array<int32_t, kStateCount> ActionFirst;
extern const std::array<int32_t, kStateCount> ActionLast;
extern const std::array<int32_t, kStateCount> GotoFirst;
extern const std::array<int32_t, kStateCount> GotoLast;

}  // namespace tables
