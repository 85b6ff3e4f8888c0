#include "json_reply.h"

#include "json_text.h"
#include "replies.h"
#include "text.h"

namespace {

// The weight of one media range, in thousandths: "q=0.5" is 500; 1000
// without one, and -1 for a malformed weight, which then never wins.
int Weight(std::string_view parameters) {
  while (!parameters.empty()) {
    size_t semicolon = parameters.find(';');
    std::string_view parameter = Trim(parameters.substr(0, semicolon));
    parameters = semicolon == std::string_view::npos ? "" : parameters.substr(semicolon + 1);
    if (parameter.size() < 2 || (parameter[0] != 'q' && parameter[0] != 'Q') || parameter[1] != '=')
      continue;
    std::string_view value = parameter.substr(2);
    if (value.empty() || value.size() > 5 || (value[0] != '0' && value[0] != '1')) return -1;
    int whole = value[0] - '0', thousandths = 0, digits = 0;
    if (value.size() > 1) {
      if (value[1] != '.') return -1;
      for (char c : value.substr(2)) {
        if (c < '0' || c > '9') return -1;
        thousandths = thousandths * 10 + (c - '0');
        ++digits;
      }
    }
    for (; digits < 3; ++digits) thousandths *= 10;
    int weight = whole * 1000 + thousandths;
    return weight > 1000 ? -1 : weight;
  }
  return 1000;
}

}  // namespace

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
    int weight = Weight(semicolon == std::string_view::npos ? "" : range.substr(semicolon + 1));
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
