// The compiler's SVG output, as a user sees it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "compiler_run.h"

namespace {

// Runs the compiler with --svg and checks the text it writes, first against strings put together
// from Head, Line and Facts in the order the SVG has them, then by reading the metadata back. In
// the argument lists IN and OUT stand for the source and the output file. Head opens a group that
// Facts closes, so Drawing can cut the page and its lines off at that closing tag. The later tests
// use the step list in the metadata to check limits, repeats and the turtle's end.
std::string Head(const std::string& width, const std::string& height) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "pt\" height=\"" + height +
         "pt\" viewBox=\"0 0 " + width + " " + height + "\">\r\n<rect width=\"" + width +
         "\" height=\"" + height +
         "\" fill=\"#ffffff\"/>\r\n<g fill=\"none\" stroke-linecap=\"butt\" "
         "stroke-linejoin=\"miter\" stroke-miterlimit=\"10\">\r\n";
}

// The numbers are passed as text so that their spelling is compared as well. An empty place writes
// no data-at, as the SVG does for a line drawn by the same statement as the line before it.
std::string Line(const std::string& x1, const std::string& y1, const std::string& x2,
                 const std::string& y2, const std::string& colour = "#000000",
                 const std::string& width = "1", const std::string& at = "") {
  return "<line x1=\"" + x1 + "\" y1=\"" + y1 + "\" x2=\"" + x2 + "\" y2=\"" + y2 + "\" stroke=\"" +
         colour + "\" stroke-width=\"" + width + "\"" +
         (at.empty() ? "" : " data-at=\"" + at + "\"") + "/>\r\n";
}

// The first attributes of the metadata.
std::string Facts(int lines, bool cut, bool offPage) {
  auto flag = [](bool value) { return value ? std::string("true") : std::string("false"); };
  // Starting with the closing tag shows that nothing stands between the last line and the
  // metadata. The text ends in the middle of the element, so the attributes that follow are left
  // open.
  return "</g>\r\n<metadata id=\"turtle\" data-lines=\"" + std::to_string(lines) +
         "\" data-cut=\"" + flag(cut) + "\" data-off-page=\"" + flag(offPage) + "\" ";
}

// The page and the lines: all before the metadata.
std::string Drawing(const std::string& svg) { return svg.substr(0, svg.find("</g>\r\n")); }

// The metadata's attributes by name, once the SVG is seen to end with it.
std::map<std::string, std::string> Metadata(const std::string& svg) {
  std::map<std::string, std::string> attributes;
  size_t start = svg.find("</g>\r\n<metadata id=\"turtle\" ");
  size_t end = svg.find("/>\r\n</svg>\r\n", start);
  EXPECT_NE(start, std::string::npos) << "a metadata element after the lines";
  // 12 is the length of the closing text searched for, line ends included, so nothing may follow
  // it.
  EXPECT_EQ(end + 12, svg.size()) << "the metadata comes last";
  if (start == std::string::npos || end == std::string::npos) return attributes;
  // 16 skips the closing group tag, its line end and the element's name, so the first attribute
  // read is id.
  std::string tag = svg.substr(start + 16, end - start - 16);
  for (size_t at = 0; at < tag.size();) {
    // In id="turtle" data-lines="4" the first round finds equals at 2 and close at 10, takes the
    // six characters from 4 on, and goes on at 12, past the quote and the space.
    size_t equals = tag.find("=\"", at), close = tag.find('"', equals + 2);
    if (equals == std::string::npos || close == std::string::npos) break;
    attributes[tag.substr(at, equals - at)] = tag.substr(equals + 2, close - equals - 2);
    at = close + 2;
  }
  return attributes;
}

// The data-at of each line, "" where it has none.
std::vector<std::string> PlacesOfLines(const std::string& svg) {
  std::vector<std::string> places;
  for (size_t at = svg.find("<line "); at != std::string::npos; at = svg.find("<line ", at + 1)) {
    size_t end = svg.find("/>", at);
    size_t place = svg.find(" data-at=\"", at);
    // The search for data-at does not stop at the end of the tag and may find that of a later
    // line, so a hit counts only before end. Finding nothing gives npos, which fails the same
    // test. 10 is the length of the attribute's name with its space, equals sign and quote.
    places.push_back(place < end ? svg.substr(place + 10, svg.find('"', place + 10) - place - 10)
                                 : "");
  }
  return places;
}

