/*
 * Answers regular and bold requests alike with the one face, at the asked size.
 */
#include "foundation/qv_font.h"

pf::Ref<pf::gfx::Font> QVFont::systemFontOfSize(double size) {
  return pf::gfx::Font::fontWithName_size(kFontName, size);
}

pf::Ref<pf::gfx::Font> QVFont::boldSystemFontOfSize(double size) {
  return pf::gfx::Font::fontWithName_size(kFontName, size);
}
