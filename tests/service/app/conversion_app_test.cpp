// What each request gets, as a browser or quillar gets it, straight from
// the app with real Ghostscript, without a socket in between.
#include "conversion_app.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "budget.h"
#include "postscript.h"
#include "temp_dir.h"

namespace {

// Requests are built by hand, passed to ConversionApp::Handle, and judged by the status, headers,
// body, file path or stream of the reply. Pages keeps one converter, store and app over a
// temporary folder for a whole test, so a later request can fetch what an earlier one stored.
// FirstFileLink finds the link in an answer page, and tests cut it at "/tgetfile/" to get the path
// for the next Get. With no front here, tests read the stream and call `sent` themselves. Pages
// has no previewer, so the test that draws previews wires its own app.
class Pages {
 public:
  explicit Pages(AppSettings settings = {}, std::chrono::seconds keep = std::chrono::hours(1))
      : settings_(std::move(settings)), keep_(keep) {
    std::filesystem::create_directories(dir_ / "jobs");
    std::filesystem::create_directories(dir_ / "store");
  }

  // The path is passed on as it is, so a query has to come in its own argument, as in Get("/",
  // "example=square"); only Post splits at a '?'.
  HttpReply Get(const std::string& path, const std::string& query = "", Budget* files = nullptr,
                std::string method = "GET") {
    HttpRequest request{std::move(method), path, query, {{"Host", "localhost:8377"}}, "",
                        "127.0.0.1"};
    // The budget stays the caller's and must outlive the reply, which can go on holding a part of
    // it.
    request.files = files;
    return app_.Handle(request);
  }

  // A browser's multipart form with one field.
  HttpReply Post(const std::string& path, const std::string& field, const std::string& content,
                 const std::string& fileName = "", std::string peer = "127.0.0.1",
                 std::vector<std::pair<std::string, std::string>> extra = {}) {
    // "/convert.cgi?preview" becomes the path "/convert.cgi" and the query "preview". Without a
    // '?' the position is npos, and substr(0, npos) keeps the whole path.
    size_t query = path.find('?');
    std::string disposition = "form-data; name=\"" + field + "\"";
    // An empty name leaves the parameter out, which makes the part a plain field such as `source`.
    // The name goes in unescaped, so backslashes and line breaks reach the app's parser as given,
    // but a quote in it would end the parameter early.
    if (!fileName.empty()) disposition += "; filename=\"" + fileName + "\"";
    // The content must not hold a line that starts with "--XyZ", or the part would end there.
    HttpRequest request{
        "POST",
        path.substr(0, query),
        query == std::string::npos ? "" : path.substr(query + 1),
        {{"Host", "localhost:8377"}, {"Content-Type", "multipart/form-data; boundary=XyZ"}},
        "--XyZ\r\nContent-Disposition: " + disposition + "\r\n\r\n" + content + "\r\n--XyZ--\r\n",
        std::move(peer)};
    request.headers.insert(request.headers.end(), extra.begin(), extra.end());
    return app_.Handle(request);
  }

  PdfStore& store() { return store_; }

  // A URL-encoded form, as the page's scripts send it.
  HttpReply PostForm(const std::string& path, const std::string& body) {
    // The body is sent as given: callers encode it themselves, with '+' for a space and %XX for
    // other bytes.
    return app_.Handle(
        {"POST",
         path,
         "",
         {{"Host", "localhost:8377"}, {"Content-Type", "application/x-www-form-urlencoded"}},
         body,
         "127.0.0.1"});
  }