// Page sizes in points. The turtle starts at x 300, 400 points above the bottom edge, and y runs
// downwards in the SVG: 842 - 400 = 442 on A4, 792 - 400 = 392 on letter.
const std::string kA4 = Head("595", "842");
const std::string kLetter = Head("612", "792");

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Expected ends inside the metadata, so it is compared as a prefix.
struct Case {
  const char* name;
  std::string source;
  std::vector<std::string> args;
  std::string expected;  // how the SVG begins, on standard output and in the file alike
};

TEST(SvgProgram, DrawsWhatThePostScriptDraws) {
  // In the first case the two turns in the repeat and RE 45 make a heading of 225 degrees, so VW
  // 10 moves 7.07 to the left and 7.07 down, from (400, 392) to (392.93, 399.07). STIFT 0 shows as
  // a width of 0.25. The off-page cases step just over an edge: 442 - 443 = -1 on A4, 392 - 430 =
  // -38 on letter. Coming back onto the page does not clear the flag.
  const Case cases[] = {
      {"colours, pens and turns",
       "FARBE rot STIFT 3 WH 2 [ VW 100 RE 90 ] STIFT 0 FARBE gelb VW 50 RE 45 FARBE blau VW 10",
       {},
       kA4 + Line("300", "442", "300", "342", "#ff0000", "3", "1:26") +
           Line("300", "342", "400", "342", "#ff0000", "3") +
           Line("400", "342", "400", "392", "#ffff00", "0.25", "1:60") +
           Line("400", "392", "392.93", "399.07", "#0000ff", "0.25", "1:83") +
           Facts(4, false, false)},
      {"the default pen, gruen and schwarz",
       "FARBE gruen RE 270 VW 7 FARBE schwarz RE 00450 VW 1",
       {},
       kA4 + Line("300", "442", "293", "442", "#00ff00", "1", "1:20") +
           Line("293", "442", "293", "441", "#000000", "1", "1:48") + Facts(2, false, false)},
      {"letter paper",
       "VW 10",
       {"--paper=letter"},
       kLetter + Line("300", "392", "300", "382", "#000000", "1", "1:1") + Facts(1, false, false)},
      {"the last paper named holds",
       "VW 10",
       {"--paper=letter", "--paper=a4"},
       kA4 + Line("300", "442", "300", "432", "#000000", "1", "1:1") + Facts(1, false, false)},
      {"no line at all", "RE 90 WH 0 [ VW 10 ]", {}, kA4 + Facts(0, false, false)},
      {"a zero length is a line",
       "VW 0",
       {},
       kA4 + Line("300", "442", "300", "442", "#000000", "1", "1:1") + Facts(1, false, false)},
      {"off the top of a4",
       "VW 443",
       {},
       kA4 + Line("300", "442", "300", "-1", "#000000", "1", "1:1") + Facts(1, false, true)},
      {"on a4, off letter",
       "VW 430",
       {},
       kA4 + Line("300", "442", "300", "12", "#000000", "1", "1:1") + Facts(1, false, false)},
      {"off letter",
       "VW 430",
       {"--paper=letter"},
       kLetter + Line("300", "392", "300", "-38", "#000000", "1", "1:1") + Facts(1, false, true)},
      {"off the left edge, and back",
       "RE 270 VW 301 RE 180 VW 301",
       {},
       kA4 + Line("300", "442", "-1", "442", "#000000", "1", "1:8") +
           Line("-1", "442", "300", "442", "#000000", "1", "1:22") + Facts(2, false, true)},
  };
  for (const Case& c : cases) {
    CompilerRun compile;
    // The option stands before the file names in one run and after them in the other, and must
    // work in both places.
    std::vector<std::string> toFile = {"--svg", "IN", "OUT"}, toStdout = {"IN", "--svg"};
    toFile.insert(toFile.end(), c.args.begin(), c.args.end());
    toStdout.insert(toStdout.end(), c.args.begin(), c.args.end());
    Outcome file = compile(c.source, toFile);
    EXPECT_EQ(file.process.status, 0) << c.name;
    EXPECT_EQ(file.process.out, "") << c.name;
    ASSERT_TRUE(file.output) << c.name;
    EXPECT_EQ(file.output->substr(0, c.expected.size()), c.expected) << c.name;
    EXPECT_FALSE(Metadata(*file.output).empty()) << c.name;
    Outcome out = compile(c.source, toStdout);
    EXPECT_EQ(out.process.status, 0) << c.name;
    // Only the file was compared with the expected start; this carries that check over to standard
    // output and covers the rest of the metadata too.
    EXPECT_EQ(out.process.out, *file.output) << c.name;
  }
}

