// Answers for scripts: which requests want JSON, and the JSON they get.
#pragma once

#include <string>
#include <string_view>

#include "http_message.h"

// True when the media type with the highest q in an Accept field is
// application/json; of equal ones the first listed counts. "*/*" and a
// missing field mean HTML, as quillar and browsers expect.
bool PrefersJson(std::string_view accept);
bool PrefersJson(const HttpRequest& request);

// An answer of type application/json with `body`, never cached.
HttpReply JsonReply(int status, std::string body);
// {"error": {"status": N, "code": "…", "message": "…", "detail": "…"}}
// with that status.
HttpReply JsonErrorReply(int status, std::string_view code, std::string_view message,
                         std::string_view detail = "");
