/*
 * Decides by character scans alone whether text is fit as a host, a port or a node name.
 * IsPlainHost splits off any port and hands the parts to IsHostName and PortNumber, and one
 * refused part refuses the whole.
 */
#include "host_name.h"

#include <cctype>

namespace {

bool IsHostName(std::string_view name) {
  if (name.empty() || name.size() > 253) return false;
  size_t labelLength = 0;
  char previous = '.';
  for (char c : name) {
    if (c == '.') {
      // An empty label ends here, as in ".a" or "a..b"; a trailing dot is caught after the loop.
      if (labelLength == 0 || previous == '-') return false;
      labelLength = 0;
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') {
      if (labelLength == 0 && c == '-') return false;
      if (++labelLength > 63) return false;
    } else {
      return false;
    }
    previous = c;
  }
  return labelLength > 0 && previous != '-';
}

}  // namespace

bool IsPlainHost(std::string_view host) {
  if (!host.empty() && host.front() == '[') {
    size_t close = host.find(']');
    // At least two characters must stand between the brackets: "[::]" closes at 3 and passes.
    if (close == std::string_view::npos || close < 3) return false;
    for (char c : host.substr(1, close - 1)) {
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    }
    std::string_view rest = host.substr(close + 1);
    return rest.empty() || (rest.front() == ':' && PortNumber(rest.substr(1)));
  }
  size_t colon = host.find(':');
  if (colon == std::string_view::npos) return IsHostName(host);
  // The optional is tested for presence, not value, so port 0 passes.
  return IsHostName(host.substr(0, colon)) && PortNumber(host.substr(colon + 1));
}

std::optional<int> PortNumber(std::string_view digits) {
  // Five digits keep value at 99999 or less, so the int cannot overflow.
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > 65535) return std::nullopt;
  return value;
}

bool IsNodeName(std::string_view name) {
  return !name.empty() && name.size() <= 32 &&
         name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") == std::string_view::npos;
}
