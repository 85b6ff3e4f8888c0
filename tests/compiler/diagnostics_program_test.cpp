// --diagnostics: a wrong program gives one line (or one JSON object) that
// says where the mistake is, what it is and how to fix it, in English or
// German.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "compiler_run.h"

namespace {

using nlohmann::json;

// Builds the source for the last row of kMistakes. "VW 1 " is five characters, so 10239 copies
// make 51195 characters on one line; the last '1' is at column 10238 * 5 + 4 = 51194, which is
// where that row's span starts. A count of zero or less gives an empty string.
std::string Repeat(const std::string& text, int count) {
  std::string result;
  for (int i = 0; i < count; ++i) result += text;
  return result;
}

// Lines and columns count from 1, and endColumn is the column just after the last marked
// character. In "FARBE Rot" the word fills columns 7 to 9, so its span is {1, 7, 1, 10}. Columns
// count characters, not bytes: the four letters of "gr\xC3\xBCn" take five bytes but still end at
// 11. Equal start and end mark a point, as for the empty program at {1, 1, 1, 1}.
struct Span {
  int line, column, endLine, endColumn;
};

// A mistake, where it is marked, and what is said about it in both
// languages.
struct Mistake {
  // The rows fill these fields by position, and four neighbouring fields are plain strings, so
  // reordering the fields, or swapping two texts in a row, still compiles and shows up only as
  // failing tests.
  std::string source;
  Span span;
  // The message carries no full stop at its end, because the one-line form joins the two texts as
  // message, ". " and hint. The JSON form gives them as separate values.
  std::string message, hint;     // English
  // Compared only in the JSON test, which runs the rows in both languages. The one-line test goes
  // through the rows in English and adds a single German program of its own.
  std::string meldung, hinweis;  // German
};

// These four texts are the general hints, expected where no closer advice fits: "FARBE lila" gets
// the list of colours, while "FARBE balu" gets "Did you mean blau?". They must stay above
// kMistakes, which copies them while it is being built: objects at namespace scope in one source
// file are initialised in the order they are defined.
const std::string kColours = "The colours are rot, blau, gruen, gelb and schwarz";
const std::string kFarben = "Die Farben sind rot, blau, gruen, gelb und schwarz";
// Expected for words that resemble nothing known, such as "hallo". A word close to a keyword gets
// that keyword instead: "STIF" is answered with "Did you mean STIFT?".
const std::string kStatement = "A statement begins with VW, RE, WH, FARBE or STIFT";
const std::string kBefehl = "Ein Befehl fängt mit VW, RE, WH, FARBE oder STIFT an";

// One mistake a row, as it reads: the tool would give each field a line.
// clang-format off
const Mistake kMistakes[] = {
    // Colours: the whole word, umlauts and all, and what was meant.
    {"FARBE gr\xC3\xBCn", {1, 7, 1, 11}, "I don't know the colour 'gr\xC3\xBCn'",
     "Write \xC3\xBC as ue: gruen", "Die Farbe „gr\xC3\xBCn“ kenne ich nicht",
     "Schreib \xC3\xBC als ue: gruen"},
    {"FARBE GR\xC3\x9CN", {1, 7, 1, 11}, "I don't know the colour 'GR\xC3\x9CN'",
     "Write \xC3\x9C as ue: gruen", "Die Farbe „GR\xC3\x9CN“ kenne ich nicht",
     "Schreib \xC3\x9C als ue: gruen"},
    {"FARBE wei\xC3\x9F", {1, 7, 1, 11}, "I don't know the colour 'wei\xC3\x9F'", kColours,
     "Die Farbe „wei\xC3\x9F“ kenne ich nicht", kFarben},
    {"FARBE Rot", {1, 7, 1, 10}, "I don't know the colour 'Rot'",
     "Colour names are lower case: rot", "Die Farbe „Rot“ kenne ich nicht",
     "Farben schreibst du klein: rot"},
    {"FARBE SCHWARZ", {1, 7, 1, 14}, "I don't know the colour 'SCHWARZ'",
     "Colour names are lower case: schwarz", "Die Farbe „SCHWARZ“ kenne ich nicht",
     "Farben schreibst du klein: schwarz"},
    {"FARBE yellow", {1, 7, 1, 13}, "I don't know the colour 'yellow'",
     "The colours have German names here: gelb", "Die Farbe „yellow“ kenne ich nicht",
     "Die Farben haben hier deutsche Namen: gelb"},
    {"FARBE balu", {1, 7, 1, 11}, "I don't know the colour 'balu'", "Did you mean blau?",
     "Die Farbe „balu“ kenne ich nicht", "Meinst du blau?"},
    {"FARBE\n  lila", {2, 3, 2, 7}, "I don't know the colour 'lila'", kColours,
     "Die Farbe „lila“ kenne ich nicht", kFarben},
    {"VW 1 ROT", {1, 6, 1, 9}, "I don't know the word 'ROT'",
     "Write FARBE before the colour: FARBE rot", "Das Wort „ROT“ kenne ich nicht",
     "Schreib FARBE vor die Farbe: FARBE rot"},
    {"rotx", {1, 1, 1, 5}, "I don't know the word 'rotx'",
     "Write FARBE before the colour: FARBE rot", "Das Wort „rotx“ kenne ich nicht",
     "Schreib FARBE vor die Farbe: FARBE rot"},
    // The letters O and l (or I) typed for 0 and 1: the whole number.
    {"VW 1O0", {1, 4, 1, 7}, "'1O0' is not a number",
     "That is the letter O, not the digit 0: 100", "„1O0“ ist keine Zahl",
     "Das ist der Buchstabe O, nicht die Ziffer 0: 100"},
    {"RE lOO", {1, 4, 1, 7}, "'lOO' is not a number",
     "That is the letter l, not the digit 1: 100", "„lOO“ ist keine Zahl",
     "Das ist der Buchstabe l, nicht die Ziffer 1: 100"},
    {"STIFT I", {1, 7, 1, 8}, "'I' is not a number", "That is the letter I, not the digit 1: 1",
     "„I“ ist keine Zahl", "Das ist der Buchstabe I, nicht die Ziffer 1: 1"},
    // Other turtle languages' words and the long German ones.
    {"FORWARD 50", {1, 1, 1, 8}, "I don't know the word 'FORWARD'", "VW means forward: VW 50",
     "Das Wort „FORWARD“ kenne ich nicht", "VW heißt vorwärts: VW 50"},
    {"fd 50", {1, 1, 1, 3}, "I don't know the word 'fd'", "VW means forward: VW 50",
     "Das Wort „fd“ kenne ich nicht", "VW heißt vorwärts: VW 50"},
    {"vorw\xC3\xA4rts", {1, 1, 1, 9}, "I don't know the word 'vorw\xC3\xA4rts'",
     "VW means forward: VW 100", "Das Wort „vorw\xC3\xA4rts“ kenne ich nicht",
     "VW heißt vorwärts: VW 100"},
    {"BACK 20", {1, 1, 1, 5}, "I don't know the word 'BACK'",
     "To go back, turn first: RE 180, then VW 20", "Das Wort „BACK“ kenne ich nicht",
     "Soll die Schildkröte zurückgehen, dreh sie erst um: RE 180, dann VW 20"},
    {"BK", {1, 1, 1, 3}, "I don't know the word 'BK'",
     "To go back, turn first: RE 180, then VW 100", "Das Wort „BK“ kenne ich nicht",
     "Soll die Schildkröte zurückgehen, dreh sie erst um: RE 180, dann VW 100"},
    {"LEFT 90", {1, 1, 1, 5}, "I don't know the word 'LEFT'",
     "You can only turn right: for a left turn, write RE 270", "Das Wort „LEFT“ kenne ich nicht",
     "Die Schildkröte dreht sich nur nach rechts. Für links schreibst du RE 270"},
    {"LT 45", {1, 1, 1, 3}, "I don't know the word 'LT'",
     "You can only turn right: for a left turn, write RE 315", "Das Wort „LT“ kenne ich nicht",
     "Die Schildkröte dreht sich nur nach rechts. Für links schreibst du RE 315"},
    {"links", {1, 1, 1, 6}, "I don't know the word 'links'",
     "You can only turn right: for a left turn, write RE 270", "Das Wort „links“ kenne ich nicht",
     "Die Schildkröte dreht sich nur nach rechts. Für links schreibst du RE 270"},
    {"RIGHT 45", {1, 1, 1, 6}, "I don't know the word 'RIGHT'", "RE means turn right: RE 45",
     "Das Wort „RIGHT“ kenne ich nicht", "RE heißt nach rechts drehen: RE 45"},
    {"RT", {1, 1, 1, 3}, "I don't know the word 'RT'", "RE means turn right: RE 90",
     "Das Wort „RT“ kenne ich nicht", "RE heißt nach rechts drehen: RE 90"},
    {"REPEAT 4 [ VW 10 ]", {1, 1, 1, 7}, "I don't know the word 'REPEAT'",
     "WH means repeat: WH 4 [ VW 100 RE 90 ]", "Das Wort „REPEAT“ kenne ich nicht",
     "WH heißt wiederhole: WH 4 [ VW 100 RE 90 ]"},
    {"PENUP", {1, 1, 1, 6}, "I don't know the word 'PENUP'",
     "There is no pen up: every VW draws a line", "Das Wort „PENUP“ kenne ich nicht",
     "Den Stift kannst du nicht hochheben: Jedes VW zeichnet eine Linie"},
    {"pu", {1, 1, 1, 3}, "I don't know the word 'pu'",
     "There is no pen up: every VW draws a line", "Das Wort „pu“ kenne ich nicht",
     "Den Stift kannst du nicht hochheben: Jedes VW zeichnet eine Linie"},
    {"PENDOWN", {1, 1, 1, 8}, "I don't know the word 'PENDOWN'",
     "The pen is always down: every VW draws a line", "Das Wort „PENDOWN“ kenne ich nicht",
     "Der Stift ist immer unten: Jedes VW zeichnet eine Linie"},
    {"COLOR rot", {1, 1, 1, 6}, "I don't know the word 'COLOR'",
     "FARBE sets the colour: FARBE rot", "Das Wort „COLOR“ kenne ich nicht",
     "FARBE wählt die Farbe: FARBE rot"},
    {"PENCOLOR blau", {1, 1, 1, 9}, "I don't know the word 'PENCOLOR'",
     "FARBE sets the colour: FARBE rot", "Das Wort „PENCOLOR“ kenne ich nicht",
     "FARBE wählt die Farbe: FARBE rot"},
    {"SETPENSIZE 3", {1, 1, 1, 11}, "I don't know the word 'SETPENSIZE'",
     "STIFT sets the width of the pen: STIFT 3", "Das Wort „SETPENSIZE“ kenne ich nicht",
     "STIFT wählt, wie dick der Stift zeichnet: STIFT 3"},
    // Keywords in the wrong case, and near misses.
    {"vw 100", {1, 1, 1, 3}, "I don't know the word 'vw'", "Write it in capital letters: VW",
     "Das Wort „vw“ kenne ich nicht", "Schreib es mit Großbuchstaben: VW"},
    {"VW 1 Stift 2", {1, 6, 1, 11}, "I don't know the word 'Stift'",
     "Write it in capital letters: STIFT", "Das Wort „Stift“ kenne ich nicht",
     "Schreib es mit Großbuchstaben: STIFT"},
    {"VWX 10", {1, 1, 1, 4}, "I don't know the word 'VWX'", "Did you mean VW?",
     "Das Wort „VWX“ kenne ich nicht", "Meinst du VW?"},
    {"STIF 3", {1, 1, 1, 5}, "I don't know the word 'STIF'", "Did you mean STIFT?",
     "Das Wort „STIF“ kenne ich nicht", "Meinst du STIFT?"},
    {"VW 1 hallo", {1, 6, 1, 11}, "I don't know the word 'hallo'", kStatement,
     "Das Wort „hallo“ kenne ich nicht", kBefehl},
    {"VW 1\n " + std::string(1 << 20, 'x'), {2, 2, 2, 2 + (1 << 20)},
     "I don't know the word '" + std::string(40, 'x') + "...'", kStatement,
     "Das Wort „" + std::string(40, 'x') + "...“ kenne ich nicht", kBefehl},
    // Numbers with a sign or a fraction: the whole number is marked.
    {"VW -50", {1, 4, 1, 7}, "'-50' has a minus sign",
     "To go back, turn first: RE 180, then VW 50", "„-50“ hat ein Minuszeichen",
     "Soll die Schildkröte zurückgehen, dreh sie erst um: RE 180, dann VW 50"},
    {"RE -90", {1, 4, 1, 7}, "'-90' has a minus sign",
     "You can only turn right: for a left turn, write RE 270", "„-90“ hat ein Minuszeichen",
     "Die Schildkröte dreht sich nur nach rechts. Für links schreibst du RE 270"},
    {"STIFT -3", {1, 7, 1, 9}, "'-3' has a minus sign", "Leave the sign out: 3",
     "„-3“ hat ein Minuszeichen", "Lass das Zeichen weg: 3"},
    {"VW +5", {1, 4, 1, 6}, "'+5' has a plus sign", "Leave the sign out: 5",
     "„+5“ hat ein Pluszeichen", "Lass das Zeichen weg: 5"},
    {"RE 45.5", {1, 4, 1, 8}, "'45.5' is not a whole number", "Whole numbers only: 45 or 46",
     "„45.5“ ist keine ganze Zahl", "Schreib 45 oder 46"},
    {"VW 1 RE 99,9", {1, 9, 1, 13}, "'99,9' is not a whole number",
     "Whole numbers only: 99 or 100", "„99,9“ ist keine ganze Zahl",
     "Schreib 99 oder 100"},
    {"VW 10.0", {1, 4, 1, 8}, "'10.0' is not a whole number", "Whole numbers only: 10",
     "„10.0“ ist keine ganze Zahl", "Schreib 10"},
    // Comments and other signs.
    {"# Haus\nVW 1", {1, 1, 1, 7}, "There are no comments in this language",
     "Delete the text from # to the end of the line", "In dieser Sprache gibt es keine Kommentare",
     "Lösch den Text ab „#“ bis zum Ende der Zeile"},
    {"VW 1 // Dach", {1, 6, 1, 13}, "There are no comments in this language",
     "Delete the text from // to the end of the line",
     "In dieser Sprache gibt es keine Kommentare", "Lösch den Text ab „//“ bis zum Ende der Zeile"},
    {"VW 10, RE 90", {1, 6, 1, 7}, "The sign ',' does not belong in a program",
     "Statements need only spaces between them: delete it",
     "Das Zeichen „,“ gehört nicht in ein Programm",
     "Zwischen Befehlen reicht ein Leerzeichen: Lösch es"},
    {"WH 4 ( VW 1 )", {1, 6, 1, 7}, "The sign '(' does not belong in a program",
     "A repeat has square brackets: WH 4 [ VW 100 RE 90 ]",
     "Das Zeichen „(“ gehört nicht in ein Programm",
     "Eine Wiederholung braucht eckige Klammern: WH 4 [ VW 100 RE 90 ]"},
    {"VW 1 \xE2\x82\xAC", {1, 6, 1, 7}, "The sign '\xE2\x82\xAC' does not belong in a program",
     "Delete it", "Das Zeichen „\xE2\x82\xAC“ gehört nicht in ein Programm", "Lösch es"},
    {"VW 1\vRE 2", {1, 5, 1, 6}, "There is an invisible character here (U+000B)", "Delete it",
     "Hier steht ein unsichtbares Zeichen (U+000B)", "Lösch es"},
    {"\xEF\xBB\xBFVW 1", {1, 1, 1, 2}, "There is an invisible character here (U+FEFF)",
     "Delete it", "Hier steht ein unsichtbares Zeichen (U+FEFF)", "Lösch es"},
    {"VW 1 \xFF", {1, 6, 1, 7}, "There is a byte here that is no text (0xFF)",
     "Delete it, or save the file as UTF-8 text", "Hier steht etwas, das kein Text ist (0xFF)",
     "Lösch es oder speichere die Datei als UTF-8-Text"},
    // Lines end at CR LF, a lone CR or a lone LF; LF CR is two ends. A tab
    // counts one column, and so does each UTF-8 character.
    {"VW 1\r\nVW 2\rVW 3\nVW 4\n\rVW 5 ?", {6, 6, 6, 7},
     "The sign '?' does not belong in a program", "Delete it",
     "Das Zeichen „?“ gehört nicht in ein Programm", "Lösch es"},
    {"RE\t1\t\xC3\xA4\xC3\xA4 ?", {1, 6, 1, 8}, "I don't know the word '\xC3\xA4\xC3\xA4'",
     kStatement, "Das Wort „\xC3\xA4\xC3\xA4“ kenne ich nicht", kBefehl},
    // A number or a colour missing, or one too many.
    {"VW", {1, 1, 1, 3}, "A number is missing after VW", "For example VW 100",
     "Nach VW fehlt eine Zahl", "Zum Beispiel VW 100"},
    {"VW\nRE 90", {1, 1, 1, 3}, "A number is missing after VW", "For example VW 100",
     "Nach VW fehlt eine Zahl", "Zum Beispiel VW 100"},
    {"WH [ VW 1 ]", {1, 1, 1, 3}, "A number is missing after WH",
     "For example WH 4 [ VW 100 RE 90 ]", "Nach WH fehlt eine Zahl",
     "Zum Beispiel WH 4 [ VW 100 RE 90 ]"},
    {"STIFT FARBE", {1, 1, 1, 6}, "A number is missing after STIFT", "For example STIFT 3",
     "Nach STIFT fehlt eine Zahl", "Zum Beispiel STIFT 3"},
    {"RE x", {1, 4, 1, 5}, "'x' is not a number", "RE needs a number, for example RE 90",
     "„x“ ist keine Zahl", "Nach RE kommt eine Zahl, zum Beispiel RE 90"},
    {"FARBE 5", {1, 1, 1, 6}, "A colour is missing after FARBE", kColours,
     "Nach FARBE fehlt eine Farbe", kFarben},
    {"VW 10 20", {1, 7, 1, 9}, "'20' is one number too many", "VW takes one number: VW 10",
     "„20“ ist eine Zahl zu viel", "Nach VW kommt nur eine Zahl: VW 10"},
    {"WH 3 4 [ VW 1 ]", {1, 6, 1, 7}, "'4' is one number too many",
     "WH takes one number: WH 3 [ ... ]", "„4“ ist eine Zahl zu viel",
     "Nach WH kommt nur eine Zahl: WH 3 [ ... ]"},
    {"10", {1, 1, 1, 3}, "A statement cannot begin with the number 10",
     "Write what to do before it, for example VW 10",
     "Ein Befehl kann nicht mit der Zahl 10 anfangen",
     "Schreib davor, was passieren soll, zum Beispiel VW 10"},
    {"FARBE rot blau", {1, 11, 1, 15}, "The colour blau needs FARBE before it",
     "For example FARBE blau", "Vor der Farbe blau fehlt FARBE", "Zum Beispiel FARBE blau"},
    // Brackets missing, extra or empty.
    {"WH 3 VW 1", {1, 1, 1, 5}, "The bracket '[' is missing after WH 3",
     "Write what to repeat in brackets: WH 3 [ VW 100 RE 90 ]", "Nach WH 3 fehlt die Klammer „[“",
     "Schreib in Klammern, was wiederholt wird: WH 3 [ VW 100 RE 90 ]"},
    {"WH 2 [\n  VW 1\n  WH 3 [ VW 1 ]", {1, 6, 1, 7}, "This '[' is never closed",
     "Close it with ']' after the statements it repeats", "Diese Klammer „[“ wird nie geschlossen",
     "Schließ sie mit „]“ hinter den Befehlen, die wiederholt werden"},
    {"WH 2 [ WH 3 [ VW 1", {1, 13, 1, 14}, "This '[' is never closed",
     "2 brackets are still open: close each with ']'", "Diese Klammer „[“ wird nie geschlossen",
     "Es sind noch 2 Klammern offen: Schließ jede mit „]“"},
    {"VW 1 ]", {1, 6, 1, 7}, "This ']' has no '[' before it",
     "Delete it, or begin a repeat before it: WH 4 [",
     "Vor dieser Klammer „]“ fehlt die Klammer „[“",
     "Lösch sie oder fang davor eine Wiederholung an: WH 4 ["},
    {"WH 2 [ VW 1 ] ]", {1, 15, 1, 16}, "This ']' has no '[' before it",
     "Delete it, or begin a repeat before it: WH 4 [",
     "Vor dieser Klammer „]“ fehlt die Klammer „[“",
     "Lösch sie oder fang davor eine Wiederholung an: WH 4 ["},
    {"WH 3 [ VW 1 WH 2 [\n] ]", {1, 18, 2, 2}, "There is nothing between '[' and ']'",
     "Write in between what to repeat: WH 2 [ VW 100 RE 90 ]",
     "Zwischen „[“ und „]“ steht nichts",
     "Schreib dazwischen, was wiederholt wird: WH 2 [ VW 100 RE 90 ]"},
    {"[ VW 1 ]", {1, 1, 1, 2}, "The bracket '[' only comes after WH and a number",
     "For example WH 4 [ VW 100 RE 90 ]", "Die Klammer „[“ kommt nur nach WH und einer Zahl",
     "Zum Beispiel WH 4 [ VW 100 RE 90 ]"},
    // An empty program is marked where it ends.
    {"", {1, 1, 1, 1}, "The program is empty", "Write a statement, for example VW 100",
     "Das Programm ist leer", "Schreib einen Befehl, zum Beispiel VW 100"},
    {" \r\n\t", {2, 2, 2, 2}, "The program is empty", "Write a statement, for example VW 100",
     "Das Programm ist leer", "Schreib einen Befehl, zum Beispiel VW 100"},
    // The semantic actions and the stack.
    {"VW 1\nWH 99999999999 [ VW 1 ]", {2, 4, 2, 15}, "The number 99999999999 is too large for WH",
     "WH repeats at most 2147483647 times", "Die Zahl 99999999999 ist zu groß für WH",
     "WH wiederholt höchstens 2\u00A0147\u00A0483\u00A0647-mal"},
    {"WH " + std::string(50, '9') + " [ VW 1 ]", {1, 4, 1, 54},
     "The number " + std::string(40, '9') + "... is too large for WH",
     "WH repeats at most 2147483647 times",
     "Die Zahl " + std::string(40, '9') + "... ist zu groß für WH",
     "WH wiederholt höchstens 2\u00A0147\u00A0483\u00A0647-mal"},
    {Repeat("VW 1 ", 10239), {1, 51194, 1, 51195},
     "The program is too long, or has too many brackets inside each other",
     "Put long lists of statements in WH 1 [ ... ]",
     "Das Programm ist zu lang oder hat zu viele Klammern ineinander",
     "Pack lange Reihen von Befehlen in WH 1 [ ... ]"},
};
// clang-format on

// The one JSON object the run wrote.
json OneObject(const Outcome& run) {
  // The checks here do not stop the test, so a caller still gets a value when the output is
  // malformed, and has to look at that value before relying on it.
  const std::string& out = run.process.out;
  EXPECT_TRUE(out.size() >= 2 && out.substr(out.size() - 2) == "\r\n") << out;
  // The first newline must also be the last character, which rules out a second line. On empty
  // output size() - 1 wraps around to npos, which is also what find returns, so this check passes
  // and the one above it is what reports the failure.
  EXPECT_EQ(out.find('\n'), out.size() - 1) << "one line: " << out;
  // With false as the last argument, json::parse does not throw on bad input but returns a
  // discarded value, for which is_object() is false. The line end is cut off first; if there is
  // none, find gives npos and the whole output is parsed.
  return json::parse(out.substr(0, out.find("\r\n")), nullptr, false);
}

// Runs each row of kMistakes once per language and compares the JSON object field by field. The
// span is expected to be the same in both languages; only the message and the hint change with
// --lang.
TEST(Diagnostics, FindEachMistakeAndSayHowToFixItInBothLanguages) {
  for (const Mistake& m : kMistakes) {
    // Failure messages show just the first 40 bytes of a program, because one row holds a word of
    // 1 << 20 letters and another has 51195 characters.
    std::string shown = m.source.substr(0, 40);
    for (const char* language : {"en", "de"}) {
      // A new CompilerRun for each run, so that nothing left in the directory of one case can
      // affect the next.
      CompilerRun compile;
      Outcome run =
          compile(m.source, {"--diagnostics=json", std::string("--lang=") + language, "IN", "OUT"});
      // A mistake in the program means exit status 1 and no drawing, even though OUT was named.
      // The diagnostic itself is read from standard output, not from standard error.
      EXPECT_EQ(run.process.status, 1) << shown;
      EXPECT_FALSE(run.output) << shown;
      json object = OneObject(run);
      // This has to stop the test: looking up a key in a discarded value throws, which would hide
      // the output that was really written. Only the first 200 bytes of that output are shown.
      ASSERT_TRUE(object.is_object()) << shown << ": " << run.process.out.substr(0, 200);
      // The conversion to std::string makes this a comparison of text. Comparing the two char
      // pointers would compare addresses.
      bool german = std::string(language) == "de";
      // Looking up a key that is absent from a non-const json object inserts null, so a missing
      // field fails its comparison here rather than ending the test.
      EXPECT_EQ(object["severity"], "error") << shown;
      EXPECT_EQ(object["line"], m.span.line) << shown;
      EXPECT_EQ(object["column"], m.span.column) << shown;
      EXPECT_EQ(object["endLine"], m.span.endLine) << shown;
      // The span covers the whole word even where the message shortens it. The word of 1048576
      // letters starts at column 2 and so ends at 1048578, while its message quotes 40 letters
      // followed by "...".
      EXPECT_EQ(object["endColumn"], m.span.endColumn) << shown;
      EXPECT_EQ(object["message"], german ? m.meldung : m.message) << shown;
      EXPECT_EQ(object["hint"], german ? m.hinweis : m.hint) << shown;
    }
  }
}

// Checks the one-line form for the same rows. The three argument lists put --diagnostics before,
// between and after the other arguments, leave out OUT once and ask for SVG once; the line must be
// the same each time.
TEST(Diagnostics, WriteOneLineWithTheMessageAndItsHint) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--diagnostics", "IN", "OUT"},
        std::vector<std::string>{"IN", "--diagnostics"},
        std::vector<std::string>{"IN", "OUT", "--svg", "--diagnostics"}}) {
    for (const Mistake& m : kMistakes) {
      CompilerRun compile;
      Outcome run = compile(m.source, args);
      // The one-line form gives only the start of the span. The end of it appears in the JSON form
      // alone.
      std::string place = std::to_string(m.span.line) + ":" + std::to_string(m.span.column);
      // Comparing the whole of standard output also shows that no part of a drawing was written
      // before the mistake was found, which matters for the argument list without OUT, where the
      // drawing would go there too. The slash binds tighter than the plus, so the directory is
      // first joined with "in.t:" and the rest is appended to that path.
      EXPECT_EQ(run.process.out,
                compile.dir / "in.t:" + place + ": error: " + m.message + ". " + m.hint + "\r\n")
          << m.source.substr(0, 40) << " with " << args.back();
      EXPECT_EQ(run.process.status, 1);
      EXPECT_FALSE(run.output);
    }
  }
  // One German program is enough here, since the German texts of the rows are compared in the JSON
  // test. It shows that --lang also applies to the one-line form.
  CompilerRun compile;
  Outcome german = compile("FARBE Rot", {"--lang=de", "--diagnostics", "IN"});
  EXPECT_EQ(german.process.out, compile.dir /
                                    "in.t:1:7: error: Die Farbe „Rot“ kenne ich "
                                    "nicht. Farben schreibst du klein: rot\r\n");
}

