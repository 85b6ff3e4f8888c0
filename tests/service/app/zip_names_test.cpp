// A zip's entry names, as every pupil's machine can unzip them side by side.
#include "zip_names.h"

#include <gtest/gtest.h>

namespace {

TEST(ZipNames, NumbersRepeatsBeforeTheExtension) {
  const struct {
    std::vector<std::string> names, unique;
  } cases[] = {
      {{"a.pdf", "a.pdf", "a.pdf"}, {"a.pdf", "a-2.pdf", "a-3.pdf"}},
      {{"a.pdf", "a-2.pdf", "a.pdf"}, {"a.pdf", "a-2.pdf", "a-3.pdf"}},
      {{"a.pdf", "b.pdf"}, {"a.pdf", "b.pdf"}},
      {{"x.y.pdf", "x.y.pdf"}, {"x.y.pdf", "x.y-2.pdf"}},
      {{".pdf", ".pdf"}, {".pdf", ".pdf-2"}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(UniqueNames(c.names), c.unique);
}

TEST(ZipNames, AreUniqueWhateverTheCaseAndTheFormOfTheirAccents) {
  const struct {
    const char* what;
    std::vector<std::string> names, unique;
  } cases[] = {
      {"case", {"A.pdf", "a.pdf"}, {"A.pdf", "a-2.pdf"}},
      {"case of the extension", {"a.PDF", "a.pdf"}, {"a.PDF", "a-2.pdf"}},
      {"a composed and a decomposed accent, written composed",
       {"\u00e9t\u00e9.pdf", "e\u0301te\u0301.pdf"},
       {"\u00e9t\u00e9.pdf", "\u00e9t\u00e9-2.pdf"}},
      {"an umlaut in capitals",
       {"\u00dcbung.pdf", "\u00fcbung.pdf"},
       {"\u00dcbung.pdf", "\u00fcbung-2.pdf"}},
      {"sharp s folds to ss",
       {"Stra\u00dfe.pdf", "STRASSE.pdf"},
       {"Stra\u00dfe.pdf", "STRASSE-2.pdf"}},
      {"a new name that folds onto a later one moves on",
       {"a.pdf", "A.pdf", "a-2.pdf"},
       {"a.pdf", "A-2.pdf", "a-2-2.pdf"}},
      {"Greek final sigma", {"\u03c3.pdf", "\u03c2.pdf"}, {"\u03c3.pdf", "\u03c2-2.pdf"}},
      {"different letters stay", {"a.pdf", "\u00e4.pdf"}, {"a.pdf", "\u00e4.pdf"}},
  };
  for (const auto& c : cases) EXPECT_EQ(UniqueNames(c.names), c.unique) << c.what;
}

// A device name counts up to the first dot, in either case and with trailing spaces ignored, and
// gets an underscore after it: prn.tar.pdf becomes prn_.tar.pdf. A longer word such as CONSOLE or
// COM10 stays. Trailing dots and spaces are cut, and a name of which nothing is left becomes
// "document".
TEST(ZipNames, AvoidDeviceNamesAndTrailingDotsOrSpaces) {
  const struct {
    const char* name;
    const char* portable;
  } cases[] = {
      {"CON.pdf", "CON_.pdf"},
      {"con.pdf", "con_.pdf"},
      {"Nul.pdf", "Nul_.pdf"},
      {"aux", "aux_"},
      {"prn.tar.pdf", "prn_.tar.pdf"},
      {"COM1.pdf", "COM1_.pdf"},
      {"lpt9.pdf", "lpt9_.pdf"},
      {"COM\u00b9.pdf", "COM\u00b9_.pdf"},
      {"CON .pdf", "CON_ .pdf"},
      {"COM10.pdf", "COM10.pdf"},
      {"CONSOLE.pdf", "CONSOLE.pdf"},
      {"icon.pdf", "icon.pdf"},
      {"drawing.pdf.", "drawing.pdf"},
      {"drawing.pdf . ", "drawing.pdf"},
      {"...", "document"},
      {"e\u0301.pdf", "\u00e9.pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(PortableName(c.name), c.portable) << c.name;
  // Names are made portable before they are compared: con.pdf turns into con_.pdf, which CON_.pdf
  // then repeats, so that one gets the number.
  EXPECT_EQ(UniqueNames({"con.pdf", "CON_.pdf"}),
            (std::vector<std::string>{"con_.pdf", "CON_-2.pdf"}));
}

}  // namespace
