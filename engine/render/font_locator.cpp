#include "engine/render/font_locator.h"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <cstring>

namespace {

bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Among the installed faces of `family`, the regular one (else the first).
std::optional<QVFontFace> listFamily(const std::string& family) {
  // A configuration of our own, dropped after the look-up: the library's
  // global one would stay allocated until the process ends.
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return std::nullopt;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_STYLE, FC_WEIGHT, FC_WIDTH, nullptr);
  FcFontSet* set = FcFontList(config, pattern, objects);
  std::optional<QVFontFace> best;
  int bestDistance = 1 << 30;
  if (set != nullptr) {
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* file = nullptr;
      int index = 0;
      int weight = FC_WEIGHT_REGULAR;
      int width = FC_WIDTH_NORMAL;
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
      FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
      FcPatternGetInteger(set->fonts[i], FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(set->fonts[i], FC_WIDTH, 0, &width);
      const int distance = weight > FC_WEIGHT_REGULAR ? weight - FC_WEIGHT_REGULAR : FC_WEIGHT_REGULAR - weight;
      FcChar8* style = nullptr;
      const bool slanted = FcPatternGetString(set->fonts[i], FC_STYLE, 0, &style) == FcResultMatch &&
                           (std::strstr(reinterpret_cast<const char*>(style), "Italic") != nullptr ||
                            std::strstr(reinterpret_cast<const char*>(style), "Oblique") != nullptr);
      const int stretch = width > FC_WIDTH_NORMAL ? width - FC_WIDTH_NORMAL : FC_WIDTH_NORMAL - width;
      const int score = distance + stretch + (slanted ? 1000 : 0);
      if (score < bestDistance) {
        bestDistance = score;
        best = QVFontFace{reinterpret_cast<const char*>(file), index};
      }
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  return best;
}

}  // namespace

std::string QVFontFace::enginePath() const {
  return index == 0 ? file : file + "#" + std::to_string(index);
}

std::optional<QVFontFace> qvFindFontFamily(const std::string& family) { return listFamily(family); }

// The defaults look for the Debian packages' files before asking fontconfig:
// loading fontconfig's configuration parses dozens of XML files, which costs a
// short-lived tool more than laying out and drawing its first page. Where the
// package is installed, fontconfig names the same file.
std::optional<QVFontFace> qvDefaultCjkFont() {
  static const QVFontFace kNoto{"/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc", 2};
  if (fileExists(kNoto.file)) return kNoto;
  if (auto face = listFamily("Noto Serif CJK SC")) return face;
  if (auto face = listFamily("WenQuanYi Micro Hei")) return face;
  static const QVFontFace kWenQuanYi{"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 0};
  if (fileExists(kWenQuanYi.file)) return kWenQuanYi;
  return std::nullopt;
}

std::optional<QVFontFace> qvDefaultLatinFont() {
  if (fileExists("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf")) {
    return QVFontFace{"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", 0};
  }
  if (auto face = listFamily("DejaVu Serif")) return face;
  return listFamily("serif");
}

std::optional<QVFontFace> qvDefaultSymbolFont() {
  if (fileExists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")) {
    return QVFontFace{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0};
  }
  if (auto face = listFamily("DejaVu Sans")) return face;
  return listFamily("sans");
}