 private:
  // Declared first because the initializers of converter_ and store_ read dir_, settings_ and
  // keep_; app_ comes last because it refers to both of them.
  TempDir dir_;
  AppSettings settings_;
  std::chrono::seconds keep_;
  Converter converter_{
      {dir_ / "jobs", std::chrono::seconds(30), 1, 4, COMPILER_PROGRAM, settings_.maxUpload}};
  PdfStore store_{dir_ / "store", keep_};
  // Its readiness check gives no reason, so this app always counts as ready. It gets no previewer,
  // which PreviewRefusalsAreJsonErrors relies on for its 503.
  ConversionApp app_{settings_, converter_, store_, [] { return std::optional<Reason>(); }};
};

// Compares the name case-sensitively and returns the first match. A missing header and an empty
// one both give "".
std::string HeaderOf(const HttpReply& reply, const std::string& name) {
  for (const auto& [field, value] : reply.headers) {
    if (field == name) return value;
  }
  return "";
}

// Every Retry-After of an answer, in order.
std::vector<std::string> RetryAfters(const HttpReply& reply) {
  // All values are collected, rather than the first, so that a test can also prove the header was
  // not sent twice.
  std::vector<std::string> values;
  for (const auto& [field, value] : reply.headers) {
    if (field == "Retry-After") values.push_back(value);
  }
  return values;
}

// The first link to a stored file in a page, as quillar finds it.
std::string FirstFileLink(const std::string& page) {
  std::smatch match;
  // The pattern needs a scheme and a host, so a thumbnail's relative "/tgetfile/..." address does
  // not match. The match ends before the closing quote of the attribute.
  return std::regex_search(page, match, std::regex("[a-z]*://[^/\"]*/tgetfile/[^\"]*"))
             ? match[0].str()
             : "";
}

// Converts a.ps and b.ps; the ids of their stored PDFs, in that order.
std::vector<std::string> StoredIdsOfAAndB(Pages& pages) {
  std::vector<std::string> ids;
  for (const char* name : {"a.ps", "b.ps"}) {
    const std::string link =
        FirstFileLink(pages.Post("/convert.cgi", "inputfile", kPage, name).body);
    // The 5 takes off the slash and ".pdf". A link of 67 characters with its last slash at index
    // 30 leaves 67 - 30 - 5 = 32, the length of an id.
    ids.push_back(link.substr(link.rfind('/') + 1, link.size() - link.rfind('/') - 5));
  }
  return ids;
}

TEST(App, EveryAnswerForbidsInlineScriptAndSniffing) {
  Pages pages;
  // One reply of each kind: page, static file, missing path, missing PDF, refused form, health
  // check. MessagePage is called without the app, so its headers have to come from the page itself
  // and not from Handle.
  const HttpReply replies[] = {pages.Get("/"),
                               pages.Get("/static/style.css"),
                               pages.Get("/static/app.js"),
                               pages.Get("/favicon.ico"),
                               pages.Get("/nowhere"),
                               pages.Get("/tgetfile/0123456789abcdef0123456789abcdef.pdf"),
                               pages.Post("/convert.cgi", "inputfile", "", "empty.ps"),
                               pages.Get("/healthz"),
                               MessagePage(413, "Upload too large", "At most 1 byte.")};
  for (const HttpReply& reply : replies) {
    EXPECT_EQ(HeaderOf(reply, "X-Content-Type-Options"), "nosniff") << reply.body;
    std::string policy = HeaderOf(reply, "Content-Security-Policy");
    EXPECT_NE(policy.find("script-src 'self'"), std::string::npos) << reply.body;
    // Searches the whole policy, so the word may not stand in the directive for styles either.
    EXPECT_EQ(policy.find("unsafe-inline"), std::string::npos);
  }
}

TEST(App, AskForAFileWhenNoneWasChosen) {
  Pages pages;
  HttpReply reply = pages.Post("/convert.cgi", "inputfile", "", "");
  EXPECT_EQ(reply.status, 400);
  EXPECT_NE(reply.body.find("Choose a PostScript file first"), std::string::npos);
  EXPECT_NE(reply.body.find("name=\"inputfile\""), std::string::npos) << "the form again";
}

TEST(App, SayHowLongLinksLast) {
  Pages pages({}, std::chrono::seconds(1800));
  // An id that is well formed but unknown, a name that is no id, and an id with another extension
  // all get the same page. 1800 seconds must read as 30 minutes.
  for (const char* file : {"0123456789abcdef0123456789abcdef.pdf", "nonsense",
                           "0123456789abcdef0123456789abcdef.png"}) {
    HttpReply reply = pages.Get(std::string("/tgetfile/") + file);
    EXPECT_EQ(reply.status, 404) << file;
    EXPECT_NE(reply.body.find("Links last 30 minutes"), std::string::npos) << reply.body;
  }
}

TEST(App, NameTheResultAndLinkThePdfFirst) {
  Pages pages;
  // The query asks for the thumbnail. The name carries a drive and a folder, of which the heading
  // and the saved name may show nothing.
  HttpReply reply = pages.Post("/convert.cgi?preview", "inputfile", kPage, "C:\\work\\My plan.ps");
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_NE(reply.body.find("<h2 id=\"result-title\">My plan.ps</h2>"), std::string::npos)
      << reply.body;
  EXPECT_NE(reply.body.find("download=\"My plan.pdf\""), std::string::npos);
  EXPECT_NE(reply.body.find("The link works until"), std::string::npos);
  EXPECT_NE(reply.body.find("Convert another"), std::string::npos);

  std::string link = FirstFileLink(reply.body);
  ASSERT_TRUE(
      std::regex_match(link, std::regex("http://localhost:8377/tgetfile/[0-9a-f]{32}\\.pdf")))
      << link;
  // The left side is the first "/tgetfile/" anywhere in the page, relative addresses included; the
  // right side is where the PDF's link has its own. They are equal only if the thumbnail comes
  // later, which a client that takes the first stored file depends on.
  EXPECT_EQ(reply.body.find("/tgetfile/"), reply.body.find(link) + link.find("/tgetfile/"))
      << "no other stored file before the PDF";
  std::smatch thumbnail;
  ASSERT_TRUE(
      std::regex_search(reply.body, thumbnail, std::regex("<img src=\"(/tgetfile/[^\"]+\\.png)\"")))
      << "a preview after the link";
  HttpReply png = pages.Get(thumbnail[1]);
  EXPECT_EQ(HeaderOf(png, "Content-Type"), "image/png");
  // A PNG starts with one byte that is not a letter, so its name begins at index 1.
  EXPECT_EQ(ReadFile(png.filePath)->substr(1, 3), "PNG");
  HttpReply pdf = pages.Get(link.substr(link.find("/tgetfile/")));
  EXPECT_EQ(pdf.status, 200);
  EXPECT_EQ(HeaderOf(pdf, "Content-Type"), "application/pdf");
  // rfind with position 0 can match only at the start, which makes this a test for a prefix.
  EXPECT_EQ(HeaderOf(pdf, "Content-Disposition").rfind("attachment", 0), 0u);
  EXPECT_EQ(ReadFile(pdf.filePath)->substr(0, 5), "%PDF-");
}

// What a page says a PDF saves as, in its download attribute and in its
// text, and what the header of the PDF's link says: "" for no name.
struct SavedNames {
  std::string attribute, text, header;
};

// "&amp;" has to be replaced last. Taken first, it would turn "&amp;lt;" into "&lt;" and the next
// step would make that "<", though the page means the text "&lt;".
std::string Unescaped(std::string text) {
  for (auto [from, to] :
       {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}}) {
    // Each replacement is one character long, so going on at `at + 1` never reads a replaced '&'
    // again: "&amp;amp;" becomes "&amp;" and stays so.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1))
      text.replace(at, std::string(from).size(), to);
  }
  return text;
}

