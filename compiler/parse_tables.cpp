/*
 * Drives the table parser in yyparse, which shifts tokens and reduces by rules until it accepts. A
 * state selects a slice of the action table by its first and last index, and after a reduction the
 * uncovered state selects a slice of the goto table. The arrays depend on each other's numbering,
 * so a change in the grammar means replacing them together.
 */
#include "parse_tables.h"

namespace tables {

// No entry names the error token 256, so recovery empties the stack and the parse ends at the
// first syntax error.
const std::array<Entry, 26> ActionTable = {{
    {0, 0},                                                // unused
    {260, 4},  {261, 5},  {262, 6},  {263, 7},  {264, 8},  // 1-5: state 0
    {260, 4},  {261, 5},  {262, 6},  {263, 7},  {264, 8},  // 6-10: state 1
    {0, -2},   {259, -2},                                  // 11-12: state 1
    {0, 0},                                                // 13: state 3
    {257, 10}, {257, 11}, {257, 12}, {265, 13},            // 14-17
    {257, 14}, {258, 15},                                  // 18-19
    {260, 4},  {261, 5},  {262, 6},  {263, 7},  {264, 8},  // 20-24: state 15
    {259, 17},                                             // 25: state 16
}};

const std::array<Entry, 8> GotoTable = {{
    {0, 0},  // unused
    {STATEMENT, 1},
    {STATEMENTS, 2},
    {PROGRAM, 3},  // state 0
    {STATEMENT, 1},
    {STATEMENTS, 9},  // state 1
    {STATEMENT, 1},
    {STATEMENTS, 16},  // state 15
}};

// Rule 3 recurses on the right, so the stack grows with each statement of a list until the list
// ends.
const std::array<Rule, kRuleCount + 1> RuleTable = {{
    {0, 0},           // unused
    {1, PROGRAM},     // 1 program -> statements
    {1, STATEMENTS},  // 2 statements -> statement
    {2, STATEMENTS},  // 3 statements -> statement statements
    {2, STATEMENT},   // 4 statement -> VW NUMBER
    {2, STATEMENT},   // 5 statement -> RE NUMBER
    {5, STATEMENT},   // 6 statement -> WH NUMBER [ statements ]
    {2, STATEMENT},   // 7 statement -> FARBE COLOR
    {2, STATEMENT},   // 8 statement -> STIFT NUMBER
}};

// State 10, reached after VW NUMBER, holds -4 and reduces before the next token is read.
const std::array<int32_t, kStateCount> DefaultReduce = {
    0, 0, -1, 0, 0, 0, 0, 0, 0, -3, -4, -5, 0, -7, -8, 0, 0, -6,
};

// State:                                          0   1   2   3   4   5   6   7   8   9  10  11  12
// 13  14  15  16  17
const std::array<int32_t, kStateCount> ActionFirst = {1,  6,  13, 13, 14, 15, 16, 17, 18,
                                                      19, 19, 19, 19, 20, 20, 20, 25, 26};
// State 2 has first 13 and last 12, so a search there ends at once.
const std::array<int32_t, kStateCount> ActionLast = {5,  12, 12, 13, 14, 15, 16, 17, 18,
                                                     18, 18, 18, 19, 19, 19, 24, 25, 25};
const std::array<int32_t, kStateCount> GotoFirst = {1, 4, 6, 6, 6, 6, 6, 6, 6,
                                                    6, 6, 6, 6, 6, 6, 6, 8, 8};
const std::array<int32_t, kStateCount> GotoLast = {3, 5, 5, 5, 5, 5, 5, 5, 5,
                                                   5, 5, 5, 5, 5, 5, 7, 7, 7};

}  // namespace tables
