// Text as a JSON string.
#pragma once

#include <string>
#include <string_view>

// `text` quoted and escaped; a byte that begins no valid UTF-8 sequence
// becomes U+FFFD, so that the result is always valid JSON.
std::string JsonString(std::string_view text);
