// A conversion from one client while another attacks, against the same
// conversion without the attack, in alternating rounds of the same run:
// the median of each and their ratio (target: at most 2, and every
// conversion answered 200). The attacks:
//   class:   200 clients previewing every 150 ms from one address, and a
//            user behind the same address asking for the page 12 times;
//   preview: 120 connections reading the widest preview at 1.5 KB/s (more
//            than the memory budget, even with previews cut at 1 MiB of
//            SVG), with no limit of connections an address;
//   zip:     130 connections reading zips of 16 ids at 1.5 KB/s, the
//            service allowed 1024 descriptors (128 files for connections,
//            so that 8 zips took them all while each entry held one);
//   metrics: 20 clients scraping /metrics in a loop, 50,000 PDFs in the
//            store.
// Usage: red_team_bench [SERVICE_PROGRAM] [ROUNDS] [ATTACK...]
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "http_request.h"
#include "postscript.h"
#include "raw_client.h"
#include "service_process.h"
#include "slow_reader.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string PreviewRequest(const std::string& source) {
  return RequestWith("POST", "/turtle/preview", "source=" + source,
                     "Content-Type: application/x-www-form-urlencoded\r\n");
}

const std::string kWidest = "STIFT+999999999+WH+20000+%5B+VW+999999999+RE+1+%5D";

// Threads that attack until the object goes.
class Attack {
 public:
  virtual ~Attack() {
    stop_ = true;
    for (std::thread& thread : threads_) thread.join();
  }
  // What the attack saw, for the report.
  virtual std::string Seen() const { return ""; }

 protected:
  void Run(int count, std::function<void(int)> body) {
    for (int i = 0; i < count; ++i) threads_.emplace_back(body, i);
  }
  std::atomic<bool> stop_{false};

 private:
  std::vector<std::thread> threads_;
};

class PreviewFlood : public Attack {
 public:
  explicit PreviewFlood(int port) {
    Run(200, [this, port](int i) {
      for (int n = 0; !stop_; ++n) {
        RawClient client(port, "127.0.0.2");
        client.Send(PreviewRequest("VW+" + std::to_string(10 + (i + n) % 90) + "+RE+45"));
        client.Read(10s);
        (client.reset() ? resets_ : answered_)++;
        std::this_thread::sleep_for(150ms);
      }
    });
    // A user behind the same address opens the page 12 times meanwhile.
    Run(1, [this, port](int) {
      std::this_thread::sleep_for(1s);
      for (int n = 0; n < 12 && !stop_; ++n) {
        RawClient client(port, "127.0.0.2");
        client.Send(RequestHead("GET", "/"));
        (StatusOf(client.Read(10s)) == 200 ? pages_ : pagesFailed_)++;
        std::this_thread::sleep_for(200ms);
      }
    });
  }
  std::string Seen() const override {
    return "previews answered " + std::to_string(answered_) + ", reset " + std::to_string(resets_) +
           "; GET / from the same address: " + std::to_string(pages_) + " served, " +
           std::to_string(pagesFailed_) + " failed";
  }

 private:
  std::atomic<int> answered_{0}, resets_{0}, pages_{0}, pagesFailed_{0};
};

// `count` connections, each asking for `request` again and again and
// reading its answer at 1.5 KB/s.
class SlowReaders : public Attack {
 public:
  SlowReaders(int port, int count, const std::string& request) {
    Run(count, [this, port, request](int) {
      while (!stop_) {
        SlowReader reader(port, request, SlowReader::Window{4096, 536, "127.0.0.2"});
        if (reader.Status(10s) != 200) {
          ++refused_;
          std::this_thread::sleep_for(200ms);  // and asks again
          continue;
        }
        ++taken_;
        while (!stop_ && reader.Take(1536, 1s)) std::this_thread::sleep_for(1s);
      }
    });
  }
  std::string Seen() const override {
    return "answers begun " + std::to_string(taken_) + ", refused " + std::to_string(refused_);
  }

 private:
  std::atomic<int> taken_{0}, refused_{0};
};

class Scrapers : public Attack {
 public:
  explicit Scrapers(int port) {
    Run(20, [this, port](int) {
      while (!stop_) {
        RawClient client(port, "127.0.0.2");
        client.Send("GET /metrics HTTP/1.0\r\n\r\n");
        if (StatusOf(client.Read(10s)) == 200) ++scrapes_;
      }
    });
  }
  std::string Seen() const override { return "scrapes " + std::to_string(scrapes_); }

 private:
  std::atomic<int> scrapes_{0};
};

