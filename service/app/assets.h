// The files the pages use (stylesheet, script, icon) and the turtle
// examples, built into the program so that an installed service needs no
// files beside it.
#pragma once

#include <span>
#include <string_view>

struct Asset {
  std::string_view path;  // where it is served, e.g. "/static/style.css"
  std::string_view type;  // its Content-Type
  std::string_view content;
};

std::span<const Asset> Assets();
