// A class's drawings made ready to print: each pupil's pages in a PDF of
// its own (printed_pages.h), the code drawn again by the compiler up to
// the print's line limit, a few pupils at a time, each PDF in a job slot;
// and those PDFs joined into one by the joiner, in the pupils' order.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compiler_output.h"
#include "converter.h"
#include "previewer.h"
#include "reason.h"

struct PupilToPrint {
  std::string name;
  std::string code;
};

// What the pages say besides the pupils' names, in the teacher's language.
struct PrintWords {
  std::string title;    // the class's
  std::string cutNote;  // under the header of a drawing cut at the line limit
  std::function<std::string(const Diagnostic&)> mistakeNote;  // of code that does not compile
  std::string codeLabel;  // in the header of the code's pages; empty: no code pages
};

// A PDF for each pupil, in order, in folders that live while `kept` is
// held; or why there are none.
struct PrintedPdfs {
  std::optional<Problem> failure;
  std::string detail;
  std::vector<std::string> paths;
  std::shared_ptr<void> kept;
};

class ClassPrinter {
 public:
  // `drawer` draws each code at the print's line limit; `atOnce` pupils
  // are made at the same time.
  ClassPrinter(Converter& converter, Previewer& drawer, std::string paper, unsigned atOnce = 4)
      : converter_(converter), drawer_(drawer), paper_(std::move(paper)), atOnce_(atOnce) {}

  // Each pupil's pages as a PDF of its own, titled with the pupil's name.
  PrintedPdfs Each(const std::vector<PupilToPrint>& pupils, const PrintWords& words,
                   const PdfJobRequest& job);
  // Every pupil's pages in one PDF, titled as the class.
  MadeFile Joined(const std::vector<PupilToPrint>& pupils, const PrintWords& words,
                  const PdfJobRequest& job);

 private:
  MadeFile One(const PupilToPrint& pupil, const PrintWords& words, const PdfJobRequest& job);

  Converter& converter_;
  Previewer& drawer_;
  const std::string paper_;
  const unsigned atOnce_;
};
