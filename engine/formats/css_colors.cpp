/*
 * Answers colour-name queries through one atomically held function pointer, giving -1 while none
 * is installed.
 */
#include "engine/formats/css_colors.h"

#include <atomic>

#include "engine/document/engine_start.h"

namespace {

std::atomic<CssColorLookup> gLookup{nullptr};

}  // namespace

void setCssColorLookup(CssColorLookup lookup) { gLookup.store(lookup); }

int32_t cssColorByName(const char* name) {
  // Must precede the load, since start-up installs the look-up.
  ensureEngineStarted();
  const CssColorLookup lookup = gLookup.load();
  return lookup != nullptr ? lookup(name) : -1;
}
