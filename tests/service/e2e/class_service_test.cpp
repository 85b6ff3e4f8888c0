// A class as its teacher and pupils meet it over HTTP, on a service that
// keeps it in SQLite or in the test run's PostgreSQL server.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "class_places.h"
#include "class_rules.h"
#include "eventually.h"
#include "process.h"
#include "service_fixture.h"
#include "temp_dir.h"

namespace {

using nlohmann::json;
using std::chrono::milliseconds;
using std::chrono::seconds;

// NOLINTNEXTLINE(bugprone-exception-escape): json's members may throw only when out of memory.
struct Answer {
  // Stays 0 when no answer came at all, so a comparison with any HTTP status fails and the test
  // does not read a missing result.
  int status = 0;
  // Null unless the answer's Content-Type is exactly application/json; a page leaves it null and
  // is read from `text`.
  json body;
  std::string text;
  // Seconds as the header gives them, empty without the header: look before passing it to
  // std::stoi, which throws on an empty string.
  std::string retryAfter;
};

// A class's service: the store's engine's, talked to as the pages do.
class ClassService {
 public:
  // Both arguments go through Flags before service_ is built, so `flags` holds just what a test
  // adds to the choice of the place.
  ClassService(const Place& place, std::vector<std::string> flags = {})
      : service_(Flags(place, std::move(flags))) {}

  Service& service() { return service_; }
  // Scheme, host and port as a browser would name them; the teacher's link must start with it, and
  // a request carrying it as Origin counts as the service's own.
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(service_.port); }

  // GET and DELETE leave `form` out, and any other method is sent as POST. `headers` is taken by
  // value because the Accept line is added to it.
  Answer Send(const std::string& method, const std::string& path, const httplib::Params& form = {},
              httplib::Headers headers = {}) const {
    // This asks for JSON where a browser gets a page: the tests that look at pages go around Send
    // and use the service's client without this header.
    headers.emplace("Accept", "application/json");
    httplib::Client client = service_.Client();
    httplib::Result result = method == "GET"      ? client.Get(path, headers)
                             : method == "DELETE" ? client.Delete(path, headers)
                                                  : client.Post(path, headers, form);
    Answer answer;
    if (!result) return answer;
    answer.status = result->status;
    answer.text = result->body;
    answer.retryAfter = result->get_header_value("Retry-After");
    // The whole header value is compared, so a charset after the type would leave the body null.
    // Malformed JSON does not throw here: with false as the last argument, parse gives a discarded
    // value.
    if (result->get_header_value("Content-Type") == "application/json")
      answer.body = json::parse(result->body, nullptr, false);
    return answer;
  }

  // Returns the body even when the status is wrong, since ASSERT macros cannot be used in a
  // function that returns a value. A caller that must not go on with a bad answer checks it
  // itself.
  json Make(const std::string& title = "Sterne 3b", const std::string& task = "Zeichne einen Stern",
            const std::string& code = "WH 5 [ VW 100 RE 144 ]") const {
    Answer made = Send("POST", "/classes", {{"title", title}, {"task", task}, {"code", code}});
    EXPECT_EQ(made.status, 201) << made.text;
    return made.body;
  }

  // The service tells pupils apart by `key`, not by `name`: the same key again replaces the
  // earlier hand-in, while two keys with one name stay two pupils. `made` must hold an id, because
  // operator[] on a const json cannot add a missing one.
  Answer HandIn(const json& made, const std::string& key, const std::string& name,
                const std::string& code, httplib::Headers headers = {}) const {
    return Send("POST", "/classes/" + made["id"].get<std::string>() + "/handins",
                {{"pupil", key}, {"name", name}, {"code", code}}, std::move(headers));
  }

