/*
 * Turns the command line into a ServiceOptions and writes the usage text, both from one table of
 * options. A row of the table carries a reader, which stores the value in the options and tells
 * whether it is acceptable; small factories make the common readers and default texts from
 * pointers to members. ParseOptions finds the row for each argument, lets it read the value, and
 * afterwards settles what depends on more than one option. Usage goes through the same table
 * twice, for the synopsis and for the help, with the defaults of a fresh ServiceOptions.
 */
#include "options.h"

#include <charconv>
#include <cstdint>
#include <functional>
#include <string_view>
#include <thread>
#include <vector>

#include "host_name.h"
#include "sql_database.h"

#ifndef TURTLE2PDF_VERSION
// Must be a string literal where the build defines it, as --version joins it to other text.
#define TURTLE2PDF_VERSION "unknown"
#endif

namespace {

// Upper bounds that keep deadlines and sizes far from overflowing.
constexpr long long kMostSeconds = 10LL * 365 * 24 * 3600;
// 1 TiB, which also bounds --max-pdf and --memory-budget.
constexpr size_t kMostUpload = size_t{1} << 40;
constexpr size_t kWidth = 80;       // of the usage text
constexpr size_t kHelpColumn = 26;  // where an option's help starts

template <typename Number>
bool ReadNumber(std::string_view text, Number& value, Number smallest, Number largest) {
  // from_chars skips no spaces and takes no plus sign, and the test of `end` refuses text left
  // over, as in "12k". The value is stored before its range is checked: "0" for --jobs is written
  // and then refused. After false, the target must therefore not be used.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= smallest &&
         value <= largest;
}

// "1000000" bytes, or "50%" of the store's file system.
bool ReadQuota(std::string_view text, StoreQuota& quota) {
  // What an earlier --store-quota set is dropped first, so that "50%" after "1000000" does not
  // leave the old byte count beside the percentage.
  quota = {};
  if (!text.empty() && text.back() == '%')
    return ReadNumber(text.substr(0, text.size() - 1), quota.percent, 1u, 100u);
  return ReadNumber(text, quota.bytes, uint64_t{1}, uint64_t{1} << 60);
}

bool ReadListen(std::string_view text, std::string& hostRead, int& portRead) {
  // The last colon divides host from port, since an IPv6 address has colons of its own:
  // "[::1]:8080" gives "[::1]" and "8080", and the brackets are then taken off to leave "::1". An
  // empty host, as in ":8080", is refused.
  size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string_view host = text.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  hostRead = std::string(host);
  std::optional<int> port = PortNumber(text.substr(colon + 1));
  if (port) portRead = *port;
  return port.has_value();
}

using Reader = std::function<bool(std::string_view value, ServiceOptions& options)>;
using Shown = std::function<std::string(const ServiceOptions& defaults)>;

// One option: its name, the value it takes (empty for a switch), what it
// does, its default as the usage shows it, and how its value is read.
struct Flag {
  std::string_view name;
  std::string_view value;
  std::string_view help;
  Shown shown;  // "default …" as the usage shows it; empty: no default is shown
  Reader read;  // a switch's is called with an empty value
};

// Number is deduced from the member and from both bounds, so the bounds must have exactly the
// member's type: 1u for an unsigned, size_t{1} for a size_t, 1L for a long. The lambda copies all
// three, as it is called long after this function has returned.
template <typename Number>
Reader NumberOf(Number ServiceOptions::*member, Number smallest, Number largest) {
  return [=](std::string_view value, ServiceOptions& options) {
    return ReadNumber(value, options.*member, smallest, largest);
  };
}

Reader SecondsOf(std::chrono::seconds ServiceOptions::*member, long long smallest) {
  return [=](std::string_view value, ServiceOptions& options) {
    // Read into a plain number first, because a duration cannot be parsed directly; the member is
    // left alone when the text is refused.
    long long seconds = 0;
    if (!ReadNumber(value, seconds, smallest, kMostSeconds)) return false;
    options.*member = std::chrono::seconds(seconds);
    return true;
  };
}

// Whole days, or seconds written "30s" to try expiry out.
bool ReadKeep(std::string_view text, std::chrono::seconds& keep) {
  long long value = 0;
  if (!text.empty() && text.back() == 's') {
    if (!ReadNumber(text.substr(0, text.size() - 1), value, 1LL, kMostSeconds)) return false;
    keep = std::chrono::seconds(value);
    return true;
  }
  // The limit is divided by a day's seconds, giving 3650 days, so the product below cannot pass
  // kMostSeconds. "2" becomes 172800 seconds.
  if (!ReadNumber(text, value, 1LL, kMostSeconds / (24 * 3600))) return false;
  keep = std::chrono::seconds(value * 24 * 3600);
  return true;
}

// Any text but the empty one.
Reader TextOf(std::string ServiceOptions::*member) {
  return [=](std::string_view value, ServiceOptions& options) {
    // Stored before the test for emptiness, which does no harm because ParseOptions gives up its
    // options when a reader returns false.
    options.*member = std::string(value);
    return !value.empty();
  };
}

// For switches that turn off something that is on by default; the value is ignored and reading
// cannot fail.
Reader Clears(bool ServiceOptions::*member) {
  return [=](std::string_view, ServiceOptions& options) {
    options.*member = false;
    return true;
  };
}

// For plain numbers. Durations and strings, which std::to_string does not take, have the overloads
// below, and those are preferred to the template.
template <typename Number>
Shown DefaultOf(Number ServiceOptions::*member) {
  return
      [=](const ServiceOptions& options) { return "default " + std::to_string(options.*member); };
}

Shown DefaultOf(std::chrono::seconds ServiceOptions::*member) {
  return [=](const ServiceOptions& options) {
    return "default " + std::to_string((options.*member).count());
  };
}

Shown DefaultOf(std::string ServiceOptions::*member) {
  return [=](const ServiceOptions& options) { return "default " + options.*member; };
}

// A default that is a rule rather than a value.
Shown Described(std::string_view text) {
  // Only the view is captured, not the characters, so the text must live as long as the table.
  // String literals do.
  return [=](const ServiceOptions&) { return "default: " + std::string(text); };
}

const std::vector<Flag>& Flags() {
  using O = ServiceOptions;
  // Built at the first call and kept until exit, so references and pointers to its rows stay good.
  // The order of the rows is the order of the usage text. A row with {} in place of a default
  // shows none.
  static const std::vector<Flag> flags = {
      {"--listen", "HOST:PORT", "address to listen on",
       [](const O& o) { return "default " + o.host + ":" + std::to_string(o.port); },
       [](std::string_view value, O& o) { return ReadListen(value, o.host, o.port); }},
      {"--store", "DIR", "folder for the finished PDFs",
       Described("a private folder made at start and removed at exit"), TextOf(&O::store)},
      {"--jobs", "N", "conversions at once", Described("the number of cores"),
       NumberOf(&O::jobs, 1u, kMostJobs)},
      {"--timeout", "SECONDS",
       "time a conversion may take from the end of its upload, the wait for a job slot included",
       DefaultOf(&O::timeout), SecondsOf(&O::timeout, 1)},
      {"--max-upload", "BYTES", "largest accepted upload", DefaultOf(&O::maxUpload),
       NumberOf(&O::maxUpload, size_t{1}, kMostUpload)},
      {"--max-pdf", "BYTES", "largest PDF a conversion may make", Described("--max-upload"),
       NumberOf(&O::maxPdf, size_t{1}, kMostUpload)},
      {"--max-pages", "N", "most pages a PDF may have; 0: any number", DefaultOf(&O::maxPages),
       NumberOf(&O::maxPages, 0u, unsigned{UINT32_MAX})},
      {"--memory-budget", "BYTES",
       "answers held in memory until their clients take them, at most; beyond, requests get 503",
       DefaultOf(&O::memoryBudget), NumberOf(&O::memoryBudget, size_t{1}, kMostUpload)},
      {"--store-quota", "BYTES|PERCENT%",
       "the most all files in the store may take, every instance's",
       [](const O& o) {
         // A percentage other than 0 is what counts; the byte count is shown only without one.
         return "default " + (o.storeQuota.percent ? std::to_string(o.storeQuota.percent) +
                                                         "% of the store's file system"
                                                   : std::to_string(o.storeQuota.bytes));
       },
       [](std::string_view value, O& o) { return ReadQuota(value, o.storeQuota); }},
      {"--keep", "SECONDS", "how long a PDF stays available", DefaultOf(&O::keep),
       SecondsOf(&O::keep, 1)},
      {"--drain-grace", "SECONDS",
       "after a stop signal, how long to go on taking requests while /readyz says 503",
       DefaultOf(&O::drainGrace), SecondsOf(&O::drainGrace, 0)},
      {"--drain-fetch", "SECONDS",
       "then, how long downloads and pages are still served for the links given out last",
       DefaultOf(&O::drainFetch), SecondsOf(&O::drainFetch, 0)},
      {"--node",
       "NAME",
       "this instance's name, put in front of every id",
       {},
       [](std::string_view value, O& o) {
         o.node = std::string(value);
         return IsNodeName(value);
       }},
      {"--no-sweep", "", "leave deleting expired PDFs to another instance", {}, Clears(&O::sweep)},
      {"--trusted-proxy",
       "ADDRESS",
       "the balancer whose X-Forwarded-Proto and X-Forwarded-For are believed",
       {},
       TextOf(&O::trustedProxy)},
      {"--compiler", "PATH", "the turtle compiler", Described("beside this program"),
       TextOf(&O::compiler)},
      {"--max-per-peer", "N",
       "connections one address may hold, more get 503; 0: no limit, as behind a balancer",
       DefaultOf(&O::maxPerPeer), NumberOf(&O::maxPerPeer, 0u, 1u << 20)},
      {"--warm",
       "N",
       "instead of forking Ghostscript for each job, keep N Ghostscripts started ahead, waiting "
       "for jobs (at most one for each free job slot; 0: a fresh one for each job)",
       {},
       [](std::string_view value, O& o) {
         // Set whatever the number is, so that --warm 0 still chooses fresh Ghostscripts over
         // forked ones and differs from leaving --warm out.
         o.startedAhead = true;
         return ReadNumber(value, o.warm, 0u, kMostJobs);
       }},
      {"--no-refill",
       "",
       "with Ghostscripts started ahead, start none to replace one taken by a job",
       {},
       [](std::string_view, O& o) {
         // Chooses Ghostscripts started ahead even without --warm, whose number then keeps its
         // default.
         o.startedAhead = true;
         o.refill = false;
         return true;
       }},
      {"--ready-fd",
       "FD",
       "write \"listening on HOST:PORT\" to FD once listening",
       {},
       NumberOf(&O::readyFd, 0, 1 << 20)},
      {"--metrics-listen",
       "HOST:PORT",
       "serve GET /metrics there, and not on --listen",
       {},
       [](std::string_view value, O& o) {
         // ReadListen refuses an empty host, so a non-empty metricsHost is enough to show that
         // this option was given.
         return ReadListen(value, o.metricsHost, o.metricsPort);
       }},
      {"--paper", "a4|letter", "the page size of conversions and drawings", DefaultOf(&O::paper),
       [](std::string_view value, O& o) {
         o.paper = std::string(value);
         return value == "a4" || value == "letter";
       }},
      {"--codemirror", "DIR", "the editor component the page loads; without it, a text area",
       DefaultOf(&O::codeMirror), TextOf(&O::codeMirror)},
      {"--qrcode", "DIR",
       "the QR code generator the page loads for share links; without it, links have no QR code",
       DefaultOf(&O::qrCode), TextOf(&O::qrCode)},
      {"--no-classes",
       "",
       "keep no classes and open no database: the class routes say so (for a run of one drawing)",
       {},
       Clears(&O::classes)},
      {"--data", "DIR", "folder of the classes' SQLite database",
       Described("classes/ in --store; without --store, a folder that lasts for the run"),
       TextOf(&O::data)},
      {"--database",
       "URI",
       "keep the classes in the PostgreSQL database at this postgresql:// URI instead, shared by "
       "every instance using it",
       {},
       [](std::string_view value, O& o) {
         o.database = std::string(value);
         return IsPostgresAddress(value);
       }},
      {"--class-days", "DAYS",
       "how long a class and its hand-ins are kept from its making (\"30s\": seconds, to try it "
       "out)",
       [](const O& o) { return "default " + std::to_string(o.classKeep.count() / (24 * 3600)); },
       [](std::string_view value, O& o) { return ReadKeep(value, o.classKeep); }},
      {"--class-handins", "N", "pupils who may hand in to one class", DefaultOf(&O::classHandins),
       NumberOf(&O::classHandins, 1u, 100000u)},
      {"--max-lines", "N",
       "lines of each drawing a class's print shows; the rest is cut, and said so",
       DefaultOf(&O::maxLines), NumberOf(&O::maxLines, 1L, 100000000L)},
  };
  return flags;
}

// `words` after `line`, broken into lines of at most kWidth (a longer
// word stands alone), each after the first indented by `indent`.
std::string Wrapped(std::string line, size_t indent, std::string_view words) {
  std::string text;
  // Keeps a word that is too long by itself from leaving an empty line before it, and keeps a
  // space from being added after the indent or after the caller's padded `line`.
  bool bare = true;  // no word on `line` yet
  while (!words.empty()) {
    const size_t space = words.find(' ');
    const std::string_view word = words.substr(0, space);
    // Without another space this was the last word, and the empty view ends the loop.
    words = space == std::string_view::npos ? "" : words.substr(space + 1);
    // The 1 is the space before the word: after 77 characters a word of 2 makes 80 and stays,
    // while a word of 3 makes 81 and goes to the next line.
    if (!bare && line.size() + 1 + word.size() > kWidth) {
      text += line + "\n";
      line = std::string(indent, ' ');
      bare = true;
    }
    if (!bare) line += ' ';
    line += word;
    bare = false;
  }
  return text + line + "\n";
}

// "[--jobs N]" for an option with a value, "[--no-sweep]" for a switch.
std::string Synopsis(const Flag& flag) {
  return "[" + std::string(flag.name) + (flag.value.empty() ? "" : " " + std::string(flag.value)) +
         "]";
}

}  // namespace

