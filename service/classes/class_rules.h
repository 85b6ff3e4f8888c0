// What the store accepts, decided before any query: the shapes of ids,
// codes and keys, the lengths of what a teacher or pupil sends, and the
// order of the names on the teacher's page. Pure, for the table tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "class_store.h"

// Join codes: six of these, none mistaken for another on a beamer or a
// child's handwriting (no 0/O, 1/I/L).
inline constexpr std::string_view kJoinCodeAlphabet = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
inline constexpr size_t kJoinCodeLength = 6;
// Class ids: the same letters in lower case, twenty of them (99 bits).
inline constexpr std::string_view kClassIdAlphabet = "abcdefghjkmnpqrstuvwxyz23456789";
inline constexpr size_t kClassIdLength = 20;

// The join code as typed, upper-cased without spaces or dashes, or nullopt
// when it cannot be one.
std::optional<std::string> NormalJoinCode(std::string_view typed);
bool IsClassId(std::string_view id);

ClassFault CheckNewClass(const NewClass& wanted, const ClassLimits& limits);
ClassFault CheckHandIn(const NewHandIn& handIn, const ClassLimits& limits);

// The number of characters of well-formed UTF-8 without NUL, or nullopt.
std::optional<size_t> TextLength(std::string_view text);

// Sorts the hand-ins as the teacher's page and the printed PDF list them:
// by name as a reader expects (case and accents second), then by the first
// hand-in, so that two pupils of one name keep their order.
void SortByName(std::vector<HandedIn>& handIns);
