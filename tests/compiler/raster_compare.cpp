#include "raster_compare.h"

#include <png.h>

#include <algorithm>

namespace {

// The colour of the ink in a pixel drawn over white paper, as the bits red,
// green, blue of the colours the turtle knows; -1 for paper. A pixel that
// one line covers only partly is the line's colour mixed with white: the
// lowest component tells how much ink there is, and taking the white out
// gives back the ink's colour, each component 0 or 255. A component in
// between shows two inks meeting in the pixel: kBlend.
constexpr int kBlend = 8;

int InkOf(const uint8_t* pixel) {
  int lowest = std::min({pixel[0], pixel[1], pixel[2]});
  double coverage = 1 - lowest / 255.0;
  if (coverage < 0.35) return -1;
  int bits = 0;
  for (int channel = 0; channel < 3; ++channel) {
    double ink = (pixel[channel] - lowest) / coverage;
    if (ink > 64 && ink < 191) return kBlend;
    if (ink > 127) bits |= 4 >> channel;
  }
  return bits;
}

// Black, red, green, blue and yellow; the others are where two inks meet.
bool IsTurtleColour(int ink) { return ink == 0 || ink == 4 || ink == 2 || ink == 1 || ink == 6; }

std::vector<int16_t> InkMap(const RgbImage& image) {
  std::vector<int16_t> inks(image.width * image.height);
  for (size_t i = 0; i < inks.size(); ++i) inks[i] = static_cast<int16_t>(InkOf(&image.rgb[i * 3]));
  return inks;
}

}  // namespace

std::optional<RgbImage> ReadPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  RgbImage result;
  result.width = image.width;
  result.height = image.height;
  result.rgb.resize(PNG_IMAGE_SIZE(image));
  // Transparent pixels are paper.
  png_color white{255, 255, 255};
  if (!png_image_finish_read(&image, &white, result.rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return result;
}

Comparison CompareInk(const RgbImage& a, const RgbImage& b) {
  Comparison result;
  const std::vector<int16_t> inks[2] = {InkMap(a), InkMap(b)};
  const size_t width = a.width, height = a.height;
  for (size_t y = 0; y < height; ++y) {
    for (size_t x = 0; x < width; ++x) {
      size_t at = y * width + x;
      if (inks[0][at] != inks[1][at]) ++result.differing;
      for (int side = 0; side < 2; ++side) {
        int ink = inks[side][at];
        if (ink < 0) continue;
        ++result.ink[side];
        const std::vector<int16_t>& other = inks[1 - side];
        bool near = false;
        for (size_t ny = y > 0 ? y - 1 : 0; ny <= std::min(y + 1, height - 1) && !near; ++ny) {
          for (size_t nx = x > 0 ? x - 1 : 0; nx <= std::min(x + 1, width - 1) && !near; ++nx) {
            int found = other[ny * width + nx];
            // Where two inks meet, either may show.
            near = found == ink || (found >= 0 && !(IsTurtleColour(ink) && IsTurtleColour(found)));
          }
        }
        if (near) continue;
        if (result.far[0] + result.far[1] == 0)
          result.firstFar = "image " + std::to_string(side + 1) + " at (" + std::to_string(x) +
                            ", " + std::to_string(y) + ")";
        ++result.far[side];
      }
    }
  }
  return result;
}
