/*
 * Writes a drawing as SVG text straight to the byte sink, holding back none of it. Begin opens the
 * root and a group, Line adds one element inside that group, and End closes both, so they have to
 * be called in that order. Numbers go through one formatter, and y is turned over on the way
 * because PostScript counts up from the bottom edge and SVG down from the top.
 */
#include "svg_writer.h"

#include <array>
#include <charconv>
#include <string>

#include "byte_sink.h"

namespace {

// PostScript's thinnest line is one device pixel; SVG has no such width.
constexpr double kHairline = 0.25;

// Three decimals: a thousandth of a point is far below any pixel.
std::string_view Number(double value, std::array<char, 128>& buffer) {
  // Even 1e30 in fixed notation needs only 31 digits before the point; a value too long for the
  // buffer comes out as "0".
  auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::fixed, 3);
  if (error != std::errc{}) return "0";
  // 12.500 becomes 12.5 and 3.000 becomes 3; the point stops the loop, so 100.000 keeps the zeros
  // of its whole part.
  std::string_view text(buffer.data(), end - buffer.data());
  while (text.back() == '0') text.remove_suffix(1);
  if (text.back() == '.') text.remove_suffix(1);
  // A tiny negative such as -0.0001 rounds to -0.000 and is trimmed to -0.
  if (text == "-0") text = "0";
  return text;
}

std::string_view ColourValue(Colour colour) {
  switch (colour) {
    case Colour::Blau:
      return "#0000ff";
    case Colour::Rot:
      return "#ff0000";
    case Colour::Gruen:
      return "#00ff00";
    case Colour::Gelb:
      return "#ffff00";
    default:
      return "#000000";
  }
}

}  // namespace

std::optional<PageSize> PaperNamed(std::string_view name) {
  if (name == "a4") return PageSize{595, 842};
  if (name == "letter") return PageSize{612, 792};
  return std::nullopt;
}

void SvgWriter::Begin() {
  std::array<char, 128> w, h;
  std::string width(Number(page_.width, w)), height(Number(page_.height, h));
  sink_.Write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "pt\" height=\"" +
              height + "pt\" viewBox=\"0 0 " + width + " " + height + "\">\r\n");
  sink_.Write("<rect width=\"" + width + "\" height=\"" + height + "\" fill=\"#ffffff\"/>\r\n");
  sink_.Write(
      "<g fill=\"none\" stroke-linecap=\"butt\" stroke-linejoin=\"miter\" "
      "stroke-miterlimit=\"10\">\r\n");
}

void SvgWriter::Line(const Segment& segment) {
  // One buffer serves all the numbers, since each += copies the text before the next call
  // overwrites it.
  std::array<char, 128> buffer;
  std::string line = "<line x1=\"";
  line += Number(segment.x1, buffer);
  line += "\" y1=\"";
  // On a4, 842 points high, the turtle's start at y 400 becomes 442.
  line += Number(page_.height - segment.y1, buffer);
  line += "\" x2=\"";
  line += Number(segment.x2, buffer);
  line += "\" y2=\"";
  line += Number(page_.height - segment.y2, buffer);
  line += "\" stroke=\"";
  line += ColourValue(segment.colour);
  line += "\" stroke-width=\"";
  line += Number(segment.width == 0 ? kHairline : segment.width, buffer);
  line += "\"/>\r\n";
  sink_.Write(line);
}

void SvgWriter::End(const DrawingSummary& summary) {
  auto flag = [](bool value) { return value ? "true" : "false"; };
  sink_.Write("</g>\r\n<metadata id=\"turtle\" data-lines=\"" + std::to_string(summary.lines) +
              "\" data-cut=\"" + flag(summary.cut) + "\" data-off-page=\"" + flag(summary.offPage) +
              "\"/>\r\n</svg>\r\n");
}