// An unclosed bracket is the mistake with two places: the bracket itself, and in "related" the
// point where the program ends without having closed it.
TEST(Diagnostics, MarkAnUnclosedBracketAndTheEndOfTheProgram) {
  CompilerRun compile;
  Outcome run = compile("VW 1\nWH 3 [ VW 1\n\n", {"--diagnostics=json", "IN"});
  json object = OneObject(run);
  // The bracket is on the second line, "WH 3 [ VW 1", as its sixth character, so the span runs
  // from column 6 to 7.
  EXPECT_EQ(object["line"], 2);
  EXPECT_EQ(object["column"], 6);
  EXPECT_EQ(object["endColumn"], 7);
  // Checked before the first entry is taken, so that a wrong number of entries is reported as such
  // and not as a wrong place.
  ASSERT_EQ(object["related"].size(), 1u);
  // The trimmed end of the program: after the last statement.
  json end = object["related"][0];
  EXPECT_EQ(end, json::parse(R"({"line": 2, "column": 12, "endLine": 2, "endColumn": 12,
                                  "message": "The program ends here"})"));
  Outcome german = compile("WH 3 [ VW 1", {"--diagnostics=json", "--lang=de", "IN"});
  EXPECT_EQ(OneObject(german)["related"][0]["message"], "Hier endet das Programm");
  // Other mistakes have no second place.
  EXPECT_EQ(OneObject(compile("VW", {"--diagnostics=json", "IN"}))["related"], json::array());
}

