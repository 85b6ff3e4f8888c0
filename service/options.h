// The service's command line.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "defaults.h"
#include "store_space.h"

constexpr unsigned kMostJobs = 4096;

// What the command line sets; each option's default is written here once,
// and the usage text shows it from here.
struct ServiceOptions {
  std::string host = "127.0.0.1";
  int port = 8377;
  std::string store;          // empty: a private folder made at start, removed at exit
  unsigned jobs = 0;          // 0: the number of cores
  unsigned warm = kMostJobs;  // Ghostscripts waiting for jobs, at most one for each free job slot
  // --warm or --no-refill was given: Ghostscripts started ahead run the
  // jobs, as before the forked interpreter.
  bool startedAhead = false;
  unsigned maxPages = defaults::kMaxPages;  // most pages of a PDF; 0: any number
  std::chrono::seconds timeout = defaults::kTimeout;
  size_t maxUpload = defaults::kMaxUpload;
  size_t maxPdf = 0;                 // largest PDF Ghostscript may write; 0: --max-upload
  StoreQuota storeQuota{0, 50};      // the most the store's files may take
  size_t memoryBudget = 128u << 20;  // answers held in memory; beyond, new requests get 503
  std::chrono::seconds keep{3600};
  std::chrono::seconds drainGrace{2};  // still serving after a stop signal
  // Draining, how long a PDF whose link was given may still be fetched.
  std::chrono::seconds drainFetch{30};
  std::string node;          // put in front of every id, when set
  bool sweep = true;         // delete expired PDFs now and then
  bool refill = true;        // Ghostscripts taken by jobs are replaced by new ones
  std::string trustedProxy;  // the balancer whose X-Forwarded-Proto counts
  std::string compiler;      // the turtle compiler; empty: beside this program
  int readyFd = -1;          // told "listening on HOST:PORT" once listening
  unsigned maxPerPeer = defaults::kMaxPerPeer;  // connections one address may hold; 0: no limit
  std::string metricsHost;                      // /metrics listens here alone, when set
  int metricsPort = 0;
  std::string paper = defaults::kPaper;            // the page of turtle drawings: "a4" or "letter"
  std::string codeMirror = defaults::kCodeMirror;  // the page's editor
  std::string qrCode = defaults::kQrCode;          // the page's QR code generator
  // Where classes are kept: an SQLite folder (empty: classes/ in --store,
  // or in the work folder for the run), or a PostgreSQL URI.
  std::string data;
  std::string database;
  bool classes = true;  // --no-classes: none kept, and no database opened
  std::chrono::seconds classKeep = defaults::kClassKeep;
  unsigned classHandins = defaults::kClassHandins;
  long maxLines = defaults::kMaxLines;  // of a drawing printed for a class
};

// Reads the arguments; on --help, --version or an error, `message` is what
// to print and `status` the exit status.
struct ParsedOptions {
  std::optional<ServiceOptions> options;
  std::string message;
  int status = 0;
};
ParsedOptions ParseOptions(int argc, char** argv);

// What --help prints: the synopsis and each option with its default, from
// the same table that ParseOptions reads.
std::string Usage();
