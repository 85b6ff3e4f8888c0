// Recognises uploads that are plainly not PostScript by their first bytes,
// so that they get a message of their own instead of Ghostscript's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "reason.h"

// What the upload is instead (kPngImage, kZipArchive, kBinaryFile and the
// like), or nullopt when it may be PostScript (which need not start with
// "%!") or a PDF.
std::optional<Reason> NotPostScript(std::string_view upload);

// Whether the upload is plain text rather than PostScript: valid UTF-8
// with no control bytes but tab, CR, LF and FF in its first 4 KiB, and no
// "%!" there. PostScript need not begin with "%!", so this is asked only
// once Ghostscript has failed on the upload.
bool IsPlainText(std::string_view upload);
