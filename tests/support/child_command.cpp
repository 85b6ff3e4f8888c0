/*
 * Builds the argument and environment arrays for an exec call, with strings and pointers kept
 * together in one object.
 */
#include "child_command.h"

#include <cstring>
#include <string_view>

extern char** environ;

ChildCommand MakeChildCommand(std::vector<std::string> argv, const std::vector<std::string>& env) {
  ChildCommand command{std::move(argv), {}, {}, {}};
  for (char** entry = environ; *entry; ++entry) {
    std::string_view name(*entry, std::strcspn(*entry, "="));
    bool replaced = false;
    for (const std::string& given : env)
      replaced = replaced || given.compare(0, given.find('='), name) == 0;
    if (!replaced) command.environment.push_back(*entry);
  }
  command.environment.insert(command.environment.end(), env.begin(), env.end());
  // Pointers are taken after the last string is added, because a growing vector moves its strings
  // and would leave earlier pointers dangling.
  for (std::string& arg : command.argv) command.args.push_back(arg.data());
  command.args.push_back(nullptr);
  for (std::string& entry : command.environment) command.envp.push_back(entry.data());
  command.envp.push_back(nullptr);
  return command;
}
