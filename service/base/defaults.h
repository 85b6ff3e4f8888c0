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
inline constexpr unsigned kMaxPerPeer = 32;
inline constexpr const char* kCodeMirror = "/usr/share/javascript/codemirror";
inline constexpr const char* kQrCode = "/usr/share/javascript/qrcode-generator";

}  // namespace defaults
