// The classes' store under a class handing in, and what its libraries
// cost a program's start; bench/classes runs both.
//   class_store_bench handins WHERE ROUNDS
//     30 pupils, each on a thread of its own, hand in three times within
//     about 10 s (all at once at 0 s, 5.05 s and 10.1 s, as when a teacher
//     says "hand in now"), against the same threads doing a one-row write
//     transaction through a pool of as many connections at the same
//     moments, all on one row; alternating, ROUNDS of each. WHERE is a folder (SQLite) or
//     a postgresql:// URI.
//   class_store_bench startup PROGRAM REFERENCE ROUNDS STARTS
//     the time of a start of PROGRAM and of REFERENCE, STARTS of each a
//     round, alternating which goes first.
#include "class_store.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "sql_class_store.h"
#include "sql_database.h"
#include "sql_pool.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kPupils = 30;
constexpr int kHandIns = 3;
constexpr milliseconds kBurstEvery{5050};  // just past the gap of 5 s per pupil key
constexpr unsigned kConnections = 4;       // as OpenClassStore opens by default

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

double Percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  size_t rank = static_cast<size_t>(share * static_cast<double>(values.size()) + 0.999999);
  return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

double Median(std::vector<double> values) { return Percentile(std::move(values), 0.5); }

// Runs `call(pupil)` on kPupils threads at once at each burst, and gives
// the duration of every call in milliseconds.
std::vector<double> Bursts(const std::function<void(int)>& call) {
  std::vector<double> times(kPupils * kHandIns);
  const Clock::time_point start = Clock::now() + milliseconds(50);
  std::vector<std::thread> threads;
  for (int pupil = 0; pupil < kPupils; ++pupil)
    threads.emplace_back([&, pupil] {
      for (int burst = 0; burst < kHandIns; ++burst) {
        std::this_thread::sleep_until(start + burst * kBurstEvery);
        Clock::time_point began = Clock::now();
        call(pupil);
        times[static_cast<size_t>(burst) * kPupils + static_cast<size_t>(pupil)] =
            Milliseconds(Clock::now() - began);
      }
    });
  for (auto& thread : threads) thread.join();
  return times;
}

std::string Code(int pupil, int version) {
  std::string code = "FARBE rot\nWH 36 [ VW " + std::to_string(pupil + 10) + " RE 10 ]\n";
  while (code.size() < 2000) code += "VW " + std::to_string(version) + " RE 90\n";
  return code;
}

// One round of hand-ins into a new class: their times, and whether every
// one was stored.
std::vector<double> HandInRound(ClassStore& store, int round, bool& stored) {
  Found<MadeClass> made = store.Make({"Bench " + std::to_string(round), "", "", "bench"});
  if (!made) throw std::runtime_error(ClassFaultName(made.fault));
  std::atomic<int> refused{0};
  std::atomic<int> handIn{0};
  std::vector<int> versions(kPupils, 0);
  std::vector<double> times = Bursts([&](int pupil) {
    const int version = ++versions[static_cast<size_t>(pupil)];
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
    while (svg.size() < 20000) svg += "<path d=\"M 10 10 L 20 20\"/>";
    svg += "</svg>";
    Found<HandInReceipt> receipt =
        store.HandIn({made.value.info.id, "bench-pupil-key-" + std::to_string(1000 + pupil),
                      "Pupil " + std::to_string(pupil), Code(pupil, version), svg, ""});
    ++handIn;
    if (!receipt) ++refused;
  });
  Found<std::vector<HandedIn>> list = store.HandIns(made.value.info.id, made.value.teacherToken);
  stored = refused == 0 && list.value.size() == kPupils &&
           std::all_of(list.value.begin(), list.value.end(), [](const HandedIn& entry) {
             return entry.count == kHandIns && entry.code.find("VW 3 RE 90") != std::string::npos;
           });
  return times;
}

// The same moments, each pupil's thread writing the one row that every
// thread writes, as a class's hand-ins all take their class's row lock.
std::vector<double> ReferenceRound(SqlPool& pool) {
  return Bursts([&](int) {
    pool.With([&](SqlDatabase& database) {
      SqlTransaction transaction(database);
      database.Run("UPDATE bench_reference SET n = n + 1 WHERE id = $1", {int64_t{1}});
      transaction.Commit();
      return 0;
    });
  });
}

