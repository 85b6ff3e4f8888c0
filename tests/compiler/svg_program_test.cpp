// The compiler's SVG output, as a user sees it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler_run.h"

namespace {

// The viewBox repeats the size given in points, so one unit in the coordinates of Line is one
// point. The rectangle paints the white paper.
std::string Head(const std::string& width, const std::string& height) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "pt\" height=\"" + height +
         "pt\" viewBox=\"0 0 " + width + " " + height + "\">\r\n<rect width=\"" + width +
         "\" height=\"" + height +
         "\" fill=\"#ffffff\"/>\r\n<g fill=\"none\" stroke-linecap=\"butt\" "
         "stroke-linejoin=\"miter\" stroke-miterlimit=\"10\">\r\n";
}

std::string Line(const std::string& x1, const std::string& y1, const std::string& x2,
                 const std::string& y2, const std::string& colour = "#000000",
                 const std::string& width = "1") {
  return "<line x1=\"" + x1 + "\" y1=\"" + y1 + "\" x2=\"" + x2 + "\" y2=\"" + y2 + "\" stroke=\"" +
         colour + "\" stroke-width=\"" + width + "\"/>\r\n";
}

// The cut flag tells that the line limit left something undrawn, the other that a line went beyond
// the page.
std::string Tail(int lines, bool cut, bool offPage) {
  auto flag = [](bool value) { return value ? std::string("true") : std::string("false"); };
  return "</g>\r\n<metadata id=\"turtle\" data-lines=\"" + std::to_string(lines) +
         "\" data-cut=\"" + flag(cut) + "\" data-off-page=\"" + flag(offPage) +
         "\"/>\r\n</svg>\r\n";
}

// The turtle starts 400 points above the lower edge of either page. As y grows downwards in SVG,
// that is 842 - 400 = 442 on a4 and 792 - 400 = 392 on letter.
const std::string kA4 = Head("595", "842");
const std::string kLetter = Head("612", "792");

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

struct Case {
  const char* name;
  std::string source;
  std::vector<std::string> args;
  std::string expected;  // on standard output and in the output file alike
};

TEST(SvgProgram, DrawsWhatThePostScriptDraws) {
  // In the first case the two rounds leave the turtle heading down at 400, 342. VW 50 takes it to
  // 392, and RE 45 makes the heading 225 degrees, so VW 10 moves it 7.071 left and 7.071 down, to
  // 392.929, 399.071. STIFT 0 comes out as a width of 0.25. The last case ends back on the page,
  // yet its off-page flag stays set.
  const Case cases[] = {
      {"colours, pens and turns",
       "FARBE rot STIFT 3 WH 2 [ VW 100 RE 90 ] STIFT 0 FARBE gelb VW 50 RE 45 FARBE blau VW 10",
       {},
       kA4 + Line("300", "442", "300", "342", "#ff0000", "3") +
           Line("300", "342", "400", "342", "#ff0000", "3") +
           Line("400", "342", "400", "392", "#ffff00", "0.25") +
           Line("400", "392", "392.929", "399.071", "#0000ff", "0.25") + Tail(4, false, false)},
      {"the default pen, gruen and schwarz",
       "FARBE gruen RE 270 VW 7 FARBE schwarz RE 00450 VW 1",
       {},
       kA4 + Line("300", "442", "293", "442", "#00ff00") + Line("293", "442", "293", "441") +
           Tail(2, false, false)},
      {"letter paper",
       "VW 10",
       {"--paper=letter"},
       kLetter + Line("300", "392", "300", "382") + Tail(1, false, false)},
      {"the last paper named holds",
       "VW 10",
       {"--paper=letter", "--paper=a4"},
       kA4 + Line("300", "442", "300", "432") + Tail(1, false, false)},
      {"no line at all", "RE 90 WH 0 [ VW 10 ]", {}, kA4 + Tail(0, false, false)},
      {"a zero length is a line",
       "VW 0",
       {},
       kA4 + Line("300", "442", "300", "442") + Tail(1, false, false)},
      {"off the top of a4",
       "VW 443",
       {},
       kA4 + Line("300", "442", "300", "-1") + Tail(1, false, true)},
      {"on a4, off letter",
       "VW 430",
       {},
       kA4 + Line("300", "442", "300", "12") + Tail(1, false, false)},
      {"off letter",
       "VW 430",
       {"--paper=letter"},
       kLetter + Line("300", "392", "300", "-38") + Tail(1, false, true)},
      {"off the left edge, and back",
       "RE 270 VW 301 RE 180 VW 301",
       {},
       kA4 + Line("300", "442", "-1", "442") + Line("-1", "442", "300", "442") +
           Tail(2, false, true)},
  };
  for (const Case& c : cases) {
    CompilerRun compile;
    // The option stands before the file names in one run and after them in the other, as both
    // orders must work. Without an output name the drawing goes to standard output.
    std::vector<std::string> toFile = {"--svg", "IN", "OUT"}, toStdout = {"IN", "--svg"};
    toFile.insert(toFile.end(), c.args.begin(), c.args.end());
    toStdout.insert(toStdout.end(), c.args.begin(), c.args.end());
    Outcome file = compile(c.source, toFile);
    EXPECT_EQ(file.process.status, 0) << c.name;
    EXPECT_EQ(file.process.out, "") << c.name;
    EXPECT_EQ(file.output, c.expected) << c.name;
    Outcome out = compile(c.source, toStdout);
    EXPECT_EQ(out.process.status, 0) << c.name;
    EXPECT_EQ(out.process.out, c.expected) << c.name;
  }
}

