// Messages for people: English source sentences, marked for the catalogs
// that translate them, with numbered places for their arguments, put
// together when an answer is made.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "reason.h"

// Marks a sentence for extraction into the catalogs (xgettext
// --keyword=N_); it stands for the English sentence itself.
#define N_(text) text

// One argument as its kind is written: see Argument.
std::string FormatArgument(const Argument& argument);

// How an argument is written: FormatArgument's English, or a language's.
using ArgumentWriter = std::function<std::string(const Argument&)>;

// `pattern` with each "{N}" replaced by the N-th argument (from 1), as
// `write` writes it, so that a translation may put them in any order. A
// place without its argument stays as it is, and so does any other brace.
std::string FormatMessage(std::string_view pattern, std::span<const Argument> arguments,
                          const ArgumentWriter& write = FormatArgument);