  // A teacher's request with `token`, or the class's own when empty.
  Answer Teacher(const std::string& method, const json& made, const std::string& rest,
                 std::string token = "") const {
    // An empty token stands for the class's own, so a request with no token at all cannot be made
    // here; it has to go through Send.
    if (token.empty()) token = made["teacherToken"].get<std::string>();
    return Send(method, "/classes/" + made["id"].get<std::string>() + rest, {},
                {{"Authorization", "Bearer " + token}});
  }

  // The teacher's GET of a file: its bytes, or empty.
  std::string Download(const json& made, const std::string& rest) const {
    httplib::Result result = service_.Client().Get(
        "/classes/" + made["id"].get<std::string>() + rest,
        {{"Authorization", "Bearer " + made["teacherToken"].get<std::string>()}});
    // A failure is reported here and the caller still gets a string, so the test goes on with an
    // empty file and its later checks fail too.
    EXPECT_TRUE(result && result->status == 200) << (result ? result->body : "no answer");
    return result && result->status == 200 ? result->body : "";
  }

 private:
  // Static, because it runs while service_ is still being built and must not touch the object.
  static std::vector<std::string> Flags(const Place& place, std::vector<std::string> flags) {
    const bool postgres = IsPostgresAddress(place.where());
    // The place goes in front of the test's flags: with SQLite, {"--class-days", "2s"} becomes
    // {"--data", where, "--class-days", "2s"}.
    flags.insert(flags.begin(), {postgres ? "--database" : "--data", place.where()});
    return flags;
  }

  Service service_;
};

// A pupil key as a page makes one, each `who` its own.
std::string Key(std::string who) {
  // Anything but a letter or digit becomes an underscore, as in "at limit" to "at_limit". Two
  // pupils of one class therefore need names that differ in letters or digits.
  for (char& c : who) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  // The fixed parts make 14 characters, so a `who` of one character gives 15 and needs one x, and
  // from two characters on nothing is added.
  const std::string key = "pupil-key-of-" + who + "-";
  // The size is compared before subtracting because it is unsigned: 16 minus a longer size would
  // wrap to a huge count.
  return key + std::string(key.size() < 16 ? 16 - key.size() : 0, 'x');
}

// Runs a tool by its full path and returns what it printed. A nonzero exit fails the test but does
// not end it, and the output is returned all the same.
std::string Output(const std::vector<std::string>& argv) {
  ProcessResult run = RunProcess(argv);
  EXPECT_EQ(run.status, 0) << argv[0] << ": " << run.err;
  return run.out;
}

// Gives the tests below their place_ and their engine parameter, so each TEST_P runs once for
// SQLite and once for PostgreSQL.
class ClassServiceTest : public EngineTest {};

