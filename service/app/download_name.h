// The names a converted file is saved under: the uploaded name without its
// folder and extension, made safe, and the Content-Disposition that offers it.
#pragma once

#include <string>
#include <string_view>

// "drawing.ps" for "C:\\work\\drawing.ps" or "drawing.ps": browsers used to
// send the whole path.
std::string_view BaseName(std::string_view fileName);

// "drawing" for either; a name that is only an extension, such as ".ps",
// stays as it is.
std::string StemOf(std::string_view fileName);

// What an upload of `fileName` is saved as, without the extension: its
// stem with every unsafe character replaced, without dots or spaces at
// either end, at most 100 characters of UTF-8. "a_b" for "C:\\x\\a:b.ps",
// "hidden" for ".hidden.ps"; empty when nothing is left, as of "....ps".
// The page, the store's record and Content-Disposition all use this one.
std::string SavedName(std::string_view fileName);
// The same for a name that has no extension to drop, such as a drawing's.
std::string SafeStem(std::string_view stem);

// How an upload's name is shown on its page: without its folder, at most
// 255 bytes, with control characters and those that reorder the text
// (bidirectional controls, line and paragraph separators) replaced, so
// that the page shows the characters in the order they were sent.
std::string ShownName(std::string_view fileName);

// An attachment saved as `stem` followed by `extension` (".pdf"): a quoted
// ASCII filename with every unsafe character replaced, and filename* in
// UTF-8 when the stem is not plain ASCII. A bare attachment when the stem
// is empty.
std::string ContentDisposition(std::string_view stem, std::string_view extension);
