// The world the shelf benchmarks (shelf_bench, cloud_bench) run in: a scratch
// home, the repository's resources, the real clock, a 320 x 568 point screen
// at scale 2 with measured text, and the model classes; and their scrolling
// frame.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/model_classes.h"
#include "model/qv_database_manager.h"
#include "model/qv_ebook_group.h"
#include "platform/gfx/context.h"
#include "platform/gfx/text_layout.h"
#include "platform/runtime/main_loop.h"
#include "platform/system/bundle.h"
#include "platform/system/sandbox.h"
#include "platform/system/screen.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/render.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/window.h"

namespace bench {

// `count` shelf categories, as the shelf files them; their ids in order.
inline std::vector<int> addShelfCategories(int count) {
  auto db = QVDatabaseManager::defaultManager();
  std::vector<int> ids;
  for (int c = 0; c < count; ++c) {
    auto category = pf::make<QVEBookCategory>();
    category->setCategoryName("类别" + std::to_string(c));
    category->setCategoryCTime(100 + c);
    int64_t id = 0;
    db->insertModelWithWithObject(category, &id);
    ids.push_back(int(id));
  }
  return ids;
}

// A shelf group made at `time`; its id.
inline int addShelfGroup(const std::string& name, double time) {
  auto group = pf::make<QVEBookGroup>();
  group->setName(name);
  group->setCTime(time);
  group->setLastOperaTime(time);
  int64_t id = 0;
  QVDatabaseManager::defaultManager()->insertModelWithWithObject(group, &id);
  return int(id);
}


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

// A window of the whole screen showing `screen` at the root of a navigation
// controller, laid out.
inline pf::Ref<pf::ui::Window> windowShowing(const pf::Ref<pf::ui::ViewController>& screen) {
  auto window = pf::ui::Window::windowWithFrame(pf::makeRect(0, 0, 320, 568));
  window->makeKeyAndVisible();
  window->setRootViewController(pf::ui::NavigationController::withRoot(screen));
  pf::ui::runUpdatePass();
  return window;
}

// One frame per iteration: `list` moved down by 7 points (back to the top
// at the end), the update pass and, when `draw`, the render of the damage.
// Records the points scrolled through as "content_points".
inline void scrollFrames(benchmark::State& state, pf::ui::Window& window, pf::ui::ScrollView& list, bool draw) {
  auto target = pf::gfx::ImageContext::imageContextWithSize_opaque_scale(pf::Size{320, 568}, true, 2);
  pf::ui::runUpdatePass();
  pf::ui::render(window, *target);
  window.takeDamage();
  const double end = list.contentSize().height - list.bounds().height();
  double y = 0;
  for (auto _ : state) {
    y = y + 7 > end ? 0 : y + 7;
    list.setContentOffset(pf::Point{0, y});
    pf::ui::runUpdatePass();
    const auto damage = window.takeDamage();
    if (!draw) continue;
    for (const pf::Rect& r : damage) {
      target->saveGState();
      target->clipToRect(r);
      pf::ui::render(window, *target);
      target->restoreGState();
    }
  }
  state.counters["content_points"] = end;
}

}  // namespace bench