TEST(SvgProgram, CountsAsOptionsOnlyWhenSpelledExactly) {
  const char* fileNames[] = {
      "--SVG",         "-svg",          "--svg=1",      "--diagnostic",   "--paper=A4",
      "--paper=a5",    "--paper",       "--max-lines=", "--max-lines=-1", "--max-lines=1e3",
      "--max-lines",   "--Max-lines=5", "--max-bytes=", "--max-bytes=1k", "--max-bytes",
      "--Max-bytes=9", "--max-byte=9"};
  for (const char* name : fileNames) {
    CompilerRun compile;
    Outcome run = compile("VW 1", {name});
    // The message shows that the word was taken for the name of the input file, not for an option.
    EXPECT_EQ(run.process.out, std::string("Cannot open input file: ") + name + "\r\n");
    EXPECT_EQ(run.process.status, 1);
  }

  CompilerRun compile;
  Outcome plain = compile("WH 3 [ VW 1 ]", {"IN", "OUT"});
  // With --svg these limits would leave an empty drawing; without it they must be accepted and
  // change nothing.
  Outcome postscript =
      compile("WH 3 [ VW 1 ]", {"--paper=letter", "IN", "--max-lines=0", "--max-bytes=10", "OUT"});
  EXPECT_EQ(postscript.process.status, 0);
  EXPECT_EQ(postscript.output, plain.output) << "the PostScript takes no notice of them";
  EXPECT_EQ(plain.output->substr(0, 16), "%!PS-Adobe-2.0\r\n");

  // Options do not count towards the number of arguments: it is the third file name that is one
  // too many.
  Outcome third = compile("VW 1", {"IN", "--svg", "OUT", "third"});
  EXPECT_EQ(third.process.out, "Too many argument!\r\n");
  EXPECT_EQ(third.process.status, 1);

  Outcome listed = compile("VW 1", {"--svg", "-T", "IN"});
  // The two token lines are 21 and 20 characters long with their line ends, 41 together. What
  // follows must be the SVG as it is without -T.
  EXPECT_EQ(listed.process.out.substr(0, 41), "TokenID: 260  =  VW\r\nTokenID: 257  =  1\r\n");
  EXPECT_EQ(listed.process.out.substr(41), compile("VW 1", {"--svg", "IN"}).process.out);
}

