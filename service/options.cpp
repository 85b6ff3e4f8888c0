#include "options.h"

#include <charconv>
#include <string_view>
#include <thread>

#include "host_name.h"

#ifndef TURTLE2PDF_VERSION
#define TURTLE2PDF_VERSION "unknown"
#endif

namespace {

const char kUsage[] =
    "usage: conversion-service [--listen HOST:PORT] [--store DIR] [--jobs N]\n"
    "                          [--timeout SECONDS] [--max-upload BYTES] [--keep SECONDS]\n"
    "                          [--drain-grace SECONDS] [--drain-fetch SECONDS]\n"
    "                          [--node NAME] [--no-sweep]\n"
    "                          [--trusted-proxy ADDRESS] [--compiler PATH]\n"
    "                          [--max-per-peer N] [--warm N] [--no-refill]\n"
    "                          [--max-pages N]\n"
    "                          [--ready-fd FD] [--metrics-listen HOST:PORT]\n"
    "                          [--paper a4|letter] [--codemirror DIR] [--max-pdf BYTES]\n"
    "                          [--store-quota BYTES|PERCENT%]\n"
    "                          [--memory-budget BYTES]\n"
    "\n"
    "Converts PostScript uploaded to POST /convert.cgi, and turtle drawings sent\n"
    "to POST /turtle, into PDF with Ghostscript and serves it under /tgetfile/.\n"
    "\n"
    "  --listen HOST:PORT      address to listen on (default 127.0.0.1:8377)\n"
    "  --store DIR             folder for the finished PDFs (default: a private\n"
    "                          folder made at start and removed at exit)\n"
    "  --jobs N                conversions at once (default: the number of cores)\n"
    "  --timeout SECONDS       time a conversion may take from the end of its\n"
    "                          upload, the wait for a job slot included (default 60)\n"
    "  --max-upload BYTES      largest accepted upload (default 67108864)\n"
    "  --max-pdf BYTES         largest PDF a conversion may make (default: --max-upload)\n"
    "  --max-pages N           most pages a PDF may have (default 10000; 0: any number)\n"
    "  --memory-budget BYTES   answers held in memory until their clients take\n"
    "                          them, at most; beyond, requests get 503 (default 134217728)\n"
    "  --store-quota BYTES|PERCENT%  the most all files in the store may take, every\n"
    "                          instance's (default 50% of the store's file system)\n"
    "  --keep SECONDS          how long a PDF stays available (default 3600)\n"
    "  --drain-grace SECONDS   after a stop signal, how long to go on taking\n"
    "                          requests while /readyz says 503 (default 2)\n"
    "  --drain-fetch SECONDS   then, how long downloads and pages are still served\n"
    "                          for the links given out last (default 30)\n"
    "  --node NAME             this instance's name, put in front of every id\n"
    "  --no-sweep              leave deleting expired PDFs to another instance\n"
    "  --trusted-proxy ADDRESS the balancer whose X-Forwarded-Proto is believed\n"
    "  --compiler PATH         the turtle compiler (default: beside this program)\n"
    "  --max-per-peer N        connections one client address may hold\n"
    "                          (default 32; 0: no limit, as behind a balancer)\n"
    "  --warm N                instead of forking Ghostscript for each job, keep N\n"
    "                          Ghostscripts started ahead, waiting for jobs (at most\n"
    "                          one for each free job slot; 0: a fresh one for each job)\n"
    "  --no-refill             with Ghostscripts started ahead, start none to replace\n"
    "                          one taken by a job\n"
    "  --ready-fd FD           write \"listening on HOST:PORT\" to FD once listening\n"
    "  --metrics-listen HOST:PORT  serve GET /metrics there, and not on --listen\n"
    "  --paper a4|letter       the page size of conversions and drawings (default a4)\n"
    "  --codemirror DIR        the editor component the page loads (default\n"
    "                          /usr/share/javascript/codemirror; without it, a text area)\n"
    "  --help, --version\n";

// Upper bounds that keep deadlines and sizes far from overflowing.
constexpr long long kMostSeconds = 10LL * 365 * 24 * 3600;
constexpr size_t kMostUpload = size_t{1} << 40;

template <typename Number>
bool ReadNumber(std::string_view text, Number& value, Number smallest, Number largest) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= smallest &&
         value <= largest;
}

