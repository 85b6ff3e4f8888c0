/*
 * Puts the language's catalog, unescaped, into a script element, so a catalog must never contain a
 * closing script tag; a language without an asset gets the empty English one.
 */
#include "page_words.h"

#include "assets.h"
#include "html.h"

std::string PageWordsElement(const Wording& wording) {
  const std::string path = "/static/words/" + wording.language() + ".json";
  // English is the scripts' own: no words to look up.
  std::string catalog = "{\"language\": \"en\", \"plural\": \"n != 1\", \"words\": {}}\n";
  for (const Asset& asset : Assets()) {
    if (asset.path == path) catalog = asset.content;
  }
  return "<script type=\"application/json\" id=\"page-words\" data-decimal-mark=\"" +
         HtmlEscape(wording.decimalMark()) + "\">" + catalog + "</script>\n";
}
