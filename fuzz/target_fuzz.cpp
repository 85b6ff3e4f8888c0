// A request target's split and its percent decoding on arbitrary bytes:
// decoding never grows the text and leaves text without '%' (and, in a
// form, '+') as it is; every byte written as %XX, in either case, comes
// back; and a split target is a path that starts with '/', decoded from
// what stands before the first '?', and the raw query after it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "request_head.h"
#include "text.h"

namespace {

std::string Encoded(std::string_view text, bool upper, bool plusIsSpace) {
  std::string encoded;
  for (char c : text) {
    if (plusIsSpace && c == ' ') {
      encoded += '+';
      continue;
    }
    encoded += '%';
    AppendHex(encoded, static_cast<unsigned char>(c), upper);
  }
  return encoded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (bool plusIsSpace : {false, true}) {
    std::string decoded = PercentDecoded(input, plusIsSpace);
    if (decoded.size() > input.size()) std::abort();
    bool plain = input.find_first_of(plusIsSpace ? "%+" : "%") == std::string_view::npos;
    if (plain && decoded != input) std::abort();
    for (bool upper : {false, true}) {
      if (PercentDecoded(Encoded(input, upper, plusIsSpace), plusIsSpace) != input) std::abort();
    }
  }

  RequestTarget split = SplitTarget(input);
  if (split.path.empty() || split.path.front() != '/') std::abort();
  std::string_view target = input;
  for (std::string_view scheme : {"http://", "https://"}) {
    if (StartsWithIgnoringCase(target, scheme)) {
      size_t slash = target.find_first_of("/?", scheme.size());
      target = slash == std::string_view::npos ? "/" : target.substr(slash);
      break;
    }
  }
  size_t question = target.find('?');
  std::string path = PercentDecoded(target.substr(0, question));
  if (split.path != path && split.path != "/" + path) std::abort();
  std::string_view query =
      question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
  if (split.query != query) std::abort();
  return 0;
}