TEST_P(ClassServiceTest, PupilsHandInAndTheTeacherSeesListsPrintsAndZipsTheLatestOfEach) {
  ClassService classes(*place_);
  const json made = classes.Make();
  // Ends the test before the lines below index into a body that is null or discarded.
  ASSERT_TRUE(made.is_object());
  // The token stands after the #, a part of the address that browsers keep to themselves and do
  // not send with the request.
  EXPECT_EQ(made["teacherLink"], classes.origin() + "/classes/" + made["id"].get<std::string>() +
                                     "#t=" + made["teacherToken"].get<std::string>());
  // The code as a pupil types it.
  std::string typed = made["joinCode"].get<std::string>();
  // A code such as ABCDEF is asked for as abc-def: the service has to ignore both the hyphen and
  // the case.
  typed = typed.substr(0, 3) + "-" + typed.substr(3);
  for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  Answer joined = classes.Send("GET", "/join/" + typed);
  ASSERT_EQ(joined.status, 200) << joined.text;
  EXPECT_EQ(joined.body["id"], made["id"]);
  EXPECT_EQ(joined.body["task"], "Zeichne einen Stern");
  EXPECT_EQ(joined.body.count("teacherToken"), 0u) << "pupils never see the token";

  ASSERT_EQ(classes.HandIn(made, Key("zoe"), "Zoë", "FARBE rot WH 36 [ VW 200 RE 170 ]").status,
            200);
  ASSERT_EQ(classes.HandIn(made, Key("ada1"), "Ada", "WH 4 [ VW 100 RE 90 ]").status, 200);
  // The name comes with spaces and must be listed as plain Ada. The code has a letter O in 1O0,
  // and is still taken with 200: a mistake in the code is shown to the teacher, not refused.
  ASSERT_EQ(classes.HandIn(made, Key("ada2"), "  Ada ", "WH 4 [ VW 1O0 RE 90 ]").status, 200);
  // The wait belongs to the pupil's key: the two Adas got in right after Zoë, but her own second
  // try comes too early.
  Answer soon = classes.HandIn(made, Key("zoe"), "Zoë", "VW 10");
  EXPECT_EQ(soon.status, 429) << soon.text;
  EXPECT_EQ(soon.body["error"]["code"], "too_soon");
  EXPECT_FALSE(soon.retryAfter.empty());
  // Waits just as long as the service said, so the next hand-in also proves that Retry-After is
  // long enough.
  std::this_thread::sleep_for(seconds(std::stoi(soon.retryAfter)));
  Answer again = classes.HandIn(made, Key("zoe"), "Zoë", "WH 3 [ VW 150 RE 120 ]");
  ASSERT_EQ(again.status, 200) << again.text;
  // Two, not three: the try that was refused as too soon is not counted.
  EXPECT_EQ(again.body["count"], 2);

  Answer list = classes.Teacher("GET", made, "/handins");
  ASSERT_EQ(list.status, 200) << list.text;
  // A reference into `list`, which must therefore stay alive and unchanged while handIns is used.
  const json& handIns = list.body["handIns"];
  ASSERT_EQ(handIns.size(), 3u);
  EXPECT_EQ(handIns[0]["name"], "Ada");
  EXPECT_EQ(handIns[1]["name"], "Ada");
  // Sorted by name and not by time: Zoë handed in first and still comes last.
  EXPECT_EQ(handIns[2]["name"], "Zoë");
  EXPECT_EQ(handIns[2]["code"], "WH 3 [ VW 150 RE 120 ]") << "the latest counts";
  EXPECT_EQ(handIns[2]["count"], 2);
  EXPECT_NE(handIns[0]["svg"].get<std::string>().find("<line "), std::string::npos);
  // Code with a mistake has no drawing; its place is taken by `mistake`, with line and column
  // counted from 1.
  EXPECT_TRUE(handIns[1]["svg"].is_null());
  EXPECT_EQ(handIns[1]["mistake"]["line"], 1) << handIns[1];
  // In "WH 4 [ VW 1O0 RE 90 ]" the 1 of 1O0 is the 11th character, so the column is the start of
  // the faulty word, not the letter O at 12.
  EXPECT_EQ(handIns[1]["mistake"]["column"], 11);
  // Later ones only, from the `next` of the answer.
  Answer later = classes.Teacher(
      "GET", made, "/handins?since=" + std::to_string(list.body["next"].get<long>() + 20000));
  ASSERT_EQ(later.status, 200);
  // Asking from beyond `next` is no error: the answer is 200 with an empty list.
  EXPECT_EQ(later.body["handIns"].size(), 0u);

  TempDir dir;
  WriteFile(dir / "print.pdf", classes.Download(made, "/print.pdf"));
  // One page for each of the three hand-ins, the mistaken one included. The line break in the
  // search keeps 3 from matching 30.
  EXPECT_NE(Output({"/usr/bin/pdfinfo", dir / "print.pdf"}).find("Pages:           3\n"),
            std::string::npos);
  const std::string text = Output({"/usr/bin/pdftotext", dir / "print.pdf", "-"});
  const size_t ada = text.find("Ada"), zoe = text.find("Zoë");
  EXPECT_TRUE(ada != std::string::npos && zoe != std::string::npos && ada < zoe) << text;
  EXPECT_NE(text.find("Sterne 3b"), std::string::npos) << text;
  EXPECT_NE(text.find("mistake"), std::string::npos) << "the second Ada's page says why: " << text;
  WriteFile(dir / "code.pdf", classes.Download(made, "/print.pdf?code=1"));
  // With code=1 the same three hand-ins fill twice as many pages.
  EXPECT_NE(Output({"/usr/bin/pdfinfo", dir / "code.pdf"}).find("Pages:           6\n"),
            std::string::npos);

  WriteFile(dir / "handins.zip", classes.Download(made, "/handins.zip"));
  const std::string entries = Output({"/usr/bin/unzip", "-Z1", dir / "handins.zip"});
  // unzip -Z1 prints one name to a line in the archive's order, which is the list's. The second
  // Ada gets -2 so that the two files do not share a name.
  EXPECT_EQ(entries, "Ada.pdf\nAda-2.pdf\nZoë.pdf\n");
}

