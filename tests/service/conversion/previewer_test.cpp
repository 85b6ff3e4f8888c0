// The previewer with stand-in compilers that answer as the real one does,
// or fail in the ways it may, and with the real compiler on the examples.
#include "previewer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <future>
#include <thread>

#include "eventually.h"
#include "reason_printer.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;

const std::string kMetadata =
    "<metadata id=\"turtle\" data-lines=\"4\" data-cut=\"false\" data-off-page=\"true\"/></svg>";

struct Previews {
  TempDir dir;

  // A previewer whose compiler is the shell script `script`.
  Previewer With(const std::string& script, unsigned slots = 2, unsigned waiting = 2) {
    const std::string path = dir / "compiler";
    WriteFile(path, "#!/bin/sh\n" + script);
    ::chmod(path.c_str(), 0755);
    std::filesystem::create_directories(dir / "work");
    PreviewSettings settings;
    settings.workFolder = dir / "work";
    settings.compiler = path;
    settings.paper = "letter";
    settings.slots = slots;
    settings.maxWaiting = waiting;
    settings.maxWait = 200ms;
    settings.timeout = 1s;
    return Previewer(settings);
  }
};

TEST(Previewer, AsksForTheSvgOfThePageAndReadsItsFacts) {
  Previews previews;
  // The arguments go into the drawing, so that the test sees them.
  Previewer previewer = previews.With(
      "printf '<svg><!-- %s --></svg>' \"$*\" > \"$8\"; cat \"$7\" >> \"$8\";"
      "echo '" +
      kMetadata + "' >> \"$8\"\n");
  PreviewResult result = previewer.Draw("VW 100", "de");
  ASSERT_FALSE(result.failure) << result.detail;
  EXPECT_NE(
      result.preview.svg.find("--svg --diagnostics=json --lang=de --paper=letter "
                              "--max-lines=20000 --max-bytes=1048576 input.turtle output.svg"),
      std::string::npos)
      << result.preview.svg;
  EXPECT_NE(result.preview.svg.find("VW 100"), std::string::npos) << "the code reached it";
  EXPECT_EQ(result.preview.facts.lines, 4);
  EXPECT_TRUE(result.preview.facts.offPage);
  EXPECT_TRUE(result.preview.diagnostics.empty());
  EXPECT_TRUE(previews.dir.Entries() == std::vector<std::string>({"compiler", "work"}));
  EXPECT_TRUE(std::filesystem::is_empty(previews.dir / "work")) << "no job folder left behind";
}

TEST(Previewer, TellsEachWayARunEnds) {
  struct Case {
    std::string script;
    std::optional<Problem> failure;  // nullopt: a diagnostic
  } cases[] = {
      {"printf '{\"line\": 2, \"column\": 7, \"endLine\": 2, \"endColumn\": 7, \"severity\": "
       "\"error\", \"message\": \"a number is missing after VW\", \"hint\": \"VW 100\", "
       "\"related\": []}\\r\\n'; exit 1\n",
       std::nullopt},
      {"printf 'input.turtle:2:7: error: the classic line\\r\\n'; exit 1\n",
       Problem{Reason::kCompilerExit, {Count{1}}}},
      {"echo 'syntax error'; exit 1\n", Problem{Reason::kCompilerExit, {Count{1}}}},
      {"exit 0\n", Problem{Reason::kNoDrawing}},
      {"echo '<svg></svg>' > \"$8\"\n", Problem{Reason::kNoDrawing}},
      {"exec sleep 30\n", Problem{Reason::kPreviewTooSlow}},
      {"kill -SEGV $$\n", Problem{Reason::kCompilerSignal, {Count{11}}}},
      {"exec head -c 20000000 /dev/zero > \"$8\"\n", Problem{Reason::kSvgTooLarge}},
  };
  for (const Case& c : cases) {
    Previews previews;
    Previewer previewer = previews.With(c.script);
    const auto start = std::chrono::steady_clock::now();
    PreviewResult result = previewer.Draw("VW");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << c.script;
    EXPECT_EQ(result.failure, c.failure) << c.script;
    EXPECT_TRUE(result.preview.svg.empty()) << c.script;
    if (c.failure) continue;
    ASSERT_EQ(result.preview.diagnostics.size(), 1u);
    EXPECT_EQ(result.preview.diagnostics[0].line, 2);
    EXPECT_EQ(result.preview.diagnostics[0].column, 7);
    EXPECT_EQ(result.preview.diagnostics[0].message, "a number is missing after VW");
  }
}

TEST(Previewer, RefusesBeyondItsSlotsAndQueueAndStopsOnShutdown) {
  Previews previews;
  // Each run says it started, then waits until the test lets it go.
  Previewer previewer = previews.With(
      "touch \"" + previews.dir.path() + "/started.$$\"; while [ ! -e \"" + previews.dir.path() +
          "/go\" ]; do sleep 0.02; done; echo '" + kMetadata + "' > \"$8\"\n",
      1, 1);
  auto first = std::async(std::launch::async, [&] { return previewer.Draw("VW 1"); });
  ASSERT_TRUE(Eventually([&] { return previews.dir.Entries().size() == 3; }, 5s))
      << "the first run started";
  // One may wait, and gives up after its wait; beside it a third is refused at once.
  auto second = std::async(std::launch::async, [&] { return previewer.Draw("VW 2"); });
  ASSERT_TRUE(Eventually([&] { return previewer.waiting() == 1; }, 5s));
  const auto start = std::chrono::steady_clock::now();
  const Problem busy{Reason::kPreviewBusy};
  EXPECT_EQ(previewer.Draw("VW 3").failure, busy);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
  EXPECT_EQ(second.get().failure, busy);
  previewer.Shutdown();
  EXPECT_EQ(first.get().failure, Problem{Reason::kStopped}) << "killed";
  EXPECT_EQ(previewer.Draw("VW 4").failure, busy);
}

}  // namespace
