// The second half of a run: parse the tokens and write the PostScript.
#pragma once

#include <string>

class Console;
class TokenSource;

// The exit status: 1 when the parser rejects the tokens. Run-time errors
// are raised as RunError (or std::bad_alloc, or WriteError for standard
// output); nothing reaches the output unless the whole program was
// accepted.
int CompileTokens(TokenSource& tokens, const std::string& outputName, Console& console);
