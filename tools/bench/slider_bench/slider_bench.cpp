// The reading screen's page slider over a long book: 460 chapters of 10
// pages each. One drag step is what the screen does for each move of the
// thumb: the slider takes the new value, the chapter preview highlights the
// chapter of that page (an animated scroll to it), the page label shows
// "page/count", and the damaged part of the 320 x 568 window (scale 2) is
// drawn again. Text is set with Pango. The budget is one frame at 60 Hz,
// 16.7 ms; the figures are printed after the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "kernel/qv_outline.h"
#include "platform/gfx/context.h"
#include "platform/gfx/text_layout.h"
#include "platform/system/screen.h"
#include "platform/ui/render.h"
#include "platform/ui/window.h"
#include "reader/settings/qv_chapter_preview_controller.h"
#include "reader/settings/qv_slider.h"

namespace {

using namespace pf;
using namespace pf::ui;

constexpr int kChapters = 460;
constexpr int kPagesPerChapter = 10;
constexpr int kPages = kChapters * kPagesPerChapter;

// What the reading screen does with each value the slider sends.
class ReadingScreen : public Object {
 public:
  std::string className() const override { return "BenchScreen"; }
  Ref<QVChapterPreviewController> preview;
  std::vector<int> chapterStarts;  // first page (1-based) of each chapter
  void pageSliderChanged(Slider* slider) {
    const int page = int(slider->value());
    const auto next = std::upper_bound(chapterStarts.begin(), chapterStarts.end(), page);
    const size_t chapter = size_t(std::max<std::ptrdiff_t>(0, next - chapterStarts.begin() - 1));
    preview->setCurSelectedIndex_animated(chapter, true);
    char text[32];
    std::snprintf(text, sizeof text, "%d/%d", page, int(slider->maximumValue()));
    preview->curPageNumLabel()->setText(text);
  }
};

struct Reader {
  Ref<Window> window;
  Ref<QVSlider> slider;
  Ref<ReadingScreen> screen;
};

Reader build() {
  Reader r;
  r.window = Window::windowWithFrame(makeRect(0, 0, 320, 568));
  r.window->setBackgroundColor(gfx::Color::colorWithHex(0xF6F5F1));
  r.window->makeKeyAndVisible();
  r.screen = make<ReadingScreen>();
  std::vector<Ref<QVOutline>> chapters;
  for (int i = 0; i < kChapters; ++i) {
    auto o = make<QVOutline>(&QVOutline::init);
    o->setText("第" + std::to_string(i + 1) + "章 有朋自远方来");
    chapters.push_back(o);
    r.screen->chapterStarts.push_back(1 + i * kPagesPerChapter);
  }
  auto bar = View::viewWithFrame(makeRect(0, 568 - 64, 320, 64));
  bar->setBackgroundColor(gfx::Color::colorWithHex(0x242424));
  r.window->addSubview(bar);
  r.slider = make<QVSlider>(&QVSlider::initWithFrame, makeRect(10, 17, 300, 30));
  r.slider->setMinimumValue(1);
  r.slider->setMaximumValue(kPages);
  r.slider->setValue(1);
  r.slider->addTarget_action_forControlEvents(r.screen, Action(&ReadingScreen::pageSliderChanged), ControlEventValueChanged);
  bar->addSubview(r.slider);
  r.screen->preview = make<QVChapterPreviewController>(&QVChapterPreviewController::init);
  r.screen->preview->setChapters(chapters);
  r.screen->preview->view()->setFrame(makeRect(0, 568 - 64 - 105, 320, 105));
  r.window->addSubview(r.screen->preview->view());
  r.screen->preview->viewWillAppear(false);
  return r;
}

void PageSliderDragStep(benchmark::State& state) {
  Screen::setMainScreen(Size{320, 568}, 2);
  gfx::TextLayout::setUsesFixedMetrics(false);
  resetWindows();
  Reader r = build();
  auto target = gfx::ImageContext::imageContextWithSize_opaque_scale(Size{320, 568}, true, 2);
  runUpdatePass();
  render(*r.window, *target);
  r.window->takeDamage();
  // A finger moving one point a frame: about 15 pages a step.
  const double step = double(kPages - 1) / 278;
  double value = 1;
  double area = 0;
  int64_t steps = 0;
  for (auto _ : state) {
    value = value + step > kPages ? 1 : value + step;
    r.slider->setValue(value);
    r.slider->sendActionsForControlEvents(ControlEventValueChanged);
    runUpdatePass();
    for (const Rect& damage : r.window->takeDamage()) {
      area += damage.width() * damage.height();
      target->saveGState();
      target->clipToRect(damage);
      render(*r.window, *target);
      target->restoreGState();
    }
    benchmark::DoNotOptimize(target->cairo());
    ++steps;
  }
  state.counters["chapters"] = kChapters;
  // Points redrawn a step: the preview's list and label and the slider.
  state.counters["redrawn_pt2"] = steps > 0 ? area / double(steps) : 0;
}
BENCHMARK(PageSliderDragStep)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("budget per drag step: 16.7 ms (one frame at 60 Hz)\n");
  return 0;
}