// The parser is the judge here: json::parse refuses text that is not valid UTF-8 and strings with
// an unescaped quote or backslash, so getting an object back means the writer has dealt with them.
TEST(Diagnostics, WriteValidJsonForAnyWord) {
  CompilerRun compile;
  // A quote, a backslash, a tab and bytes that are no UTF-8 in the word.
  Outcome run = compile("FARBE r\xC3\xB6t\xFF", {"--diagnostics=json", "IN"});
  json object = OneObject(run);
  ASSERT_TRUE(object.is_object()) << run.process.out;
  // The word ends before the byte 0xFF, so the message quotes the three letters in front of it.
  // The mistake reported is the unknown colour, and the stray byte after it is not mentioned.
  EXPECT_EQ(object["message"], "I don't know the colour 'r\xC3\xB6t'");
  // 0xC3 begins a two-byte character, but the quote that follows cannot continue it. The byte is
  // therefore reported alone, written out as 0xC3 in plain characters, and the output stays valid
  // UTF-8.
  Outcome bytes = compile("VW 1 \xC3\"", {"--diagnostics=json", "IN"});
  ASSERT_TRUE(OneObject(bytes).is_object()) << bytes.process.out;
  EXPECT_EQ(OneObject(bytes)["message"], "There is a byte here that is no text (0xC3)");
  Outcome quote = compile("VW 1 \"", {"--diagnostics=json", "IN"});
  // The parser has already undone the escaping, so the expected text holds a single quote
  // character; the backslash in this literal belongs to C++.
  EXPECT_EQ(OneObject(quote)["message"], "The sign '\"' does not belong in a program");
  Outcome backslash = compile("VW 1 \\", {"--diagnostics=json", "IN"});
  EXPECT_EQ(OneObject(backslash)["message"], "The sign '\\' does not belong in a program");
  // The exact spelling, as the other options: anything else is a name.
  Outcome other = compile("VW", {"--diagnostics=JSON", "IN", "OUT"});
  // The misspelt option counts as a name, which makes three names with IN and OUT. The run stops
  // at that, and the mistake in the program "VW" is never reported.
  EXPECT_EQ(other.process.out, "Too many argument!\r\n");
}