bool ReadSeconds(std::string_view text, std::chrono::seconds& value, long long smallest) {
  long long seconds = 0;
  if (!ReadNumber(text, seconds, smallest, kMostSeconds)) return false;
  value = std::chrono::seconds(seconds);
  return true;
}

// "1000000" bytes, or "50%" of the store's file system.
bool ReadQuota(std::string_view text, StoreQuota& quota) {
  quota = {};
  if (!text.empty() && text.back() == '%')
    return ReadNumber(text.substr(0, text.size() - 1), quota.percent, 1u, 100u);
  return ReadNumber(text, quota.bytes, uint64_t{1}, uint64_t{1} << 60);
}

bool ReadListen(std::string_view text, std::string& hostRead, int& portRead) {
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

}  // namespace

ParsedOptions ParseOptions(int argc, char** argv) {
  ServiceOptions options;
  auto fail = [](const std::string& why) {
    return ParsedOptions{std::nullopt, "conversion-service: " + why + "\n" + kUsage, 2};
  };
  for (int i = 1; i < argc; ++i) {
    std::string_view flag = argv[i];
    if (flag == "--help") return {std::nullopt, kUsage, 0};
    if (flag == "--version")
      return {std::nullopt, std::string("conversion-service ") + TURTLE2PDF_VERSION + "\n", 0};
    if (flag == "--no-sweep") {
      options.sweep = false;
      continue;
    }
    if (flag == "--no-refill") {
      options.refill = false;
      options.startedAhead = true;
      continue;
    }
    if (i + 1 >= argc) return fail("unknown option or missing value: " + std::string(flag));
    std::string_view value = argv[++i];
    bool ok = true;
    if (flag == "--listen") {
      ok = ReadListen(value, options.host, options.port);
    } else if (flag == "--metrics-listen") {
      ok = ReadListen(value, options.metricsHost, options.metricsPort);
    } else if (flag == "--store") {
      options.store = std::string(value);
      ok = !value.empty();
    } else if (flag == "--jobs") {
      ok = ReadNumber(value, options.jobs, 1u, kMostJobs);
    } else if (flag == "--timeout") {
      ok = ReadSeconds(value, options.timeout, 1);
    } else if (flag == "--max-upload") {
      ok = ReadNumber(value, options.maxUpload, size_t{1}, kMostUpload);
    } else if (flag == "--memory-budget") {
      ok = ReadNumber(value, options.memoryBudget, size_t{1}, kMostUpload);
    } else if (flag == "--max-pdf") {
      ok = ReadNumber(value, options.maxPdf, size_t{1}, kMostUpload);
    } else if (flag == "--store-quota") {
      ok = ReadQuota(value, options.storeQuota);
    } else if (flag == "--keep") {
      ok = ReadSeconds(value, options.keep, 1);
    } else if (flag == "--drain-grace") {
      ok = ReadSeconds(value, options.drainGrace, 0);
    } else if (flag == "--drain-fetch") {
      ok = ReadSeconds(value, options.drainFetch, 0);
    } else if (flag == "--node") {
      options.node = std::string(value);
      ok = IsNodeName(value);
    } else if (flag == "--trusted-proxy") {
      options.trustedProxy = std::string(value);
      ok = !value.empty();
    } else if (flag == "--compiler") {
      options.compiler = std::string(value);
      ok = !value.empty();
    } else if (flag == "--warm") {
      ok = ReadNumber(value, options.warm, 0u, kMostJobs);
      options.startedAhead = true;
    } else if (flag == "--max-pages") {
      ok = ReadNumber(value, options.maxPages, 0u, UINT32_MAX);
    } else if (flag == "--max-per-peer") {
      ok = ReadNumber(value, options.maxPerPeer, 0u, 1u << 20);
    } else if (flag == "--paper") {
      options.paper = std::string(value);
      ok = value == "a4" || value == "letter";
    } else if (flag == "--codemirror") {
      options.codeMirror = std::string(value);
      ok = !value.empty();
    } else if (flag == "--ready-fd") {
      ok = ReadNumber(value, options.readyFd, 0, 1 << 20);
    } else {
      return fail("unknown option: " + std::string(flag));
    }
    if (!ok) return fail("bad value for " + std::string(flag) + ": " + std::string(value));
  }
  if (options.maxPdf == 0) options.maxPdf = options.maxUpload;
  if (options.jobs == 0) options.jobs = std::max(1u, std::thread::hardware_concurrency());
  return {options, "", 0};
}