// The pattern needs one group, whose text is returned. No match gives "", which is also how a case
// says that no name is offered.
std::string Captured(const std::string& text, const std::string& pattern) {
  std::smatch match;
  return std::regex_search(text, match, std::regex(pattern)) ? Unescaped(match[1].str()) : "";
}

// Converts a file under the name, then fetches its PDF, so the header comes from what the store
// recorded and not from the request. A failed conversion puts the page into `attribute`, where the
// failed comparison prints it.
SavedNames SavedAs(Pages& pages, const std::string& fileName) {
  HttpReply page = pages.Post("/convert.cgi", "inputfile", kPage, fileName);
  if (page.status != 200) return {"failed: " + page.body, "", ""};
  std::string link = FirstFileLink(page.body);
  HttpReply pdf = pages.Get(link.substr(link.find("/tgetfile/")));
  return {Captured(page.body, "download=\"([^\"]*)\""),
          Captured(page.body, "It saves as <strong>([^<]*)</strong>"),
          Captured(HeaderOf(pdf, "Content-Disposition"), "filename=\"([^\"]*)\"")};
}

TEST(App, ThePageAndTheHeaderOfferOneSavedName) {
  Pages pages;
  // Only the last extension goes, so plan.v2.ps keeps its "v2". In "....ps" nothing but dots is
  // left before the extension and no name is offered, while ".ps" counts as a name without one and
  // keeps its letters. U+202E makes the text after it display right to left: "invoice", then
  // "gpj.ps" reversed, would look like "invoicesp.jpg".
  const std::pair<std::string, std::string> cases[] = {
      {"a;b.ps", "a_b.pdf"},
      {"a:b.ps", "a_b.pdf"},
      {".hidden.ps", "hidden.pdf"},
      {"....ps", ""},
      {".ps", "ps.pdf"},
      {"a\nb.ps", "a_b.pdf"},
      {"R&D <1>.ps", "R&D _1_.pdf"},
      {"C:\\work\\plan.v2.ps", "plan.v2.pdf"},
      {"invoice\u202egpj.ps", "invoice_gpj.pdf"},
  };
  for (const auto& [uploaded, saved] : cases) {
    SavedNames names = SavedAs(pages, uploaded);
    EXPECT_EQ(names.attribute, saved) << uploaded;
    EXPECT_EQ(names.text, saved) << uploaded;
    EXPECT_EQ(names.header, saved) << uploaded;
  }
  // Nor does the heading show the uploaded name reversed.
  HttpReply page = pages.Post("/convert.cgi", "inputfile", kPage, "invoice\u202egpj.ps");
  // The raw character may stand nowhere in the page. The heading keeps the uploaded extension,
  // unlike the saved name.
  EXPECT_EQ(page.body.find("\u202e"), std::string::npos);
  EXPECT_NE(page.body.find("invoice_gpj.ps"), std::string::npos);
}

