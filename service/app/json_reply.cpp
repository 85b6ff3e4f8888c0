#include "json_reply.h"

#include "json_text.h"
#include "quality.h"
#include "replies.h"
#include "text.h"

bool PrefersJson(std::string_view accept) {
  int best = 0;
  bool json = false;
  while (!accept.empty()) {
    size_t comma = accept.find(',');
    std::string_view range = accept.substr(0, comma);
    accept = comma == std::string_view::npos ? "" : accept.substr(comma + 1);
    size_t semicolon = range.find(';');
    std::string_view type = Trim(range.substr(0, semicolon));
    if (type.empty()) continue;
    int weight = QualityOf(semicolon == std::string_view::npos ? "" : range.substr(semicolon + 1));
    if (weight > best) {
      best = weight;
      json = EqualsIgnoringCase(type, "application/json");
    }
  }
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