// Each case compiles the same program, "VW", whose mistake is at 1:1, so only the language of the
// text can differ between the cases.
TEST(Diagnostics, LanguageOptionRules) {
  struct Case {
    std::vector<std::string> args;
    // Holds the message and the hint already joined by ". ", unlike Mistake, which keeps them
    // apart.
    std::string message;
  } cases[] = {
      {{"--lang=de", "--diagnostics", "IN"}, "Nach VW fehlt eine Zahl. Zum Beispiel VW 100"},
      {{"--diagnostics", "IN", "--lang=de"}, "Nach VW fehlt eine Zahl. Zum Beispiel VW 100"},
      {{"--lang=en", "--diagnostics", "IN"}, "A number is missing after VW. For example VW 100"},
      {{"--diagnostics", "IN"}, "A number is missing after VW. For example VW 100"},
      // The last one counts; a language without a catalog is English.
      {{"--lang=de", "--lang=en", "--diagnostics", "IN"},
       "A number is missing after VW. For example VW 100"},
      {{"--lang=fr", "--diagnostics", "IN"}, "A number is missing after VW. For example VW 100"},
      {{"--lang=", "--diagnostics", "IN"}, "A number is missing after VW. For example VW 100"},
      {{"--lang=DE", "--diagnostics", "IN"}, "A number is missing after VW. For example VW 100"},
  };
  for (const Case& c : cases) {
    CompilerRun compile;
    Outcome run = compile("VW", c.args);
    // The label is only the first argument, so several cases that begin with --lang=de or
    // --diagnostics look alike in a failure; the compared text tells them apart.
    EXPECT_EQ(run.process.out, compile.dir / "in.t:1:1: error: " + c.message + "\r\n") << c.args[0];
  }
  // The environment is not read.
  CompilerRun compile;
  ProcessOptions german;
  // All three variables ask for German, so whichever of them was consulted, the expected English
  // line below would no longer match.
  german.env = {"LANG=de_DE.UTF-8", "LANGUAGE=de", "LC_ALL=de_DE.UTF-8"};
  Outcome run = compile("VW", {"--diagnostics", "IN"}, german);
  EXPECT_EQ(run.process.out,
            compile.dir / "in.t:1:1: error: A number is missing after VW. For example VW 100\r\n");
}

