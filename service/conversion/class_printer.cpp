/*
 * Turns pupils' code into printable PDFs: each code is drawn as SVG, laid out as PostScript pages
 * and converted on its own, and the results can then be joined. Joined builds on Each, which runs
 * One on several threads sharing an index counter, a failure flag and a result vector. When a
 * pupil fails, the caller gets that failure and no PDFs.
 */
#include "class_printer.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "pdf_title.h"
#include "printed_pages.h"

MadeFile ClassPrinter::One(const PupilToPrint& pupil, const PrintWords& words,
                           const PdfJobRequest& job) {
  PreviewResult drawn = drawer_.Draw(pupil.code);
  if (drawn.failure) return {std::move(drawn.failure), std::move(drawn.detail), "", nullptr};
  std::string note;
  // A mistake takes precedence over a cut, and only the first one is told. An unset mistakeNote
  // leaves the note empty, as calling it would throw.
  if (!drawn.preview.diagnostics.empty())
    note = words.mistakeNote ? words.mistakeNote(drawn.preview.diagnostics.front()) : "";
  else if (drawn.preview.facts.cut)
    note = words.cutNote;
  const PrintedPupil pages{pupil.name,
                           words.title,
                           drawn.preview.svg,
                           note,
                           words.codeLabel.empty() ? std::string_view() : pupil.code,
                           words.codeLabel};
  // The last title given is the one the PDF keeps.
  return converter_.PrintPostScript(PrintedPages(pages, PaperOf(paper_)) + TitlePdfmark(pupil.name),
                                    job);
}

PrintedPdfs ClassPrinter::Each(const std::vector<PupilToPrint>& pupils, const PrintWords& words,
                               const PdfJobRequest& job) {
  std::vector<MadeFile> made(pupils.size());
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    // The counter hands each index to one thread, so the slots of made need no lock. After a
    // failure no further pupil is begun, but those under way finish.
    for (size_t i = next++; i < pupils.size() && !failed; i = next++) {
      made[i] = One(pupils[i], words, job);
      if (made[i].failure) failed = true;
    }
  };
  std::vector<std::thread> helpers;
  // The calling thread works too: 4 at once for 30 pupils starts 3 helpers, and for no pupils
  // none.
  const size_t threads = std::min<size_t>(std::max(atOnce_, 1u), pupils.size());
  for (size_t i = 1; i < threads; ++i) helpers.emplace_back(work);
  work();
  for (std::thread& helper : helpers) helper.join();

  PrintedPdfs printed;
  auto kept = std::make_shared<std::vector<std::shared_ptr<void>>>();
  // Pupils skipped after a failure left empty entries; these never reach the caller, because the
  // loop returns at the failed one.
  for (MadeFile& file : made) {
    if (file.failure) return {std::move(file.failure), std::move(file.detail), {}, nullptr};
    printed.paths.push_back(file.path);
    kept->push_back(std::move(file.kept));
  }
  printed.kept = std::move(kept);
  return printed;
}

MadeFile ClassPrinter::Joined(const std::vector<PupilToPrint>& pupils, const PrintWords& words,
                              const PdfJobRequest& job) {
  PrintedPdfs each = Each(pupils, words, job);
  if (each.failure) return {std::move(each.failure), std::move(each.detail), "", nullptr};
  PdfJobRequest join = job;
  join.pdfs = each.paths;
  join.title = words.title;
  // The parts are linked into the joining job's folder: they may go after.
  return converter_.Join(join);
}