TEST(SvgProgram, CountsAsOptionsOnlyWhenSpelledExactly) {
  // Each differs from a real option in case, dashes or value, so it is taken as the name of the
  // input file, and the message about that file proves it.
  const char* fileNames[] = {"--SVG",           "-svg",         "--svg=1",
                             "--diagnostic",    "--paper=A4",   "--paper=a5",
                             "--paper",         "--max-lines=", "--max-lines=-1",
                             "--max-lines=1e3", "--max-lines",  "--Max-lines=5"};
  for (const char* name : fileNames) {
    CompilerRun compile;
    Outcome run = compile("VW 1", {name});
    EXPECT_EQ(run.process.out, std::string("Cannot open input file: ") + name + "\r\n");
    EXPECT_EQ(run.process.status, 1);
  }

  CompilerRun compile;
  Outcome plain = compile("WH 3 [ VW 1 ]", {"IN", "OUT"});
  Outcome postscript = compile("WH 3 [ VW 1 ]", {"--paper=letter", "IN", "--max-lines=0", "OUT"});
  EXPECT_EQ(postscript.process.status, 0);
  EXPECT_EQ(postscript.output, plain.output) << "the PostScript takes no notice of them";
  // Equal outputs could both be something other than PostScript, so the header, 16 bytes with its
  // line end, is checked as well.
  EXPECT_EQ(plain.output->substr(0, 16), "%!PS-Adobe-2.0\r\n");

  // Options do not count towards the number of arguments; here the third file name is the one too
  // many.
  Outcome third = compile("VW 1", {"IN", "--svg", "OUT", "third"});
  EXPECT_EQ(third.process.out, "Too many argument!\r\n");
  EXPECT_EQ(third.process.status, 1);

  // The token list shares standard output with the drawing and comes before it.
  Outcome listed = compile("VW 1", {"--svg", "-T", "IN"});
  EXPECT_EQ(listed.process.out, "TokenID: 260  =  VW\r\nTokenID: 257  =  1\r\n" + kA4 +
                                    Line("300", "442", "300", "441") + Tail(1, false, false));
}

