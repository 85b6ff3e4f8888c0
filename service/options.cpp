#include "options.h"

#include <charconv>
#include <string_view>
#include <thread>

#ifndef TURTLE2PDF_VERSION
#define TURTLE2PDF_VERSION "unknown"
#endif

const char kUsage[] =
    "usage: conversion-service [--listen HOST:PORT] [--store DIR] [--jobs N]\n"
    "                          [--timeout SECONDS] [--max-upload BYTES] [--keep SECONDS]\n"
    "                          [--ready-fd N]\n"
    "\n"
    "Converts PostScript uploaded to POST /convert.cgi into PDF with Ghostscript\n"
    "and serves it under /tgetfile/.\n"
    "\n"
    "  --listen HOST:PORT   address to listen on (default 127.0.0.1:8377)\n"
    "  --store DIR          folder for the finished PDFs (default: a private\n"
    "                       folder made at start and removed at exit)\n"
    "  --jobs N             conversions at once (default: the number of cores)\n"
    "  --timeout SECONDS    wall-clock limit of one conversion (default 60)\n"
    "  --max-upload BYTES   largest accepted upload (default 67108864)\n"
    "  --keep SECONDS       how long a PDF stays available (default 3600)\n"
    "  --ready-fd N         once listening, write \"listening on HOST:PORT\" and a\n"
    "                       line end to file descriptor N, then close it\n"
    "  --help, --version\n";

namespace {

template <typename Number>
bool ReadNumber(std::string_view text, Number& value, Number smallest) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= smallest;
}

bool ReadListen(std::string_view text, ServiceOptions& options) {
  size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string_view host = text.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  options.host = std::string(host);
  return ReadNumber(text.substr(colon + 1), options.port, 0) && options.port <= 65535;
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
    if (i + 1 >= argc) return fail("unknown option or missing value: " + std::string(flag));
    std::string_view value = argv[++i];
    bool ok = true;
    long long seconds = 0;
    if (flag == "--listen") {
      ok = ReadListen(value, options);
    } else if (flag == "--store") {
      options.store = std::string(value);
      ok = !value.empty();
    } else if (flag == "--jobs") {
      ok = ReadNumber(value, options.jobs, 1u);
    } else if (flag == "--timeout") {
      ok = ReadNumber(value, seconds, 1LL);
      options.timeout = std::chrono::seconds(seconds);
    } else if (flag == "--max-upload") {
      ok = ReadNumber(value, options.maxUpload, size_t{1});
    } else if (flag == "--keep") {
      ok = ReadNumber(value, seconds, 1LL);
      options.keep = std::chrono::seconds(seconds);
    } else if (flag == "--ready-fd") {
      ok = ReadNumber(value, options.readyFd, 0);
    } else {
      return fail("unknown option: " + std::string(flag));
    }
    if (!ok) return fail("bad value for " + std::string(flag) + ": " + std::string(value));
  }
  if (options.jobs == 0) options.jobs = std::max(1u, std::thread::hardware_concurrency());
  return {options, "", 0};
}
