// Reasons and problems as a failed check prints them: the reason's
// number and its arguments as the messages write them.
#pragma once

#include <ostream>

#include "message.h"
#include "reason.h"

inline void PrintTo(Reason reason, std::ostream* out) {
  *out << "Reason " << static_cast<int>(reason);
}

inline void PrintTo(const Problem& problem, std::ostream* out) {
  PrintTo(problem.reason, out);
  for (const Argument& argument : problem.arguments)
    *out << " [" << FormatArgument(argument) << "]";
}
