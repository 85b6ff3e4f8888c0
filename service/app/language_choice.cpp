/*
 * Picks the language of an answer and serves the switch that overrides the browser's choice.
 * LanguageOf feeds the request's fields to ChooseLanguage, where a spoken language in the lang
 * cookie wins over Accept-Language and English is the last resort. SwitchLanguage sets that cookie
 * and redirects to the page that BackTo finds in the Referer, so that the next request carries it.
 */
#include "language_choice.h"

#include <algorithm>

#include "form.h"
#include "quality.h"
#include "replies.h"
#include "text.h"
#include "words.h"

namespace {

constexpr std::string_view kDefault = "en";

// The spoken language that a tag or a range names by its first part, or
// nullptr.
const std::string* SpokenAs(std::string_view tag, std::span<const std::string> spoken) {
  // A tag without a separator stays whole; "de-AT" and "de_AT" both give "de".
  std::string_view primary = tag.substr(0, tag.find_first_of("-_"));
  auto found = std::find_if(spoken.begin(), spoken.end(), [&](const std::string& language) {
    return EqualsIgnoringCase(language, primary);
  });
  return found == spoken.end() ? nullptr : &*found;
}

}  // namespace

// Names are compared exactly and the first match wins: `a=1; lang="de"` gives de without its
// quotes. The result points into `cookie`, so it must not outlive that text.
std::string_view CookieValue(std::string_view cookie, std::string_view name) {
  while (!cookie.empty()) {
    size_t semicolon = cookie.find(';');
    std::string_view pair = Trim(cookie.substr(0, semicolon));
    cookie = semicolon == std::string_view::npos ? "" : cookie.substr(semicolon + 1);
    size_t equals = pair.find('=');
    if (equals == std::string_view::npos || Trim(pair.substr(0, equals)) != name) continue;
    std::string_view value = Trim(pair.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    return value;
  }
  return {};
}

std::string ChooseLanguage(std::string_view cookie, std::string_view acceptLanguage,
                           std::span<const std::string> spoken) {
  std::string_view chosen = CookieValue(cookie, "lang");
  if (!chosen.empty() && chosen.size() <= 16) {
    if (const std::string* language = SpokenAs(chosen, spoken)) return *language;
  }
  int best = 0;
  const std::string* winner = nullptr;
  ForEachRange(acceptLanguage, [&](std::string_view tag, int weight) {
    const std::string* language = SpokenAs(tag, spoken);
    // A language that is not spoken must not raise `best`: with "fr, de;q=0.8" and no French, de
    // still wins.
    if (!language || weight <= best) return;
    best = weight;
    winner = language;
  });
  return winner ? *winner : std::string(kDefault);
}

std::string LanguageOf(const HttpRequest& request) {
  const std::string* cookie = request.Header("Cookie");
  const std::string* accept = request.Header("Accept-Language");
  // The temporary strings for missing fields last until the call returns, which is enough, as the
  // result is a string of its own.
  return ChooseLanguage(cookie ? *cookie : "", accept ? *accept : "", Words::Builtin().Languages());
}

namespace {

// The path and query of `referer` when it names a page of `host`, or "/".
std::string BackTo(std::string_view referer, std::string_view host) {
  size_t scheme = referer.find("://");
  if (scheme == std::string_view::npos || host.empty()) return "/";
  std::string_view rest = referer.substr(scheme + 3);
  size_t path = rest.find('/');
  // `host` may carry a port, so it is compared with all that stands before the first slash.
  if (path == std::string_view::npos || !EqualsIgnoringCase(rest.substr(0, path), host)) return "/";
  std::string_view back = rest.substr(path);
  back = back.substr(0, back.find('#'));
  // Only a plain path of this host: nothing that reads as another address.
  if (back.starts_with("//") || back.find_first_of("\\\r\n") != std::string_view::npos) return "/";
  return std::string(back);
}

}  // namespace

HttpReply SwitchLanguage(const HttpRequest& request) {
  const std::string* referer = request.Header("Referer");
  const std::string* host = request.Header("Host");
  HttpReply reply = NewReply(303, "text/plain; charset=utf-8");
  reply.SetHeader("Location", BackTo(referer ? *referer : "", host ? *host : ""));
  reply.SetHeader("Cache-Control", "no-store");
  const std::optional<std::string> language = UrlEncodedField(request.query, "lang");
  // The value enters the header only once Speaks has accepted it; any other still gets the
  // redirect, without a cookie.
  if (language && Words::Builtin().Speaks(*language))
    reply.SetHeader("Set-Cookie", "lang=" + *language + "; Path=/; Max-Age=31536000; SameSite=Lax");
  return reply;
}

void MarkLanguage(HttpReply& reply, std::string_view language) {
  reply.SetHeader("Content-Language", std::string(language));
  reply.SetHeader("Vary", "Accept-Language, Cookie");
}