// Without --diagnostics, --lang must have no effect. The four programs are a valid one, one with a
// number missing, one with an unknown word and one with a number that is too large, so the
// ordinary error messages are covered as well as a successful run.
TEST(Diagnostics, LanguageAloneChangesNothing) {
  for (const std::string& source : {std::string("WH 2 [ VW 1 ]"), std::string("VW rot"),
                                    std::string("vw 1"), std::string("WH 99999999999 [ VW 1 ]")}) {
    CompilerRun compile;
    // The run without --lang is the measure for the others, so the test needs no copy of the
    // ordinary messages. The option -t adds the token listing to what is compared.
    Outcome plain = compile(source, {"-t", "IN", "OUT"});
    for (const char* language : {"--lang=de", "--lang=en", "--lang=xx"}) {
      Outcome chosen = compile(source, {"-t", language, "IN", "OUT"});
      EXPECT_EQ(chosen.process.out, plain.process.out) << source << " " << language;
      EXPECT_EQ(chosen.process.status, plain.process.status) << source;
      EXPECT_EQ(chosen.output, plain.output) << source;
    }
  }
}

// Covers what --diagnostics must leave alone: the drawing, the token listing, file names as they
// were given, and errors that are not mistakes in the program.
TEST(Diagnostics, ChangeNothingElse) {
  CompilerRun compile;
  Outcome plain = compile("WH 2 [ VW 1 ]", {"IN", "OUT"});
  for (const char* option : {"--diagnostics", "--diagnostics=json"}) {
    Outcome diagnosed = compile("WH 2 [ VW 1 ]", {option, "IN", "OUT"});
    // A program without mistakes prints nothing in either form; the JSON form does not write an
    // empty object or list.
    EXPECT_EQ(diagnosed.process.out, "");
    EXPECT_EQ(diagnosed.process.status, 0);
    EXPECT_EQ(diagnosed.output, plain.output);
  }

  // The listing still comes before a syntax error, and not at all before a
  // scan error.
  Outcome listed = compile("VW rot", {"-t", "--diagnostics", "IN"});
  // The listing includes "rot", the token at which the number turned out to be missing, yet the
  // mistake is placed at 1:1, on the VW that lacks it. Listing and diagnostic share standard
  // output, in this order.
  EXPECT_EQ(
      listed.process.out,
      "TokenID: 260  =  VW\r\nTokenID: 265  =  rot\r\n" +
          compile.dir / "in.t:1:1: error: A number is missing after VW. For example VW 100\r\n");
  Outcome unlisted = compile("VW 1 ?", {"-t", "--diagnostics", "IN"});
  // VW and 1 are valid tokens in front of the '?', but they are not listed either: the diagnostic
  // is the whole output.
  EXPECT_EQ(unlisted.process.out, compile.dir /
                                      "in.t:1:6: error: The sign '?' does not belong "
                                      "in a program. Delete it\r\n");

  // The name as given on the command line.
  ProcessOptions inFolder;
  // The run starts inside the temporary directory, so the bare name "in.t" finds the source there.
  // The expected line begins with that bare name, not with the full path used in the other checks.
  inFolder.workingDir = compile.dir.path();
  Outcome relative = compile("VW", {"--diagnostics", "in.t"}, inFolder);
  EXPECT_EQ(relative.process.out,
            "in.t:1:1: error: A number is missing after VW. For example VW 100\r\n");

  // Errors of the run itself keep their own message.
  Outcome missing = compile("VW 1", {"--diagnostics=json", compile.dir / "missing.t"});
  // The message stays plain text even though JSON was asked for, so a reader of this output must
  // expect a line that is not JSON when the run itself fails. The program text "VW 1" is valid and
  // plays no part in the error.
  EXPECT_EQ(missing.process.out, "Cannot open input file: " + compile.dir / "missing.t" + "\r\n");
  EXPECT_EQ(missing.process.status, 1);
}

