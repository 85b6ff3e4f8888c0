// Two renderings of one drawing, compared pixel by pixel up to
// anti-aliasing: every ink pixel of one must lie within a pixel of ink of
// the same colour in the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct RgbImage {
  size_t width = 0;
  size_t height = 0;
  std::vector<uint8_t> rgb;  // row by row, three bytes a pixel
};

// nullopt when the file is no PNG that can be read.
std::optional<RgbImage> ReadPng(const std::string& path);

struct Comparison {
  size_t ink[2] = {0, 0};  // ink pixels of each image
  size_t differing = 0;    // positions where the two images' ink differs
  size_t far[2] = {0, 0};  // ink pixels with no ink of their colour near in the other
  std::string firstFar;    // where the first of them lies, for the message
};

// The images must have the same size.
Comparison CompareInk(const RgbImage& a, const RgbImage& b);
