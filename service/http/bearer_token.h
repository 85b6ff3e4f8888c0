// The token a request carries as "Authorization: Bearer TOKEN", which the
// pages send and never put into a link, so that it reaches no log.
#pragma once

#include <optional>
#include <string>

#include "http_message.h"

// The token, or nullopt when the field is missing, names another scheme,
// or holds no token.
std::optional<std::string> BearerToken(const HttpRequest& request);
