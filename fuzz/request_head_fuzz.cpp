// The front's head checks on arbitrary bytes: the first line is the
// request line, the others fields. A taken head has a body within the
// limit and one length; a split target is a path; an escaped log text is
// one line of printable bytes.
#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "request_head.h"

namespace {

HeaderFields FieldsOf(std::string_view lines) {
  HeaderFields fields;
  while (!lines.empty()) {
    size_t end = lines.find('\n');
    std::string_view line = lines.substr(0, end);
    size_t colon = line.find(':');
    if (colon != std::string_view::npos)
      fields.emplace_back(std::string(line.substr(0, colon)), std::string(line.substr(colon + 1)));
    lines = end == std::string_view::npos ? "" : lines.substr(end + 1);
  }
  return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t newline = input.find('\n');
  std::string_view requestLine = input.substr(0, newline);
  HeaderFields fields =
      FieldsOf(newline == std::string_view::npos ? "" : input.substr(newline + 1));
  const HeadLimits limits{100, 64 << 10, 1 << 20};

  size_t space = requestLine.find(' ');
  std::string_view method = requestLine.substr(0, space);
  HeadCheck check = CheckHead(method, requestLine, fields, limits);
  if (!check.refusal) {
    if (check.bodyLength > limits.maxBody || fields.size() > limits.maxFields) std::abort();
    for (const auto& [name, value] : fields) {
      bool length = name.size() == 14 && strncasecmp(name.c_str(), "content-length", 14) == 0;
      if (length && std::strtoull(value.c_str(), nullptr, 10) != check.bodyLength) std::abort();
    }
  }

  std::string_view target = space == std::string_view::npos ? "" : requestLine.substr(space + 1);
  RequestTarget split = SplitTarget(target);
  if (split.path.empty() || split.path.front() != '/') std::abort();
  if (split.query.size() > target.size() ||
      target.substr(target.size() - split.query.size()) != split.query)
    std::abort();

  std::string escaped = EscapeForLog(input);
  if (escaped.size() > 4 * input.size()) std::abort();
  for (char c : escaped) {
    if (c < 32 || c > 126) std::abort();
  }
  return 0;
}
