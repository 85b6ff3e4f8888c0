// The weights of the ranges in the Accept fields (Accept, Accept-Language),
// which choose what an answer is made in.
#pragma once

#include <functional>
#include <string_view>

// The weight of one range from its parameters (what follows its first
// ';'), in thousandths: "q=0.5" is 500; 1000 without a q, and -1 for a
// malformed one, which then never wins.
int QualityOf(std::string_view parameters);

// Calls `each` with every range of an Accept field ("de-DE;q=0.8, en"),
// trimmed and without its parameters, and its weight, in the field's order.
void ForEachRange(std::string_view field,
                  const std::function<void(std::string_view range, int weight)>& each);
