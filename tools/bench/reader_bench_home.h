// The world the reading benchmarks run in: a scratch home with the bookmark
// table, the real clock, a 320 x 568 point screen at scale 2 and the page
// style of a phone's reading screen in the system's Chinese face (the one
// the picture viewer's tests and benchmark use).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/model_classes.h"
#include "model/qv_book_mark_database_manager.h"
#include "platform/runtime/main_loop.h"
#include "platform/system/bundle.h"
#include "platform/system/sandbox.h"
#include "platform/system/screen.h"
#include "reader/pictures/sample_picture_tap.h"

namespace bench {

// The scratch home's path; empty, with a line on standard error naming
// `tool`, when no home can be made or no Chinese face is installed.
inline std::string setUpReaderBenchHome(const char* tool) {
  char pattern[] = "/tmp/reader-bench-XXXXXX";
  const char* home = mkdtemp(pattern);
  if (home == nullptr) {
    std::fprintf(stderr, "%s: cannot make a scratch folder\n", tool);
    return {};
  }
  pf::Sandbox::setHome(home);
  pf::Sandbox::createFolders();
  pf::Bundle::setMainBundlePath(QV_SOURCE_DIR "/resources");
  registerModelClasses();
  pf::MainLoop::main().useRealClock();
  pf::Screen::setMainScreen(pf::Size{320, 568}, 2);
  QVBookMarkDatabaseManager::createBookmarkTable();
  if (!pictures_sample::installPageStyle()) {
    std::fprintf(stderr, "%s: no Chinese face installed\n", tool);
    return {};
  }
  return home;
}

}  // namespace bench
