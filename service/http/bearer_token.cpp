/*
 * Takes the token out of the Authorization field: the scheme matches in either case, and a rest
 * that is empty or has a blank inside gives nullopt.
 */
#include "bearer_token.h"

#include "text.h"

std::optional<std::string> BearerToken(const HttpRequest& request) {
  const std::string* field = request.Header("Authorization");
  if (!field) return std::nullopt;
  const std::string_view value = Trim(*field);
  constexpr std::string_view kScheme = "bearer ";
  if (!StartsWithIgnoringCase(value, kScheme)) return std::nullopt;
  const std::string_view token = Trim(value.substr(kScheme.size()));
  if (token.empty() || token.find_first_of(" \t") != std::string_view::npos) return std::nullopt;
  return std::string(token);
}