// A drawing's files are saved under the name in its form, trimmed and
// cut to 80 bytes without splitting a character.
TEST(App, SaveATurtleDrawingUnderItsName) {
  Pages pages;
  auto times = [](int count, const std::string& text) {
    std::string repeated;
    for (int i = 0; i < count; ++i) repeated += text;
    return repeated;
  };
  // The fourth name has 50 + 2 + 30 = 82 bytes, because the umlaut takes two, so two of the 30 y's
  // go. The fifth has 100 bytes, of which 40 whole umlauts fit into 80. In the last one U+202E,
  // the semicolon and the line break each become one underscore.
  const struct {
    std::string form, stem, encoded;  // the stem's bytes, as filename* has them
  } cases[] = {
      {"source=VW+10&name=++Haus+am+See++", "Haus am See", ""},
      {"source=VW+10&name=", "drawing", ""},
      {"source=VW+10", "drawing", ""},
      {"source=VW+10&name=" + times(50, "x") + "%C3%A4" + times(30, "y"),
       times(50, "x") + "\xc3\xa4" + times(28, "y"), times(50, "x") + "%C3%A4" + times(28, "y")},
      {"source=VW+10&name=" + times(50, "%C3%A4"), times(40, "\xc3\xa4"), times(40, "%C3%A4")},
      {"source=VW+10&name=a%E2%80%AEb%3Bc%0Ad", "a_b_c_d", ""},
  };
  for (const auto& c : cases) {
    HttpReply page = pages.PostForm("/turtle", c.form);
    ASSERT_EQ(page.status, 200) << page.body;
    std::string link = FirstFileLink(page.body);
    const std::string disposition =
        HeaderOf(pages.Get(link.substr(link.find("/tgetfile/"))), "Content-Disposition");
    // An ASCII name must be the only parameter before the quote closes. Any other name is looked
    // for in its percent-encoded `filename*` form, and since this is a search, a plain `filename`
    // may stand beside it.
    const std::string expected = c.encoded.empty() ? "attachment; filename=\"" + c.stem + ".pdf\""
                                                   : "filename*=UTF-8''" + c.encoded + ".pdf";
    EXPECT_NE(disposition.find(expected), std::string::npos) << c.form << " " << disposition;
    // A busy machine may skip the thumbnail, and then the page offers no PNG.
    if (page.body.find("<img src=\"/tgetfile/") != std::string::npos) {
      EXPECT_NE(page.body.find(" download=\"" + c.stem + ".png\">Download PNG"), std::string::npos)
          << c.form;
    }
  }
}