TEST(SvgProgram, StopsAfterTheLineLimit) {
  CompilerRun compile;
  const std::string square = "WH 4 [ VW 10 RE 90 ]";
  // The second line has no place because the same VW drew it.
  const std::string first = Line("300", "442", "300", "432", "#000000", "1", "1:8"),
                    second = Line("300", "432", "310", "432");

  // Drawing exactly as many lines as allowed is not a cut.
  Outcome exact = compile(square, {"IN", "--svg", "--max-lines=4"});
  EXPECT_EQ(exact.process.status, 0);
  EXPECT_EQ(CountOf(exact.process.out, "<line "), 4u);
  EXPECT_NE(exact.process.out.find(Facts(4, false, false)), std::string::npos);

  // VW 1000 would leave the page, but a line that is left out does not set the off-page flag.
  // Being cut is no error either: the status stays 0.
  Outcome cut = compile(square + " VW 1000", {"IN", "--svg", "--max-lines=2"});
  EXPECT_EQ(cut.process.status, 0);
  EXPECT_EQ(Drawing(cut.process.out), kA4 + first + second);
  EXPECT_NE(cut.process.out.find(Facts(2, true, false)), std::string::npos);

  Outcome none = compile(square, {"IN", "--svg", "--max-lines=0"});
  EXPECT_EQ(Drawing(none.process.out), kA4);
  EXPECT_NE(none.process.out.find(Facts(0, true, false)), std::string::npos);

  // The number is too large for 64 bits and still has to be taken as a limit, one that this single
  // line does not reach.
  Outcome huge = compile("VW 1", {"IN", "--svg", "--max-lines=99999999999999999999999"});
  EXPECT_EQ(huge.process.out, compile("VW 1", {"IN", "--svg"}).process.out);

  // The default limit, reached by the largest repeat.
  Outcome largest = compile("WH 2147483647 [ VW 1 RE 180 ]", {"IN", "--svg"});
  EXPECT_EQ(largest.process.status, 0);
  EXPECT_EQ(CountOf(largest.process.out, "<line "), 200000u);
  EXPECT_NE(largest.process.out.find(Facts(200000, true, false)), std::string::npos);
}

