// The pages' HTML, put together from its pieces.
#include "pages.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

TEST(Pages, AreFitForPhonesAndScreenReaders) {
  // The same instant serves for the expiry and for the present, so the result has exactly 60
  // seconds left, however slow the test.
  const auto now = std::chrono::system_clock::now();
  const std::string pages[] = {
      Layout("Home",
             UploadPanel({64u << 20, std::chrono::seconds(3600)}) + TurtlePanel({"VW 10", ""})),
      Layout("Page not found", NoticeSection({"Page not found", "Nothing.", "", ""}) + BackLink()),
      Layout("Failed", NoticeSection({"Failed", "Bad.", "Error: /undefined", "Ghostscript said:"}) +
                           UploadPanel({}) + BackLink()),
      Layout("Ready", ResultSection({"a.ps", "http://h/tgetfile/x.pdf", "/tgetfile/x.png", "a.pdf",
                                     now + std::chrono::seconds(60)},
                                    now)),
  };
  for (const std::string& page : pages) {
    EXPECT_NE(page.find("<html lang=\"en\">"), std::string::npos);
    EXPECT_NE(page.find("name=\"viewport\" content=\"width=device-width"), std::string::npos);
    EXPECT_NE(page.find("href=\"/\""), std::string::npos) << "a way back to the form";
    EXPECT_EQ(page.find("<script>"), std::string::npos) << "no inline script";
    // Every control has a label.
    std::regex control("<(?:input|select|textarea)[^>]* id=\"([^\"]+)\"");
    // A default-made sregex_iterator marks the end. The pattern captures the id of a control, and
    // the page must hold a label whose "for" names it; a new control needs an id for this check to
    // see it.
    for (std::sregex_iterator it(page.begin(), page.end(), control), end; it != end; ++it)
      EXPECT_NE(page.find("<label for=\"" + (*it)[1].str() + "\""), std::string::npos) << (*it)[1];
  }
}

TEST(Pages, TheFormStatesItsLimitsBeforeTheUpload) {
  // 8u << 20 bytes must read as 8 MB and 900 seconds as 15 minutes.
  std::string form = UploadPanel({8u << 20, std::chrono::seconds(900)});
  EXPECT_NE(form.find("Files up to 8 MB. Each PDF is kept for 15 minutes"), std::string::npos)
      << form;
  EXPECT_NE(form.find("name=\"inputfile\" required"), std::string::npos);
}

TEST(Pages, SpeakTheLanguageAskedForWithASwitchToTheOthers) {
  // The wording has to be passed to each piece as well as to Layout, since a piece called without
  // it, as in the tests above, writes English.
  const Wording german(Words::Builtin(), "de");
  const std::string page = Layout("Start",
                                  UploadPanel({8u << 20, std::chrono::seconds(900)}, german) +
                                      TurtlePanel({"VW 10", "", "", "a4"}, german),
                                  "", german);
  EXPECT_NE(page.find("<html lang=\"de\">"), std::string::npos);
  // These are matched to the letter, markup included: aria-current sits on the chosen language's
  // link alone, and the script element carries data, not code, with the comma that German decimals
  // use.
  for (const char* text : {
           "Dateien bis 8 MB. Jedes PDF wird 15 Minuten lang aufbewahrt und dann gelöscht.",
           "<h2 id=\"turtle-title\">Mit Schildkröten-Code zeichnen</h2>",
           "value=\"Zeichnung\"",  // the drawing's name until one is given
           "<dt><code>RE 90</code></dt><dd>dreht sich um 90 Grad nach rechts. Für links schreibst "
           "du <code>RE 270</code></dd>",
           "<a href=\"/language?lang=de\" hreflang=\"de\" lang=\"de\" aria-current=\"true\">"
           "Deutsch</a>",
           "<a href=\"/language?lang=en\" hreflang=\"en\" lang=\"en\">English</a>",
           "<script type=\"application/json\" id=\"page-words\" data-decimal-mark=\",\">",
       })
    EXPECT_NE(page.find(text), std::string::npos) << text;
  // The search covers the whole page, so the word must not turn up in an id or a class name
  // either.
  EXPECT_EQ(page.find("points"), std::string::npos) << "no English left of the reference";
  // Each example has a name of its own in each language.
  for (const Example& example : Examples()) {
    // A new example needs a German name that differs from its own, or this fails.
    EXPECT_NE(ExampleName(example, german), example.name) << example.name;
    EXPECT_NE(page.find(">" + ExampleName(example, german) + "</option>"), std::string::npos);
  }
  EXPECT_EQ(ExampleName(*FindExample("star"), EnglishWording()), "star");
}

}  // namespace