// A zip takes each PDF once however often it is named, and one file of the
// budget however many it holds: its entries are opened in turn.
TEST(App, ZipEachPdfOnceForOneFileOfTheBudget) {
  Pages pages;
  const std::vector<std::string> ids = StoredIdsOfAAndB(pages);
  Budget files(1);
  // Four ids that name two PDFs, the first of them three times. The budget has room for a single
  // file, so keeping both open at once would not fit.
  HttpReply zip = pages.Get(
      "/zip", "id=" + ids[0] + "&id=" + ids[1] + "&id=" + ids[0] + "&id=" + ids[0], &files);
  ASSERT_EQ(zip.status, 200) << zip.body;
  EXPECT_EQ(files.held(), 1u) << "held until the zip is sent";
  std::string bytes;
  char block[4096];
  // Read gives the number of bytes it put into the block; zero ends the stream and a negative
  // number an error, and the loop stops at both.
  for (long got; (got = zip.stream->Read(block, sizeof block)) > 0;)
    bytes.append(block, static_cast<size_t>(got));
  size_t entries = 0;
  // These four bytes begin an entry of the zip's central directory, which lists each file once.
  // The headers in front of the files' data have another signature and are not counted.
  for (size_t at = bytes.find("PK\x01\x02"); at != std::string::npos;
       at = bytes.find("PK\x01\x02", at + 4))
    ++entries;
  EXPECT_EQ(entries, 2u);
  EXPECT_NE(bytes.find("a.pdf"), std::string::npos);
  EXPECT_NE(bytes.find("b.pdf"), std::string::npos);
  // Dropping the reply drops its stream and with it the share of the budget, so a download that is
  // over or abandoned frees its file.
  zip = {};
  EXPECT_EQ(files.held(), 0u);
  // This reply has to stay alive until the next request was answered: it is what holds the one
  // file.
  HttpReply holding = pages.Get("/zip", "id=" + ids[0], &files);
  EXPECT_EQ(holding.status, 200);
  HttpReply refused = pages.Get("/zip", "id=" + ids[1], &files);
  EXPECT_EQ(refused.status, 503) << "the one file held by the first";
}

// A PDF counts as fetched, in its record for every instance, once the
// whole of it or of its zip went out; a HEAD fetches nothing.
TEST(App, APdfIsFetchedOnceItsWholeBodyWentOut) {
  Pages pages;
  const std::vector<std::string> ids = StoredIdsOfAAndB(pages);
  // Asks the store afresh on each call, so it sees the record as kept there and not a copy from
  // before the download.
  const auto fetched = [&](const std::string& id) {
    std::optional<StoredPdf> pdf =
        pages.store().Find(id + ".pdf", std::chrono::system_clock::now());
    return pdf && pdf->record.fetched.has_value();
  };
  const struct {
    std::string what, path, query;
    // Refers into `ids`, which therefore must not change while the cases are in use. Each case has
    // a PDF of its own, so the first download cannot mark the one the second is about.
    const std::string& id;
  } downloads[] = {{"the PDF", "/tgetfile/" + ids[0] + ".pdf", "", ids[0]},
                   {"a zip of it", "/zip", "id=" + ids[1], ids[1]}};
  for (const auto& d : downloads) {
    HttpReply head = pages.Get(d.path, d.query, nullptr, "HEAD");
    EXPECT_EQ(head.status, 200) << d.what;
    // A HEAD reply may come with or without this callback; if it has one, running it must not
    // count as a fetch.
    if (head.sent) head.sent();
    EXPECT_FALSE(fetched(d.id)) << d.what << " by a HEAD";
    HttpReply get = pages.Get(d.path, d.query);
    ASSERT_EQ(get.status, 200) << d.what;
    EXPECT_FALSE(fetched(d.id)) << d.what << " before it went out";
    ASSERT_TRUE(get.sent) << d.what;
    // Stands in for the server, which would call this after the last byte. Handle alone must leave
    // the PDF unfetched, as the check before it shows.
    get.sent();
    EXPECT_TRUE(fetched(d.id)) << d.what;
  }
}

TEST(App, ConvertPostScriptWithoutItsHeaderAndPdfToo) {
  Pages pages;
  HttpReply bare = pages.Post("/convert.cgi", "inputfile",
                              "72 72 moveto 100 100 lineto stroke showpage\n", "bare.ps");
  ASSERT_EQ(bare.status, 200) << bare.body;
  EXPECT_EQ(bare.body.find("<img"), std::string::npos) << "no preview for clients but the page";
  std::string link = FirstFileLink(bare.body);
  // The PDF just made is the next upload, which shows that PDF is accepted as input as well.
  std::string pdf = *ReadFile(pages.Get(link.substr(link.find("/tgetfile/"))).filePath);
  HttpReply again = pages.Post("/convert.cgi", "inputfile", pdf, "again.pdf");
  EXPECT_EQ(again.status, 200) << again.body;
  EXPECT_NE(FirstFileLink(again.body), "");
}

