/*
 * Checks by table, without running Ghostscript, how a job's path is quoted for PostScript and
 * which task the next waiting Ghostscript gets.
 */
#include "ghostscript_pool.h"

#include <gtest/gtest.h>

namespace {

TEST(GhostscriptPool, NamesTheFileToRunAsAPostScriptString) {
  // An unescaped parenthesis or backslash in a path would change where the string ends or what it
  // names.
  const struct {
    std::string path, command;
  } cases[] = {
      {"/srv/jobs/job-aB1/input.ps", "(/srv/jobs/job-aB1/input.ps) run\n"},
      {"/a (b)/c\\d", "(/a \\(b\\)/c\\\\d) run\n"},
      {"/x)(y", "(/x\\)\\(y) run\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(RunCommand(c.path), c.command) << c.path;
}

TEST(GhostscriptPool, StartsTwoConversionsFirstThenOneThumbnail) {
  // Conversions come first up to two, then one thumbnail; with 2 and 1 there, the next is a
  // conversion again.
  const struct {
    unsigned pdfs, thumbnails;
    GhostscriptTask next;
  } cases[] = {
      {0, 0, GhostscriptTask::kPdf},       {0, 1, GhostscriptTask::kPdf},
      {1, 0, GhostscriptTask::kPdf},       {1, 1, GhostscriptTask::kPdf},
      {2, 0, GhostscriptTask::kThumbnail}, {2, 1, GhostscriptTask::kPdf},
      {3, 0, GhostscriptTask::kThumbnail},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NextToStart(c.pdfs, c.thumbnails), c.next) << c.pdfs << " " << c.thumbnails;
}

}  // namespace
