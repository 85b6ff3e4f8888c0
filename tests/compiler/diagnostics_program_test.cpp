// --diagnostics: a wrong program gives one line that says where and what.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler_run.h"

namespace {

// Builds the two sources that overrun the parser's 10240 entries. The places expected for them
// follow from the length of the repeated text. The 10239th "VW 1 " starts at column 10238 * 5 + 1
// = 51191, so its number stands at 51194. For "WH 1 [ ", 3413 * 7 + 1 = 23892 is the W of the
// 3414th repeat. A count of zero or less gives an empty string.
std::string Repeat(const std::string& text, int count) {
  std::string result;
  for (int i = 0; i < count; ++i) result += text;
  return result;
}

// One wrong program with the two parts of its diagnostic that vary. The test puts the source's
// path before the place and ": error: " between place and message, so neither field holds them.
struct Case {
  std::string source;
  std::string place;  // LINE:COLUMN
  std::string message;
};

// Cases append what was found instead, as in kStatement + "the number 10". It has to stay above
// kCases: objects in one source file are initialised in the order of their definitions, and the
// table copies this string while it is being built.
const std::string kStatement = "a statement begins with VW, RE, WH, FARBE or STIFT, not with ";

// Long words and numbers are quoted up to 40 bytes and then "...", so even the word of 1 << 20
// letters gives a short line. An unclosed '[' is reported just behind the last token, not behind
// the blank lines after it: "WH 2 [ WH 3 [ VW 1 ]" has 20 characters, hence 1:21. The message then
// names the innermost bracket still open, which is 1:6 there because the inner one was closed, and
// 1:13 when neither is. An empty program is placed at the end of its text instead, so " \r\n\t"
// gives 2:2.
const Case kCases[] = {
    // The scanner's failures: the whole word, or the whole would-be number.
    {"vw 100", "1:1", "unknown word 'vw': keywords are upper case (VW, RE, WH, FARBE, STIFT)"},
    {"VW 1 Stift 2", "1:6",
     "unknown word 'Stift': keywords are upper case (VW, RE, WH, FARBE, STIFT)"},
    {"FARBE rott", "1:7", "unknown colour 'rott': use rot, blau, gruen, gelb or schwarz"},
    {"FARBE\n  red", "2:3", "unknown colour 'red': use rot, blau, gruen, gelb or schwarz"},
    {"FARBE ROT", "1:7", "unknown colour 'ROT': use rot, blau, gruen, gelb or schwarz"},
    {"VW 1 ROT", "1:6",
     "unknown word 'ROT': colours are lower case (rot, blau, gruen, gelb, schwarz)"},
    {"VW 1 links 90", "1:6",
     "unknown word 'links': a statement begins with VW, RE, WH, FARBE or STIFT"},
    {"VWX 10", "1:1", "unknown word 'VWX': a statement begins with VW, RE, WH, FARBE or STIFT"},
    {"VW 1\n " + std::string(1 << 20, 'x'), "2:2",
     "unknown word '" + std::string(40, 'x') +
         "...': a statement begins with VW, RE, WH, FARBE or STIFT"},
    {"RE x", "1:4", "a number is missing after RE, not 'x'"},
    {"VW -50", "1:4", "numbers are whole and not negative: '-50'"},
    {"VW 10.5", "1:4", "numbers are whole and not negative: '10.5'"},
    {"VW 10,5", "1:4", "numbers are whole and not negative: '10,5'"},
    {"VW 1 RE 100.5", "1:9", "numbers are whole and not negative: '100.5'"},
    {"RE -2.5", "1:4", "numbers are whole and not negative: '-2.5'"},
    {"VW 10 - 5", "1:7", "unexpected character '-'"},
    {"VW 10.", "1:6", "unexpected character '.'"},
    {"VW 1\vRE 2", "1:5", "unexpected character U+000B"},
    {"VW\xC2\xA0"
     "1",
     "1:3", "unexpected character U+00A0"},
    {"VW 1 \xC3\xA4", "1:6", "unexpected character '\xC3\xA4' (U+00E4)"},
    {"\xEF\xBB\xBFVW 1", "1:1", "unexpected character '\xEF\xBB\xBF' (U+FEFF)"},
    {"VW 1 \xFF", "1:6", "unexpected byte 0xFF"},
    {"VW 1 \xC3", "1:6", "unexpected byte 0xC3"},
    // Lines end at CR LF, a lone CR or a lone LF; LF CR is two ends. A tab
    // counts one column.
    {"VW 1\r\nVW 2\rVW 3\nVW 4\n\rVW 5 ?", "6:6", "unexpected character '?'"},
    {"RE\t1\t?", "1:6", "unexpected character '?'"},
    // The parser, state by state: what the tables expected there.
    {"", "1:1", "the program is empty: write a statement such as VW 100"},
    {" \r\n\t", "2:2", "the program is empty: write a statement such as VW 100"},
    {"]", "1:1", "']' has no matching '['"},
    {"10", "1:1", kStatement + "the number 10"},
    {"rot", "1:1", kStatement + "the colour rot (a colour is set with FARBE rot)"},
    {"[ VW 1 ]", "1:1", kStatement + "'[' (a repeat is written WH 4 [ ... ])"},
    {"VW 10 20", "1:7", kStatement + "the number 20"},
    {"VW 10 " + std::string(100, '2'), "1:7",
     kStatement + "the number " + std::string(40, '2') + "..."},
    {"WH " + std::string(45, '3') + " ]", "1:50",
     "'[' is missing after WH " + std::string(40, '3') + "...: write WH " + std::string(40, '3') +
         "... [ ... ]"},
    {"FARBE rot blau", "1:11", kStatement + "the colour blau (a colour is set with FARBE blau)"},
    {"VW 1 [ VW 2 ]", "1:6", kStatement + "'[' (a repeat is written WH 4 [ ... ])"},
    {"VW 10 ]", "1:7", "']' has no matching '['"},
    {"WH 2 [ VW 1 ] ]", "1:15", "']' has no matching '['"},
    {"VW", "1:3", "a number is missing after VW"},
    {"VW\nRE 90", "2:1", "a number is missing after VW"},
    {"VW rot", "1:4", "a number is missing after VW"},
    {"RE ]", "1:4", "a number is missing after RE"},
    {"WH [ VW 1 ]", "1:4", "a number is missing after WH"},
    {"STIFT FARBE", "1:7", "a number is missing after STIFT"},
    {"FARBE 5", "1:7", "a colour is missing after FARBE: use rot, blau, gruen, gelb or schwarz"},
    {"FARBE", "1:6", "a colour is missing after FARBE: use rot, blau, gruen, gelb or schwarz"},
    {"WH 3 VW", "1:6", "'[' is missing after WH 3: write WH 3 [ ... ]"},
    {"WH 3 [ ]", "1:8", "the repeat is empty: write statements between '[' and ']'"},
    {"WH 3 [ VW 1 WH 2 [ ] ]", "1:20", "the repeat is empty: write statements between '[' and ']'"},
    {"WH 3 [ 5 ]", "1:8", kStatement + "the number 5"},
    {"VW 1\nWH 3 [", "2:7", "'[' opened at 2:6 is never closed"},
    {"WH 2 [\n  VW 1\n  WH 3 [ VW 1 ]", "3:16", "'[' opened at 1:6 is never closed"},
    {"WH 2 [ WH 3 [ VW 1 ]\n\n", "1:21", "'[' opened at 1:6 is never closed"},
    {"WH 2 [ WH 3 [ VW 1", "1:19", "'[' opened at 1:13 is never closed"},
    {"WH 2 [ \xC3\xA4", "1:8", "unexpected character '\xC3\xA4' (U+00E4)"},
    // The semantic actions and the stack.
    {"VW 1\nWH 99999999999 [ VW 1 ]", "2:4",
     "the repeat count 99999999999 is too large (at most 2147483647)"},
    {"WH 0002147483648 [ VW 1 ]", "1:4",
     "the repeat count 0002147483648 is too large (at most 2147483647)"},
    {"WH " + std::string(50, '9') + " [ VW 1 ]", "1:4",
     "the repeat count " + std::string(40, '9') + "... is too large (at most 2147483647)"},
    {Repeat("VW 1 ", 10239), "1:51194",
     "the program is too long or nests too deeply: the parser holds at most 10240 entries"},
    {Repeat("WH 1 [ ", 4000), "1:23892",
     "the program is too long or nests too deeply: the parser holds at most 10240 entries"},
};

// Runs the whole table once for each argument list: the option first, without an output name, and
// last behind --svg. The expected line is the same for all three, so neither the option's position
// nor the output format may change a diagnostic.
TEST(Diagnostics, PlacesAndExplainsEachError) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--diagnostics", "IN", "OUT"},
        std::vector<std::string>{"IN", "--diagnostics"},
        std::vector<std::string>{"IN", "OUT", "--svg", "--diagnostics"}}) {
    for (const Case& c : kCases) {
      // A new folder for each run, so that no out.ps from another case can be found by the check
      // on run.output below.
      CompilerRun compile;
      // The arguments are passed by value. The call replaces "IN" and "OUT" in its own copy, and
      // args keeps the placeholders for the next case.
      Outcome run = compile(c.source, args);
      // Failure messages show only the first 40 bytes, as one source is over a megabyte long.
      std::string shown = c.source.substr(0, 40);
      // Compares everything printed, so a second diagnostic or a stray line fails too. The / binds
      // tighter than the +, which makes "in.t:" the end of the path, and the place follows its
      // colon.
      EXPECT_EQ(run.process.out, compile.dir / "in.t:" + c.place + ": error: " + c.message + "\r\n")
          << shown << " with " << args.back();
      EXPECT_EQ(run.process.status, 1) << shown;
      EXPECT_FALSE(run.output) << shown;
    }
  }
}

