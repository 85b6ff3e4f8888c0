// The compiler's PostScript output and its messages, as a user sees them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "compiler_run.h"

namespace {

// The fixed start of each successful output. The tests compare whole files byte for byte, so the
// CR LF line ends and the spaces before some of them matter.
const std::string kPrologue =
    "%!PS-Adobe-2.0\r\n"
    "/orient 0 def /xpos 0 def /ypos 0 def \r\n"
    "0 0 0 setrgbcolor\r\n"
    "/goto { /ypos exch def /xpos exch def xpos ypos moveto} def\r\n"
    "/turn { /orient exch orient add def} def \r\n"
    "/draw { /len exch def newpath xpos ypos moveto \r\n"
    "   /xpos xpos orient sin len mul add def \r\n"
    "   /ypos ypos orient cos len mul add def \r\n"
    "   xpos ypos lineto stroke \r\n"
    "} def \r\n"
    "300 400 goto\r\n";

// The whole drawing is one line after the prologue. Each statement in it ends with a space, the
// last one too, so the expected lines below end in a space before the CR LF.
std::string Program(const std::string& line) { return kPrologue + line + "\r\n"; }

std::string Repeat(const std::string& text, int count) {
  std::string result;
  for (int i = 0; i < count; ++i) result += text;
  return result;
}

// One run and all it should leave behind. In `args`, the tests expect "IN" to stand for the source
// file in.t and "OUT" for out.ps, both in the run's folder.
struct Case {
  const char* name;
  std::string source;
  std::vector<std::string> args;
  std::string out;
  int status;
  std::optional<std::string> file;  // nullopt: no output file is left
};

// Each case gets a CompilerRun of its own, so no output file of an earlier case can be mistaken
// for its own. Standard error must stay empty even when a case fails, because the compiler's
// messages go to standard output.
void Check(const Case& c) {
  CompilerRun compile;
  Outcome run = compile(c.source, c.args);
  EXPECT_EQ(run.process.out, c.out) << c.name;
  EXPECT_EQ(run.process.err, "") << c.name;
  EXPECT_EQ(run.process.status, c.status) << c.name;
  EXPECT_EQ(run.output, c.file) << c.name;
}

const std::vector<std::string> kToFile = {"IN", "OUT"};
const std::vector<std::string> kToStdout = {"IN"};
const std::string kSyntaxError = "syntax error\r\n";

TEST(CompilerProgram, TranslatesTheWorkedExamples) {
  // Numbers are copied as written, so VW 007 gives "007 draw", while WH 003 still counts to three.
  // Repeats are written out in full: two rounds of three draws and a turn make eight commands.
  // Standard output gets one more CR LF than a file does.
  const Case cases[] = {
      {"forward and turn", "VW 100 RE 90 VW 50", kToFile, "", 0,
       Program("100 draw 90 turn 50 draw ")},
      {"repeat", "WH 2 [ VW 10 RE 90 ]", kToFile, "", 0,
       Program("10 draw 90 turn 10 draw 90 turn ")},
      {"colours and pen", "FARBE rot STIFT 3 WH 2 [ VW 100 RE 90 ] FARBE blau VW 20", kToFile, "",
       0,
       Program("255 0 0 setrgbcolor 3 setlinewidth 100 draw 90 turn 100 draw "
               "90 turn 0 0 255 setrgbcolor 20 draw ")},
      {"nested repeats", "WH 2 [ WH 3 [ VW 5 ] RE 45 ]", kToFile, "", 0,
       Program("5 draw 5 draw 5 draw 45 turn 5 draw 5 draw 5 draw 45 turn ")},
      {"every colour", "FARBE gruen FARBE gelb FARBE schwarz", kToFile, "", 0,
       Program("0 255 0 setrgbcolor 255 255 0 setrgbcolor 0 0 0 setrgbcolor ")},
      {"zero repeat leaves an empty line", "WH 0 [ VW 10 ]", kToFile, "", 0, Program("")},
      {"leading zeros are kept and counted", "VW 007 WH 003 [ RE 1 ] STIFT 0", kToFile, "", 0,
       Program("007 draw 1 turn 1 turn 1 turn 0 setlinewidth ")},
      {"no separators needed", "VW10RE90WH2[VW1]FARBErot", kToFile, "", 0,
       Program("10 draw 90 turn 1 draw 1 draw 255 0 0 setrgbcolor ")},
      {"to standard output, with an empty line after", "VW 1", kToStdout,
       Program("1 draw ") + "\r\n", 0, std::nullopt},
  };
  for (const Case& c : cases) Check(c);
}

TEST(CompilerProgram, ReadsItsCommandLine) {
  const std::string usage =
      "You need to specify input and outputfile: compiler.exe input.txt "
      "output.txt\r\n";
  const std::string listing = "TokenID: 260  =  VW\r\nTokenID: 257  =  1\r\n";
  // Too many names are reported before the input is opened, so "/nonexistent" is not complained
  // about, and before a listing is made, so a late "-t" shows nothing.
  const Case cases[] = {
      {"no arguments", "VW 1", {}, usage, 1, std::nullopt},
      {"only the switch", "VW 1", {"-t", "-T"}, usage, 1, std::nullopt},
      {"three names, the first missing",
       "VW 1",
       {"/nonexistent", "b", "c"},
       "Too many argument!\r\n",
       1,
       std::nullopt},
      {"a switch after the third name has no effect",
       "VW 1",
       {"IN", "OUT", "c", "-t"},
       "Too many argument!\r\n",
       1,
       std::nullopt},
      {"upper-case switch between the names",
       "VW 1",
       {"IN", "-T", "OUT"},
       listing,
       0,
       Program("1 draw ")},
      {"switch last, to standard output",
       "VW 1",
       {"IN", "-t"},
       listing + Program("1 draw ") + "\r\n",
       0,
       std::nullopt},
      {"an empty argument fills no name", "VW 1", {"", "IN", "", "OUT"}, "", 0, Program("1 draw ")},
      {"only exactly -t is the switch",
       "VW 1",
       {"-tt", "OUT"},
       "Cannot open input file: -tt\r\n",
       1,
       std::nullopt},
  };
  for (const Case& c : cases) Check(c);
}

TEST(CompilerProgram, ReportsTextNoTokenMatches) {
  // The message shows the source from the first text that fits no token to its end, then an empty
  // line and the verdict. Blanks before that text are skipped: "FARBE ROT" shows "ROT".
  const std::string tail = "\r\n\r\nNo matching token found!\r\n";
  // In "rotx" the colour is matched first, so the rest starts at "x". In the last case the line
  // ends that close the source are not shown, so the same tail fits.
  const Case cases[] = {
      {"colour then junk", "VW 1 rotx RE 2", kToFile, "x RE 2" + tail, 1, std::nullopt},
      {"lower-case keyword", "vw 10", kToFile, "vw 10" + tail, 1, std::nullopt},
      {"upper-case colour", "FARBE ROT", kToFile, "ROT" + tail, 1, std::nullopt},
      {"byte-order mark", "\xEF\xBB\xBFVW 1", kToFile, "\xEF\xBB\xBFVW 1" + tail, 1, std::nullopt},
      {"vertical tab", "VW 1\vRE 2", kToFile, "\vRE 2" + tail, 1, std::nullopt},
      {"a later line, shown to the end with CR LF", "VW 1\nRE 2 ?\nVW 3\n\n", kToFile,
       "?\r\nVW 3" + tail, 1, std::nullopt},
  };
  for (const Case& c : cases) Check(c);
}

TEST(CompilerProgram, RejectsWhatTheGrammarDoesNot) {
  // Among these are sources without a statement, a repeat with an empty body or without its
  // brackets, a number where a colour belongs and the reverse, and a keyword with nothing after
  // it. Each source also serves as the name of its case.
  const char* sources[] = {"",       "\r\n\n\r", "WH 3 [ ]", "WH 3 VW 10",  "VW 10 20", "FARBE 5",
                           "VW rot", "VW 10 ]",  "]",        "WH 1 [ VW 1", "VW"};
  for (const char* source : sources) {
    Check({source, source, kToFile, kSyntaxError, 1, std::nullopt});
  }
  Check({"listing comes before the message",
         "VW rot",
         {"-t", "IN", "OUT"},
         "TokenID: 260  =  VW\r\nTokenID: 265  =  rot\r\n" + kSyntaxError,
         1,
         std::nullopt});
}

TEST(CompilerProgram, TreatsEveryLineEndAlikeAndStopsAtNul) {
  // CR LF, LF, CR and even LF CR, repeated or missing at the end, must all give the same output as
  // plain spaces.
  const std::string expected = Program("1 draw 2 turn 3 draw ");
  const char* sources[] = {"VW 1\r\nRE 2\r\nVW 3\r\n", "VW 1\nRE 2\nVW 3", "VW 1\rRE 2\rVW 3\r\r\r",
                           "VW 1\n\rRE 2\n\n\nVW 3 \t\f", "VW 1 RE 2 VW 3\n"};
  for (const char* source : sources) Check({source, source, kToFile, "", 0, expected});
  // The length is given because a string made from the bare literal would end at the NUL: 14 bytes
  // of program, the NUL and 9 bytes of junk make 24. The junk would be a syntax error if it were
  // read.
  Check({"NUL ends the text", std::string("VW 1 RE 2 VW 3\0 ]]] junk", 24), kToFile, "", 0,
         expected});
  Check({"NUL first gives the empty text", std::string("\0VW 1", 5), kToFile, kSyntaxError, 1,
         std::nullopt});
}

TEST(CompilerProgram, HoldsTheStackLimit) {
  // A flat program of n statements needs n + 2 entries of the 10240.
  Check({"10238 statements fit", Repeat("VW 1 ", 10238), kToFile, "", 0,
         Program(Repeat("1 draw ", 10238))});
  // One statement more needs 10241 entries, one over the limit.
  Check({"10239 overflow", Repeat("VW 1 ", 10239), kToFile, "yyparse stack overflow\r\n", 1,
         std::nullopt});
  // No list here is longer than 5000 statements, though 20 * 5000 = 100000 turns come out; a limit
  // on the total would fail this case.
  Check({"grouped in repeats, any length fits",
         Repeat("WH 1 [ " + Repeat("RE 1 ", 5000) + "] ", 20), kToFile, "", 0,
         Program(Repeat("1 turn ", 100000))});
}

TEST(CompilerProgram, ReportsRunTimeErrorsWithStatusOne) {
  CompilerRun compile;
  Outcome missing = compile("VW 1", {compile.dir / "missing.t", "OUT"});
  // The / binds tighter than the +, so the path is joined before the message is put together.
  EXPECT_EQ(missing.process.out, "Cannot open input file: " + compile.dir / "missing.t" + "\r\n");
  EXPECT_EQ(missing.process.status, 1);
  EXPECT_FALSE(missing.output);

  // Opens, but every read fails, even for root.
  Outcome unreadable = compile("VW 1", {"/proc/self/mem", "OUT"});
  EXPECT_EQ(unreadable.process.out, "Cannot open input file: /proc/self/mem\r\n");
  EXPECT_EQ(unreadable.process.status, 1);
  EXPECT_FALSE(unreadable.output);

  Outcome directory = compile("VW 1", {compile.dir.path(), "OUT"});
  EXPECT_EQ(directory.process.out, "Cannot open input file: " + compile.dir.path() + "\r\n");
  EXPECT_EQ(directory.process.status, 1);

  // The count is 2^31, one more than the largest allowed. The message repeats it as written, with
  // its leading zeros.
  Outcome tooLarge = compile("VW 1 WH 0002147483648 [ VW 1 ]", kToFile);
  EXPECT_EQ(tooLarge.process.out, "Repeat count too large: 0002147483648\r\n");
  EXPECT_EQ(tooLarge.process.status, 1);
  EXPECT_FALSE(tooLarge.output);

  // The largest count is accepted. Its body draws nothing, so the output is the prologue and an
  // empty line.
  Outcome largest = compile("WH 2147483647 [ WH 0 [ VW 1 ] ]", kToFile);
  EXPECT_EQ(largest.process.status, 0);
  EXPECT_EQ(largest.output, Program(""));

  Outcome noFolder = compile("VW 1", {"IN", compile.dir / "no/such/out.ps"});
  EXPECT_EQ(noFolder.process.out,
            "Cannot write output file: " + compile.dir / "no/such/out.ps" + "\r\n");
  EXPECT_EQ(noFolder.process.status, 1);

  // A new run is needed here because the folder of `compile` already holds an out.ps from the
  // largest repeat, and this check wants nothing but the source in the folder.
  CompilerRun fresh;
  Outcome intoFolder = fresh("VW 1", {"IN", fresh.dir.path()});
  EXPECT_EQ(intoFolder.process.out, "Cannot write output file: " + fresh.dir.path() + "\r\n");
  EXPECT_EQ(intoFolder.process.status, 1);
  EXPECT_EQ(intoFolder.entries, std::vector<std::string>{"in.t"});
}

TEST(CompilerProgram, WritesTheOutputFileWholeOrNotAtAll) {
  CompilerRun compile;
  // An existing output file makes it visible whether a failed run touches it: its contents must
  // survive, and its mode must pass to the file that replaces it.
  WriteFile(compile.dir / "out.ps", "old contents");
  ::chmod((compile.dir / "out.ps").c_str(), 0640);

  ProcessOptions limited;
  // The drawing takes 1000 * 16 = 16000 bytes after the prologue, so writing fails partway and not
  // at the start.
  limited.fileSizeLimit = 4096;
  Outcome failed = compile("WH 1000 [ VW 10 RE 90 ]", kToFile, limited);
  EXPECT_EQ(failed.process.out, "Cannot write output file: " + compile.dir / "out.ps" + "\r\n");
  EXPECT_EQ(failed.process.status, 1);
  EXPECT_EQ(failed.output, "old contents");
  // No half-written or temporary file may stay beside the old one.
  EXPECT_EQ(failed.entries, (std::vector<std::string>{"in.t", "out.ps"}));

  Outcome rejected = compile("VW 10 ]", kToFile);
  EXPECT_EQ(rejected.output, "old contents");

  Outcome replaced = compile("VW 10", kToFile);
  EXPECT_EQ(replaced.process.status, 0);
  EXPECT_EQ(replaced.output, Program("10 draw "));
  EXPECT_EQ(replaced.entries, (std::vector<std::string>{"in.t", "out.ps"}));
  struct stat info;
  ASSERT_EQ(::stat((compile.dir / "out.ps").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u) << "the replaced file keeps its mode";

  // With one file as both input and output, the source must have been read to its end before the
  // result takes its place.
  Outcome sameAsInput = compile("RE 5", {"IN", "IN"});
  EXPECT_EQ(sameAsInput.process.status, 0);
  EXPECT_EQ(ReadFile(compile.dir / "in.t"), Program("5 turn "));
}

TEST(CompilerProgram, WritesDevicesDirectly) {
  CompilerRun compile;
  Outcome toNull = compile("VW 1", {"IN", "/dev/null"});
  EXPECT_EQ(toNull.process.out, "");
  EXPECT_EQ(toNull.process.status, 0);

  // Writes to /dev/full fail for want of space, although opening it succeeds.
  Outcome toFull = compile("VW 1", {"IN", "/dev/full"});
  EXPECT_EQ(toFull.process.out, "Cannot write output file: /dev/full\r\n");
  EXPECT_EQ(toFull.process.status, 1);

  ProcessOptions stdoutFull;
  stdoutFull.stdoutPath = "/dev/full";
  Outcome toStdoutFull = compile("VW 1", kToStdout, stdoutFull);
  // A failed write to standard output must end in an orderly exit with status 1, not in a signal.
  EXPECT_EQ(toStdoutFull.process.status, 1);
  EXPECT_EQ(toStdoutFull.process.signal, 0);

  ProcessOptions stdoutFile;
  stdoutFile.stdoutPath = compile.dir / "captured";
  Outcome viaDevStdout = compile("VW 1", {"IN", "/dev/stdout"}, stdoutFile);
  EXPECT_EQ(viaDevStdout.process.status, 0);
  // /dev/stdout is named as an output file here, so the extra CR LF of plain standard output is
  // absent.
  EXPECT_EQ(ReadFile(compile.dir / "captured"), Program("1 draw "));
}

TEST(CompilerProgram, StreamsRepeatsInBoundedMemory) {
  CompilerRun compile;
  ProcessOptions small;
#ifndef TURTLE2PDF_SANITIZED
  // Sanitizers such as AddressSanitizer reserve far more address space than this for themselves,
  // so the limit applies to ordinary builds.
  small.memoryLimit = 96 << 20;
#endif
  small.timeoutSeconds = 120;

  // 210 MB of output from a 96 MB address space.
  Outcome big = compile("FARBE rot WH 30000000 [ VW 1 ] RE 9", kToFile, small);
  ASSERT_EQ(big.process.status, 0) << big.process.out;
  ASSERT_TRUE(big.output);
  const std::string head = kPrologue + "255 0 0 setrgbcolor 1 draw 1 draw ";
  // The colour command takes 20 bytes, each "1 draw " 7, "9 turn " another 7 and the CR LF 2.
  EXPECT_EQ(big.output->size(), kPrologue.size() + 20 + 30000000ull * 7 + 7 + 2);
  EXPECT_EQ(big.output->substr(0, head.size()), head);
  // The last 16 bytes are 7 + 7 + 2: one draw, the turn and the line end, which shows that nothing
  // was lost at the end.
  EXPECT_EQ(big.output->substr(big.output->size() - 16), "1 draw 9 turn \r\n");
  // Frees the 210 MB held by the test itself before the next run.
  big.output.reset();

  // The largest repeat streams its 15 GB instead of exhausting memory.
  Outcome largest = compile("WH 2147483647 [ VW 1 ]", {"IN", "/dev/null"}, small);
  EXPECT_EQ(largest.process.status, 0) << largest.process.out;
}

TEST(CompilerProgram, SurvivesHostileInput) {
  std::string noise;
  // The seed is fixed and unsigned arithmetic wraps, so the noise is the same in each run and a
  // failure can be repeated.
  unsigned state = 12345;
  for (int i = 0; i < 100000; ++i) {
    state = state * 1103515245 + 12345;
    noise += static_cast<char>(state >> 16);
  }
  // The list in the loop below needs pointers of one type; &noise would be a pointer to a
  // non-const string and not fit the others.
  const std::string& noiseText = noise;
  const std::string digits(1 << 20, '7');
  const std::string nested = Repeat("WH 1 [ ", 50000) + "VW 1" + Repeat(" ]", 50000);
  // These are 20000 statements in one flat list, well above the 10238 that fit.
  const std::string flat = Repeat("VW 1 RE 2 ", 10000);

  CompilerRun compile;
  // Whatever the input, the program must end by itself with status 1, neither killed by a signal
  // nor stopped by the timeout, and leave no output file.
  for (const std::string* source : {&noiseText, &digits, &nested, &flat}) {
    Outcome run = compile(*source, kToFile);
    EXPECT_FALSE(run.process.timedOut);
    EXPECT_EQ(run.process.signal, 0);
    EXPECT_EQ(run.process.status, 1);
    EXPECT_FALSE(run.output);
  }
  Outcome nestedDeep = compile(nested, kToFile);
  EXPECT_EQ(nestedDeep.process.out, "yyparse stack overflow\r\n");
  Outcome digitRun = compile("WH " + digits + " [ VW 1 ]", kToFile);
  // An overlong count is cut to its first 40 digits in the message, so a megabyte of digits does
  // not flood it.
  EXPECT_EQ(digitRun.process.out, "Repeat count too large: " + digits.substr(0, 40) + "...\r\n");
}

// Large sources are lists of groups; each finished group goes straight to
// the output file, so everything found after it must still undo the file.
TEST(CompilerProgram, LargeGroupedSourcesComeOutWholeOrNotAtAll) {
  // `source` and the line expected from it grow side by side. A group holds 100 statements, far
  // below the stack limit, and the 3000 groups make more than two megabytes of output.
  std::string source, line;
  for (int group = 0; group < 3000; ++group) {
    source += "WH 1 [ " + Repeat("VW " + std::to_string(group) + " RE 90 ", 50) + "]\n";
    line += Repeat(std::to_string(group) + " draw 90 turn ", 50);
    // Six of the rounds, 0 to 2500, add a nested repeat with a different line end. It gives the
    // colour and three line widths, twice over.
    if (group % 500 == 0) {
      source += "WH 2 [ FARBE gelb WH 3 [ STIFT 1 ] ]\r\n";
      line += Repeat("255 255 0 setrgbcolor " + Repeat("1 setlinewidth ", 3), 2);
    }
  }
  CompilerRun compile;
  Outcome toFile = compile(source, kToFile);
  EXPECT_EQ(toFile.process.status, 0) << toFile.process.out;
  // The texts are compared inside EXPECT_TRUE because EXPECT_EQ would print megabytes when they
  // differ.
  EXPECT_TRUE(toFile.output == Program(line)) << "the output file differs";
  Outcome toStdout = compile(source, kToStdout);
  EXPECT_TRUE(toStdout.process.out == Program(line) + "\r\n") << "standard output differs";

  WriteFile(compile.dir / "out.ps", "old contents");
  ProcessOptions limited;
  limited.fileSizeLimit = 4096;  // the file fails long before the end
  // Each of these errors comes after all the groups. The second adds 8000 flat statements to some
  // 3000 groups, which together exceed the stack limit though neither does alone.
  const Case late[] = {
      {"syntax error at the end", source + "]", kToFile, kSyntaxError, 1, "old contents"},
      {"stack overflow at the end", source + Repeat("VW 1 ", 8000), kToFile,
       "yyparse stack overflow\r\n", 1, "old contents"},
      {"repeat count too large at the end", source + "WH 9999999999 [ VW 1 ]", kToFile,
       "Repeat count too large: 9999999999\r\n", 1, "old contents"},
  };
  for (const Case& c : late) {
    // With the size limit the file has already failed when the late error is found, yet the
    // message must be the one about the source, the same as without the limit.
    for (const ProcessOptions& options : {ProcessOptions{}, limited}) {
      Outcome run = compile(c.source, c.args, options);
      EXPECT_EQ(run.process.out, c.out) << c.name;
      EXPECT_EQ(run.process.status, c.status) << c.name;
      EXPECT_EQ(run.output, c.file) << c.name;
      EXPECT_EQ(run.entries, (std::vector<std::string>{"in.t", "out.ps"})) << c.name;
    }
  }
  // The same limit with a correct source: now the write failure is what gets reported, and the old
  // file still stays.
  Outcome full = compile(source, kToFile, limited);
  EXPECT_EQ(full.process.out, "Cannot write output file: " + compile.dir / "out.ps" + "\r\n");
  EXPECT_EQ(full.output, "old contents");
  EXPECT_EQ(full.entries, (std::vector<std::string>{"in.t", "out.ps"}));
}

TEST(CompilerProgram, ListsEveryTokenBeforeTheSyntaxError) {
  // The second token already breaks the grammar, yet the listing runs on to the closing bracket:
  // the whole source is scanned before the error is reported.
  Check({"error at the second token, listing to the end",
         "VW rot VW 1 ]",
         {"-t", "IN", "OUT"},
         "TokenID: 260  =  VW\r\nTokenID: 265  =  rot\r\nTokenID: 260  =  VW\r\n"
         "TokenID: 257  =  1\r\nTokenID: 259  =  ]\r\n" +
             kSyntaxError,
         1,
         std::nullopt});
  // The listing waits for the scan to succeed, so even the tokens before the "x" are not shown.
  Check({"no listing when the scan fails",
         "VW 1 RE x",
         {"-t", "IN", "OUT"},
         "x\r\n\r\nNo matching token found!\r\n",
         1,
         std::nullopt});
}

// The source is mapped, not copied, and no room is reserved per byte: two
// gigabytes of blanks fit in the address space of their own size and a
// little more.
TEST(CompilerProgram, ScansTwoGigabytesOfBlanksInBoundedMemory) {
  CompilerRun compile;
  const uint64_t blanks = 2ull << 30;
  {
    std::string chunk(1 << 20, ' ');
    // One byte in 64 becomes a tab, LF, CR or FF in turn, so that all kinds of blank occur and not
    // just spaces.
    for (size_t i = 0; i < chunk.size(); i += 64) chunk[i] = "\t\n\r\f"[i / 64 % 4];
    std::FILE* file = std::fopen((compile.dir / "blank.t").c_str(), "wb");
    ASSERT_TRUE(file);
    for (uint64_t written = 0; written < blanks; written += chunk.size())
      ASSERT_EQ(std::fwrite(chunk.data(), 1, chunk.size(), file), chunk.size());
    // The one statement stands after all the blanks, so the right output proves that the scan
    // reached the end.
    std::fputs("VW 10", file);
    // Buffered bytes may be written as late as here, so a full disk shows up in this result.
    ASSERT_EQ(std::fclose(file), 0);
  }
  ProcessOptions bounded;
#ifndef TURTLE2PDF_SANITIZED
  // The 2 GiB of the source plus 56 MiB for everything else; a second copy of the source could not
  // fit.
  bounded.memoryLimit = static_cast<long>(blanks + (32 << 20) + (24 << 20));
#endif
  bounded.timeoutSeconds = 240;
  // The program is run directly because CompilerRun takes its source as a string, which would put
  // the two gigabytes in the test's own memory.
  ProcessResult run =
      RunProcess({COMPILER_PROGRAM, compile.dir / "blank.t", compile.dir / "out.ps"}, bounded);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadFile(compile.dir / "out.ps"), Program("10 draw "));
}

}  // namespace
