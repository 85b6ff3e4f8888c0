#include "request_head.h"

#include <algorithm>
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

bool IsTokenCharacter(char c) {
  static const std::string_view kMarks = "!#$%&'*+-.^_`|~";
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         kMarks.find(c) != std::string_view::npos;
}

bool IsToken(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsTokenCharacter);
}

// What the library, too, would take; a NUL, which it cuts the value at,
// or a CR that ends no line, which a proxy may take for a line's end.
bool IsFieldValue(std::string_view value) {
  return value.find_first_of(std::string_view("\0\r", 2)) == std::string_view::npos;
}

std::string_view TrimmedValue(std::string_view value) {
  size_t start = value.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  return value.substr(start, value.find_last_not_of(" \t") - start + 1);
}

std::optional<Reason> ReadRequestLine(std::string_view line, RawHead& head) {
  size_t first = line.find(' ');
  size_t second = first == line.npos ? line.npos : line.find(' ', first + 1);
  if (second == line.npos || line.find(' ', second + 1) != line.npos) return Reason::kMalformedHead;
  head.method = std::string(line.substr(0, first));
  head.target = std::string(line.substr(first + 1, second - first - 1));
  std::string_view version = line.substr(second + 1);
  if (!IsToken(head.method) || head.target.empty() || !IsFieldValue(head.target))
    return Reason::kMalformedHead;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (version.size() != 8 || !version.starts_with("HTTP/") || !digit(version[5]) ||
      version[6] != '.' || !digit(version[7]))
    return Reason::kMalformedHead;
  if (version[5] != '1') return Reason::kBadVersion;
  return std::nullopt;
}

RawHead Malformed(RawHead& head) {
  head.check = {Reason::kMalformedHead};
  return std::move(head);
}

// One empty line before the request line may be left over from a client's
// last body (RFC 9112, 2.2).
std::string_view WithoutLeadingEmptyLine(std::string_view bytes) {
  if (bytes.starts_with("\r\n")) return bytes.substr(2);
  if (bytes.starts_with("\n")) return bytes.substr(1);
  return bytes;
}

// Where the head at the start of `bytes` ends, just after its empty line,
// or npos when none came within `most` bytes; its lines, without their
// line ends, go to `lines` when given.
size_t HeadEnd(std::string_view bytes, size_t most, std::vector<std::string_view>* lines) {
  for (size_t at = 0; at < bytes.size() && at <= most;) {
    const size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) break;
    std::string_view line = bytes.substr(at, end - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    at = end + 1;
    if (line.empty()) return at <= most ? at : std::string_view::npos;
    if (lines) lines->push_back(line);
  }
  return std::string_view::npos;
}

// Whether a CR within the first `most` bytes is followed by something
// other than LF: lines that end in a bare CR, which no head may hold,
// whatever comes after them.
bool HasBareCr(std::string_view bytes, size_t most) {
  bytes = bytes.substr(0, most);
  for (size_t at = bytes.find('\r'); at != std::string_view::npos; at = bytes.find('\r', at + 1)) {
    if (at + 1 < bytes.size() && bytes[at + 1] != '\n') return true;
  }
  return false;
}

}  // namespace

bool HeadIsWhole(std::string_view bytes, const HeadLimits& limits) {
  bytes = WithoutLeadingEmptyLine(bytes);
  return bytes.size() > limits.maxHeadBytes ||
         HeadEnd(bytes, limits.maxHeadBytes, nullptr) != std::string_view::npos ||
         HasBareCr(bytes, limits.maxHeadBytes);
}

RawHead ReadRawHead(std::string_view bytes, const HeadLimits& limits) {
  RawHead head;
  bytes = WithoutLeadingEmptyLine(bytes);
  std::vector<std::string_view> lines;
  const size_t at = HeadEnd(bytes, limits.maxHeadBytes, &lines);
  // Told at once rather than after the time a head may take: its end
  // would never come.
  if (at == std::string_view::npos && HasBareCr(bytes, limits.maxHeadBytes)) {
    head.whole = true;
    return Malformed(head);
  }
  if (at == std::string_view::npos) {
    head.whole = bytes.size() > limits.maxHeadBytes;
    head.check.refusal = Reason::kHeadTooLong;
    return head;
  }
  head.whole = true;
  if (bytes.substr(0, at).find('\0') != std::string_view::npos) return Malformed(head);
  head.check.refusal = lines.empty() ? Reason::kMalformedHead : ReadRequestLine(lines[0], head);
  if (head.check.refusal) return head;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    size_t colon = line.find(':');
    // A line that begins with white space folds the field above it: an old
    // form, refused (RFC 9112, 5.2).
    if (colon == std::string_view::npos || colon == 0 || line[0] == ' ' || line[0] == '\t')
      return Malformed(head);
    std::string_view name = line.substr(0, colon);
    std::string_view value = TrimmedValue(line.substr(colon + 1));
    // White space in a name is CheckHead's to refuse, as when the library parsed it.
    const bool nameFine = IsToken(name) || name.find_first_of(" \t") != std::string_view::npos;
    if (!nameFine || !IsFieldValue(value)) return Malformed(head);
    head.fields.emplace_back(name, value);
  }
  const std::string line =
      head.method + " " + head.target + " " + std::string(lines[0].substr(lines[0].rfind(' ') + 1));
  head.check = CheckHead(head.method, line, head.fields, limits);
  return head;
}

HeadCheck CheckHead(std::string_view method, std::string_view requestLine,
                    const HeaderFields& fields, const HeadLimits& limits) {
  size_t headBytes = requestLine.size() + 2;
  for (const auto& [name, value] : fields) headBytes += name.size() + value.size() + 4;
  if (fields.size() > limits.maxFields) return {Reason::kTooManyFields};
  if (headBytes > limits.maxHeadBytes) return {Reason::kHeadTooLong};

  std::optional<size_t> length;
  bool chunked = false;
  int hosts = 0;
  for (const auto& [name, value] : fields) {
    // A proxy may read "Transfer-Encoding :" as the field; a link would be
    // made of one of two Hosts.
    if (name.find_first_of(" \t") != std::string::npos) return {Reason::kBadField};
    if (EqualsIgnoringCase(name, "Host") && ++hosts > 1) return {Reason::kBadField};
    if (EqualsIgnoringCase(name, "Transfer-Encoding")) chunked = true;
    if (!EqualsIgnoringCase(name, "Content-Length")) continue;
    std::optional<size_t> next = LengthValue(value);
    if (!next || (length && *length != *next)) return {Reason::kBadLength};
    length = next;
  }
  // HTTP/1.1 requires Host (RFC 9112, 3.2); HTTP/1.0 did not know it.
  if (hosts == 0 && requestLine.ends_with(" HTTP/1.1")) return {Reason::kNoHost};
  // Only uploads that say their length up front are taken, so that one that
  // is too large is refused before it is read.
  if (chunked || (!length && method == "POST")) return {Reason::kNoLength};
  if (length && *length > limits.maxBody) return {Reason::kBodyTooLarge};
  return {std::nullopt, length.value_or(0)};
}

Problem HeadProblem(Reason refusal, const HeadLimits& limits) {
  switch (refusal) {
    case Reason::kTooManyFields:
    case Reason::kHeadTooLong:
      return {refusal, {Count{limits.maxFields}, Bytes{limits.maxHeadBytes}}};
    case Reason::kBodyTooLarge:
      return {refusal, {Bytes{limits.maxBody}}};
    default:
      return {refusal};
  }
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