std::string Usage() {
  const ServiceOptions defaults;
  constexpr std::string_view kProgram = "usage: conversion-service ";
  // Each [option] stays whole on its line.
  std::string usage, line(kProgram);
  for (const Flag& flag : Flags()) {
    const std::string item = Synopsis(flag);
    // A line longer than kProgram already holds an option. Only such a line is broken, so an
    // option too wide for any line would not leave a blank one behind. After a break the line is
    // just the indent, and the next option follows without a space.
    if (line.size() > kProgram.size() && line.size() + 1 + item.size() > kWidth) {
      usage += line + "\n";
      line = std::string(kProgram.size(), ' ');
    } else if (line.size() > kProgram.size()) {
      line += " ";
    }
    line += item;
  }
  // The last line is still unwritten when the loop ends.
  usage += line +
           "\n\n"
           "Converts PostScript uploaded to POST /convert.cgi, and turtle drawings sent\n"
           "to POST /turtle, into PDF with Ghostscript and serves it under /tgetfile/.\n\n";
  for (const Flag& flag : Flags()) {
    std::string head = "  " + std::string(flag.name);
    if (!flag.value.empty()) head += " " + std::string(flag.value);
    // Pads the head to the help column, or adds two spaces where it comes too close. "  --jobs N"
    // has 10 characters and gets 16 spaces; "  --trusted-proxy ADDRESS" has 25, so its help starts
    // at 27 instead of 26.
    head += head.size() + 2 > kHelpColumn ? "  " : std::string(kHelpColumn - head.size(), ' ');
    std::string help(flag.help);
    if (flag.shown) help += " (" + flag.shown(defaults) + ")";
    usage += Wrapped(head, kHelpColumn, help);
  }
  // These two have no row in the table, as ParseOptions answers them itself.
  return usage + "  --help, --version\n";
}

