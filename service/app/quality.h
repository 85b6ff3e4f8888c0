// The weights of the ranges in the Accept fields (Accept, Accept-Language),
// which choose what an answer is made in.
#pragma once

#include <string_view>

// The weight of one range from its parameters (what follows its first
// ';'), in thousandths: "q=0.5" is 500; 1000 without a q, and -1 for a
// malformed one, which then never wins.
int QualityOf(std::string_view parameters);
