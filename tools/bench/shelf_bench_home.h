// The world the shelf benchmarks (shelf_bench, cloud_bench) run in: a scratch
// home, the repository's resources, the real clock, a 320 x 568 point screen
// at scale 2 with measured text, and the model classes.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "model/model_classes.h"
#include "platform/gfx/text_layout.h"
#include "platform/runtime/main_loop.h"
#include "platform/system/bundle.h"
#include "platform/system/sandbox.h"
#include "platform/system/screen.h"

namespace bench {

// Exits with a line naming `tool` when no scratch home can be made.
inline void setUpShelfBenchHome(const char* tool) {
  char pattern[] = "/tmp/shelf-bench-XXXXXX";
  const char* home = mkdtemp(pattern);
  if (home == nullptr) {
    std::fprintf(stderr, "%s: cannot make a scratch folder\n", tool);
    std::exit(1);
  }
  pf::Sandbox::setHome(home);
  pf::Sandbox::createFolders();
  pf::Bundle::setMainBundlePath(QV_SOURCE_DIR "/resources");
  pf::MainLoop::main().useRealClock();
  pf::Screen::setMainScreen(pf::Size{320, 568}, 2);
  pf::gfx::TextLayout::setUsesFixedMetrics(false);
  registerModelClasses();
}

}  // namespace bench