TEST(SvgProgram, StopsAfterTheLineLimit) {
  CompilerRun compile;
  const std::string square = "WH 4 [ VW 10 RE 90 ]";
  const std::string first = Line("300", "442", "300", "432"),
                    second = Line("300", "432", "310", "432");

  // Exactly as many lines as the limit allows is no cut: the flag needs a further line that was
  // left out.
  Outcome exact = compile(square, {"IN", "--svg", "--max-lines=4"});
  EXPECT_EQ(exact.process.status, 0);
  EXPECT_EQ(CountOf(exact.process.out, "<line "), 4u);
  EXPECT_NE(exact.process.out.find(Tail(4, false, false)), std::string::npos);

  // VW 1000 would leave the page, but the limit stops the drawing first, so only lines really
  // drawn set the off-page flag.
  Outcome cut = compile(square + " VW 1000", {"IN", "--svg", "--max-lines=2"});
  EXPECT_EQ(cut.process.status, 0);
  EXPECT_EQ(cut.process.out, kA4 + first + second + Tail(2, true, false));

  // A limit of 0 still writes a whole document, marked as cut because the program had lines to
  // draw.
  Outcome none = compile(square, {"IN", "--svg", "--max-lines=0"});
  EXPECT_EQ(none.process.out, kA4 + Tail(0, true, false));

  // The number has more digits than 64 bits can hold; it must act as a very high limit, neither
  // wrapping round nor being refused.
  Outcome huge = compile("VW 1", {"IN", "--svg", "--max-lines=99999999999999999999999"});
  EXPECT_EQ(huge.process.out, kA4 + Line("300", "442", "300", "441") + Tail(1, false, false));

  // The default limit, reached by the largest repeat.
  Outcome largest = compile("WH 2147483647 [ VW 1 RE 180 ]", {"IN", "--svg"});
  EXPECT_EQ(largest.process.status, 0);
  EXPECT_EQ(CountOf(largest.process.out, "<line "), 200000u);
  EXPECT_NE(largest.process.out.find(Tail(200000, true, false)), std::string::npos);
}

// Repeats that draw nothing cost nothing: unfolded, these would run for
// years.
TEST(SvgProgram, AppliesRepeatsThatDrawNothingInOneStep) {
  CompilerRun compile;
  // (2147483647 * 2147483647) mod 360 = 289 degrees.
  Outcome turns = compile("WH 2147483647 [ WH 2147483647 [ RE 1 ] ] VW 100", {"IN", "--svg"});
  // Each count leaves 127 mod 360, and 127 * 127 = 16129 leaves 289. The sine of 289 degrees is
  // about -0.9455, so a line of 100 ends at x = 300 - 94.55.
  EXPECT_EQ(turns.process.out,
            kA4 + Line("300", "442", "205.448", "409.443") + Tail(1, false, false));

  // 3000000000 mod 360 = 120 degrees; the pen and colour set inside hold.
  Outcome pens = compile(
      "WH 1000000000 [ WH 3 [ FARBE blau STIFT 7 RE 1 ] ] VW 10 "
      "WH 2000000000 [ VW 1 WH 2000000000 [ RE 90 STIFT 2 ] RE 90 ]",
      {"IN", "--svg", "--max-lines=3"});
  // At 120 degrees the first line goes 8.66 right and 5 down. The second still has pen 7, because
  // STIFT 2 comes after it in the body. The inner repeat turns by 2000000000 * 90 degrees, a
  // multiple of 360, so only the outer RE 90 counts: the third line heads 210 degrees with pen 2,
  // and the limit cuts the rest.
  EXPECT_EQ(pens.process.out, kA4 + Line("300", "442", "308.66", "447", "#0000ff", "7") +
                                  Line("308.66", "447", "309.526", "447.5", "#0000ff", "7") +
                                  Line("309.526", "447.5", "309.026", "448.366", "#0000ff", "2") +
                                  Tail(3, true, false));
}

