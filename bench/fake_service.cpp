// A stand-in conversion service for benchmarks: it answers every upload
// with a page that links to the given file and serves that file, for any
// host it is addressed as (it is meant to be reached as a proxy),
// optionally after a stall.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <thread>

#include "fake_http_server.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: fake_service PDF_FILE LINK [STALL_SECONDS]\n";
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  const std::string pdf((std::istreambuf_iterator<char>(file)), {});
  const std::string link = argv[2];
  const std::chrono::seconds stall(argc == 4 ? std::atoi(argv[3]) : 0);
  FakeHttpServer server([&](const std::string& request) {
    if (request.rfind("POST ", 0) == 0) return Answer("<a href=\"" + link + "\">PDF</a>");
    FakeAnswer answer = Answer(pdf);
    answer.stallBefore = stall;
    return answer;
  });
  std::cout << server.port() << std::endl;
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  int received;
  sigwait(&signals, &received);
}
