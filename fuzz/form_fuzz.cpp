// The service's form parser and Host check on arbitrary bytes: whatever it
// returns lies inside the body, and a host it accepts is safe in a link.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "download_name.h"
#include "form.h"
#include "host_name.h"
#include "html.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first line is the Content-Type field, the rest the body.
  size_t newline = input.find('\n');
  std::string_view contentType = input.substr(0, newline);
  std::string_view body = newline == std::string_view::npos ? "" : input.substr(newline + 1);

  if (std::optional<std::string> boundary = BoundaryOf(contentType)) {
    if (boundary->empty() || boundary->size() > 70) std::abort();
    if (std::optional<FormPart> file = FormField(body, *boundary, "inputfile")) {
      for (std::string_view part : {file->content, file->fileName}) {
        if (!part.empty() &&
            (part.data() < body.data() || part.data() + part.size() > body.data() + body.size()))
          std::abort();
      }
    }
  }
  if (IsPlainHost(contentType)) {
    for (char c : contentType) {
      if (c == '"' || c == '<' || c == '>' || c == '/' || c == ' ' || c == '\\' || c == '@' ||
          static_cast<unsigned char>(c) < 32)
        std::abort();
    }
  }
  // A name of any bytes gives a header value of printable ASCII with the
  // filename's two quotes only.
  std::string disposition = ContentDisposition(input, ".pdf");
  size_t quotes = 0;
  for (char c : disposition) {
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) >= 127) std::abort();
    quotes += c == '"';
  }
  if (quotes != 0 && quotes != 2) std::abort();
  std::string escaped = HtmlEscape(input);
  if (escaped.find_first_of("<>\"'") != std::string::npos) std::abort();
  return 0;
}
