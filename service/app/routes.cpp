/*
 * Maps a request's method and path to a row of one fixed table, which names the handler, its
 * admission and its metrics label. RouteFor picks the row, PathPart then reads the named places
 * out of the same path, and RouteLabel finds the label alone. Both lookups scan from the top and
 * take the first row that fits, so the order of rows matters wherever two patterns can match one
 * path.
 */
#include "routes.h"

#include "class_app.h"
#include "conversion_app.h"
#include "request_head.h"

std::span<const Route> Routes() {
  using enum Methods;
  using enum Admission;
  using App = ConversionApp;
  using Class = ClassApp;
  // Static, because the span returned here and the pointers RouteFor hands out refer to these rows
  // after the call.
  static constexpr Route kRoutes[] = {
      {"/", false, kGet, &App::Home, kBudgeted, "/"},
      {"/convert.cgi", false, kPost, &App::ConvertUpload, kConversion, "/convert.cgi"},
      {"/turtle", false, kPost, &App::DrawTurtle, kConversion, "/turtle"},
      {"/turtle/preview", false, kPost, &App::PreviewTurtle, kBudgeted, "/turtle/preview", true},
      {"/turtle/svg", false, kPost, &App::DrawingSvg, kBudgeted, "/turtle/svg"},
      {"/zip", false, kGet, &App::ZipOf, kBudgeted, "/zip"},
      {"/joined", false, kGet, &App::Joined, kConversion, "/joined"},
      {"/language", false, kGet, &App::Language, kBudgeted, "/language"},
      {"/tgetfile/", true, kGet, &App::ServeStored, kPastBudget, "/tgetfile/"},
      {"/openapi.json", false, kGet, &App::ServeApi, kBudgeted, "/openapi.json"},
      {"/static/", true, kGet, &App::ServeAsset, kBudgeted, "/static/"},
      {"/examples/", true, kGet, &App::ServeAsset, kBudgeted, "/examples/"},
      {"/codemirror/", true, kGet, &App::ServeEditor, kBudgeted, "/codemirror/"},
      {"/qrcode/", true, kGet, &App::ServeQrCode, kBudgeted, "/qrcode/"},
      {"/favicon.svg", false, kGet, &App::ServeAsset, kBudgeted, "/favicon.svg"},
      {"/favicon.ico", false, kGet, &App::ServeAsset, kBudgeted, "/favicon.ico"},
      {"/healthz", false, kGet, &App::Health, kAtOnce, "/healthz"},
      {"/readyz", false, kGet, &App::Ready, kPastBudget, "/readyz"},
      {kMetricsPath, false, kGet, &App::ShowMetrics, kPastBudget, kMetricsPath},
      {"/classes", false, kPost, &Class::Make, kBudgeted, "/classes"},
      {"/join", false, kGet, &Class::JoinTyped, kBudgeted, "/join"},
      {"/join/{code}", false, kGet, &Class::Join, kBudgeted, "/join/{code}"},
      {"/classes/{id}", false, kGet, &Class::Show, kBudgeted, "/classes/{id}"},
      {"/classes/{id}", false, kDelete, &Class::Delete, kBudgeted, "/classes/{id}"},
      {"/classes/{id}/handins", false, kPost, &Class::HandIn, kBudgeted, "/classes/{id}/handins"},
      {"/classes/{id}/handins", false, kGet, &Class::List, kBudgeted, "/classes/{id}/handins"},
      {"/classes/{id}/close", false, kPost, &Class::Close, kBudgeted, "/classes/{id}/close"},
      {"/classes/{id}/reopen", false, kPost, &Class::Reopen, kBudgeted, "/classes/{id}/reopen"},
      // Made in job slots, a drawing at a time, and sent from a file.
      {"/classes/{id}/print.pdf", false, kGet, &Class::Print, kBudgeted, "/classes/{id}/print.pdf"},
      {"/classes/{id}/handins.zip", false, kGet, &Class::Zip, kBudgeted,
       "/classes/{id}/handins.zip"},
  };
  return kRoutes;
}

namespace {

// Calls `each(pattern, part)` for each segment of a path written with
// places, with the segment of `path` that stands there, while it returns
// true; false when the two have not as many segments.
template <typename Each>
bool EachSegment(std::string_view pattern, std::string_view path, Each each) {
  for (;;) {
    const size_t patternEnd = pattern.find('/');
    const size_t pathEnd = path.find('/');
    // When no slash is left, substr takes the whole rest, so the last segment is compared like the
    // others.
    if (!each(pattern.substr(0, patternEnd), path.substr(0, pathEnd))) return false;
    // At least one side has ended, so they are equal only if both have. "/join/{code}" against
    // "/join/a/b" fails here, after `each` has already seen "a".
    if (patternEnd == std::string_view::npos || pathEnd == std::string_view::npos)
      return patternEnd == pathEnd;
    pattern.remove_prefix(patternEnd + 1);
    path.remove_prefix(pathEnd + 1);
  }
}

bool IsPlace(std::string_view segment) {
  // The size test keeps "{}" from being a place without a name, and comes first so that front() is
  // never asked of an empty segment.
  return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}

bool Matches(const Route& route, std::string_view path) {
  // "/static/" takes "/static/a/b" and "/static/" itself, but not "/static".
  if (route.prefix) return path.starts_with(route.path);
  if (route.path.find('{') == std::string_view::npos) return path == route.path;
  return EachSegment(route.path, path, [](std::string_view pattern, std::string_view part) {
    // A place needs at least one character, so "/classes//handins" does not match, nor does
    // "/classes/7/", whose trailing slash adds an empty segment.
    return IsPlace(pattern) ? !part.empty() : pattern == part;
  });
}

bool Takes(Methods methods, std::string_view method) {
  switch (methods) {
    case Methods::kGet:
      // HEAD finds the same row as GET.
      return method == "GET" || method == "HEAD";
    case Methods::kPost:
      return method == "POST";
    case Methods::kDelete:
      return method == "DELETE";
  }
  return false;
}

}  // namespace

const Route* RouteFor(std::string_view method, std::string_view path) {
  for (const Route& route : Routes()) {
    // A matching path with the wrong method does not end the search: DELETE on "/classes/7" passes
    // over the GET row and reaches the next one.
    if (Matches(route, path) && Takes(route.methods, method)) return &route;
  }
  // Null stands both for an unknown path and for a known one asked with another method.
  return nullptr;
}

std::string_view PathPart(const Route& route, std::string_view path, std::string_view name) {
  // A view into the caller's `path`, which must outlive it. It stays empty when the route has no
  // place called `name`.
  std::string_view found;
  EachSegment(route.path, path, [&](std::string_view pattern, std::string_view part) {
    // For "{id}" the inner substr gives "id", so "/classes/7/handins" yields "7". Returning false
    // then ends the walk early, which is why EachSegment's result is not used: `route` must
    // already have matched `path`.
    if (IsPlace(pattern) && pattern.substr(1, pattern.size() - 2) == name) found = part;
    return found.empty();
  });
  return found;
}

std::string_view RouteLabel(std::string_view target) {
  const std::string path = SplitTarget(target).path;  // as the pages see it
  for (const Route& route : Routes()) {
    // The method is ignored, so a refused method still counts under its path. "/classes/7" and
    // "/classes/8" share the label "/classes/{id}", which keeps the number of labels fixed however
    // many paths are asked for.
    if (Matches(route, path)) return route.label;
  }
  return "other";
}
