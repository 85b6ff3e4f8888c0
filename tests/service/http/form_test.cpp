/*
 * Checks how submitted forms are read: finding a multipart boundary, taking a named part with its
 * file name out of a body, and decoding URL-encoded fields. The last test goes through a whole
 * request, where the content type decides which of the two readings applies. What is read from a
 * multipart body points into that body, so the tests keep each body in a variable for as long as
 * they look at its parts.
 */
#include "form.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

TEST(Form, FindsTheBoundary) {
  EXPECT_EQ(BoundaryOf("multipart/form-data; boundary=913114112"), "913114112");
  // The quotes are dropped, the space inside them stays, and the parameter after the closing quote
  // is not taken in.
  EXPECT_EQ(BoundaryOf("Multipart/Form-Data;boundary=\"a b\"; charset=x"), "a b");
  EXPECT_EQ(BoundaryOf("text/plain; boundary=x"), std::nullopt);
  EXPECT_EQ(BoundaryOf("multipart/form-data"), std::nullopt);
  EXPECT_EQ(BoundaryOf("multipart/form-data; boundary="), std::nullopt);
}

TEST(Form, TakesTheInputFileOfEitherDisposition) {
  // The line `--x` starts like a delimiter but lacks the boundary, so it belongs to the content.
  // The line break just before the closing delimiter is the delimiter's own: of the two after
  // `--x`, one stays in the content.
  const std::string quillar =
      "--913114112\r\nContent-Disposition: file; name=\"inputfile\"; filename=\"t.ps\"\r\n"
      "Content-Type: text/plain\r\n\r\n%!PS\r\n--x\r\n\r\n--913114112--";
  std::optional<FormPart> fromQuillar = FormField(quillar, "913114112", "inputfile");
  ASSERT_TRUE(fromQuillar);
  EXPECT_EQ(fromQuillar->content, "%!PS\r\n--x\r\n");
  EXPECT_EQ(fromQuillar->fileName, "t.ps");

  // Covers what else may vary: text before the first delimiter, header names and dispositions in
  // any case, a semicolon inside a quoted file name, and an unquoted name that comes after it. The
  // `s` suffix keeps the NUL in the content; without it the string would end there.
  const std::string browser =
      "preamble\r\n--b\r\nContent-Disposition: form-data; name=\"other\"\r\n\r\nvalue\r\n"
      "--b\r\ncontent-disposition: FORM-DATA; filename=\"a;b.ps\"; name=inputfile\r\n"
      "Content-Type: application/postscript\r\n\r\n\0bytes\r\n--b--\r\n"s;
  std::optional<FormPart> fromBrowser = FormField(browser, "b", "inputfile");
  ASSERT_TRUE(fromBrowser);
  EXPECT_EQ(fromBrowser->content, "\0bytes"s);
  EXPECT_EQ(fromBrowser->fileName, "a;b.ps");
  EXPECT_EQ(FormField(browser, "b", "other")->content, "value");
  // A field sent empty is still found, with empty content, and so differs from one that was not
  // sent, which gives nullopt.
  const std::string empty =
      "--b\r\nContent-Disposition: form-data; name=\"inputfile\"\r\n\r\n\r\n--b--";
  std::optional<FormPart> none = FormField(empty, "b", "inputfile");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->content, "");
  EXPECT_EQ(none->fileName, "");
}

// The name is read as its last part, and no more of it than a name is
// shown or saved with, whatever was sent: a view into the body, never a
// copy, cut between characters.
TEST(Form, ReadsAFileNameAsItsBaseNameCutToItsMost) {
  // The two-byte character starts at the last byte allowed. Cutting at kMostFileName bytes would
  // leave half of it, so it is dropped whole and kMostFileName - 1 bytes remain.
  const std::string longName = std::string(kMostFileName - 1, 'n') + "\xc3\xa4.ps";
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\work\\plan.ps", "plan.ps"},
      {"/home/a/b.ps", "b.ps"},
      {"dir/", ""},
      {std::string(10 << 20, '/') + "x.ps", "x.ps"},
      {"a/" + longName, std::string(kMostFileName - 1, 'n')},
  };
  for (const auto& [sent, read] : cases) {
    const std::string body =
        "--b\r\nContent-Disposition: form-data; name=\"inputfile\"; filename=\"" + sent +
        "\"\r\n\r\n%!PS\r\n--b--";
    std::optional<FormPart> part = FormField(body, "b", "inputfile");
    // One of the names is 10 MiB long, so messages show 20 bytes at most.
    ASSERT_TRUE(part) << sent.substr(0, 20);
    EXPECT_EQ(part->fileName, read) << sent.substr(0, 20);
    EXPECT_TRUE(part->fileName.empty() || (part->fileName.data() >= body.data() &&
                                           part->fileName.data() < body.data() + body.size()))
        << "a part of the body";
  }
}

