// A run-time error that ends the run with its message and exit status 1.
#pragma once

#include <stdexcept>
#include <string>

struct RunError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
