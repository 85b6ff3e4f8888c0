#include "svg_writer.h"

#include <array>
#include <charconv>
#include <cmath>

#include "byte_sink.h"
#include "svg_steps.h"

namespace {

constexpr double kHairline = 0.25;

std::string_view Flag(bool value) { return value ? "true" : "false"; }

// Far off the page, where the PostScript's single precision resolves no
// better than about 7 digits, 9 are true to a tenth of its own step.
constexpr double kFar = 1e7;
constexpr int kFarDigits = 9;

std::string FarNumberText(double value) {
  std::array<char, 64> buffer;
  auto [stop, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::abs(value),
                                     std::chars_format::scientific, kFarDigits - 1);
  if (error != std::errc{}) return "0";
  std::string_view text(buffer.data(), stop - buffer.data());  // d.dddddddde+XX
  size_t e = text.find('e');
  std::string digits(1, text[0]);
  digits += text.substr(2, e - 2);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int exponent = 0;
  std::string_view power = text.substr(e + 1);
  if (power.front() == '+') power.remove_prefix(1);
  std::from_chars(power.data(), power.data() + power.size(), exponent);
  // exponent >= 7 here, so the plain form has no leading zeros.
  size_t whole = static_cast<size_t>(exponent) + 1;
  std::string plain = whole >= digits.size() ? digits + std::string(whole - digits.size(), '0')
                                             : digits.substr(0, whole) + "." + digits.substr(whole);
  std::string scientific = digits.substr(0, 1);
  if (digits.size() > 1) scientific += "." + digits.substr(1);
  scientific += "e" + std::to_string(exponent);
  std::string shorter = scientific.size() < plain.size() ? scientific : plain;
  return value < 0 ? "-" + shorter : shorter;
}

}  // namespace

std::string NumberText(double value) {
  if (std::abs(value) >= kFar) return FarNumberText(value);
  std::array<char, 64> buffer;
  auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::fixed, 2);
  if (error != std::errc{}) return "0";
  std::string_view text(buffer.data(), end - buffer.data());
  while (text.back() == '0') text.remove_suffix(1);
  if (text.back() == '.') text.remove_suffix(1);
  if (text == "-0") text = "0";
  return std::string(text);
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

double StrokeWidth(double width) { return width == 0 ? kHairline : width; }

std::optional<PageSize> PaperNamed(std::string_view name) {
  if (name == "a4") return PageSize{595, 842};
  if (name == "letter") return PageSize{612, 792};
  return std::nullopt;
}

void SvgWriter::Begin() {
  std::string width = NumberText(page_.width), height = NumberText(page_.height);
  Write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "pt\" height=\"" + height +
        "pt\" viewBox=\"0 0 " + width + " " + height + "\">\r\n");
  Write("<rect width=\"" + width + "\" height=\"" + height + "\" fill=\"#ffffff\"/>\r\n");
  Write(
      "<g fill=\"none\" stroke-linecap=\"butt\" stroke-linejoin=\"miter\" "
      "stroke-miterlimit=\"10\">\r\n");
}

std::string SvgWriter::LineElement(const Segment& segment, const StatementPlace* at) const {
  std::string line = "<line x1=\"";
  line += NumberText(segment.x1);
  line += "\" y1=\"";
  line += NumberText(page_.height - segment.y1);
  line += "\" x2=\"";
  line += NumberText(segment.x2);
  line += "\" y2=\"";
  line += NumberText(page_.height - segment.y2);
  line += "\" stroke=\"";
  line += ColourValue(segment.colour);
  line += "\" stroke-width=\"";
  line += NumberText(StrokeWidth(segment.width));
  if (at) {
    line += "\" data-at=\"";
    line += std::to_string(at->line);
    line += ':';
    line += std::to_string(at->column);
  }
  line += "\"/>\r\n";
  return line;
}

void SvgWriter::Write(std::string_view element) {
  sink_.Write(element);
  written_ += element.size();
}

namespace {

// The metadata and the end of the root, handed piece by piece to `put`.
template <typename Put>
void PutEnd(Put&& put, double pageHeight, const DrawingSummary& summary, const Turtle& end,
            std::string_view heading, bool stepsCut, std::string_view places,
            std::string_view steps) {
  put("</g>\r\n<metadata id=\"turtle\" data-lines=\"");
  put(std::to_string(summary.lines));
  put("\" data-cut=\"");
  put(Flag(summary.cut));
  put("\" data-off-page=\"");
  put(Flag(summary.offPage));
  put("\" data-end-x=\"");
  put(NumberText(end.x));
  put("\" data-end-y=\"");
  put(NumberText(pageHeight - end.y));
  put("\" data-end-heading=\"");
  put(heading);
  put("\" data-steps-cut=\"");
  put(Flag(stepsCut));
  put("\" data-statements=\"");
  put(places);
  put("\" data-steps=\"");
  put(steps);
  put("\"/>\r\n</svg>\r\n");
}

}  // namespace

std::string SvgWriter::EndElements(const DrawingSummary& summary, const Turtle& end,
                                   const StepList& steps) const {
  std::string text;
  PutEnd([&](std::string_view piece) { text += piece; }, page_.height, summary, end,
         std::to_string(end.heading), steps.cut(), steps.places(), steps.steps());
  return text;
}

size_t SvgWriter::EndBytes(const DrawingSummary& summary, const Turtle& end, bool stepsCut,
                           size_t listBytes, bool anyHeading) const {
  size_t bytes = listBytes;
  PutEnd([&](std::string_view piece) { bytes += piece.size(); }, page_.height, summary, end,
         anyHeading ? "359" : std::to_string(end.heading), stepsCut, "", "");
  return bytes;
}
