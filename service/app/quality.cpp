/*
 * Walks comma-separated lists and weighs each item by its q in whole thousandths, so that weights
 * compare exactly, without floating point.
 */
#include "quality.h"

#include "text.h"

int QualityOf(std::string_view parameters) {
  while (!parameters.empty()) {
    size_t semicolon = parameters.find(';');
    std::string_view parameter = Trim(parameters.substr(0, semicolon));
    parameters = semicolon == std::string_view::npos ? "" : parameters.substr(semicolon + 1);
    if (parameter.size() < 2 || (parameter[0] != 'q' && parameter[0] != 'Q') || parameter[1] != '=')
      continue;
    std::string_view value = parameter.substr(2);
    // Five characters hold the longest form, "0.125", and so bound the digits below to three.
    if (value.empty() || value.size() > 5 || (value[0] != '0' && value[0] != '1')) return -1;
    int whole = value[0] - '0', thousandths = 0, digits = 0;
    if (value.size() > 1) {
      if (value[1] != '.') return -1;
      for (char c : value.substr(2)) {
        if (c < '0' || c > '9') return -1;
        thousandths = thousandths * 10 + (c - '0');
        ++digits;
      }
    }
    // Missing digits count as zeros: "0.5" gives 5 after one digit, then 500. "1.001" comes to
    // 1001 and is malformed.
    for (; digits < 3; ++digits) thousandths *= 10;
    int weight = whole * 1000 + thousandths;
    return weight > 1000 ? -1 : weight;
  }
  return 1000;
}

void ForEachRange(std::string_view field,
                  const std::function<void(std::string_view range, int weight)>& each) {
  while (!field.empty()) {
    size_t comma = field.find(',');
    std::string_view range = field.substr(0, comma);
    field = comma == std::string_view::npos ? "" : field.substr(comma + 1);
    size_t semicolon = range.find(';');
    // An empty item, as between two commas, is passed on too, with weight 1000.
    each(Trim(range.substr(0, semicolon)),
         QualityOf(semicolon == std::string_view::npos ? "" : range.substr(semicolon + 1)));
  }
}
