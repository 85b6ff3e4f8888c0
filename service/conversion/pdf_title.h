// The title a turtle drawing's PDF carries: a pdfmark that Ghostscript's
// pdfwrite turns into the document's /Title. The compiler's PostScript is
// left as it is; the pdfmark runs before it. The title is written in
// UTF-16BE with its byte order mark, as PDF readers expect of any text
// that is not plain ASCII.
#pragma once

#include <string>
#include <string_view>

// "[ /Title <FEFF…> /DOCINFO pdfmark\n" for a UTF-8 title; malformed
// UTF-8 sequences become U+FFFD.
std::string TitlePdfmark(std::string_view title);
