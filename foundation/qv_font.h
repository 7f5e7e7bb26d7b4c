// QVFont: the application's text font. Every label of the application is set
// in one face, "FZLTKHK--GBK1-0"; it has no bold face, so bold text uses the
// same one. Until the face's own file is registered the font catalogue stands
// in a CJK face of the system for it. Safe from any thread.
#pragma once

#include "platform/gfx/font.h"

class QVFont {
 public:
  static constexpr const char* kFontName = "FZLTKHK--GBK1-0";

  // Null only for a size that is not positive and finite.
  static pf::Ref<pf::gfx::Font> systemFontOfSize(double size);
  static pf::Ref<pf::gfx::Font> boldSystemFontOfSize(double size);
};