// A part counts only with a form's disposition, a finished head and a delimiter after its content;
// a body cut off in transit must not pass for a shorter file.
TEST(Form, FindsNothingInOtherBodies) {
  const char* bodies[] = {
      "",
      "garbage",
      "--b\r\nContent-Disposition: form-data; name=\"other\"\r\n\r\nx\r\n--b--",
      "--b\r\nContent-Disposition: attachment; name=\"inputfile\"\r\n\r\nx\r\n--b--",
      "--b\r\nContent-Disposition: form-data; name=\"inputfile\"\r\n\r\nno closing delimiter",
      "--b\r\nContent-Disposition: form-data; name=\"inputfile\"",
      "--b--",
  };
  for (const char* body : bodies) EXPECT_FALSE(FormField(body, "b", "inputfile")) << body;
}

TEST(Form, ReadsUrlEncodedFields) {
  // Plus signs and %20 become spaces, %0A a line break, and the value ends at the next ampersand.
  EXPECT_EQ(UrlEncodedField("a=1&source=VW+100%0ARE%2090&b", "source"), "VW 100\nRE 90");
  EXPECT_EQ(UrlEncodedField("b&source=", "source"), "");
  EXPECT_EQ(UrlEncodedField("source", "source"), "");
  // Names are decoded before they are compared, %6F being `o`. Escapes that are malformed or cut
  // short stay as they were sent.
  EXPECT_EQ(UrlEncodedField("s%6Furce=x%zz%4", "source"), "x%zz%4");
  // The whole name must match: `sources` only begins with the one asked for.
  EXPECT_EQ(UrlEncodedField("sources=x&other=y", "source"), std::nullopt);
  EXPECT_EQ(UrlEncodedField("", "source"), std::nullopt);
}

// A POST of `body` typed as `type`.
HttpRequest Posted(const std::string& type, const std::string& body) {
  HttpRequest request;
  request.method = "POST";
  request.path = "/turtle";
  request.headers = {{"content-type", type}};
  request.body = body;
  return request;
}

// The field's text, if any.
std::optional<std::string> TextOf(const HttpRequest& request, std::string_view name) {
  // The view is copied into a string while the field that provides it is still alive.
  std::optional<RequestBody> field = TextField(request, name);
  if (!field) return std::nullopt;
  return std::string(field->view());
}

TEST(Form, ReadsATextFieldOfEitherKindOfForm) {
  HttpRequest multipart =
      Posted("multipart/form-data; boundary=b",
             "--b\r\nContent-Disposition: form-data; name=\"source\"\r\n\r\nVW 1\r\n--b--");
  EXPECT_EQ(Boundary(multipart), "b");
  EXPECT_EQ(TextOf(multipart, "source"), "VW 1");
  // Equal text would not show this, so the addresses are compared. A URL-encoded value cannot be
  // such a view, as its decoded text differs from the bytes sent.
  EXPECT_EQ(TextField(multipart, "source")->view().data(),
            multipart.body.view().data() + multipart.body.view().find("VW 1"))
      << "a part of the body, not a copy";
  EXPECT_EQ(TextOf(multipart, "other"), std::nullopt);
  HttpRequest encoded = Posted("application/x-www-form-urlencoded", "source=VW+1");
  EXPECT_EQ(Boundary(encoded), std::nullopt);
  EXPECT_EQ(TextOf(encoded, "source"), "VW 1");
  // The same body as the encoded form above, but the declared type decides, not what the body
  // looks like.
  EXPECT_EQ(TextOf(Posted("text/plain", "source=VW+1"), "source"), std::nullopt);
}

}  // namespace
