// PostScript that the tests convert.
#pragma once

#include <string>

// One page with one line on it.
inline const std::string kPage = "%!PS\n72 72 moveto 200 200 lineto stroke showpage\n";
