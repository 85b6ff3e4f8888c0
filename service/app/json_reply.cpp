/*
 * Decides from the Accept field whether a client wants JSON, and builds uncached JSON answers,
 * with JsonErrorReply putting JsonError's text through JsonReply.
 */
#include "json_reply.h"

#include "json_text.h"
#include "quality.h"
#include "replies.h"
#include "text.h"

bool PrefersJson(std::string_view accept) {
  int best = 0;
  bool json = false;
  ForEachRange(accept, [&](std::string_view type, int weight) {
    // An equal weight does not replace an earlier one, and q=0 never wins:
    // "application/json;q=0.5, text/html" ends false, as HTML's 1 beats 0.5.
    if (type.empty() || weight <= best) return;
    best = weight;
    json = EqualsIgnoringCase(type, "application/json");
  });
  return json;
}

bool PrefersJson(const HttpRequest& request) {
  const std::string* accept = request.Header("Accept");
  return accept && PrefersJson(*accept);
}

HttpReply JsonReply(int status, std::string body) {
  HttpReply reply = NewReply(status, "application/json", std::move(body));
  reply.SetHeader("Cache-Control", "no-store");
  return reply;
}

HttpReply JsonErrorReply(int status, std::string_view code, std::string_view message,
                         std::string_view detail) {
  return JsonReply(status, JsonError(status, code, message, detail));
}
