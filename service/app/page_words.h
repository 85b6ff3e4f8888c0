// The page script's words, carried into each page: the catalog that the
// build made for the language from po/LANG.po, and the language's decimal
// mark, in an element the script reads (www/words.mjs).
#pragma once

#include <string>

#include "words.h"

// <script type="application/json" id="page-words" data-decimal-mark="…">…</script>
std::string PageWordsElement(const Wording& wording);
