/*
 * Compares the origin a browser names with the service's own, both brought into one form by
 * Normal, and turns to Sec-Fetch-Site only when Origin is absent.
 */
#include "cross_site.h"

#include <optional>
#include <string>

#include "link_origin.h"
#include "text.h"

namespace {

// "scheme://host[:port]" in lower case, without the scheme's default port.
std::string Normal(std::string_view origin) {
  std::string normal = Lower(Trim(origin));
  if (normal.starts_with("http://") && normal.ends_with(":80"))
    normal.resize(normal.size() - 3);
  else if (normal.starts_with("https://") && normal.ends_with(":443"))
    normal.resize(normal.size() - 4);
  return normal;
}

}  // namespace

bool FromAnotherSite(const HttpRequest& request, std::string_view trustedProxy) {
  if (const std::string* origin = request.Header("Origin")) {
    const std::optional<std::string> ours = LinkOrigin(request, trustedProxy);
    // When our own origin cannot be told, the request counts as foreign.
    return !ours || Normal(*origin) != Normal(*ours);
  }
  const std::string* site = request.Header("Sec-Fetch-Site");
  if (!site) return false;
  const std::string normal = Lower(Trim(*site));
  return normal != "same-origin" && normal != "none";
}
