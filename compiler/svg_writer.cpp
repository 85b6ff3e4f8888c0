/*
 * Turns lines, numbers and colours into SVG text and counts the bytes that go to the sink. Begin
 * opens the root and a group, LineElement builds a line without writing it, so that its size can
 * be checked first, and EndElements closes what Begin opened. EndElements and EndBytes share
 * PutEnd, one to build the closing text and one to measure it, so the room kept for it follows any
 * change to its wording.
 */
#include "svg_writer.h"

#include <algorithm>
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
constexpr int kFarDigits = 9;

// At 1e9 and beyond: the 9 significant digits in the shorter of the plain
// and the exponent form.
void AppendFarNumber(std::string& to, double value) {
  std::array<char, 32> buffer;
  // The sign is left out, so that each digit sits at a fixed place; 8 decimals after the first
  // digit make 9 significant ones. The value must be finite.
  auto [stop, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::abs(value),
                                     std::chars_format::scientific, kFarDigits - 1);
  if (error != std::errc{}) return to.push_back('0');
  // d.dddddddde+XX: the digits without the point and trailing zeros.
  std::array<char, kFarDigits> digits;
  // Passes over the point at index 1: 1.50000000e+12 gives the digits 150000000, of which the loop
  // below keeps 2.
  digits[0] = buffer[0];
  std::copy(buffer.data() + 2, buffer.data() + 1 + kFarDigits, digits.data() + 1);
  size_t count = kFarDigits;
  while (count > 1 && digits[count - 1] == '0') --count;
  // The character after the e, which is the sign of the exponent.
  const char* power = buffer.data() + 2 + kFarDigits;
  if (*power == '+') ++power;
  if (*power == '0') ++power;  // e+09
  // The plain form is the digits and zeros up to the point, 10 or more.
  size_t exponent = 0;
  for (const char* digit = power; digit < stop; ++digit) exponent = exponent * 10 + (*digit - '0');
  size_t plainSize = exponent + 1;
  // Digits, point, e and exponent: 1.5e12 takes 6 characters against 13 in plain form and stays as
  // it is, while 1.23456789e9 takes 12 against 10 and becomes 1234567890.
  size_t scientificSize = count + (count > 1 ? 1 : 0) + 1 + static_cast<size_t>(stop - power);
  if (value < 0) to.push_back('-');
  if (scientificSize < plainSize) {
    to.push_back(digits[0]);
    if (count > 1) to.append(".").append(digits.data() + 1, count - 1);
    to.push_back('e');
    to.append(power, static_cast<size_t>(stop - power));
  } else {
    // There are at most 9 digits for at least 10 places, so the number of zeros cannot drop below
    // 1.
    to.append(digits.data(), count).append(plainSize - count, '0');
  }
}

}  // namespace

// Below 1e9, the plain form with the decimals that keep 9 significant
// digits, at most 2.
void AppendNumber(std::string& to, double value) {
  double magnitude = std::abs(value);
  if (magnitude >= 1e9) return AppendFarNumber(to, value);
  // Up to 7 digits before the point leave room for 2 decimals, 8 for one and 9 for none.
  int decimals = magnitude < 1e7 ? 2 : magnitude < 1e8 ? 1 : 0;
  std::array<char, 32> buffer;
  auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::fixed, decimals);
  if (error != std::errc{}) return to.push_back('0');
  std::string_view text(buffer.data(), end - buffer.data());
  // Without decimals the closing zeros belong to the number: 120000000 must keep them. With
  // decimals, 12.50 becomes 12.5, and 12.00 first "12." and then 12.
  if (decimals > 0) {
    while (text.back() == '0') text.remove_suffix(1);
    if (text.back() == '.') text.remove_suffix(1);
  }
  // A small negative value such as -0.001 is rounded to -0.00 and trimmed to this.
  if (text == "-0") text = "0";
  to += text;
}

std::string NumberText(double value) {
  std::string text;
  AppendNumber(text, value);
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
    // Colour::None ends here too and is drawn black.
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
  // The group stays open for the lines to come; PutEnd closes it. A miter limit left out would be
  // 4 in SVG, not the 10 of PostScript.
  Write(
      "<g fill=\"none\" stroke-linecap=\"butt\" stroke-linejoin=\"miter\" "
      "stroke-miterlimit=\"10\">\r\n");
}

std::string SvgWriter::LineElement(const Segment& segment, const StatementPlace* at) const {
  std::string line = "<line x1=\"";
  AppendNumber(line, segment.x1);
  line += "\" y1=\"";
  // The turtle's y grows upwards, SVG's downwards: on a page 842 high, y 100 is written as 742.
  AppendNumber(line, page_.height - segment.y1);
  line += "\" x2=\"";
  AppendNumber(line, segment.x2);
  line += "\" y2=\"";
  AppendNumber(line, page_.height - segment.y2);
  line += "\" stroke=\"";
  line += ColourValue(segment.colour);
  line += "\" stroke-width=\"";
  AppendNumber(line, StrokeWidth(segment.width));
  // A null `at` leaves the attribute out; SvgActions passes one only when the statement differs
  // from the one that drew the line before.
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
  // SvgActions checks its byte limit against this count, so output that went to the sink by
  // another way would escape the limit.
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
  // Turned over like the y of a line, so that the end fits the drawn coordinates.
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

// Adds up the sizes of the pieces instead of joining them. The two lists go in empty, since
// `listBytes` stands for them; SvgActions passes 0 there and counts the lists itself.
size_t SvgWriter::EndBytes(const DrawingSummary& summary, const Turtle& end, bool stepsCut,
                           size_t listBytes, bool anyHeading) const {
  size_t bytes = listBytes;
  PutEnd([&](std::string_view piece) { bytes += piece.size(); }, page_.height, summary, end,
         anyHeading ? "359" : std::to_string(end.heading), stepsCut, "", "");
  return bytes;
}
