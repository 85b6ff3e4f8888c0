// Whether a file Ghostscript wrote is a whole PDF, since a full disk can
// cut it short while Ghostscript still exits 0.
#pragma once

#include <string>
#include <string_view>

// A "%PDF-" header, and "startxref" and "%%EOF" at the end.
bool IsWholePdf(std::string_view start, std::string_view end);
bool IsWholePdfFile(const std::string& path);
