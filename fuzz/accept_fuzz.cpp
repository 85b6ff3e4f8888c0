// The Accept field's reading on arbitrary bytes: JSON is chosen only when
// the field names application/json; a range of weight 0 changes nothing,
// wherever it stands; and application/json of full weight listed first
// always wins, since the first of equal weights counts.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json_reply.h"
#include "text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view accept(reinterpret_cast<const char*>(data), size);
  bool json = PrefersJson(accept);
  if (json && Lower(accept).find("application/json") == std::string::npos) std::abort();
  if (PrefersJson(std::string(accept) + ",*/*;q=0") != json) std::abort();
  if (PrefersJson("application/json;q=0.000," + std::string(accept)) != json) std::abort();
  if (!PrefersJson("application/json," + std::string(accept))) std::abort();
  return 0;
}
