#include "pdf_joiner.h"

#include "pdf_title.h"

namespace {

// A PostScript string literal of `text`.
std::string Literal(std::string_view text) {
  std::string literal = "(";
  for (const char c : text) {
    if (c == '(' || c == ')' || c == '\\') literal += '\\';
    literal += c;
  }
  return literal + ")";
}

}  // namespace

std::string JoinedPartName(size_t index) { return std::to_string(index + 1) + ".pdf"; }

std::string JoinProgram(std::string_view folder, size_t count, std::string_view title) {
  std::string program;
  for (size_t i = 0; i < count; ++i)
    program += Literal(std::string(folder) + "/" + JoinedPartName(i)) + " run\n";
  // The last title given is the one pdfwrite keeps: a part's own is replaced.
  if (!title.empty()) program += TitlePdfmark(title);
  return program;
}
