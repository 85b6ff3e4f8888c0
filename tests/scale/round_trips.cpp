/*
 * Makes round trips with real client programs and runs many of them on a pool of threads. A trip
 * uploads a page that bears its index, gets the PDF and looks for the same mark in its text; the
 * first step that fails fills in `failure` and ends the trip. Load's workers draw indices from a
 * shared atomic counter and write each result into that trip's own slot, so the results need no
 * lock as long as they are read after the join.
 */
#include "round_trips.h"

#include "eventually.h"
#include "process.h"
#include "temp_dir.h"

namespace {

const char kCurl[] = "/usr/bin/curl";

// The first quoted http:// link to a PDF. Searched for by hand: the load
// threads call this at once, and regular expressions built on several
// threads race in the standard library's locale cache.
std::string LinkIn(const std::string& page) {
  for (size_t start = page.find("\"http://"); start != std::string::npos;
       start = page.find("\"http://", start + 1)) {
    // The search starts behind the opening quote, so this finds the closing one; the link is what
    // lies between. Links to anything but a PDF under /tgetfile/ are passed over.
    const size_t end = page.find('"', start + 1);
    if (end == std::string::npos) break;
    const std::string link = page.substr(start + 1, end - start - 1);
    if (link.find("/tgetfile/") != std::string::npos && link.ends_with(".pdf")) return link;
  }
  return "";
}

// Whether the PDF is whole and shows the mark; empty, or what is wrong.
std::string CheckPdf(const std::string& path, const std::string& mark) {
  ProcessResult text = RunProcess({"/usr/bin/pdftotext", path, "-"});
  if (text.status != 0) return "not a readable PDF: " + text.err;
  if (text.out.find(mark) == std::string::npos) return "a PDF of another page: " + text.out;
  return "";
}

ProcessOptions TimedOut(int seconds, std::vector<std::string> env = {}) {
  ProcessOptions options;
  options.env = std::move(env);
  options.timeoutSeconds = seconds;
  return options;
}

Trip Download(Trip trip, const std::string& folder) {
  const std::string pdf = folder + "/" + std::to_string(trip.index) + ".pdf";
  // --fail turns an HTTP error into a failed exit, so an error page is not taken for a PDF. curl's
  // own limit is ten seconds shorter than the process's, which lets curl report a timeout itself.
  ProcessResult got =
      RunProcess({kCurl, "-sS", "--fail", "--max-time", "30", "-o", pdf, trip.link}, TimedOut(40));
  trip.failure = got.status == 0 ? CheckPdf(pdf, MarkFor(trip.index))
                                 : "download of " + trip.link + " failed: " + got.err;
  trip.ok = trip.failure.empty();
  return trip;
}

}  // namespace

std::string MarkFor(int index) { return "trip-" + std::to_string(index); }

std::string PageFor(int index) {
  return "%!PS\n/Helvetica findfont 24 scalefont setfont\n72 720 moveto (" + MarkFor(index) +
         ") show showpage\n";
}

Trip CurlTrip(const std::string& base, const std::string& folder, int index, TripStages& stages) {
  Trip trip;
  trip.index = index;
  const std::string source = folder + "/" + std::to_string(index) + ".ps";
  WriteFile(source, PageFor(index));
  // No --fail here: the page of an error answer reaches `failure` through the output, where a test
  // can look for a text such as "502 Bad Gateway".
  ProcessResult upload = RunProcess(
      {kCurl, "-sS", "--max-time", "60", "-F", "inputfile=@" + source, base + "/convert.cgi"},
      TimedOut(70));
  trip.link = LinkIn(upload.out);
  if (trip.link.empty()) {
    trip.failure = "upload failed: " + upload.err + upload.out;
    return trip;
  }
  // Started minus ended is the number of downloads under way. A failed upload returns above and
  // counts in neither.
  ++stages.downloadsStarted;
  trip = Download(trip, folder);
  ++stages.downloadsEnded;
  return trip;
}

Trip QuillarTrip(const std::string& proxy, const std::string& folder, int index) {
  Trip trip;
  trip.index = index;
  // The "q" keeps these files apart from CurlTrip's, which use the same indices and may share the
  // folder.
  const std::string source = folder + "/q" + std::to_string(index) + ".ps";
  const std::string pdf = folder + "/q" + std::to_string(index) + ".pdf";
  WriteFile(source, PageFor(index));
  ProcessResult run = RunProcess({QUILLAR_PROGRAM, source, pdf},
                                 TimedOut(90, {"http_proxy=" + proxy, "no_proxy=", "NO_PROXY="}));
  if (run.out.find("Done.\r\n") == std::string::npos) {
    trip.failure = "quillar said: " + run.out;
    return trip;
  }
  trip.failure = CheckPdf(pdf, MarkFor(index));
  trip.ok = trip.failure.empty();
  return trip;
}

Trip FetchAgain(const Trip& trip, const std::string& folder) {
  // The copy keeps the index, and with it the mark to look for; Download sets `failure` and `ok`
  // anew and overwrites the earlier PDF.
  Trip again = trip;
  again.ok = false;
  return Download(again, folder);
}

Load::Load(int count, int workers, std::chrono::seconds limit, Step step)
    : step_(std::move(step)), trips_(count) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (int i = 0; i < workers; ++i) workers_.emplace_back([this, deadline] { Work(deadline); });
}

Load::~Load() { Join(); }

void Load::Work(std::chrono::steady_clock::time_point deadline) {
  // Each index goes to exactly one worker. The counter may run past the end, as every worker that
  // finds no trip left has drawn one more index.
  for (int i = next_++; i < static_cast<int>(trips_.size()); i = next_++) {
    // Checked only between trips: one under way is not cut short, and the index just drawn keeps
    // its default Trip with index -1.
    if (std::chrono::steady_clock::now() >= deadline) break;
    trips_[i] = step_(i, stages_);
    // Counted after the result is stored, and for failed trips as well.
    ++ended_;
  }
}

bool Load::WaitForEnded(int count, std::chrono::seconds limit) {
  return Eventually([&] { return ended_ >= count; }, limit);
}

std::vector<Trip> Load::Finish() {
  Join();
  return trips_;
}

void Load::Join() {
  for (std::thread& worker : workers_) {
    // Finish joins first and the destructor comes here again, when the threads are no longer
    // joinable; joining one twice would throw.
    if (worker.joinable()) worker.join();
  }
}

std::vector<Trip> RunLoad(int count, int workers, std::chrono::seconds limit,
                          const Load::Step& step) {
  return Load(count, workers, limit, step).Finish();
}
