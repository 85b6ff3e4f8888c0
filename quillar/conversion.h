// The pieces of the exchange with the conversion service that are plain
// text work: the upload form, the link in the answer, the output name.
#pragma once

#include <string>
#include <string_view>

// The multipart form that uploads the PostScript file.
std::string UploadForm(std::string_view inputName, std::string_view inputText);

// The form's file name: the input name without any folder, with the bytes
// that would end its quoted field sent as %22, %0D and %0A.
std::string FormFileName(std::string_view inputName);

// The link to the PDF: from the first `marker` to the next double quote;
// empty when no quote follows. False when the marker does not occur.
bool FindLink(std::string_view page, std::string_view marker, std::string& link);

// The PDF's name for an input name: its extension replaced by "pdf", or
// ".pdf" appended when its last component has none.
std::string DerivedOutputName(std::string_view inputName);
