// Several PDFs joined into one, in order, by Ghostscript's pdfwrite: the
// PostScript program a job runs for it, which runs each PDF (linked into
// the job's own folder beforehand) and gives the joined file its title.
// The batches of the page and a class's prints both join this way.
#pragma once

#include <string>
#include <string_view>

// What a joining job's folder holds: the PDFs as "1.pdf", "2.pdf", … and
// the program that runs them.
inline constexpr char kJoinProgram[] = "input.ps";
std::string JoinedPartName(size_t index);  // index from 0

// The program that runs the `count` parts in `folder` (absolute), then
// names the document `title` (UTF-8; none when empty).
std::string JoinProgram(std::string_view folder, size_t count, std::string_view title);
