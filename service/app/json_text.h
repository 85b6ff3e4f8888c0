// Text put into the service's JSON answers.
#pragma once

#include <string>
#include <string_view>

#include "compiler_output.h"

// `text` as a JSON string, quotes included. Bytes that are not UTF-8 become
// U+FFFD, so that the answer stays valid JSON whatever a drawing holds.
std::string JsonQuoted(std::string_view text);

// {"error": {"status": N, "code": "…", "message": "…", "detail": "…"}}, and
// "diagnostics": `diagnostics` (a JSON array) beside "error" when given.
std::string JsonError(int status, std::string_view code, std::string_view message,
                      std::string_view detail, std::string_view diagnostics = "");

// {"line": …, "column": …, "endLine": …, "endColumn": …, "message": …,
//  "hint": …, "related": [{"line": …, …, "message": …}]}
std::string DiagnosticJson(const Diagnostic& diagnostic);

// [DiagnosticJson…]
std::string DiagnosticsJson(const std::vector<Diagnostic>& diagnostics);

// {"svg": …, "diagnostics": [DiagnosticJson…], "lines": …, "cut": …,
//  "offPage": …}
std::string PreviewJson(const Preview& preview);