TEST_P(ClassServiceTest, AClosedClassTakesNoHandInsAndAGoneOneSaysSoToTeacherAndPupils) {
  ClassService classes(*place_);
  const json made = classes.Make();
  ASSERT_EQ(classes.Teacher("POST", made, "/close").status, 200);
  Answer closed = classes.HandIn(made, Key("ada"), "Ada", "VW 10");
  EXPECT_EQ(closed.status, 409);
  EXPECT_EQ(closed.body["error"]["code"], "class_closed");
  EXPECT_NE(closed.body["error"]["message"].get<std::string>().find("closed"), std::string::npos);
  // A closed class can still be looked up by its code; the answer only says that it is not open.
  EXPECT_FALSE(classes.Send("GET", "/join/" + made["joinCode"].get<std::string>()).body["open"]);
  ASSERT_EQ(classes.Teacher("POST", made, "/reopen").status, 200);
  // Accepted at once with the key that was refused above: a hand-in turned away from a closed
  // class starts no wait.
  EXPECT_EQ(classes.HandIn(made, Key("ada"), "Ada", "VW 10").status, 200);

  Answer deleted = classes.Teacher("DELETE", made, "");
  ASSERT_EQ(deleted.status, 200) << deleted.text;
  EXPECT_EQ(deleted.body["deleted"], true);
  const std::string id = made["id"];
  for (const Answer& gone : {classes.Send("GET", "/join/" + made["joinCode"].get<std::string>()),
                             classes.Teacher("GET", made, "/handins"),
                             classes.HandIn(made, Key("ada"), "Ada", "VW 1")}) {
    // A deleted class is 410, unlike an id that never was, which is 404. The pupil handed in
    // moments ago, yet hears of the deletion and not of the wait, so that check has to win over
    // too_soon.
    EXPECT_EQ(gone.status, 410) << gone.text;
    EXPECT_EQ(gone.body["error"]["code"], "class_deleted");
  }
  // The links as a browser opens them: pages in words.
  for (const std::string& path :
       {"/classes/" + id, "/join/" + made["joinCode"].get<std::string>()}) {
    // Sent without the JSON Accept header, so the same addresses answer with a page.
    httplib::Result page = classes.service().Client().Get(path);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 410) << path;
    EXPECT_NE(page->body.find("deleted this class"), std::string::npos) << page->body;
  }
}

