// PostScript that the tests convert.
#pragma once

#include <string>

// One page with one line on it.
inline const std::string kPage = "%!PS\n72 72 moveto 200 200 lineto stroke showpage\n";

// PostScript of `pages` pages of noise: some 1 MB of PDF each, made in a
// few hundredths of a second a page.
inline std::string NoisePages(int pages) {
  return "%!PS\n/s 65535 string def\n/page {\n"
         "  0 1 65534 { s exch rand -7 bitshift 255 and put } for\n"
         "  gsave 595 842 scale 1024 1024 8 [1024 0 0 1024 0 0] { s } image grestore showpage\n"
         "} def\n" +
         std::to_string(pages) + " { page } repeat\n";
}