// A body that draws one line among 100000 turns costs one step for the
// turns: walked one by one, the 200000 lines would take hours.
TEST(SvgProgram, WalksARepeatInTimeForItsLinesNotItsStatements) {
  // Twenty groups of 5000 turns make the 100000. Each group is a repeat of its own, so the turns
  // must be merged across nested bodies too.
  std::string turns;
  for (int group = 0; group < 20; ++group) {
    turns += "WH 1 [";
    for (int i = 0; i < 5000; ++i) turns += " RE 1";
    turns += " ] ";
  }
  CompilerRun compile;
  Outcome run = compile("WH 2147483647 [ VW 1 " + turns + "]", {"IN", "--svg"});
  EXPECT_EQ(run.process.status, 0);
  EXPECT_FALSE(run.process.timedOut);
  // 100000 mod 360 = 280 degrees a round.
  const std::string firstTwo =
      Line("300", "442", "300", "441") + Line("300", "441", "299.015", "440.826");
  // Only the first two lines and the tail are compared; the second line shows that the merged turn
  // has the right angle.
  EXPECT_EQ(run.process.out.substr(kA4.size(), firstTwo.size()), firstTwo);
  EXPECT_NE(run.process.out.find(Tail(200000, true, false)), std::string::npos);
}

TEST(SvgProgram, WritesNothingForAProgramItRejects) {
  CompilerRun compile;
  Outcome syntax = compile("WH 2 [ VW 10 ", {"--svg", "IN", "OUT"});
  EXPECT_EQ(syntax.process.out, "syntax error\r\n");
  EXPECT_EQ(syntax.process.status, 1);
  // The missing bracket shows only at the end of the text, after a valid VW 10, and still no
  // output file may exist.
  EXPECT_FALSE(syntax.output);

  Outcome scan = compile("VW 10 vw", {"--svg", "IN"});
  // Keywords are matched by case, so lower-case vw is no token. The rest of the text from there on
  // is printed before the message, and no part of a drawing.
  EXPECT_EQ(scan.process.out, "vw\r\n\r\nNo matching token found!\r\n");
  EXPECT_EQ(scan.process.status, 1);

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--svg", "IN", "OUT"}, std::vector<std::string>{"--svg", "IN"}}) {
    // The count is one more than the largest accepted, 2147483647. The valid VW 1 before it must
    // not reach the output either, so the count has to be refused before any drawing is written.
    Outcome tooLarge = compile("VW 1 WH 2147483648 [ VW 1 ]", args);
    EXPECT_EQ(tooLarge.process.out, "Repeat count too large: 2147483648\r\n");
    EXPECT_EQ(tooLarge.process.status, 1);
    EXPECT_FALSE(tooLarge.output);
  }
}

TEST(SvgProgram, DrawsLongProgramsInBoundedMemory) {
  CompilerRun compile;
  // The cap is 96 MiB. Sanitizers need much memory of their own, so a build with them runs without
  // it.
  ProcessOptions small;
#ifndef TURTLE2PDF_SANITIZED
  small.memoryLimit = 96 << 20;
#endif
  small.timeoutSeconds = 120;
  std::string source;
  // These groups draw 2000 * 50 = 100000 lines, and the last repeat supplies the other 1900000 up
  // to the limit. At more than 70 bytes a line the drawing is larger than the memory cap, so it
  // cannot be held whole before it is written.
  for (int group = 0; group < 2000; ++group) source += "WH 1 [ FARBE rot WH 50 [ VW 1 RE 90 ] ]\n";
  source += "WH 2147483647 [ VW 3 RE 91 ]";
  Outcome run = compile(source, {"--svg", "--max-lines=2000000", "IN", "OUT"}, small);
  EXPECT_EQ(run.process.status, 0) << run.process.out;
  ASSERT_TRUE(run.output);
  EXPECT_EQ(CountOf(*run.output, "<line "), 2000000u);
  EXPECT_NE(run.output->find(Tail(2000000, true, false)), std::string::npos);
}

}  // namespace