TEST_P(ClassServiceTest, NothingOfAClassIsReachableWithoutItsTokenOrWithAnothersIds) {
  ClassService classes(*place_);
  const json a = classes.Make("A");
  const json b = classes.Make("B");
  ASSERT_EQ(classes.HandIn(a, Key("ada"), "Ada", "VW 10").status, 200);
  const std::string wrong(32, '0');
  // Every teacher's action, those that change or delete the class among them; the counts after the
  // loop show that the refusals had no effect.
  for (const auto& [method, rest] :
       std::vector<std::pair<std::string, std::string>>{{"GET", "/handins"},
                                                        {"GET", "/print.pdf"},
                                                        {"GET", "/handins.zip"},
                                                        {"GET", ""},
                                                        {"POST", "/close"},
                                                        {"POST", "/reopen"},
                                                        {"DELETE", ""}}) {
    // The second token is a real one of another class: being some class's teacher must not be
    // enough.
    for (const std::string& token : {wrong, b["teacherToken"].get<std::string>()}) {
      Answer refused = classes.Teacher(method, a, rest, token);
      EXPECT_EQ(refused.status, 403) << method << " " << rest;
      EXPECT_EQ(refused.body["error"]["code"], "not_the_teacher") << refused.text;
    }
    // Goes through Send, because Teacher would fill in the class's own token for an empty one.
    Answer bare = classes.Send(method, "/classes/" + a["id"].get<std::string>() + rest);
    EXPECT_EQ(bare.status, 403) << method << " " << rest << " without a token";
  }
  EXPECT_EQ(classes.Teacher("GET", b, "/handins").body["handIns"].size(), 0u)
      << "the other class's hand-ins are its own";
  EXPECT_EQ(classes.Teacher("GET", a, "/handins").body["handIns"].size(), 1u)
      << "and nothing above changed this one";
  // An unknown id is 404 even with a token that is valid elsewhere.
  EXPECT_EQ(classes
                .Send("GET", "/classes/aaaaaaaaaaaaaaaaaaaa/handins", {},
                      {{"Authorization", "Bearer " + a["teacherToken"].get<std::string>()}})
                .status,
            404);
}

TEST_P(ClassServiceTest, WrongCodesAreLimitedWhileRightOnesFromTheSameAddressStillJoin) {
  ClassService classes(*place_);
  const json made = classes.Make();
  std::vector<int> statuses;
  std::string wait;
  // Thirty different last characters, so kJoinCodeAlphabet must have at least 30.
  for (int i = 0; i < 30; ++i) {
    // Codes of the right shape that no class has.
    std::string code = "ZZZZZ" + std::string(1, kJoinCodeAlphabet[static_cast<size_t>(i)]);
    // Should the class have drawn this very code, a Y in front makes it wrong again, since the
    // class's own then starts with Z.
    if (code == made["joinCode"]) code[0] = 'Y';
    Answer wrong = classes.Send("GET", "/join/" + code);
    statuses.push_back(wrong.status);
    if (wrong.status == 429) wait = wrong.retryAfter;
    // Joins rightly after 10, 20 and 30 wrong codes; the last time the address is already being
    // refused for wrong ones, and must get in all the same.
    if (i % 10 == 9) {
      EXPECT_EQ(classes.Send("GET", "/join/" + made["joinCode"].get<std::string>()).status, 200)
          << "a right code after " << i + 1 << " wrong ones";
    }
  }
  // The first 20 wrong codes are looked up and not found, the ten after them are refused
  // unanswered with 429.
  EXPECT_EQ(std::count(statuses.begin(), statuses.begin() + 20, 404), 20);
  EXPECT_EQ(std::count(statuses.begin() + 20, statuses.end(), 429), 10);
  ASSERT_FALSE(wait.empty());
  EXPECT_LE(std::stoi(wait), 60);
}

