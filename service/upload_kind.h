// Recognises uploads that are plainly not PostScript by their first bytes,
// so that they get a message of their own instead of Ghostscript's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// "This is a PNG image, not PostScript." and the like, or nullopt when the
// upload may be PostScript (which need not start with "%!") or a PDF.
std::optional<std::string> NotPostScript(std::string_view upload);
