// A class against a running service over HTTP, for bench/class-handins:
//   class_load handins HOST PORT ROUNDS
//     30 pupils, each on a thread and a connection of its own, hand in
//     three times within about 10 s (all at once at 0 s, 5.2 s and
//     10.4 s, as when a teacher says "hand in now"), against the same
//     threads asking for a preview of the same code at the same moments:
//     the drawing alone, without the class. Alternating, ROUNDS of each, a
//     new class each round. Checks that every hand-in was stored.
//   class_load print HOST PORT ROUNDS
//     a class of 30 pupils' drawings printed as one PDF, against the same
//     30 drawings converted one after another by POST /turtle; alternating.
#include <httplib.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kPupils = 30;
constexpr int kHandIns = 3;
// Past the gap of 5 s per pupil key, counted from when the store took the
// last one, which a burst's queue may have kept some 100 ms.
constexpr milliseconds kBurstEvery{5200};

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

double Percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  size_t rank = static_cast<size_t>(share * static_cast<double>(values.size()) + 0.999999);
  return values[std::min(values.size(), std::max<size_t>(rank, 1)) - 1];
}

double Median(std::vector<double> values) { return Percentile(std::move(values), 0.5); }

// A pupil's drawing: different for each, as a class's are.
std::string CodeOf(int pupil) {
  return "FARBE " + std::string(pupil % 2 ? "rot" : "blau") + " WH " + std::to_string(5 + pupil) +
         " [ VW " + std::to_string(100 + 3 * pupil) + " RE " +
         std::to_string(360 / (5 + pupil) + 1) + " ]";
}

struct Server {
  std::string host;
  int port;
  httplib::Client Client() const {
    httplib::Client client(host, port);
    client.set_read_timeout(std::chrono::seconds(60));
    return client;
  }
};

nlohmann::json MakeClass(const Server& server, const std::string& title) {
  httplib::Result made = server.Client().Post("/classes", {{"Accept", "application/json"}},
                                              httplib::Params{{"title", title}});
  if (!made || made->status != 201) {
    std::fprintf(stderr, "no class: %s\n", made ? made->body.c_str() : "no answer");
    std::exit(1);
  }
  return nlohmann::json::parse(made->body);
}

std::string Key(int pupil) { return "bench-pupil-key-" + std::to_string(100 + pupil); }

// One round: every pupil's answers' times, and how many were not 200.
struct Round {
  std::vector<double> times;
  int failed = 0;
};

// Every pupil does `one` at the same moments, three times.
Round Bursts(const Server& server, const std::function<bool(httplib::Client&, int)>& one) {
  Round round;
  std::vector<std::vector<double>> times(kPupils);
  std::vector<int> failed(kPupils, 0);
  std::barrier start(kPupils);
  const Clock::time_point zero = Clock::now() + milliseconds(200);
  std::vector<std::thread> pupils;
  for (int p = 0; p < kPupils; ++p) {
    pupils.emplace_back([&, p] {
      httplib::Client client = server.Client();
      start.arrive_and_wait();
      for (int i = 0; i < kHandIns; ++i) {
        std::this_thread::sleep_until(zero + i * kBurstEvery);
        const Clock::time_point asked = Clock::now();
        if (!one(client, p)) ++failed[p];
        times[p].push_back(Milliseconds(Clock::now() - asked));
      }
    });
  }
  for (std::thread& pupil : pupils) pupil.join();
  for (int p = 0; p < kPupils; ++p) {
    round.times.insert(round.times.end(), times[p].begin(), times[p].end());
    round.failed += failed[p];
  }
  return round;
}

