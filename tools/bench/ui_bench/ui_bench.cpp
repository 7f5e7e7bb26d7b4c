// The cost of putting a screen of views on pixels: a 320 x 568 window at
// scale 2 holding 100 views (20 cards, each a shadowed rounded card with a
// picture, two Chinese labels and a badge), text set with Pango.
//
//   FirstFrame       layout, display of every backing store and the render
//                    of the whole window, from a freshly built tree
//                    (the budget is one frame at 60 Hz, 16.7 ms);
//   OneLabelChanged  one label's text changes: the update pass and a render
//                    of the damaged rectangle only (budget 2 ms).
//   TableFirstFrame  a table of 1000 rows, 30 in view (picture, title,
//                    detail): its first layout, drawing and render (16.7 ms);
//   TableScrollFrame the same table moved by 7 points a frame: the cells that
//                    come into view, the update pass and the render of the
//                    damage (budget 4 ms).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "platform/gfx/context.h"
#include "platform/gfx/text_layout.h"
#include "platform/system/screen.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/render.h"
#include "platform/ui/table_view.h"
#include "platform/ui/window.h"

namespace {

using namespace pf;
using namespace pf::ui;
using gfx::Color;

struct Screenful {
  Ref<Window> window;
  std::vector<Ref<Label>> titles;
};

// A cover picture `side` points square.
Ref<gfx::Image> cover(double side = 40) {
  auto c = gfx::ImageContext::imageContextWithSize_opaque_scale(Size{side, side}, true, 2);
  c->setFillColor(Color::colorWithHex(0x2EB6AA));
  c->fillRect(makeRect(0, 0, side, side));
  c->setFillColor(Color::colorWithHex(0xF1C40F));
  c->fillEllipseInRect(makeRect(side / 5, side / 5, side * 3 / 5, side * 3 / 5));
  return c->image();
}

Screenful build() {
  static const Ref<gfx::Image> picture = cover();
  Screenful s;
  s.window = Window::windowWithFrame(makeRect(0, 0, 320, 568));
  s.window->setBackgroundColor(Color::colorWithHex(0xF2F2F2));
  s.window->makeKeyAndVisible();
  const auto titleFont = gfx::Font::fontWithName_size("NotoSansCJKsc-Bold", 12);
  const auto bodyFont = gfx::Font::fontWithName_size("NotoSansCJKsc-Regular", 10);
  for (int i = 0; i < 20; ++i) {
    auto card = View::viewWithFrame(makeRect(8 + 156 * (i % 2), 24 + 54 * (i / 2), 148, 48));
    card->setBackgroundColor(Color::whiteColor());
    card->layer()->setCornerRadius(6);
    card->layer()->setShadowColor(Color::blackColor());
    card->layer()->setShadowOpacity(0.3);
    card->layer()->setShadowRadius(3);
    card->layer()->setShadowOffset(Size{0, 2});
    auto image = ImageView::imageViewWithImage(picture);
    image->setFrame(makeRect(4, 4, 40, 40));
    card->addSubview(image);
    auto title = Label::labelWithFrame(makeRect(50, 4, 90, 18));
    title->setFont(titleFont);
    char text[64];
    std::snprintf(text, sizeof text, "第%d章 有朋自远方来", i + 1);
    title->setText(text);
    card->addSubview(title);
    auto body = Label::labelWithFrame(makeRect(50, 22, 80, 22));
    body->setFont(bodyFont);
    body->setNumberOfLines(2);
    body->setText("学而时习之，不亦说乎？人不知而不愠，不亦君子乎？");
    card->addSubview(body);
    auto badge = View::viewWithFrame(makeRect(134, 24, 8, 8));
    badge->setBackgroundColor(Color::colorWithHex(0xE9573F));
    badge->layer()->setCornerRadius(4);
    card->addSubview(badge);
    s.window->addSubview(card);
    s.titles.push_back(title);
  }
  return s;
}

void setUp() {
  Screen::setMainScreen(Size{320, 568}, 2);
  gfx::TextLayout::setUsesFixedMetrics(false);
}

void FirstFrame(benchmark::State& state) {
  setUp();
  auto target = gfx::ImageContext::imageContextWithSize_opaque_scale(Size{320, 568}, true, 2);
  for (auto _ : state) {
    state.PauseTiming();
    resetWindows();
    Screenful s = build();
    state.ResumeTiming();
    runUpdatePass();
    render(*s.window, *target);
    benchmark::DoNotOptimize(target->cairo());
  }
}
BENCHMARK(FirstFrame)->Unit(benchmark::kMillisecond);

void OneLabelChanged(benchmark::State& state) {
  setUp();
  resetWindows();
  Screenful s = build();
  auto target = gfx::ImageContext::imageContextWithSize_opaque_scale(Size{320, 568}, true, 2);
  runUpdatePass();
  render(*s.window, *target);
  s.window->takeDamage();
  int n = 0;
  double area = 0;
  for (auto _ : state) {
    s.titles[7]->setText(n++ % 2 == 0 ? "第八章 不亦乐乎" : "第8章 有朋自远方来");
    runUpdatePass();
    for (const Rect& r : s.window->takeDamage()) {
      area += r.width() * r.height();
      target->saveGState();
      target->clipToRect(r);
      render(*s.window, *target);
      target->restoreGState();
    }
  }
  state.counters["damaged_points"] = area / double(state.iterations());
}
BENCHMARK(OneLabelChanged)->Unit(benchmark::kMillisecond);

// A long list of chapters, as a reading list shows them.
class Chapters : public Object, public TableViewDataSource {
 public:
  int64_t tableView_numberOfRowsInSection(TableView&, int64_t) override { return 1000; }
  Ref<TableViewCell> tableView_cellForRowAtIndexPath(TableView& table, const IndexPath& ip) override {
    auto cell = table.dequeueReusableCellWithIdentifier("chapter");
    if (!cell) {
      cell = TableViewCell::cellWithStyle(TableViewCellStyle::Subtitle, "chapter");
      cell->textLabel()->setFont(gfx::Font::fontWithName_size("NotoSansCJKsc-Bold", 9));
      cell->detailTextLabel()->setFont(gfx::Font::fontWithName_size("NotoSansCJKsc-Regular", 7));
    }
    // A thumbnail made for the row, as lists show them.
    static const Ref<gfx::Image> picture = cover(16);
    char text[64];
    std::snprintf(text, sizeof text, "第%lld章 有朋自远方来", static_cast<long long>(ip.row + 1));
    cell->textLabel()->setText(text);
    cell->detailTextLabel()->setText("学而时习之，不亦说乎");
    cell->imageView()->setImage(picture);
    return cell;
  }
};

struct TableScreen {
  Ref<Window> window;
  Ref<TableView> table;
  Ref<Chapters> chapters;
};

TableScreen buildTable() {
  TableScreen s;
  s.window = Window::windowWithFrame(makeRect(0, 0, 320, 568));
  s.window->makeKeyAndVisible();
  s.chapters = make<Chapters>();
  s.table = TableView::tableViewWithFrame(makeRect(0, 0, 320, 568));
  s.table->setRowHeight(568.0 / 30);
  s.table->setDataSource(s.chapters);
  s.window->addSubview(s.table);
  return s;
}

void TableFirstFrame(benchmark::State& state) {
  setUp();
  auto target = gfx::ImageContext::imageContextWithSize_opaque_scale(Size{320, 568}, true, 2);
  for (auto _ : state) {
    state.PauseTiming();
    resetWindows();
    TableScreen s = buildTable();
    state.ResumeTiming();
    runUpdatePass();
    render(*s.window, *target);
    benchmark::DoNotOptimize(target->cairo());
  }
}
BENCHMARK(TableFirstFrame)->Unit(benchmark::kMillisecond);

void TableScrollFrame(benchmark::State& state) {
  setUp();
  resetWindows();
  TableScreen s = buildTable();
  auto target = gfx::ImageContext::imageContextWithSize_opaque_scale(Size{320, 568}, true, 2);
  runUpdatePass();
  render(*s.window, *target);
  s.window->takeDamage();
  const double end = s.table->contentSize().height - 568;
  double y = 0;
  for (auto _ : state) {
    y = y + 7 > end ? 0 : y + 7;
    s.table->setContentOffset(Point{0, y});
    runUpdatePass();
    for (const Rect& r : s.window->takeDamage()) {
      target->saveGState();
      target->clipToRect(r);
      render(*s.window, *target);
      target->restoreGState();
    }
  }
}
BENCHMARK(TableScrollFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