TEST_P(ClassServiceTest, NamesAndTasksAreKeptAsTypedAndShownEscaped) {
  ClassService classes(*place_);
  // Markup for the escaping, then U+202E, which turns the direction of the text after it, so that
  // gnp.exe reads as exe.png on screen.
  const std::string markup = "<img src=x onerror=alert(1)>\u202Egnp.exe";
  const json made = classes.Make("<script>alert(1)</script>", markup);
  ASSERT_EQ(classes.HandIn(made, Key("eve"), markup, "VW 10").status, 200);
  Answer list = classes.Teacher("GET", made, "/handins");
  EXPECT_EQ(list.body["handIns"][0]["name"], markup) << "kept as typed";
  for (const std::string& path : {"/join/" + made["joinCode"].get<std::string>(),
                                  "/classes/" + made["id"].get<std::string>()}) {
    httplib::Result page = classes.service().Client().Get(path);
    ASSERT_TRUE(page && page->status == 200) << path;
    EXPECT_EQ(page->body.find("<script>alert"), std::string::npos) << page->body;
    EXPECT_EQ(page->body.find("<img src=x"), std::string::npos) << page->body;
    // The title must be there in escaped form: the two checks before would also pass on a page
    // that left it out.
    EXPECT_NE(page->body.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  }
  // The hand-in's own page, for a form without the script: the name isolated.
  httplib::Result page = classes.service().Client().Post(
      "/classes/" + made["id"].get<std::string>() + "/handins",
      httplib::Params{{"pupil", Key("mallory")}, {"name", markup}, {"code", "VW 1"}});
  ASSERT_TRUE(page && page->status == 200) << (page ? page->body : "");
  // The bdi element keeps the turned direction inside the name, so it cannot reorder the words
  // around it.
  EXPECT_NE(page->body.find("<bdi>&lt;img src=x onerror=alert(1)&gt;\u202Egnp.exe</bdi>"),
            std::string::npos)
      << page->body;
}

TEST_P(ClassServiceTest, AClassTakesAsManyPupilsAsItMayAndCodeUpToItsSize) {
  ClassService classes(*place_, {"--class-handins", "500"});
  const json made = classes.Make();
  // Each number is a pupil of its own, so none has to wait. ASSERT stops at the first refusal, and
  // `i` tells which it was.
  for (int i = 0; i < 500; ++i)
    ASSERT_EQ(classes.HandIn(made, Key(std::to_string(i)), "P" + std::to_string(i), "VW 1").status,
              200)
        << i;
  Answer full = classes.HandIn(made, Key("late"), "Late", "VW 1");
  EXPECT_EQ(full.status, 409);
  EXPECT_EQ(full.body["error"]["code"], "class_full");
  EXPECT_NE(full.body["error"]["message"].get<std::string>().find("500"), std::string::npos);

  // A second class, because the first is full and would answer class_full before anything could be
  // learned about size.
  const json other = classes.Make("Big code");
  std::string code = "WH 2 [ VW 1 ]";
  // Spaces fill the 13 characters up to 65536, so the code stays valid and only its size is
  // tested; the limit itself is still allowed.
  code += std::string(64 * 1024 - code.size(), ' ');
  EXPECT_EQ(classes.HandIn(other, Key("at limit"), "Max", code).status, 200);
  Answer large = classes.HandIn(other, Key("over it"), "Max", code + std::string(1024, ' '));
  EXPECT_EQ(large.status, 413);
  EXPECT_EQ(large.body["error"]["code"], "code_too_large");
}

TEST_P(ClassServiceTest, PagesOfAnotherSiteChangeNothingWhileScriptsMay) {
  ClassService classes(*place_);
  const json made = classes.Make();
  const httplib::Headers evil = {{"Origin", "http://evil.example"}};
  const httplib::Headers crossSite = {{"Sec-Fetch-Site", "cross-site"}};
  const httplib::Headers own = {{"Origin", classes.origin()}};
  // Each header alone must be enough to refuse. Requests with neither, as Send makes them
  // otherwise, are let through like those of a script.
  for (const httplib::Headers& headers : {evil, crossSite}) {
    Answer handIn = classes.HandIn(made, Key("ada"), "Ada", "VW 1", headers);
    EXPECT_EQ(handIn.status, 403) << handIn.text;
    EXPECT_EQ(handIn.body["error"]["code"], "cross_site");
    EXPECT_EQ(classes.Send("POST", "/classes", {{"title", "x"}}, headers).status, 403);
    // Even the right token does not help a request that comes from another site's page.
    httplib::Headers teacher = headers;
    teacher.emplace("Authorization", "Bearer " + made["teacherToken"].get<std::string>());
    EXPECT_EQ(
        classes.Send("DELETE", "/classes/" + made["id"].get<std::string>(), {}, teacher).status,
        403);
  }
  // Also shows that the refused tries left no wait for this key and that the DELETE did not go
  // through.
  EXPECT_EQ(classes.HandIn(made, Key("ada"), "Ada", "VW 1", own).status, 200);
  EXPECT_EQ(classes.Teacher("GET", made, "/handins").body["handIns"].size(), 1u);
}

TEST_P(ClassServiceTest, AClientMakesAtMostTenClassesAnHour) {
  ClassService classes(*place_);
  // Make expects 201 each time, so all ten are known to be made before the eleventh is tried.
  for (int i = 0; i < 10; ++i) classes.Make("Class " + std::to_string(i));
  Answer eleventh = classes.Send("POST", "/classes", {{"title", "One more"}});
  EXPECT_EQ(eleventh.status, 429) << eleventh.text;
  EXPECT_EQ(eleventh.body["error"]["code"], "too_many_classes");
  // An hour is 3600 seconds; asking for more than 3000 leaves room for the time the ten requests
  // took.
  EXPECT_GT(std::stoi(eleventh.retryAfter), 3000);
}

TEST_P(ClassServiceTest, AClassGoesWithItsHandInsAfterClassDays) {
  // The flag also takes seconds, which lets the test see a class run out.
  ClassService classes(*place_, {"--class-days", "2s"});
  const json made = classes.Make();
  ASSERT_EQ(classes.HandIn(made, Key("ada"), "Ada", "VW 10").status, 200);
  EXPECT_EQ(classes.service().Sample("turtle2pdf_classes_open"), 1);
  ASSERT_TRUE(Eventually(
      [&] {
        return classes.Send("GET", "/join/" + made["joinCode"].get<std::string>()).status == 410;
      },
      milliseconds(10000)));
  for (const Answer& gone : {classes.Send("GET", "/join/" + made["joinCode"].get<std::string>()),
                             classes.Teacher("GET", made, "/handins")}) {
    EXPECT_EQ(gone.status, 410);
    // Also 410, but with a code of its own, so that running out can be told from being deleted by
    // the teacher.
    EXPECT_EQ(gone.body["error"]["code"], "class_expired") << gone.text;
  }
  EXPECT_EQ(classes.service().Sample("turtle2pdf_classes_open"), 0);
  // Swept, not only refused: its hand-ins are gone from the database.
  std::unique_ptr<SqlDatabase> database = place_->Open();
  // Looks past the service, straight into its database. Rows come back as text, hence "0", and the
  // sweep keeps its own time, hence the wait.
  ASSERT_TRUE(Eventually([&] { return database->Run("SELECT count(*) FROM handins")[0][0] == "0"; },
                         milliseconds(5000)));
  // Read once without waiting: when the hand-ins are gone the class must be gone too.
  EXPECT_EQ(database->Run("SELECT count(*) FROM classes")[0][0], "0");
}

TEST_P(ClassServiceTest, MetricsCountTheHandInsByOutcome) {
  ClassService classes(*place_);
  const json made = classes.Make();
  classes.HandIn(made, Key("ada"), "Ada", "VW 10");
  // The same key again at once, for too_soon; the empty name below is for bad_name. Each outcome
  // is thus counted once.
  classes.HandIn(made, Key("ada"), "Ada", "VW 10");
  classes.HandIn(made, Key("bob"), "", "VW 10");
  Service& service = classes.service();
  EXPECT_EQ(service.Sample("turtle2pdf_class_handins_total{outcome=\"stored\"}"), 1);
  EXPECT_EQ(service.Sample("turtle2pdf_class_handins_total{outcome=\"too_soon\"}"), 1);
  EXPECT_EQ(service.Sample("turtle2pdf_class_handins_total{outcome=\"bad_name\"}"), 1);
  EXPECT_EQ(service.Sample("turtle2pdf_class_handins_total{outcome=\"class_closed\"}"), 0);
  EXPECT_EQ(service.Sample("turtle2pdf_classes_open"), 1);
  auto page = service.Client().Get("/metrics");
  ASSERT_TRUE(page);
  EXPECT_EQ(PromtoolProblems(page->body), "");
}

// libpq, and what it loads, is mapped only by a service that keeps its
// classes in PostgreSQL.
TEST_P(ClassServiceTest, LoadsLibpqOnlyForPostgres) {
  ClassService classes(*place_);
  const std::string maps = *ReadFile("/proc/" + std::to_string(classes.service().pid()) + "/maps");
  // One comparison for both engines: libpq must be mapped with PostgreSQL and must not be with
  // SQLite.
  EXPECT_EQ(maps.find("libpq.so") != std::string::npos, GetParam() == Engine::kPostgres);
}

INSTANTIATE_TEST_SUITE_P(Engines, ClassServiceTest,
                         testing::Values(Engine::kSqlite, Engine::kPostgres), EngineName);

TEST(ClassService, KeepsClassesInTheStoreAcrossAStartAndSaysWhenTheyLastForTheRun) {
  TempDir store;
  // Kept outside the block, because the second service is asked with what the first gave out.
  std::string id, token;
  {
    // Ends with the block, so the store is free before the second service opens it.
    Service service({"--store", store / "pdfs"});
    httplib::Result made = service.Client().Post("/classes", {{"Accept", "application/json"}},
                                                 httplib::Params{{"title", "Kept"}});
    ASSERT_TRUE(made && made->status == 201);
    const json body = json::parse(made->body);
    id = body["id"];
    token = body["teacherToken"];
    // With no database named, the classes are kept beneath the PDF store.
    EXPECT_TRUE(std::filesystem::exists(store / "pdfs/classes"));
    httplib::Result page = service.Client().Get("/classes/" + id);
    ASSERT_TRUE(page && page->status == 200);
    EXPECT_EQ(page->body.find("until it stops"), std::string::npos) << "kept, so no such note";
  }
  Service again({"--store", store / "pdfs"});
  httplib::Result list =
      again.Client().Get("/classes/" + id + "/handins", {{"Authorization", "Bearer " + token}});
  ASSERT_TRUE(list);
  EXPECT_EQ(list->status, 200) << list->body;

  // Neither a store nor a database is given, so the class's page has to say that it lasts until
  // the service stops.
  Service plain;
  httplib::Result made = plain.Client().Post("/classes", {{"Accept", "application/json"}},
                                             httplib::Params{{"title", "Today"}});
  ASSERT_TRUE(made && made->status == 201);
  httplib::Result page =
      plain.Client().Get("/classes/" + json::parse(made->body)["id"].get<std::string>());
  ASSERT_TRUE(page && page->status == 200);
  EXPECT_NE(page->body.find("until it stops"), std::string::npos) << page->body;
}

TEST(ClassService, WithoutClassesOpensNoDatabaseAndSaysSo) {
  TempDir store;
  Service service({"--store", store / "pdfs", "--no-classes"});
  httplib::Result made = service.Client().Post("/classes", {{"Accept", "application/json"}},
                                               httplib::Params{{"title", "None"}});
  ASSERT_TRUE(made);
  EXPECT_EQ(made->status, 503);
  EXPECT_EQ(json::parse(made->body)["error"]["code"], "classes_unavailable");
  // Turned off means that nothing is created on disk either, not merely that requests are refused.
  EXPECT_FALSE(std::filesystem::exists(store / "pdfs/classes"));
  httplib::Result ready = service.Client().Get("/readyz");
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->status, 200) << "conversions go on without classes";
}

}  // namespace