// What a page needs to step through a drawing one statement at a time:
// which statement drew each line, every statement run, and where the
// turtle ends.
TEST(SvgProgram, TellsWhichStatementsRanAndWhereTheTurtleEnds) {
  // In steps, the number before any letter is an index into statements, which lists the places in
  // the order in which they first ran. A bare number is a line, h gives the heading after a turn,
  // c the colour and w the pen width. The heading is the total reached, not the turn itself, so RE
  // 45 run twice gives h45 and then h90.
  struct StepCase {
    std::string source;
    std::vector<std::string> args;
    std::vector<std::string> lineAt;  // "" where a line has no data-at
    std::string statements, steps;
    std::string endX, endY, heading;
    bool cut = false, stepsCut = false;
  };
  // In the case with three repeats of VW 10, statement 0 draws three times, then come 1, 2, 3, 2,
  // 3. The turtle climbs 30 + 5 + 1 points to y 406 and, after the turn, moves one point right to
  // x 301. The step list holds up to twice the line limit: with a limit of 3, four turns and two
  // lines just fit, while ten turns fill it after six and the two lines go unlisted, though drawn.
  // With a limit of 0, RE 90 cuts the steps but not the drawing, as no line was left out.
  const StepCase cases[] = {
      {"VW 100 RE 90", {}, {"1:1"}, "1:1 1:8", "0 1h90", "300", "342", "90"},
      {"RE 90", {}, {}, "1:1", "0h90", "300", "442", "90"},
      {"RE 45 RE 45", {}, {}, "1:1 1:7", "0h45 1h90", "300", "442", "90"},
      {"WH 2 [ RE 45 RE 45 ]", {}, {}, "1:8 1:14", "0h45 1h90 0h135 1h180", "300", "442", "180"},
      // CR LF, a lone CR, a lone LF, LF CR (two line ends), a tab.
      {"FARBE rot\r\nVW 10\rRE 90\n\tVW 5\n\rSTIFT 0 VW 1",
       {},
       {"2:1", "4:2", "6:9"},
       "1:1 2:1 3:1 4:2 6:1 6:9",
       "0c#ff0000 1 2h90 3 4w0.25 5",
       "306",
       "432",
       "90"},
      {"STIFT 2 FARBE gruen VW 5",
       {"--paper=letter"},
       {"1:21"},
       "1:1 1:9 1:21",
       "0w2 1c#00ff00 2",
       "300",
       "387",
       "0"},
      // data-at only where the statement changes from the line before.
      {"WH 3 [ VW 10 ] VW 5 WH 2 [ VW 1 RE 90 ]",
       {},
       {"1:8", "", "", "1:16", "1:28", ""},
       "1:8 1:16 1:28 1:33",
       "0 0 0 1 2 3h90 2 3h180",
       "301",
       "406",
       "180"},
      // The end heading without running the turns one by one:
      // (2147483647 * 2147483647) mod 360 = 289 degrees.
      {"WH 2147483647 [ WH 2147483647 [ RE 1 ] ] VW 100",
       {"--max-lines=3"},
       {"1:42"},
       "1:33",
       "0h1 0h2 0h3 0h4 0h5 0h6",
       "205.45",
       "409.44",
       "289",
       false,
       true},
      // Cut at the line limit: the end is after the last line drawn, turned
      // by what ran before the line left out.
      {"WH 4 [ VW 10 RE 90 ] VW 1000",
       {"--max-lines=2"},
       {"1:8", ""},
       "1:8 1:14",
       "0 1h90 0 1h180",
       "310",
       "432",
       "180",
       true},
      {"VW 10 VW 20", {"--max-lines=1"}, {"1:1"}, "1:1", "0", "300", "432", "0", true},
      // Twice as many statements as the line limit allows lines; the lines
      // go on.
      {"WH 4 [ RE 1 ] VW 1 VW 2",
       {"--max-lines=3"},
       {"1:15", "1:20"},
       "1:8 1:15 1:20",
       "0h1 0h2 0h3 0h4 1 2",
       "300.21",
       "439.01",
       "4"},
      {"WH 10 [ RE 1 ] VW 1 VW 2",
       {"--max-lines=3"},
       {"1:16", "1:21"},
       "1:9",
       "0h1 0h2 0h3 0h4 0h5 0h6",
       "300.52",
       "439.05",
       "10",
       false,
       true},
      {"RE 90", {"--max-lines=0"}, {}, "", "", "300", "442", "90", false, true},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.source);
    CompilerRun compile;
    std::vector<std::string> args = {"--svg", "IN"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome run = compile(c.source, args);
    EXPECT_EQ(run.process.status, 0);
    // Checks the places line by line, so an extra or a missing line shows here as well.
    EXPECT_EQ(PlacesOfLines(run.process.out), c.lineAt);
    std::map<std::string, std::string> metadata = Metadata(run.process.out);
    EXPECT_EQ(metadata["data-statements"], c.statements);
    EXPECT_EQ(metadata["data-steps"], c.steps);
    EXPECT_EQ(metadata["data-end-x"], c.endX);
    EXPECT_EQ(metadata["data-end-y"], c.endY);
    EXPECT_EQ(metadata["data-end-heading"], c.heading);
    EXPECT_EQ(metadata["data-cut"], c.cut ? "true" : "false");
    EXPECT_EQ(metadata["data-steps-cut"], c.stepsCut ? "true" : "false");
  }
}

