#pragma once

#include <string>
#include <vector>

// What a child executes, all made before fork: a child of a threaded parent
// must not allocate (another thread may hold the allocator's lock).
struct ChildCommand {
  std::vector<std::string> argv;
  std::vector<std::string> environment;
  std::vector<char*> args;
  std::vector<char*> envp;
};

// The parent's environment with the entries of `env` ("NAME=value") put in
// place of those of the same name.
ChildCommand MakeChildCommand(std::vector<std::string> argv, const std::vector<std::string>& env);