// A NUL byte ends the program: the drawing is made from what comes before
// it, and the diagnostics say where it stopped.
TEST(Diagnostics, NoteWhereANulByteEndsTheProgram) {
  const std::string source = std::string("VW 10\r\n  RE 90\n\n", 16) + '\0' + "VW 20 ]";
  CompilerRun compile;
  Outcome plain = compile(source, {"IN", "OUT"});
  EXPECT_EQ(plain.process.out, "");
  // Must hold before the later comparisons mean anything: two runs that both wrote no drawing
  // would also count as equal.
  ASSERT_TRUE(plain.output);

  Outcome line = compile(source, {"--diagnostics", "IN", "OUT"});
  // A note is not an error. The exit status stays 0 and the drawing is the same as without
  // --diagnostics.
  EXPECT_EQ(line.process.status, 0);
  EXPECT_EQ(line.output, plain.output);
  EXPECT_EQ(line.process.out, compile.dir /
                                  "in.t:4:1: note: The program ends here, at a NUL "
                                  "character. The rest of the file is not read: delete "
                                  "the NUL character to draw it\r\n");

  Outcome german = compile(source, {"--diagnostics=json", "--lang=de", "IN", "OUT"});
  EXPECT_EQ(german.process.status, 0);
  EXPECT_EQ(german.output, plain.output);
  // A note has the same fields as an error, with "note" as its severity and an empty "related". It
  // marks the NUL as one character, from column 1 to 2, and the whole object is compared, so any
  // further field would fail.
  EXPECT_EQ(OneObject(german), json::parse(R"({"line": 4, "column": 1, "endLine": 4, "endColumn": 2,
                "severity": "note", "message": "Das Programm endet hier an einem NUL-Zeichen",
                "hint": "Der Rest der Datei wird nicht gelesen. Lösch das NUL-Zeichen, dann wird er auch gezeichnet",
                "related": []})"));

  Outcome svg =
      compile("VW 1 \xC3\xA4" + std::string(1, '\0'), {"--diagnostics", "--svg", "IN", "OUT"});
  // The unknown word stands before the NUL, so it is part of the program and fails the run as
  // usual. Only the error is written, without the note about the NUL that follows it.
  EXPECT_EQ(svg.process.status, 1) << "the part before the NUL is wrong";
  EXPECT_EQ(svg.process.out.find("note:"), std::string::npos) << "an error comes alone";

  // A drawing on standard output is left as it is, and so is a file
  // without a NUL.
  Outcome toStdout = compile(source, {"--diagnostics", "IN"});
  EXPECT_EQ(toStdout.process.out.find("note:"), std::string::npos);
  EXPECT_EQ(toStdout.process.status, 0);
  Outcome clean = compile("VW 10\n\n", {"--diagnostics", "IN", "OUT"});
  // Blank lines at the end are not taken for an early end of the program, so nothing is written.
  EXPECT_EQ(clean.process.out, "");
}

}  // namespace
