/*
 * Feeds flag lists to ParseOptions and checks what comes back: the options when every flag is
 * accepted, otherwise no options, with a message and, in the first test, a status. The Parse
 * helper puts the program name in front, while the first test builds its argument array itself.
 * One test walks the text of Usage() and feeds each option named there back through the parser, so
 * the two are checked against each other. The tests share no state and can run in any order.
 */
#include "options.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

// Several values lie just past the range of an integer type, where a careless conversion would
// wrap into something plausible: 4294967297 is 2^32 + 1 and would become 1 in 32 bits, 65536 would
// become port 0 in 16 bits, and 18446744073709551616 is 2^64. The rest are negative or malformed,
// such as an address with no host.
TEST(Options, RefusesNumbersThatWouldOverflow) {
  const std::vector<std::string> cases[] = {
      {"--timeout", "10000000000"},
      {"--keep", "99999999999999999999"},
      {"--drain-grace", "1000000000000"},
      {"--max-upload", "18446744073709551616"},
      {"--jobs", "4294967297"},
      {"--max-per-peer", "-1"},
      {"--ready-fd", "2147483648"},
      {"--listen", "127.0.0.1:65536"},
      {"--drain-fetch", "-1"},
      {"--metrics-listen", "9100"},
      {"--metrics-listen", "[::1]:99999"},
  };
  for (const std::vector<std::string>& flags : cases) {
    std::vector<std::string> argv = {"conversion-service", flags[0], flags[1]};
    // The pointers lead into the strings of argv, so argv must be complete before they are taken:
    // growing it later could move the strings and leave args dangling.
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    ParsedOptions parsed = ParseOptions(static_cast<int>(args.size()), args.data());
    EXPECT_FALSE(parsed.options) << flags[0];
    EXPECT_EQ(parsed.status, 2);
    // The message has to name the flag, so that a row refused for some other reason does not pass.
    EXPECT_NE(parsed.message.find("bad value for " + flags[0]), std::string::npos)
        << parsed.message;
  }
}

// Takes the list by value because it inserts the program name and hands out writable pointers. The
// strings end with this call, so the result must own any text it carries.
ParsedOptions Parse(std::vector<std::string> argv) {
  argv.insert(argv.begin(), "conversion-service");
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  return ParseOptions(static_cast<int>(args.size()), args.data());
}

TEST(Options, ThePaperIsA4OrLetterAndA4ByDefault) {
  EXPECT_EQ(Parse({}).options->paper, "a4");
  EXPECT_EQ(Parse({}).options->codeMirror, "/usr/share/javascript/codemirror");
  EXPECT_EQ(Parse({"--paper", "letter"}).options->paper, "letter");
  EXPECT_EQ(Parse({"--paper", "a4", "--codemirror", "/opt/cm"}).options->codeMirror, "/opt/cm");
  // The match is exact: capitals, another known paper size and an empty value are all refused.
  for (const char* paper : {"A4", "legal", ""}) {
    ParsedOptions parsed = Parse({"--paper", paper});
    EXPECT_FALSE(parsed.options) << paper;
    EXPECT_NE(parsed.message.find("bad value for --paper"), std::string::npos) << parsed.message;
  }
  EXPECT_FALSE(Parse({"--codemirror", ""}).options);
}

// An accepted quota sets either bytes or percent and leaves the other 0, so a reader can tell
// which form was given: "1000000" gives 1000000 and 0, "100%" gives 0 and 100. Zero is refused in
// both forms, and a share must be a whole number from 1 to 100 directly followed by the sign.
TEST(Options, TheStoreQuotaIsBytesOrAShareOfTheFileSystemAndHalfByDefault) {
  const struct {
    std::vector<std::string> flags;
    bool ok;
    uint64_t bytes;
    unsigned percent;
  } cases[] = {
      {{}, true, 0, 50},
      {{"--store-quota", "1000000"}, true, 1000000, 0},
      {{"--store-quota", "100%"}, true, 0, 100},
      {{"--store-quota", "1%"}, true, 0, 1},
      {{"--store-quota", "0"}, false, 0, 0},
      {{"--store-quota", "0%"}, false, 0, 0},
      {{"--store-quota", "101%"}, false, 0, 0},
      {{"--store-quota", "%"}, false, 0, 0},
      {{"--store-quota", "50 %"}, false, 0, 0},
      {{"--store-quota", "1.5%"}, false, 0, 0},
      {{"--store-quota", "99999999999999999999"}, false, 0, 0},
  };
  for (const auto& c : cases) {
    ParsedOptions parsed = Parse(c.flags);
    // The default row has no flags, so reading flags[1] there would run past the end.
    const std::string what = c.flags.empty() ? "default" : c.flags[1];
    ASSERT_EQ(parsed.options.has_value(), c.ok) << what << ": " << parsed.message;
    if (!c.ok) {
      EXPECT_NE(parsed.message.find("bad value for --store-quota"), std::string::npos) << what;
      continue;
    }
    EXPECT_EQ(parsed.options->storeQuota.bytes, c.bytes) << what;
    EXPECT_EQ(parsed.options->storeQuota.percent, c.percent) << what;
  }
}