TEST(App, LinkOverHttpsOnlyWhenTheTrustedProxySaysSo) {
  AppSettings settings;
  settings.trustedProxy = "10.1.2.3";
  Pages pages(settings);
  const std::pair<std::string, std::string> https = {"X-Forwarded-Proto", "https"};
  // Only the address the request came from differs between the two uploads; the header is the
  // same. Thirty characters cover scheme, host and the start of the path, so the https link shows
  // one letter less of "tgetfile".
  EXPECT_EQ(FirstFileLink(
                pages.Post("/convert.cgi", "inputfile", kPage, "a.ps", "10.1.2.3", {https}).body)
                .substr(0, 30),
            "https://localhost:8377/tgetfil");
  EXPECT_EQ(FirstFileLink(
                pages.Post("/convert.cgi", "inputfile", kPage, "a.ps", "127.0.0.1", {https}).body)
                .substr(0, 30),
            "http://localhost:8377/tgetfile");
}

TEST(App, ShowWhatWentWrongBelowItsPlainWords) {
  Pages pages;
  // In PostScript '<' ends a name, so the unknown operator is `nosuch`. Whatever the page quotes
  // from the file has to be escaped, so the tag may not appear in it as markup.
  HttpReply reply = pages.Post("/convert.cgi", "inputfile", "%!PS\n1 2 nosuch<command>\n", "x.ps");
  EXPECT_EQ(reply.status, 422);
  // A failure page must hold no stored link at all, since clients take the first one they find for
  // the result.
  EXPECT_EQ(reply.body.find("/tgetfile/"), std::string::npos);
  EXPECT_NE(reply.body.find("nosuch"), std::string::npos);
  EXPECT_EQ(reply.body.find("<command>"), std::string::npos);
  EXPECT_NE(reply.body.find("name=\"inputfile\""), std::string::npos) << "the form again";
}

TEST(App, CallATextFileWhatItIsButConvertPostScriptWithoutItsHeader) {
  Pages pages;
  HttpReply text = pages.Post("/convert.cgi", "inputfile", "hello\nthis is a letter\n", "a.txt");
  EXPECT_EQ(text.status, 422);
  EXPECT_NE(text.body.find("This is a text file, not PostScript: PostScript files begin with %!"),
            std::string::npos)
      << text.body;
  EXPECT_NE(text.body.find("name=\"inputfile\""), std::string::npos) << "the form again";
  // The same word after a %! line is taken for PostScript, so the complaint is now about the
  // operator and not about the kind of file.
  HttpReply code = pages.Post("/convert.cgi", "inputfile", "%!PS\nhello\n", "b.ps");
  EXPECT_NE(code.body.find("The file uses an operator that is not defined"), std::string::npos);
}

TEST(App, KeepTheTurtleCodeWhenItFails) {
  Pages pages;
  HttpReply reply = pages.Post("/turtle", "source", "VW 100 <oops> & [");
  EXPECT_EQ(reply.status, 422) << reply.body;
  // HTML drops one line break right after the opening textarea tag. The page writes one of its
  // own, so that code which begins with an empty line would keep it.
  EXPECT_NE(reply.body.find("required>\nVW 100 &lt;oops&gt; &amp; [</textarea>"), std::string::npos)
      << reply.body;
  // Blank code and a missing field are faults of the request and get 400; code that was compiled
  // and found wrong gets 422 above.
  EXPECT_EQ(pages.Post("/turtle", "source", " \r\n").status, 400);
  EXPECT_EQ(pages.Post("/turtle", "other", "VW 10").status, 400);
}

