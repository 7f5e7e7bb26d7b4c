/*
 * Keeps the installed share in one atomic pointer that it does not own.
 */
#include "engine/formats/sheet_share.h"

#include <atomic>

#include "engine/document/engine_start.h"

namespace {

std::atomic<IStyleSheetShare*> gShare{nullptr};

}  // namespace

IStyleSheetShare::~IStyleSheetShare() = default;

IStyleSheetShare* setStyleSheetShare(IStyleSheetShare* share) { return gShare.exchange(share); }

IStyleSheetShare* styleSheetShare() {
  // Runs before the load, so a share installed during start-up is seen.
  ensureEngineStarted();
  return gShare.load();
}