// Uses one folder for all its runs. Each call writes in.t again, so a run sees only the source it
// was given.
TEST(Diagnostics, ChangeNothingElse) {
  CompilerRun compile;
  Outcome plain = compile("WH 2 [ VW 1 ]", {"IN", "OUT"});
  Outcome diagnosed = compile("WH 2 [ VW 1 ]", {"--diagnostics", "IN", "OUT"});
  EXPECT_EQ(diagnosed.process.out, "");
  EXPECT_EQ(diagnosed.process.status, 0);
  EXPECT_EQ(diagnosed.output, plain.output);

  // The listing still comes before a syntax error, and not at all before a
  // scan error.
  Outcome listed = compile("VW rot", {"-t", "--diagnostics", "IN"});
  // The listing includes the token the parser rejects: rot is listed first and then reported at
  // 1:4.
  EXPECT_EQ(listed.process.out,
            "TokenID: 260  =  VW\r\nTokenID: 265  =  rot\r\n" +
                compile.dir / "in.t:1:4: error: a number is missing after VW\r\n");
  Outcome unlisted = compile("VW 1 ?", {"-t", "--diagnostics", "IN"});
  // VW and 1 are valid tokens before the '?', yet neither is listed. Only the error line may
  // appear.
  EXPECT_EQ(unlisted.process.out, compile.dir / "in.t:1:6: error: unexpected character '?'\r\n");

  // The name as given on the command line.
  ProcessOptions inFolder;
  // Running inside the folder lets the bare name "in.t" find the source. It is not one of the
  // placeholders, so it reaches the compiler unchanged and must come back without a directory in
  // front.
  inFolder.workingDir = compile.dir.path();
  Outcome relative = compile("VW", {"--diagnostics", "in.t"}, inFolder);
  EXPECT_EQ(relative.process.out, "in.t:1:3: error: a number is missing after VW\r\n");

  // Errors of the run itself keep their own message.
  Outcome missing = compile("VW 1", {"--diagnostics", compile.dir / "missing.t"});
  // No place and no "error:" here, since there is no source text to point into. The exit status is
  // 1, as it is for a wrong program.
  EXPECT_EQ(missing.process.out, "Cannot open input file: " + compile.dir / "missing.t" + "\r\n");
  EXPECT_EQ(missing.process.status, 1);
}

}  // namespace
