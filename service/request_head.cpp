#include "request_head.h"

#include <strings.h>

#include <charconv>
#include <optional>

namespace {

bool NameIs(std::string_view field, std::string_view name) {
  return field.size() == name.size() && ::strncasecmp(field.data(), name.data(), name.size()) == 0;
}

// A Content-Length value: one decimal number and nothing else.
std::optional<size_t> LengthValue(std::string_view text) {
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != text.npos)
    return std::nullopt;
  size_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecoded(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    int high = -1, low = -1;
    if (text[i] == '%' && i + 2 < text.size()) {
      high = HexDigit(text[i + 1]);
      low = HexDigit(text[i + 2]);
    }
    if (high >= 0 && low >= 0) {
      decoded += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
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
  for (const auto& [name, value] : fields) {
    if (NameIs(name, "Transfer-Encoding")) chunked = true;
    if (!NameIs(name, "Content-Length")) continue;
    std::optional<size_t> next = LengthValue(value);
    if (!next || (length && *length != *next)) return {HeadVerdict::kBadLength};
    length = next;
  }
  // Only uploads that say their length up front are taken, so that one that
  // is too large is refused before it is read.
  if (chunked || (!length && method == "POST")) return {HeadVerdict::kNoLength};
  if (length && *length > limits.maxBody) return {HeadVerdict::kBodyTooLarge};
  return {HeadVerdict::kTake, length.value_or(0)};
}

RequestTarget SplitTarget(std::string_view target) {
  for (std::string_view scheme : {"http://", "https://"}) {
    if (target.size() >= scheme.size() &&
        ::strncasecmp(target.data(), scheme.data(), scheme.size()) == 0) {
      size_t slash = target.find_first_of("/?", scheme.size());
      target = slash == target.npos ? "/" : target.substr(slash);
      break;
    }
  }
  size_t question = target.find('?');
  RequestTarget split;
  split.path = PercentDecoded(target.substr(0, question));
  if (split.path.empty() || split.path.front() != '/') split.path.insert(0, "/");
  if (question != target.npos) split.query = std::string(target.substr(question + 1));
  return split;
}

std::string EscapeForLog(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte < 127 && byte != '\\') {
      escaped += c;
    } else {
      escaped += "\\x";
      escaped += kHex[byte >> 4];
      escaped += kHex[byte & 15];
    }
  }
  return escaped;
}
