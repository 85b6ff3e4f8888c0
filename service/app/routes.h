// Every route the pages answer, in one table that the dispatch, the
// admission at the head and the metrics' route label all read: a route
// that is not here is not served, and is counted as "other".
#pragma once

#include <span>
#include <string_view>
#include <variant>

#include "http_message.h"

class ClassApp;
class ConversionApp;

enum class Methods {
  kGet,  // GET and HEAD
  kPost,
  kDelete,
};

// What a request gets at its head, before a worker answers it.
enum class Admission {
  kAtOnce,      // answered there, on the event loop, even when every worker is busy
  kPastBudget,  // served past the memory budget: it says why, shows it, or is sent from a file
  kBudgeted,    // refused while the memory budget is spent
  kConversion,  // as kBudgeted, and takes its conversion's queue place, or is refused as busy
};

// A route's handler: the pages' own, or a class's (class_app.h).
using PageHandler = HttpReply (ConversionApp::*)(const HttpRequest& request);
using ClassHandler = HttpReply (ClassApp::*)(const HttpRequest& request);

struct Route {
  // The path, in which "{name}" stands for one segment of it ("/join/{code}"),
  // as the API's description writes it.
  std::string_view path;
  bool prefix;  // every path that begins with `path`
  Methods methods;
  std::variant<PageHandler, ClassHandler> handler;
  Admission admission;
  std::string_view label;  // the route's in the metrics
  bool json = false;       // refused in JSON whatever the request accepts, as its answers are
};

// Where the figures for operators are served, on the main listener or on
// one of their own (MetricsPage).
inline constexpr std::string_view kMetricsPath = "/metrics";

// Every route, in the order they are looked for.
std::span<const Route> Routes();

// The route that answers `method` on `path`, or nullptr.
const Route* RouteFor(std::string_view method, std::string_view path);
// The segment of `path` that stands where `route` names `name`: "ab3" for
// "{id}" in "/classes/{id}/handins" and "/classes/ab3/handins"; empty
// when the route has no such place.
std::string_view PathPart(const Route& route, std::string_view path, std::string_view name);

// The metrics' label for a request to `target`: its route's, whatever the
// method, or "other", so that no client can make new series. The target
// is read as the pages read it: "/%6detrics" is "/metrics".
std::string_view RouteLabel(std::string_view target);