// Returns either the options or a message with an exit status: 0 for --help and --version, 2 for a
// mistake. Arguments are read from left to right and the first mistake ends the reading, so --help
// after an unknown option is not reached. An option given twice is read twice, and the later value
// stands.
ParsedOptions ParseOptions(int argc, char** argv) {
  ServiceOptions options;
  auto fail = [](const std::string& why) {
    return ParsedOptions{std::nullopt, "conversion-service: " + why + "\n" + Usage(), 2};
  };
  for (int i = 1; i < argc; ++i) {
    std::string_view name = argv[i];
    if (name == "--help") return {std::nullopt, Usage(), 0};
    if (name == "--version")
      return {std::nullopt, std::string("conversion-service ") + TURTLE2PDF_VERSION + "\n", 0};
    const Flag* flag = nullptr;
    for (const Flag& known : Flags()) {
      if (known.name == name) flag = &known;
    }
    if (!flag) return fail("unknown option: " + std::string(name));
    // An empty value name marks a switch, which must not use up the next argument. Its reader's
    // result is not looked at.
    if (flag->value.empty()) {
      flag->read("", options);
      continue;
    }
    if (i + 1 >= argc) return fail("missing value for " + std::string(name));
    // The next argument is the value even if it begins with dashes, and the step keeps the loop
    // from taking it for an option's name.
    std::string_view value = argv[++i];
    if (!flag->read(value, options))
      return fail("bad value for " + std::string(name) + ": " + std::string(value));
  }
  // Checked after the loop, so the order of the two options does not matter.
  if (!options.data.empty() && !options.database.empty())
    return fail("--data and --database both say where classes are kept: give one");
  // The reader refuses 0, so 0 here means that --max-pdf was not given. This waits until all
  // arguments are read because --max-upload may come last: --max-upload 5000000 alone also allows
  // PDFs of 5000000 bytes.
  if (options.maxPdf == 0) options.maxPdf = options.maxUpload;
  // hardware_concurrency may return 0 when the number of cores is not known; one job is then the
  // least.
  if (options.jobs == 0) options.jobs = std::max(1u, std::thread::hardware_concurrency());
  return {options, "", 0};
}
