// The scheme and authority that links in an answer begin with.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "http_message.h"

// "http://" followed by the request's Host field, or "https://" when the
// request comes from `trustedProxy` with X-Forwarded-Proto https. Clients
// that are not behind that proxy, quillar among them, always get http.
// nullopt when Host is missing or not a plain host.
std::optional<std::string> LinkOrigin(const HttpRequest& request, std::string_view trustedProxy);

// Whether `peer` is the address `trusted` names; an IPv4 address also
// matches its IPv4-mapped IPv6 form.
bool IsSameAddress(std::string_view peer, std::string_view trusted);
