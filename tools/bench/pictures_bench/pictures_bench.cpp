// From a tap on the sample book's picture to the viewer's first frame: the
// kernel's tap result (the picture found and decoded at the screen's scale),
// the viewer opened over the reading screen as the page controller opens it,
// the update pass and the render of the whole 320 x 568 window at scale 2.
// Budget: 50 ms.
//
//   TapToFirstFrame  all of it;
//   TapOnly          the kernel's tap result alone, for comparison.
//
// The book is opened and its page drawn before timing; caches go below a
// scratch home (QV_HOME when set).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/model_classes.h"
#include "platform/gfx/context.h"
#include "platform/gfx/text_layout.h"
#include "platform/system/screen.h"
#include "platform/ui/animation.h"
#include "platform/ui/render.h"
#include "platform/ui/window.h"
#include "reader/pictures/qv_pictures_view_controller.h"
#include "reader/pictures/sample_picture_tap.h"

namespace {

using namespace pf;

struct World {
  std::optional<pictures_sample::PictureTap> tap;
  Ref<ui::Window> window;
  Ref<ui::ViewController> host;
  Ref<QVReadBook> book;
};

World& world() {
  static World* w = [] {
    auto* made = new World();
    if (!std::getenv("QV_HOME")) {
      char scratch[] = "/tmp/pictures_bench.XXXXXX";
      if (::mkdtemp(scratch) != nullptr) ::setenv("QV_HOME", scratch, 1);
    }
    Screen::setMainScreen(Size{320, 568}, 2);
    gfx::TextLayout::setUsesFixedMetrics(false);
    registerModelClasses();
    registerPicturesClasses();
    if (!pictures_sample::installPageStyle()) return made;
    made->tap = pictures_sample::findPictureTap(QV_SOURCE_DIR "/resources/books/lunyu.epub");
    made->window = ui::Window::windowWithFrame(makeRect(0, 0, 320, 568));
    made->window->makeKeyAndVisible();
    made->host = make<ui::ViewController>();
    made->window->setRootViewController(made->host);
    made->book = make<QVReadBook>();
    made->book->setBookId("lunyu");
    return made;
  }();
  return *w;
}

void TapToFirstFrame(benchmark::State& state) {
  World& w = world();
  if (!w.tap) {
    state.SkipWithError("no picture in the sample book (or no Chinese face)");
    return;
  }
  auto target = gfx::ImageContext::imageContextWithSize_opaque_scale(Size{320, 568}, true, 2);
  ui::runUpdatePass();
  ui::render(*w.window, *target);
  for (auto _ : state) {
    auto result = w.tap->kernel->clickOnPage_atPoint(w.tap->page, w.tap->point);
    auto viewer = QVPicturesViewController::openFromController_clickResult_readBook(
        w.host, result, w.book, nullptr);
    ui::runUpdatePass();
    ui::render(*w.window, *target);
    benchmark::DoNotOptimize(target->cairo());

    state.PauseTiming();
    // Back to the page without the page controller's blocks: nothing was
    // presented, since the opening never ran to its end.
    viewer->setBeginHideBlock(nullptr);
    viewer->setEndShowBlock(nullptr);
    viewer->hideAnimating(false);
    ui::resetAnimations();
    ui::runUpdatePass();
    state.ResumeTiming();
  }
}
BENCHMARK(TapToFirstFrame)->Unit(benchmark::kMillisecond);

void TapOnly(benchmark::State& state) {
  World& w = world();
  if (!w.tap) {
    state.SkipWithError("no picture in the sample book (or no Chinese face)");
    return;
  }
  for (auto _ : state) {
    auto result = w.tap->kernel->clickOnPage_atPoint(w.tap->page, w.tap->point);
    benchmark::DoNotOptimize(result.get());
  }
}
BENCHMARK(TapOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
