// The HTTP front's figures: an upload's time beside 200 connections that
// trickle their heads, against the same upload alone; the service's memory
// under header floods and under 200 unfinished large uploads; how long
// SIGTERM takes with trickling connections; given a reference build of the
// service, what a connection costs beside it.
// Usage: front_bench [SERVICE_PROGRAM [REFERENCE_SERVICE_PROGRAM]]
#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "front_fixture.h"
#include "service_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kUpload = [] {
  const std::string body =
      "--b\r\nContent-Disposition: form-data; name=\"inputfile\"\r\n\r\n"
      "%!PS\n72 72 moveto 200 200 lineto stroke showpage\n\r\n--b--\r\n";
  return "POST /convert.cgi HTTP/1.0\r\nHost: localhost\r\n"
         "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}();

// Seconds until the answer to an upload from 127.0.0.2; best of three,
// each given at most 30 s (then 30 is reported).
double UploadSeconds(int port) {
  double best = 30;
  for (int i = 0; i < 3; ++i) {
    auto start = Clock::now();
    RawClient client(port, "127.0.0.2");
    client.Send(kUpload);
    int status = StatusOf(client.Read(30s));
    double took = std::chrono::duration<double>(Clock::now() - start).count();
    if (status == 200) best = std::min(best, took);
  }
  return best;
}

class Tricklers {
 public:
  Tricklers(int port, int count) {
    for (int i = 0; i < count; ++i) {
      threads_.emplace_back([this, port] {
        RawClient client(port);
        const std::string head = "GET / HTTP/1.1\r\nHost: localhost\r\nX-Slow: yes\r\n\r\n";
        for (size_t at = 0; !stop_ && at < head.size() && client.Send(head.substr(at, 1)); ++at) {
          client.Read(1s);
          if (client.closed()) return;
        }
      });
    }
  }
  ~Tricklers() {
    stop_ = true;
    for (std::thread& thread : threads_) thread.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

long FloodGrowthKiB(Service& service) {
  auto flood = [&] {
    RawClient client(service.port);
    client.Send("GET / HTTP/1.1\r\nHost: a\r\n");
    std::string lines;
    for (int i = 0; i < 1000; ++i)
      lines += "X-" + std::to_string(i) + ": " + std::string(1000, 'v') + "\r\n";
    for (int i = 0; i < 20 && client.Send(lines); ++i) {
    }
    client.Read(5s);
  };
  flood();
  long before = ResidentKiB(service.pid());
  std::vector<std::future<void>> floods;
  for (int i = 0; i < 40; ++i) floods.push_back(std::async(std::launch::async, flood));
  for (auto& done : floods) done.get();
  long after = ResidentKiB(service.pid());
  std::printf("header floods: RSS %ld KiB before, %ld KiB after 40 floods of 20 MB heads\n", before,
              after);
  return after - before;
}

// 200 uploads announcing 64 MiB each from 7 loopback addresses, each
// having sent 1 MiB and then keeping above the least rate: the service's
// resident memory beyond its idle size, in KiB.
long UnfinishedUploadsGrowthKiB(const std::string& program) {
  // Slots and places for all of them, so that none is refused at its head.
  Service service({"--jobs", "50"}, {}, program);
  if (service.port == 0) return -1;
  std::this_thread::sleep_for(1s);
  const long idle = ResidentKiB(service.pid());
  const std::string head =
      "POST /convert.cgi HTTP/1.1\r\nHost: localhost\r\n"
      "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: " +
      std::to_string(64 << 20) + "\r\n\r\n";
  const std::string mebibyte(1 << 20, '-');
  std::vector<std::unique_ptr<RawClient>> uploads;
  int sent = 0;
  for (int i = 0; i < 200; ++i) {
    const std::string from = "127.0.0." + std::to_string(2 + i % 7);
    uploads.push_back(std::make_unique<RawClient>(service.port, from.c_str()));
    sent += uploads.back()->Send(head + mebibyte);
  }
  for (int second = 0; second < 3; ++second) {
    std::this_thread::sleep_for(1s);
    for (auto& upload : uploads) upload->Send(std::string(2048, '-'));
  }
  const long loaded = ResidentKiB(service.pid());
  int open = 0;
  for (auto& upload : uploads) {
    upload->Read(std::chrono::milliseconds(1));
    open += !upload->closed();
  }
  std::printf(
      "200 unfinished 64 MiB uploads from 7 addresses, 1 MiB sent each (%d sent, %d still "
      "open): RSS %ld KiB idle, %ld KiB loaded, %ld KiB beyond idle (target: at most 65536)\n",
      sent, open, idle, loaded, loaded - idle);
  return loaded - idle;
}

// Microseconds a GET /healthz takes: with a new client each time, or
// all from one client that keeps its connection open when the service
// lets it; the best of `rounds`, each of at most 1000 requests and 20 s.
double MicrosPerRequest(int port, bool keepAlive) {
  constexpr int kRequests = 1000;
  httplib::Client kept("127.0.0.1", port);
  kept.set_keep_alive(true);
  const auto start = Clock::now();
  int done = 0;
  for (; done < kRequests && Clock::now() - start < 20s; ++done) {
    httplib::Client fresh("127.0.0.1", port);
    auto answer = (keepAlive ? kept : fresh).Get("/healthz");
    if (!answer || answer->status != 200) return -1;
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / done;
}

// What a connection costs now that each carries one request, its head
// looked at before the library reads it, beside a reference build of the
// service, run in the same rounds in alternating order.
void ConnectionCost(const std::string& program, const std::string& reference) {
  Service service({}, {}, program), other({}, {}, reference);
  if (service.port == 0 || other.port == 0) return;
  for (bool keepAlive : {false, true}) {
    double best[2] = {1e9, 1e9};
    for (int round = 0; round < 6; ++round) {
      for (int turn = 0; turn < 2; ++turn) {
        const int which = (round + turn) % 2;
        double took = MicrosPerRequest(which == 0 ? service.port : other.port, keepAlive);
        if (took > 0) best[which] = std::min(best[which], took);
      }
    }
    std::printf("GET /healthz, %s: %.1f us | reference %.1f us | ratio %.2f, %+.1f us a request\n",
                keepAlive ? "from one client that keeps its connection" : "a new connection each",
                best[0], best[1], best[0] / best[1], best[0] - best[1]);
  }
}

}  // namespace

// A failed run ends with its exception's message, as a bench may.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
  const std::string program = argc > 1 ? argv[1] : SERVICE_PROGRAM;
  if (argc > 2) ConnectionCost(program, argv[2]);
  {
    Service service({"--max-per-peer", "0"}, {}, program);
    if (service.port == 0) return 1;
    double alone = UploadSeconds(service.port);
    double beside;
    {
      Tricklers tricklers(service.port, 200);
      std::this_thread::sleep_for(2s);
      beside = UploadSeconds(service.port);
    }
    std::printf(
        "upload beside 200 trickling connections %.3fs | alone %.3fs | ratio %.1f "
        "(target: answered within 2 s)\n",
        beside, alone, beside / alone);
    FloodGrowthKiB(service);
  }
  UnfinishedUploadsGrowthKiB(program);
  Service service({}, {}, program);
  if (service.port == 0) return 1;
  Tricklers tricklers(service.port, 10);
  std::this_thread::sleep_for(2s);
  auto start = Clock::now();
  service.Signal(SIGTERM);
  std::optional<int> status = service.WaitExit(120s);
  std::printf("SIGTERM with 10 trickling connections: exit %d after %.2fs (drain grace 2 s)\n",
              status.value_or(-99), std::chrono::duration<double>(Clock::now() - start).count());
  return 0;
}
