// The names of a zip's entries, made so that every one can be unzipped as
// it is, side by side, on any of the pupils' and teachers' machines: file
// systems that ignore case, or tell composed from decomposed accents
// apart or not, and one that reserves device names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// `name` as a file may be called everywhere: in Unicode's composed form
// (NFC), without dots or spaces at its end, which one file system drops,
// and with "_" after a stem that names a device there ("CON_.pdf" for
// "con.pdf", as for "NUL", "COM1" or "LPT9.x.pdf"). "document" when
// nothing is left.
std::string PortableName(std::string_view name);

// The names made portable and unique in order: "a.pdf", "a-2.pdf",
// "a-3.pdf". Two names are the same when they are after Unicode's case
// folding ("A.pdf", "a.pdf"; "Straße.pdf", "STRASSE.pdf"), and a name
// taken by an earlier entry's new name moves on too.
std::vector<std::string> UniqueNames(const std::vector<std::string>& names);