int HandIns(const std::string& where, int rounds) {
  auto store = OpenClassStore(where, {}, WallClock(), kConnections);
  SqlPool pool([&] { return OpenSqlDatabase(where); }, kConnections);
  pool.With([](SqlDatabase& database) {
    database.Run("CREATE TABLE IF NOT EXISTS bench_reference (id BIGINT PRIMARY KEY, n BIGINT)",
                 {});
    return database.Run("INSERT INTO bench_reference (id, n) VALUES (1, 0) ON CONFLICT DO NOTHING",
                        {});
  });
  const char* engine = IsPostgresAddress(where) ? "PostgreSQL" : "SQLite";
  std::vector<double> ours95, ref95, ratios, ours50, ref50, oursMax;
  bool allStored = true;
  for (int round = 1; round <= rounds; ++round) {
    bool stored = false;
    std::vector<double> ours, ref;
    if (round % 2 == 1) {
      ours = HandInRound(*store, round, stored);
      ref = ReferenceRound(pool);
    } else {
      ref = ReferenceRound(pool);
      ours = HandInRound(*store, round, stored);
    }
    allStored = allStored && stored;
    ours95.push_back(Percentile(ours, 0.95));
    ref95.push_back(Percentile(ref, 0.95));
    ours50.push_back(Median(ours));
    ref50.push_back(Median(ref));
    oursMax.push_back(*std::max_element(ours.begin(), ours.end()));
    ratios.push_back(ours95.back() / std::max(ref95.back(), 0.001));
    std::printf(
        "  %-10s round %d: hand-in p50 %6.2f ms p95 %6.2f ms max %6.2f ms | "
        "one-row write p50 %6.2f ms p95 %6.2f ms | %s\n",
        engine, round, ours50.back(), ours95.back(), oursMax.back(), ref50.back(), ref95.back(),
        stored ? "all 90 stored" : "NOT ALL STORED");
  }
  std::printf(
      "%-10s %d pupils x %d hand-ins in %.1f s: hand-in p50 %.2f ms, p95 %.2f ms "
      "(target <= 100 ms), max %.2f ms | one-row write p95 %.2f ms | ratio of p95 %.2f, "
      "%d rounds, spread %.2f-%.2f | %s\n",
      engine, kPupils, kHandIns, Milliseconds(2 * kBurstEvery) / 1000, Median(ours50),
      Median(ours95), *std::max_element(oursMax.begin(), oursMax.end()), Median(ref95),
      Median(ratios), rounds, *std::min_element(ratios.begin(), ratios.end()),
      *std::max_element(ratios.begin(), ratios.end()),
      allStored ? "every hand-in stored" : "HAND-INS LOST");
  return allStored ? 0 : 1;
}

// The mean time of a start of `program`, over `starts` starts.
double StartTime(const char* program, int starts) {
  Clock::time_point began = Clock::now();
  for (int i = 0; i < starts; ++i) {
    pid_t child;
    char* argv[] = {const_cast<char*>(program), nullptr};
    if (posix_spawn(&child, program, nullptr, nullptr, argv, environ) != 0)
      throw std::runtime_error(std::string("cannot start ") + program);
    int status;
    waitpid(child, &status, 0);
  }
  return Milliseconds(Clock::now() - began) / starts;
}

int Startup(const char* program, const char* reference, int rounds, int starts) {
  std::vector<double> ours, ref, extra;
  for (int round = 1; round <= rounds; ++round) {
    double a, b;
    if (round % 2 == 1) {
      a = StartTime(program, starts);
      b = StartTime(reference, starts);
    } else {
      b = StartTime(reference, starts);
      a = StartTime(program, starts);
    }
    ours.push_back(a);
    ref.push_back(b);
    extra.push_back(a - b);
  }
  std::printf(
      "%s %.3f ms a start | %s %.3f ms | %+.3f ms (%.2fx), %d rounds of %d starts, "
      "spread %+.3f to %+.3f ms\n",
      program, Median(ours), reference, Median(ref), Median(extra), Median(ours) / Median(ref),
      rounds, starts, *std::min_element(extra.begin(), extra.end()),
      *std::max_element(extra.begin(), extra.end()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string what = argc > 1 ? argv[1] : "";
  try {
    if (what == "handins" && argc == 4) return HandIns(argv[2], std::stoi(argv[3]));
    if (what == "startup" && argc == 6)
      return Startup(argv[2], argv[3], std::stoi(argv[4]), std::stoi(argv[5]));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "class_store_bench: %s\n", error.what());
    return 1;
  }
  std::fprintf(stderr,
               "usage: class_store_bench handins WHERE ROUNDS\n"
               "       class_store_bench startup PROGRAM REFERENCE ROUNDS STARTS\n");
  return 2;
}
