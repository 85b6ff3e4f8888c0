// Whether a request that changes something was sent by a page of another
// site, which a browser says of every such request it makes: a class's
// hand-ins, closing and deleting it are refused then, so that no other
// site can do them with a visitor's browser. Scripts and curl send
// neither field and are served, as they can reach the service anyway.
#pragma once

#include <string_view>

#include "http_message.h"

// True when Origin is there and is not the origin the request was sent to
// (the scheme as LinkOrigin tells it behind `trustedProxy`, the host and
// port, with a default port left out), or when, without Origin,
// Sec-Fetch-Site is anything but "same-origin" or "none": a page of the
// same site but another origin is another site here.
bool FromAnotherSite(const HttpRequest& request, std::string_view trustedProxy);