// Replaying the steps gives the lines, each with its statement, and the
// turtle's end: on the examples and on nested repeats of every statement.
TEST(SvgProgram, StepsReplayToTheLinesAndTheEnd) {
  // Between them these have repeats inside repeats, bodies that run zero times, and colour, pen
  // and turns both inside and outside of repeats.
  std::vector<std::string> sources = {
      "WH 3 [ FARBE rot WH 2 [ VW 10 RE 45 STIFT 1 ] RE 7 FARBE blau ] RE 3",
      "WH 100 [ WH 7 [ VW 3 RE 13 ] STIFT 2 WH 5 [ RE 1 ] ]",
      "WH 0 [ VW 5 ] VW 1 WH 2 [ RE 1 WH 0 [ RE 5 ] VW 2 WH 3 [ FARBE gelb VW 1 ] ] VW 9",
  };
  for (const auto& entry : std::filesystem::directory_iterator(EXAMPLES_DIR)) {
    if (entry.path().extension() != ".turtle") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    sources.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  for (const std::string& source : sources) {
    SCOPED_TRACE(source);
    CompilerRun compile;
    std::string svg = compile(source, {"--svg", "IN"}).process.out;
    std::map<std::string, std::string> metadata = Metadata(svg);
    // The replay needs the full list; with steps missing, the counts and the heading below would
    // not come out.
    EXPECT_EQ(metadata["data-steps-cut"], "false");
    std::vector<std::string> places, lineAt = PlacesOfLines(svg);
    std::istringstream placeWords(metadata["data-statements"]);
    for (std::string place; placeWords >> place;) places.push_back(place);
    // Makes sure that the search for the last line at the end finds one.
    ASSERT_FALSE(lineAt.empty());
    // drawer keeps the last data-at seen, since a line without one belongs to the statement of the
    // line before. The heading starts at 0 for programs that never turn.
    std::string heading = "0", drawer;
    size_t lines = 0;
    std::istringstream steps(metadata["data-steps"]);
    for (std::string step; steps >> step;) {
      // Splits a step into its index and its effect: "3h90" gives statement 3 and heading 90. A
      // step of digits alone gives npos, and substr then takes the whole of it.
      size_t what = step.find_first_not_of("0123456789");
      size_t statement = std::stoul(step.substr(0, what));
      ASSERT_LT(statement, places.size()) << step;
      if (what == std::string::npos) {
        ASSERT_LT(lines, lineAt.size()) << step;
        if (!lineAt[lines].empty()) drawer = lineAt[lines];
        EXPECT_EQ(drawer, places[statement]) << "line " << lines;
        ++lines;
      } else if (step[what] == 'h') {
        // Headings are totals, so the last one replaces those before. Colour and pen steps have
        // only their index checked.
        heading = step.substr(what + 1);
      }
    }
    EXPECT_EQ(lines, lineAt.size());
    EXPECT_EQ(metadata["data-lines"], std::to_string(lines));
    EXPECT_EQ(metadata["data-end-heading"], heading);
    std::string last = svg.substr(svg.rfind("<line "));
    // Turns do not move the turtle, so it must end where its last line ends. The spaces and quotes
    // in the search text make both numbers match in full.
    EXPECT_NE(
        last.find(" x2=\"" + metadata["data-end-x"] + "\" y2=\"" + metadata["data-end-y"] + "\" "),
        std::string::npos);
  }
}

// Repeats that draw nothing cost nothing: unfolded, these would run for
// years.
TEST(SvgProgram, AppliesRepeatsThatDrawNothingInOneStep) {
  CompilerRun compile;
  // (2147483647 * 2147483647) mod 360 = 289 degrees.
  Outcome turns = compile("WH 2147483647 [ WH 2147483647 [ RE 1 ] ] VW 100", {"IN", "--svg"});
  // 2147483647 mod 360 is 127, and 127 * 127 = 16129 leaves 289. From there VW 100 goes 94.55 to
  // the left and 32.56 up.
  EXPECT_EQ(Drawing(turns.process.out),
            kA4 + Line("300", "442", "205.45", "409.44", "#000000", "1", "1:42"));

  // 3000000000 mod 360 = 120 degrees; the pen and colour set inside hold.
  Outcome pens = compile(
      "WH 1000000000 [ WH 3 [ FARBE blau STIFT 7 RE 1 ] ] VW 10 "
      "WH 2000000000 [ VW 1 WH 2000000000 [ RE 90 STIFT 2 ] RE 90 ]",
      {"IN", "--svg", "--max-lines=3"});
  // After the first repeat the heading is 120 degrees. The inner repeat of 90 degree turns runs
  // 2000000000 times, a multiple of four, so it adds nothing; the RE 90 after it makes 210 degrees
  // for the third line. That line also shows the pen of 2 set in the inner repeat, while the blue
  // from the first one still holds.
  EXPECT_EQ(Drawing(pens.process.out),
            kA4 + Line("300", "442", "308.66", "447", "#0000ff", "7", "1:52") +
                Line("308.66", "447", "309.53", "447.5", "#0000ff", "7", "1:74") +
                Line("309.53", "447.5", "309.03", "448.37", "#0000ff", "2"));
  EXPECT_NE(pens.process.out.find(Facts(3, true, false)), std::string::npos);

  // Without a line: listed one by one as far as the line limit allows,
  // the rest at once.
  Outcome only = compile("WH 2147483647 [ WH 2147483647 [ RE 1 ] ]", {"IN", "--svg"});
  EXPECT_FALSE(only.process.timedOut);
  std::map<std::string, std::string> metadata = Metadata(only.process.out);
  EXPECT_EQ(metadata["data-end-heading"], "289");
  EXPECT_EQ(metadata["data-steps-cut"], "true");
  // Each listed step is a turn with one h, and the list stops at twice the default limit of 200000
  // lines.
  EXPECT_EQ(CountOf(metadata["data-steps"], "h"), 400000u);
  EXPECT_EQ(metadata["data-steps"].substr(metadata["data-steps"].size() - 10), " 0h39 0h40")
      << "400000 mod 360 = 40";
}

// --max-bytes cuts the drawing where the next line or step would take the
// SVG past that size; what it keeps is the start of the whole drawing.
TEST(SvgProgram, StopsBeforeTheByteLimit) {
  CompilerRun compile;
  const std::string source = "WH 12 [ FARBE rot WH 4 [ VW 100 RE 90 ] RE 30 STIFT 2 ]";
  const std::string whole = compile(source, {"IN", "--svg"}).process.out;
  std::map<std::string, std::string> all = Metadata(whole);
  // A limit of 0 does not suppress the page and the metadata, so this is the smallest SVG the
  // program can give, and it may be larger than the limit asked for.
  const std::string least = compile(source, {"IN", "--svg", "--max-bytes=0"}).process.out;
  EXPECT_EQ(Drawing(least), kA4) << "the page and the metadata, nothing drawn";
  EXPECT_NE(least.find(Facts(0, true, false)), std::string::npos);
  EXPECT_EQ(Metadata(least)["data-steps"], "");

  // The sizes begin above that smallest SVG, where the limit can really be kept, and end one byte
  // short of the whole, where only the tail may be lost.
  for (size_t most : {least.size() + 200, whole.size() / 3, whole.size() / 2, whole.size() - 1}) {
    SCOPED_TRACE(most);
    Outcome run = compile(source, {"IN", "--svg", "--max-bytes=" + std::to_string(most), "OUT"});
    EXPECT_EQ(run.process.status, 0);
    ASSERT_TRUE(run.output);
    const std::string& svg = *run.output;
    EXPECT_LE(svg.size(), most);
    // Guards the other side: a cut that came much too early would also stay below the limit.
    EXPECT_GT(svg.size() + 150, most) << "no more than a line and its step short";
    std::map<std::string, std::string> metadata = Metadata(svg);
    EXPECT_EQ(metadata["data-cut"], "true");
    EXPECT_EQ(metadata["data-steps-cut"], "false");
    std::string drawing = Drawing(svg);
    // The limit may only shorten the drawing, not change a line that is kept. The step and
    // statement lists are held to the same rule below.
    EXPECT_EQ(whole.substr(0, drawing.size()), drawing);
    EXPECT_EQ(metadata["data-lines"], std::to_string(CountOf(drawing, "<line ")));
    EXPECT_EQ(all["data-steps"].substr(0, metadata["data-steps"].size()), metadata["data-steps"]);
    EXPECT_EQ(all["data-statements"].substr(0, metadata["data-statements"].size()),
              metadata["data-statements"]);
  }
  // The limit is inclusive: a drawing of exactly that size is not cut.
  EXPECT_EQ(
      compile(source, {"IN", "--svg", "--max-bytes=" + std::to_string(whole.size())}).process.out,
      whole)
      << "nothing changes when the whole drawing fits";

  // A preview's worst case: wide pens and huge numbers.
  Outcome wide = compile("STIFT 999999999 WH 20000 [ VW 999999999 RE 1 ]",
                         {"IN", "--svg", "--max-lines=20000", "--max-bytes=100000"});
  EXPECT_LE(wide.process.out.size(), 100000u);
  // The repeat draws exactly as many lines as --max-lines allows, so this cut can only come from
  // the byte limit.
  EXPECT_NE(wide.process.out.find(" data-cut=\"true\""), std::string::npos);
}

// A body that draws one line among 100000 turns costs one step for the
// turns: walked one by one, the 200000 lines would take hours.
TEST(SvgProgram, WalksARepeatInTimeForItsLinesNotItsStatements) {
  std::string turns;
  for (int group = 0; group < 20; ++group) {
    turns += "WH 1 [";
    // 20 groups of 5000 make the 100000 turns of one round.
    for (int i = 0; i < 5000; ++i) turns += " RE 1";
    turns += " ] ";
  }
  CompilerRun compile;
  Outcome run = compile("WH 2147483647 [ VW 1 " + turns + "]", {"IN", "--svg"});
  EXPECT_EQ(run.process.status, 0);
  EXPECT_FALSE(run.process.timedOut);
  // 100000 mod 360 = 280 degrees a round.
  const std::string firstTwo = Line("300", "442", "300", "441", "#000000", "1", "1:17") +
                               Line("300", "441", "299.02", "440.83");
  // The second line heads 280 degrees, so one point moves it 0.98 to the left and 0.17 up. Its
  // missing place shows that both lines come from the same VW.
  EXPECT_EQ(run.process.out.substr(kA4.size(), firstTwo.size()), firstTwo);
  EXPECT_NE(run.process.out.find(Facts(200000, true, false)), std::string::npos);
}

TEST(SvgProgram, WritesNothingForAProgramItRejects) {
  CompilerRun compile;
  Outcome syntax = compile("WH 2 [ VW 10 ", {"--svg", "IN", "OUT"});
  EXPECT_EQ(syntax.process.out, "syntax error\r\n");
  EXPECT_EQ(syntax.process.status, 1);
  // The bracket is left open, so the error shows only at the end of the input; by then no output
  // file may have been made.
  EXPECT_FALSE(syntax.output);

  Outcome scan = compile("VW 10 vw", {"--svg", "IN"});
  EXPECT_EQ(scan.process.out, "vw\r\n\r\nNo matching token found!\r\n");
  EXPECT_EQ(scan.process.status, 1);

  // A valid VW 1 stands before the count that is one too large. Had any drawing been written
  // before that check, it would show ahead of the message on standard output, or as an output
  // file.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--svg", "IN", "OUT"}, std::vector<std::string>{"--svg", "IN"}}) {
    Outcome tooLarge = compile("VW 1 WH 2147483648 [ VW 1 ]", args);
    EXPECT_EQ(tooLarge.process.out, "Repeat count too large: 2147483648\r\n");
    EXPECT_EQ(tooLarge.process.status, 1);
    EXPECT_FALSE(tooLarge.output);
  }
}

TEST(SvgProgram, DrawsLongProgramsInBoundedMemory) {
  CompilerRun compile;
  ProcessOptions small;
#ifndef TURTLE2PDF_SANITIZED
  // 96 MiB, less than the text of the SVG: a line takes at least 71 bytes, so 2000000 of them need
  // over 142 million. The program can pass only if it does not hold its output in memory as a
  // whole.
  small.memoryLimit = 96 << 20;
#endif
  small.timeoutSeconds = 120;
  std::string source;
  // The groups give 2000 * 50 = 100000 lines from a long source; the last repeat supplies the
  // other 1900000 up to the limit.
  for (int group = 0; group < 2000; ++group) source += "WH 1 [ FARBE rot WH 50 [ VW 1 RE 90 ] ]\n";
  source += "WH 2147483647 [ VW 3 RE 91 ]";
  Outcome run = compile(source, {"--svg", "--max-lines=2000000", "IN", "OUT"}, small);
  EXPECT_EQ(run.process.status, 0) << run.process.out;
  ASSERT_TRUE(run.output);
  EXPECT_EQ(CountOf(*run.output, "<line "), 2000000u);
  EXPECT_NE(run.output->find(Facts(2000000, true, false)), std::string::npos);
}

}  // namespace