int HandIns(const Server& server, int rounds) {
  std::vector<double> handIns, previews;
  int failed = 0, lost = 0;
  for (int r = 0; r < 2 * rounds; ++r) {
    if (r % 2 == 0) {
      const nlohmann::json klass = MakeClass(server, "Bench " + std::to_string(r));
      const std::string path = "/classes/" + klass["id"].get<std::string>() + "/handins";
      Round round = Bursts(server, [&](httplib::Client& client, int p) {
        httplib::Result in = client.Post(
            path, {{"Accept", "application/json"}},
            httplib::Params{
                {"pupil", Key(p)}, {"name", "Pupil " + std::to_string(p)}, {"code", CodeOf(p)}});
        if (in && in->status == 200) return true;
        std::fprintf(stderr, "a hand-in failed: %s\n", in ? in->body.c_str() : "no answer");
        return false;
      });
      handIns.insert(handIns.end(), round.times.begin(), round.times.end());
      failed += round.failed;
      // Every pupil's three hand-ins are stored.
      httplib::Result list = server.Client().Get(
          path, {{"Accept", "application/json"},
                 {"Authorization", "Bearer " + klass["teacherToken"].get<std::string>()}});
      const nlohmann::json stored = nlohmann::json::parse(list ? list->body : "{}", nullptr, false);
      int counted = 0;
      if (stored.contains("handIns"))
        for (const nlohmann::json& in : stored["handIns"]) counted += in["count"].get<int>();
      lost += kPupils * kHandIns - counted;
    } else {
      Round round = Bursts(server, [&](httplib::Client& client, int p) {
        httplib::Result preview =
            client.Post("/turtle/preview", httplib::Params{{"source", CodeOf(p)}});
        return preview && preview->status == 200;
      });
      previews.insert(previews.end(), round.times.begin(), round.times.end());
    }
  }
  const double p95 = Percentile(handIns, 0.95);
  std::printf(
      "handins: %d rounds of %d pupils x %d | hand-in p50 %.1f ms p95 %.1f ms max %.1f ms | "
      "preview (reference) p50 %.1f ms p95 %.1f ms | ratio of p95 %.2f | failed %d, not "
      "stored %d (target: p95 <= 100 ms, all stored)\n",
      rounds, kPupils, kHandIns, Median(handIns), p95, Percentile(handIns, 1.0), Median(previews),
      Percentile(previews, 0.95), p95 / Percentile(previews, 0.95), failed, lost);
  return failed == 0 && lost == 0 ? 0 : 1;
}

int Print(const Server& server, int rounds) {
  const nlohmann::json klass = MakeClass(server, "Bench print");
  const std::string path = "/classes/" + klass["id"].get<std::string>();
  const httplib::Headers teacher = {
      {"Authorization", "Bearer " + klass["teacherToken"].get<std::string>()}};
  for (int p = 0; p < kPupils; ++p) {
    httplib::Result in = server.Client().Post(
        path + "/handins",
        httplib::Params{
            {"pupil", Key(p)}, {"name", "Pupil " + std::to_string(p)}, {"code", CodeOf(p)}});
    if (!in || in->status != 200) return std::fprintf(stderr, "hand-in %d failed\n", p), 1;
  }
  std::vector<double> prints, conversions;
  for (int r = 0; r < 2 * rounds; ++r) {
    const Clock::time_point asked = Clock::now();
    if (r % 2 == 0) {
      httplib::Result pdf = server.Client().Get(path + "/print.pdf", teacher);
      if (!pdf || pdf->status != 200 || pdf->body.rfind("%PDF-", 0) != 0)
        return std::fprintf(stderr, "no print\n"), 1;
      prints.push_back(Milliseconds(Clock::now() - asked));
    } else {
      httplib::Client client = server.Client();
      for (int p = 0; p < kPupils; ++p) {
        httplib::Result pdf = client.Post("/turtle", {{"Accept", "application/json"}},
                                          httplib::Params{{"source", CodeOf(p)}});
        if (!pdf || pdf->status != 200) return std::fprintf(stderr, "no conversion\n"), 1;
      }
      conversions.push_back(Milliseconds(Clock::now() - asked));
    }
  }
  std::printf(
      "print: %d pupils' drawings in one PDF %.0f ms (best %.0f ms) | %d conversions one after "
      "another (reference) %.0f ms (best %.0f ms) | ratio of medians %.2f (target: at most "
      "3000 ms)\n",
      kPupils, Median(prints), Percentile(prints, 0), kPupils, Median(conversions),
      Percentile(conversions, 0), Median(prints) / Median(conversions));
  return Median(prints) <= 3000 ? 0 : 1;
}

}  // namespace

// A bad argument ends the bench with std::stoi's exception, as it should.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
  if (argc != 5) {
    std::fprintf(stderr, "usage: class_load handins|print HOST PORT ROUNDS\n");
    return 2;
  }
  const Server server{argv[2], std::stoi(argv[3])};
  const int rounds = std::stoi(argv[4]);
  const std::string part = argv[1];
  if (part == "handins") return HandIns(server, rounds);
  if (part == "print") return Print(server, rounds);
  std::fprintf(stderr, "usage: class_load handins|print HOST PORT ROUNDS\n");
  return 2;
}
