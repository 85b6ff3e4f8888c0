#include "pdf_joiner.h"

#include <gtest/gtest.h>

namespace {

TEST(JoinProgram, RunsEachPartInOrderThenNamesTheWhole) {
  EXPECT_EQ(JoinProgram("/srv/jobs/job-1", 3, "Klasse 5b"),
            "(/srv/jobs/job-1/1.pdf) run\n"
            "(/srv/jobs/job-1/2.pdf) run\n"
            "(/srv/jobs/job-1/3.pdf) run\n"
            "[ /Title <FEFF004B006C0061007300730065002000350062> /DOCINFO pdfmark\n");
  EXPECT_EQ(JoinProgram("/tmp/a(b)\\c", 1, ""), "(/tmp/a\\(b\\)\\\\c/1.pdf) run\n");
}

}  // namespace
