/*
 * Swaps and runs one atomic function pointer; each run loads it once, so test and call agree.
 */
#include "engine/document/engine_start.h"

#include <atomic>

namespace {

std::atomic<EngineStarter> gStarter{nullptr};

}  // namespace

EngineStarter setEngineStarter(EngineStarter starter) { return gStarter.exchange(starter); }

void ensureEngineStarted() {
  if (const EngineStarter starter = gStarter.load()) {
    starter();
  }
}
