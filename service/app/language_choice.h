// Which language a request is answered in. A pure decision over the
// request's fields, tested by a table.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "http_message.h"

// The language named by the `lang` cookie when the service speaks it (the
// page's switch sets it); otherwise the one that Accept-Language weighs
// highest of those it speaks, a range matching by its first part ("de-AT"
// is German), of equal weights the first listed, "*" and q=0 choosing
// none; otherwise English. `spoken` are the languages with a catalog, and
// "en"; `cookie` and `acceptLanguage` are the fields' values, empty when
// missing.
std::string ChooseLanguage(std::string_view cookie, std::string_view acceptLanguage,
                           std::span<const std::string> spoken);

// The value of the cookie `name` in a Cookie field, or empty.
std::string_view CookieValue(std::string_view cookie, std::string_view name);

// The language of the answer to `request`, of those the service's
// catalogs speak: by its Cookie and Accept-Language fields.
std::string LanguageOf(const HttpRequest& request);

// GET /language?lang=de, the page's switch: sets the lang cookie for a
// year (SameSite=Lax) when the service speaks the language, and sends the
// browser back with 303 to the page it came from (the Referer's path on
// this host), or else to the home page.
HttpReply SwitchLanguage(const HttpRequest& request);

// Says in `reply` which language it speaks (Content-Language) and that
// the language came from the request (Vary: Accept-Language, Cookie).
void MarkLanguage(HttpReply& reply, std::string_view language);
