// The number of pages of a PDF, read the way a PDF reader finds it: from
// "startxref" at the end to the cross-reference table, its trailer's
// /Root, the catalogue's /Pages and that object's /Count. It reads a few
// small windows of the file at known offsets, never the whole file, so a
// file's content (text that looks like a page tree, say) cannot make it
// slow: each step reads at most kWindow bytes, and the table's
// subsections are skipped by arithmetic.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pdf {

// At most this many bytes are read at each step.
inline constexpr size_t kWindow = 64 << 10;

// Up to `length` bytes of the file from `offset`; fewer at its end.
using ReadAt = std::function<std::string(uint64_t offset, size_t length)>;

// The page count, or nullopt when the file is not a PDF whose structure
// can be followed this way (a cross-reference stream, a damaged table).
std::optional<unsigned> PageCount(uint64_t fileSize, const ReadAt& read);
std::optional<unsigned> PageCountOfBytes(std::string_view pdf);
std::optional<unsigned> PageCountOfFile(const std::string& path);

}  // namespace pdf
