// Finding font files on this machine through fontconfig, for the tools, the
// tests and the kernels' stand-in for a system font cascade. The engine
// itself never searches for fonts: it is handed paths.
#pragma once

#include <optional>
#include <string>

struct QVFontFace {
  std::string file;
  int index = 0;
  // The path the font engine takes: the file, with "#N" for a face of a collection.
  std::string enginePath() const;
};

// The regular face of an installed family, matched by name exactly.
std::optional<QVFontFace> qvFindFontFamily(const std::string& family);

// The Chinese face pages fall back to: Noto Serif CJK SC, else WenQuanYi
// Micro Hei.
std::optional<QVFontFace> qvDefaultCjkFont();

// A Latin serif face: DejaVu Serif, else whatever fontconfig offers for "serif".
std::optional<QVFontFace> qvDefaultLatinFont();

// A face with wide coverage of arrows and symbols, for the characters a
// book's fonts lack: DejaVu Sans, else whatever fontconfig offers for "sans".
std::optional<QVFontFace> qvDefaultSymbolFont();
