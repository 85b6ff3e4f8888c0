// The forked interpreter's PDFs against those of a fresh gs run as the
// service runs one, for the turtle examples, two of Debian's PostScript
// manuals and jobs that leave the pdfwrite device: the same pdfinfo but
// for the dates and the size (the ID is written with escapes of varying
// length), the same text, the same file but for its dates and ID,
// and the same rasters, of every page at 72 dpi and a few at 300 dpi.
// The whole of the manual at 300 dpi is compared by bench/service.
#include <algorithm>
#include <filesystem>
#include <regex>

#include "ghostscript_command.h"
#include "process.h"
#include "zygote_fixture.h"

namespace zygote_test {
namespace {

namespace fs = std::filesystem;

// The PDF made by a fresh gs in a folder of its own, as the service's
// fallback makes it: the command on the standard input.
std::string FreshPdf(const std::string& source, const std::string& folder) {
  fs::create_directories(folder);
  WriteFile(folder + "/input.ps", source);
  WriteFile(folder + "/command", "(" + folder + "/input.ps) run\n");
  std::string command = "cd " + folder + " && TMPDIR=" + folder + " exec";
  for (const std::string& arg : zygote::GhostscriptCommand(zygote::Task::kPdf, "a4", "output.pdf"))
    command += " " + arg;
  ProcessResult run = RunProcess({"/bin/sh", "-c", command + " <command"}, {.timeoutSeconds = 300});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  return folder + "/output.pdf";
}

std::string WithoutDatesAndIds(const std::string& pdf) {
  static const std::regex kVarying(
      "(/(CreationDate|ModDate)\\([^)]*\\))|(<xmp:(ModifyDate|CreateDate)>[^<]*<)|"
      "(xapMM:(DocumentID|InstanceID)='[^']*')|"
      // The ID, a hex string or a literal one with escapes.
      "(/ID ?\\[(<[^>]*>|\\((\\\\.|[^\\\\)])*\\)) ?(<[^>]*>|\\((\\\\.|[^\\\\)])*\\))\\])|"
      "(<(pdf|xmp):[A-Za-z]*Date>[^<]*<)");
  return std::regex_replace(pdf, kVarying, "");
}

std::string Info(const std::string& pdf) {
  std::string info = RunProcess({"/usr/bin/pdfinfo", pdf}).out;
  // The ID, written as a literal string, has escapes of varying length.
  return std::regex_replace(info, std::regex("(CreationDate|ModDate|File size):[^\n]*\n"), "");
}

int Pages(const std::string& info) {
  std::smatch match;
  return std::regex_search(info, match, std::regex("Pages: +([0-9]+)")) ? std::stoi(match[1]) : 0;
}

// The rasters pdftoppm makes of `pages` (all when empty), one file each.
std::vector<std::string> Rasters(const std::string& pdf, int dpi, const std::vector<int>& pages,
                                 const std::string& folder) {
  fs::create_directories(folder);
  std::vector<std::string> files;
  if (pages.empty()) {
    RunProcess({"/usr/bin/pdftoppm", "-r", std::to_string(dpi), "-png", pdf, folder + "/p"},
               {.timeoutSeconds = 600});
  } else {
    for (int page : pages)
      RunProcess({"/usr/bin/pdftoppm", "-r", std::to_string(dpi), "-f", std::to_string(page), "-l",
                  std::to_string(page), "-png", pdf, folder + "/p"});
  }
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (std::string& file : files) file = ReadFile(file).value_or("");
  return files;
}

struct Document {
  std::string name;
  std::string source;
  bool manual = false;  // many fonts
};

std::vector<Document> Documents() {
  std::vector<Document> documents;
  TempDir scratch;
  for (const auto& entry : fs::directory_iterator(std::string(SOURCE_DIR) + "/examples")) {
    if (entry.path().extension() != ".turtle") continue;
    const std::string ps = scratch / (entry.path().stem().string() + ".ps");
    RunProcess({COMPILER_PROGRAM, entry.path(), ps});
    documents.push_back({entry.path().stem(), ReadFile(ps).value_or("")});
  }
  for (const char* manual :
       {"/usr/share/doc/gdb/refcard.ps.gz", "/usr/share/doc/valgrind/valgrind_manual.ps.gz"}) {
    if (!fs::exists(manual)) continue;
    ProcessResult text = RunProcess({"/bin/gzip", "-dc", manual});
    documents.push_back({fs::path(manual).stem(), text.out, true});
  }
  documents.push_back({"nulldevice", "%!PS\nnulldevice showpage\n"});
  documents.push_back({"nulldevice-after-drawing",
                       "%!PS\n1 0 0 setrgbcolor 72 72 moveto 300 300 lineto stroke nulldevice\n"});
  return documents;
}

using OutputIdentity = ZygoteTest;

TEST_F(OutputIdentity, MatchesAFreshGhostscript) {
  const std::vector<Document> documents = Documents();
  bool manuals = false;
  for (const Document& document : documents) {
    SCOPED_TRACE(document.name);
    ASSERT_FALSE(document.source.empty());
    manuals = manuals || document.manual;
    std::string folder;
    ForkedRun run = Convert(document.source, Limits(300s), &folder);
    ASSERT_EQ(run.run.exitStatus, 0) << run.run.output << run.run.errors;
    const std::string ours = folder + "/output.pdf";
    const std::string fresh = FreshPdf(document.source, jobs_ / ("fresh-" + document.name));
    const std::string info = Info(ours);
    EXPECT_EQ(info, Info(fresh));
    EXPECT_EQ(static_cast<int>(run.pages), Pages(info));
    EXPECT_EQ(RunProcess({"/usr/bin/pdftotext", ours, "-"}).out,
              RunProcess({"/usr/bin/pdftotext", fresh, "-"}).out);
    // The same bytes. With several fonts, pdfwrite writes them in the
    // order of a hash of the interpreter's object ids, which the zygote's
    // warm-up has advanced: their objects are numbered otherwise, and only
    // the size is the same (to the escapes in the ID).
    const std::string a = WithoutDatesAndIds(*ReadFile(ours)),
                      b = WithoutDatesAndIds(*ReadFile(fresh));
    if (!document.manual) {
      EXPECT_TRUE(a == b) << "the files differ in more than their dates and IDs";
    } else {
      EXPECT_NEAR(static_cast<double>(a.size()), static_cast<double>(b.size()), 16);
    }
    const int pages = Pages(info);
    EXPECT_TRUE(Rasters(ours, 72, {}, folder + "/r72") == Rasters(fresh, 72, {}, folder + "/f72"));
    const std::vector<int> sample = {1, (pages + 1) / 2, pages};
    EXPECT_TRUE(Rasters(ours, 300, sample, folder + "/r300") ==
                Rasters(fresh, 300, sample, folder + "/f300"));
  }
  if (!manuals) GTEST_SKIP() << "Debian's valgrind and gdb manuals are not installed";
}

}  // namespace
}  // namespace zygote_test
