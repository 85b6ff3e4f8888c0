// Text put into the service's HTML pages.
#pragma once

#include <string>
#include <string_view>

std::string HtmlEscape(std::string_view text);
