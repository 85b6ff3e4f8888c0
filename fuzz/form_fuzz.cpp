// The service's form parser and Host check on arbitrary bytes: whatever it
// returns lies inside the body, and a host it accepts is safe in a link.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "form.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first line is the Content-Type field, the rest the body.
  size_t newline = input.find('\n');
  std::string_view contentType = input.substr(0, newline);
  std::string_view body = newline == std::string_view::npos ? "" : input.substr(newline + 1);

  if (std::optional<std::string> boundary = BoundaryOf(contentType)) {
    if (boundary->empty() || boundary->size() > 70) std::abort();
    if (std::optional<std::string_view> file = UploadedFile(body, *boundary)) {
      if (file->data() < body.data() || file->data() + file->size() > body.data() + body.size())
        std::abort();
    }
  }
  if (IsPlainHost(contentType)) {
    for (char c : contentType) {
      if (c == '"' || c == '<' || c == '>' || c == '/' || c == ' ' || c == '\\' || c == '@' ||
          static_cast<unsigned char>(c) < 32)
        std::abort();
    }
  }
  std::string escaped = HtmlEscape(input);
  if (escaped.find_first_of("<>\"'") != std::string::npos) std::abort();
  return 0;
}