TEST(App, OfferTheExamples) {
  Pages pages;
  std::string square = *ReadFile(std::string(SOURCE_DIR) + "/examples/square.turtle");
  HttpReply file = pages.Get("/examples/square.turtle");
  EXPECT_EQ(file.body, square);
  EXPECT_EQ(HeaderOf(file, "Content-Type"), "text/plain; charset=utf-8");
  HttpReply chosen = pages.Get("/", "example=square");
  EXPECT_NE(chosen.body.find("required>\n" + square + "</textarea>"), std::string::npos);
  EXPECT_NE(chosen.body.find("<option value=\"square\" selected>"), std::string::npos);
  // A name that is not among the examples, here a path, selects the default drawing and opens no
  // file.
  HttpReply plain = pages.Get("/", "example=../../etc/passwd");
  EXPECT_NE(plain.body.find("<option value=\"star\" selected>"), std::string::npos);
}

// Each example drawn by the real compiler, and a wrong program: a 200
// either way, as the page expects.
TEST(App, PreviewTheDrawingOrWhereItIsWrong) {
  TempDir dir;
  std::filesystem::create_directories(dir / "jobs");
  std::filesystem::create_directories(dir / "previews");
  Converter converter({dir / "jobs", std::chrono::seconds(30), 1, 4, COMPILER_PROGRAM});
  PdfStore store(dir.path(), std::chrono::hours(1));
  PreviewSettings settings;
  settings.workFolder = dir / "previews";
  settings.compiler = COMPILER_PROGRAM;
  Previewer previewer(settings);
  ConversionApp app(
      {}, converter, store, [] { return std::optional<Reason>(); }, nullptr, &previewer);
  // The source must already be form-encoded, because it is put into the body unchanged. The
  // language is optional; without it no Accept-Language is sent.
  auto preview = [&](const std::string& source, const std::string& language = "") {
    HttpRequest request{
        "POST",
        "/turtle/preview",
        "",
        {{"Host", "localhost:8377"}, {"Content-Type", "application/x-www-form-urlencoded"}},
        "source=" + source,
        "127.0.0.1"};
    if (!language.empty()) request.headers.push_back({"Accept-Language", language});
    return app.Handle(request);
  };
  for (const Example& example : Examples()) {
    std::string encoded;
    // Encoding every byte keeps '+', '&' and '%' in an example from being read as form syntax. The
    // cast matters for bytes above 127: a negative char would print as eight hex digits and be cut
    // to fit the four bytes of `hex`.
    for (char c : example.source) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
      encoded += hex;
    }
    HttpReply reply = preview(encoded);
    EXPECT_EQ(reply.status, 200) << example.name << reply.body;
    EXPECT_EQ(HeaderOf(reply, "Content-Type"), "application/json");
    EXPECT_EQ(reply.body.rfind("{\"svg\": \"<svg ", 0), 0u) << example.name;
    // Anchored at the end, because the SVG before it varies. A good example draws at least one
    // line, stays on the page and is not cut short.
    EXPECT_TRUE(std::regex_search(
        reply.body, std::regex("\"diagnostics\": \\[\\], \"lines\": [1-9][0-9]*, \"cut\": false, "
                               "\"offPage\": false, \"notes\": \\[\\]\\}$")))
        << example.name << reply.body.substr(reply.body.size() - 100);
  }
  // The second line is "WH 3 [ VW 5". Columns count from 1 and the end column is exclusive, so the
  // bracket is 6 to 7. The program ends after 11 characters, which gives the empty range 12 to 12.
  HttpReply wrong = preview("VW+10%0AWH+3+%5B+VW+5");
  EXPECT_EQ(wrong.status, 200);
  EXPECT_EQ(
      wrong.body,
      "{\"svg\": \"\", \"diagnostics\": [{\"line\": 2, \"column\": 6, \"endLine\": 2, "
      "\"endColumn\": 7, \"message\": \"This '[' is never closed\", \"hint\": \"Close it with "
      "']' after the statements it repeats\", \"related\": [{\"line\": 2, \"column\": 12, "
      "\"endLine\": 2, \"endColumn\": 12, \"message\": \"The program ends here\"}]}], "
      "\"lines\": 0, \"cut\": false, \"offPage\": false, \"notes\": []}");
  // In the request's language, the whole word marked.
  HttpReply german = preview("FARBE+gr%C3%BCn", "de-DE,de;q=0.9,en;q=0.8");
  EXPECT_NE(german.body.find("\"line\": 1, \"column\": 7, \"endLine\": 1, \"endColumn\": 11, "
                             "\"message\": \"Die Farbe „grün“ kenne ich nicht\""),
            std::string::npos)
      << german.body;
  // Stopped at 20,000 lines, or before them at 1 MiB of SVG.
  HttpReply many = preview("WH+30000+%5B+VW+1+RE+180+%5D");
  EXPECT_TRUE(std::regex_search(
      many.body,
      std::regex(
          "\"lines\": [1-9][0-9]*, \"cut\": true, \"offPage\": false, \"notes\": \\[\\]\\}$")))
      << many.body.substr(many.body.size() - 100);
  EXPECT_LT(many.body.size(), 1536u << 10) << "1 MiB of SVG, its quotes escaped";
  // Leaving the page is no error: the line is drawn and counted, and only `offPage` tells of it.
  HttpReply off = preview("RE+90+VW+400");
  EXPECT_NE(off.body.find("\"lines\": 1, \"cut\": false, \"offPage\": true, \"notes\": []}"),
            std::string::npos)
      << off.body;
  // A NUL ends the program: what comes before it is drawn, and the answer
  // says where it stopped.
  HttpReply nul = preview("VW+10%0AVW+20%00VW+30");
  EXPECT_NE(nul.body.find("\"diagnostics\": [], \"lines\": 2, \"cut\": false, \"offPage\": "
                          "false, \"notes\": [{\"line\": 2, \"column\": 6, \"endLine\": 2, "
                          "\"endColumn\": 7, \"message\": \"The program ends here, at a NUL "
                          "character\""),
            std::string::npos)
      << nul.body.substr(nul.body.size() - 300);
}

