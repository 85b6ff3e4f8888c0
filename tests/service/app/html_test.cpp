/*
 * Checks that HtmlEscape replaces angle brackets, ampersands and both quote characters.
 */
#include "html.h"

#include <gtest/gtest.h>

namespace {

TEST(Html, EscapesHtml) {
  EXPECT_EQ(HtmlEscape("<a href=\"x\">&'"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;");
}

}  // namespace
