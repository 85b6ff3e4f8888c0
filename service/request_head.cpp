#include "request_head.h"

#include <charconv>
#include <optional>

#include "text.h"

namespace {

// A Content-Length value: one decimal number and nothing else.
std::optional<size_t> LengthValue(std::string_view text) {
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != text.npos)
    return std::nullopt;
  size_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

HeadCheck CheckHead(std::string_view method, std::string_view requestLine,
                    const HeaderFields& fields, const HeadLimits& limits) {
  size_t headBytes = requestLine.size() + 2;
  for (const auto& [name, value] : fields) headBytes += name.size() + value.size() + 4;
  if (fields.size() > limits.maxFields || headBytes > limits.maxHeadBytes)
    return {HeadVerdict::kTooManyFields};

  std::optional<size_t> length;
  bool chunked = false;
  int hosts = 0;
  for (const auto& [name, value] : fields) {
    // A proxy may read "Transfer-Encoding :" as the field; a link would be
    // made of one of two Hosts.
    if (name.find_first_of(" \t") != std::string::npos) return {HeadVerdict::kBadField};
    if (EqualsIgnoringCase(name, "Host") && ++hosts > 1) return {HeadVerdict::kBadField};
    if (EqualsIgnoringCase(name, "Transfer-Encoding")) chunked = true;
    if (!EqualsIgnoringCase(name, "Content-Length")) continue;
    std::optional<size_t> next = LengthValue(value);
    if (!next || (length && *length != *next)) return {HeadVerdict::kBadLength};
    length = next;
  }
  // HTTP/1.1 requires Host (RFC 9112, 3.2); HTTP/1.0 did not know it.
  if (hosts == 0 && requestLine.ends_with(" HTTP/1.1")) return {HeadVerdict::kNoHost};
  // Only uploads that say their length up front are taken, so that one that
  // is too large is refused before it is read.
  if (chunked || (!length && method == "POST")) return {HeadVerdict::kNoLength};
  if (length && *length > limits.maxBody) return {HeadVerdict::kBodyTooLarge};
  return {HeadVerdict::kTake, length.value_or(0)};
}

RequestTarget SplitTarget(std::string_view target) {
  for (std::string_view scheme : {"http://", "https://"}) {
    if (StartsWithIgnoringCase(target, scheme)) {
      size_t slash = target.find_first_of("/?", scheme.size());
      target = slash == target.npos ? "/" : target.substr(slash);
      break;
    }
  }
  size_t question = target.find('?');
  RequestTarget split;
  split.path = PercentDecoded(target.substr(0, question));
  if (split.path.empty() || split.path.front() != '/') split.path = "/" + split.path;
  if (question != target.npos) split.query = std::string(target.substr(question + 1));
  return split;
}

std::string EscapeForLog(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte < 127 && byte != '\\') {
      escaped += c;
    } else {
      escaped += "\\x";
      AppendHex(escaped, byte);
    }
  }
  return escaped;
}