// The usage text and the parser come from one table: every option the
// synopsis names is read, and each shows the default it starts with.
TEST(Options, EveryOptionTheUsageNamesIsReadAndShowsItsDefault) {
  // A valid value for each placeholder the usage text may show. An option with a new placeholder
  // needs a row here, or the test stops at it.
  const std::map<std::string, std::string> values = {
      {"N", "1"},
      {"SECONDS", "1"},
      {"BYTES", "1"},
      {"HOST:PORT", "127.0.0.1:1"},
      {"DIR", "/srv"},
      {"PATH", "/srv"},
      {"NAME", "n1"},
      {"ADDRESS", "10.0.0.1"},
      {"FD", "3"},
      {"a4|letter", "letter"},
      {"BYTES|PERCENT%", "1%"},
      {"URI", "postgresql:///turtle2pdf?host=/run/postgresql"},
      {"DAYS", "14"},
  };
  const std::string usage = Usage();
  // Group 1 is the option and group 2 its placeholder, up to the closing bracket: "[--paper
  // a4|letter]" would give "--paper" and "a4|letter". Group 2 stays unmatched for an option that
  // takes no value.
  const std::regex option("\\[(--[a-z-]+)(?: ([^\\]]+))?\\]");
  int named = 0;
  for (std::sregex_iterator it(usage.begin(), usage.end(), option), end; it != end; ++it, ++named) {
    std::vector<std::string> argv = {(*it)[1]};
    if ((*it)[2].matched) {
      ASSERT_TRUE(values.count((*it)[2])) << (*it)[0];
      argv.push_back(values.at((*it)[2]));
    }
    ParsedOptions parsed = Parse(argv);
    EXPECT_TRUE(parsed.options) << (*it)[0] << ": " << parsed.message;
  }
  // Without a lower bound, a change in the layout of the usage text could make the pattern match
  // nothing and the loop pass without a check.
  EXPECT_GE(named, 20);
  const ServiceOptions defaults;
  // The expected texts are built from a default ServiceOptions, so a changed default must show up
  // in the usage text too.
  for (const std::string& shown : {"--max-upload BYTES      largest accepted upload (default " +
                                       std::to_string(defaults.maxUpload) + ")",
                                   "(default " + std::to_string(defaults.keep.count()) + ")",
                                   "(default " + std::to_string(defaults.maxPerPeer) + ")",
                                   "(default " + defaults.codeMirror + ")"})
    EXPECT_NE(usage.find(shown), std::string::npos) << shown;
  EXPECT_EQ(Parse({"--help"}).message, usage);
}

TEST(Options, MetricsListenTakesHostAndPortApartFromListen) {
  // The brackets only keep the address's colons apart from the port's, so they are gone from the
  // stored host.
  ParsedOptions parsed = Parse({"--metrics-listen", "[::1]:9100", "--listen", "0.0.0.0:8080"});
  ASSERT_TRUE(parsed.options) << parsed.message;
  EXPECT_EQ(parsed.options->metricsHost, "::1");
  EXPECT_EQ(parsed.options->metricsPort, 9100);
  EXPECT_EQ(parsed.options->host, "0.0.0.0");
  EXPECT_EQ(parsed.options->port, 8080);
}

}  // namespace

namespace {

// A bare number counts days and a trailing "s" makes it seconds: "1" is kept as 86400, "30s" as
// 30. Zero, fractions, other suffixes and a suffix with no number are refused.
TEST(Options, ClassesAreKeptForDaysOrSecondsInAFolderOrInPostgres) {
  const ServiceOptions defaults;
  EXPECT_EQ(defaults.classKeep, std::chrono::hours(14 * 24));
  EXPECT_EQ(defaults.classHandins, 500u);
  EXPECT_EQ(defaults.maxLines, 200000);
  const struct {
    std::vector<std::string> flags;
    long long keep;  // seconds; -1: refused
  } cases[] = {
      {{"--class-days", "1"}, 24 * 3600},    {{"--class-days", "30s"}, 30},
      {{"--class-days", "1s"}, 1},           {{"--class-days", "0"}, -1},
      {{"--class-days", "0s"}, -1},          {{"--class-days", "1.5"}, -1},
      {{"--class-days", "s"}, -1},           {{"--class-days", "3d"}, -1},
      {{"--class-days", "99999999999"}, -1},
  };
  for (const auto& c : cases) {
    ParsedOptions parsed = Parse(c.flags);
    ASSERT_EQ(parsed.options.has_value(), c.keep >= 0) << c.flags[1] << ": " << parsed.message;
    if (parsed.options) {
      EXPECT_EQ(parsed.options->classKeep.count(), c.keep) << c.flags[1];
    }
  }
  EXPECT_EQ(Parse({"--database", "postgres://db/classes"}).options->database,
            "postgres://db/classes");
  EXPECT_FALSE(Parse({"--database", "/srv/classes"}).options) << "a folder is --data's";
  // Folder and database exclude each other, so both together are refused even though the database
  // address has an accepted form.
  ParsedOptions both = Parse({"--data", "/srv/classes", "--database", "postgresql://db/x"});
  EXPECT_FALSE(both.options);
  EXPECT_NE(both.message.find("give one"), std::string::npos) << both.message;
}

}  // namespace
