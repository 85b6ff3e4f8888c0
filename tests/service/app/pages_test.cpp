// The pages' HTML, put together from its pieces.
#include "pages.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

TEST(Pages, AreFitForPhonesAndScreenReaders) {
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
    for (std::sregex_iterator it(page.begin(), page.end(), control), end; it != end; ++it)
      EXPECT_NE(page.find("<label for=\"" + (*it)[1].str() + "\""), std::string::npos) << (*it)[1];
  }
}

TEST(Pages, TheFormStatesItsLimitsBeforeTheUpload) {
  std::string form = UploadPanel({8u << 20, std::chrono::seconds(900)});
  EXPECT_NE(form.find("Files up to 8 MB. Each PDF is kept for 15 minutes"), std::string::npos)
      << form;
  EXPECT_NE(form.find("name=\"inputfile\" required"), std::string::npos);
}

}  // namespace
