// Recognises uploads that are plainly not PostScript by their first bytes,
// so that they get a message of their own instead of Ghostscript's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// "This is a PNG image, not PostScript." and the like, or nullopt when the
// upload may be PostScript (which need not start with "%!") or a PDF.
std::optional<std::string> NotPostScript(std::string_view upload);

// Whether the upload is plain text rather than PostScript: valid UTF-8
// with no control bytes but tab, CR, LF and FF in its first 4 KiB, and no
// "%!" there. PostScript need not begin with "%!", so this is asked only
// once Ghostscript has failed on the upload.
bool IsPlainText(std::string_view upload);

// What such an upload is told.
extern const char kTextFileMessage[];