struct Figures {
  std::vector<double> millis;
  int failed = 0;
};

// `count` conversions from 127.0.0.3, one after another.
void Convert(int port, int count, Figures& figures) {
  for (int i = 0; i < count; ++i) {
    const auto start = Clock::now();
    RawClient client(port, "127.0.0.3");
    client.Send(UploadRequest(kPage));
    const std::string answer = client.Read(20s);
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (StatusOf(answer) == 200 && answer.find("/tgetfile/") != std::string::npos)
      figures.millis.push_back(took);
    else
      ++figures.failed;
  }
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string IdOfLink(const std::string& page) {
  const size_t at = page.find("/tgetfile/");
  return at == std::string::npos ? "" : page.substr(at + 10, page.find(".pdf", at) - at - 10);
}

struct Scenario {
  const char* name;
  std::vector<std::string> launcher;  // before the service's program
  std::vector<std::string> flags;
  // Sets the store up before the service starts; the store's folder.
  std::function<void(const std::string& store)> prepare;
  std::function<std::unique_ptr<Attack>(int port, const std::string& id)> attack;
};

void Measure(const std::string& program, const Scenario& scenario, int rounds) {
  TempDir dir;
  const std::string store = dir / "store";
  ::mkdir(store.c_str(), 0700);
  if (scenario.prepare) scenario.prepare(store);
  std::vector<std::string> argv = scenario.launcher;
  argv.insert(argv.end(), {program, "--listen", "127.0.0.1:0", "--store", store});
  argv.insert(argv.end(), scenario.flags.begin(), scenario.flags.end());
  ServiceProcess service(Launch{argv, {"TMPDIR=" + dir.path()}});
  if (service.port() == 0) {
    std::printf("%s: the service did not start\n%s", scenario.name, service.Log().c_str());
    return;
  }
  RawClient uploader(service.port(), "127.0.0.4");
  uploader.Send(UploadRequest(NoisePages(1)));
  const std::string id = IdOfLink(uploader.Read(60s));
  Figures quiet, attacked;
  std::string seen;
  for (int round = 0; round < rounds; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      if ((round + turn) % 2 == 0) {
        Convert(service.port(), 9, quiet);
        continue;
      }
      std::unique_ptr<Attack> attack = scenario.attack(service.port(), id);
      std::this_thread::sleep_for(6s);  // under way
      Convert(service.port(), 9, attacked);
      seen = attack->Seen();
    }
  }
  const double without = Median(quiet.millis), with = Median(attacked.millis);
  std::printf(
      "%-8s a conversion from another client: %.1f ms under the attack, %.1f ms without, ratio "
      "%.2f (target: at most 2); failed %d of %d under the attack, %d of %d without\n"
      "         the attack: %s\n",
      scenario.name, with, without, without > 0 ? with / without : 0, attacked.failed,
      attacked.failed + static_cast<int>(attacked.millis.size()), quiet.failed,
      quiet.failed + static_cast<int>(quiet.millis.size()), seen.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = argc > 1 ? argv[1] : SERVICE_PROGRAM;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const std::vector<Scenario> scenarios = {
      {"class",
       {},
       {},
       nullptr,
       [](int port, const std::string&) { return std::make_unique<PreviewFlood>(port); }},
      // No connection limit, as behind a balancer: the shares alone hold it.
      {"preview",
       {},
       {"--max-per-peer", "0"},
       nullptr,
       [](int port, const std::string&) {
         return std::make_unique<SlowReaders>(port, 120, PreviewRequest(kWidest));
       }},
      {"zip",
       {"/usr/bin/prlimit", "--nofile=1024"},
       {},
       nullptr,
       [](int port, const std::string& id) {
         std::string target = "/zip?id=" + id;
         for (int i = 1; i < 16; ++i) target += "&id=" + id;
         return std::make_unique<SlowReaders>(port, 130, RequestHead("GET", target));
       }},
      {"metrics",
       {},
       {},
       [](const std::string& store) {
         for (int i = 0; i < 50000; ++i) {
           char id[33];
           std::snprintf(id, sizeof id, "%032x", i);
           std::ofstream(store + "/" + id + ".pdf") << "%PDF-1.4\n";
         }
       },
       [](int port, const std::string&) { return std::make_unique<Scrapers>(port); }},
  };
  for (const Scenario& scenario : scenarios) {
    bool chosen = argc <= 3;
    for (int i = 3; i < argc; ++i) chosen = chosen || scenario.name == std::string(argv[i]);
    if (chosen) Measure(program, scenario, rounds);
  }
}
