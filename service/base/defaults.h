// The defaults of the service's options that the layers' settings take
// too, written once: the options start from them, and so does each
// layer's settings when it is used without the options (as in a test).
#pragma once

#include <chrono>
#include <cstddef>

namespace defaults {

inline constexpr size_t kMaxUpload = 64u << 20;  // bytes; also the largest PostScript and PDF
inline constexpr const char* kPaper = "a4";
inline constexpr std::chrono::seconds kTimeout{60};
inline constexpr unsigned kMaxPages = 10000;  // of one PDF; 0: any number
// Connections one address may hold: a class of 30 behind one address, each
// browser opening up to 6 at once for the page's files, and a teacher.
inline constexpr unsigned kMaxPerPeer = 256;
inline constexpr const char* kCodeMirror = "/usr/share/javascript/codemirror";
inline constexpr const char* kQrCode = "/usr/share/javascript/qrcode-generator";
// A class: how long it and its hand-ins are kept from its making, and how
// many pupils may hand in to it.
inline constexpr std::chrono::seconds kClassKeep{14 * 24 * 3600};
inline constexpr unsigned kClassHandins = 500;
// The lines of a drawing printed for a class, as the compiler's own limit.
inline constexpr long kMaxLines = 200000;

}  // namespace defaults