TEST(App, PreviewRefusalsAreJsonErrors) {
  Pages pages;
  struct Case {
    HttpReply reply;
    int status;
    std::string code;
    std::string message;
  } cases[] = {
      {pages.Post("/turtle/preview", "other", "VW 10"), 400, "no_preview_source",
       "Expected the turtle code in the field source."},
      {pages.Post("/turtle/preview", "source", std::string(256 << 10 | 1, ' ')), 413,
       "preview_too_long", "The code is too long to preview: at most 256 KB."},
      {pages.Post("/turtle/preview", "source", "VW 10"), 503, "no_previews",
       "This service draws no previews."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.reply.status, c.status);
    EXPECT_EQ(HeaderOf(c.reply, "Content-Type"), "application/json");
    EXPECT_EQ(c.reply.body, "{\"error\": {\"status\": " + std::to_string(c.status) +
                                ", \"code\": \"" + c.code + "\", \"message\": \"" + c.message +
                                "\", \"detail\": \"\"}}");
  }
  // Compared as a list, so there must be exactly one Retry-After, of one second.
  EXPECT_EQ(RetryAfters(cases[2].reply), std::vector<std::string>{"1"}) << "the page tries again";
}

}  // namespace

namespace {

// No page grows with what was sent: the code put back into the text area
// and the name in the heading are capped, and the page says what was cut.
TEST(App, EchoNoMoreThanTheirCapsWhateverCame) {
  Pages pages;
  // The size of the page for a short program that fails, taken as the baseline for the limit
  // below.
  const size_t plain = pages.Post("/turtle", "source", "VW 100 ?").body.size();
  const struct {
    const char* what;
    std::string path, field, content, fileName;
  } cases[] = {
      {"quotes that escape sixfold", "/turtle", "source", std::string(1 << 20, '"'), ""},
      {"plain letters", "/turtle", "source", "VW 100 ?" + std::string(1 << 20, 'x'), ""},
      {"a 1 MB name", "/convert.cgi", "inputfile", "%!PS\nshowpage\n",
       std::string(1 << 20, 'n') + ".ps"},
  };
  for (const auto& c : cases) {
    HttpReply reply = pages.Post(c.path, c.field, c.content, c.fileName);
    // The echo's cap, and the compiler's detail: 4 KiB, escaped at most sixfold.
    EXPECT_LT(reply.body.size(), plain + (64 << 10) + size_t{6} * (4 << 10) + (8 << 10))
        << c.what << ": status " << reply.status;
    // Only the turtle page puts the code back and has to say that it was cut; for the long file
    // name the size alone is checked.
    if (c.path == "/turtle") {
      EXPECT_NE(reply.body.find("only its start is shown"), std::string::npos) << c.what;
    }
  }
}

}  // namespace
