// Text selection on the sample book at 320 x 568 points, scale 2, printed.
//
//   selection_bench [STEPS]     (default 200 handle-drag steps)
//
// It opens the sample EPUB on its first page with text, selects a word as
// a long press does, then moves the end handle STEPS times down and across
// the page. Each step is what a drag event costs: the kernel's rectangles
// and element indexes for the new end, the highlight, the handles, the
// loupe, then the update pass. It prints the step times (median, 95th
// percentile, worst) against one frame, 16.7 ms, and apart from them the
// time of a picture of the whole window at scale 2.
// Then it gives the three page views 30 underlines each plus a selection
// and times the tap that cleans them all (with the update pass), against
// the same frame.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kernel/qv_kernel.h"
#include "tools/bench/reader_bench_home.h"
#include "kernel/qv_parser_operation.h"
#include "kernel/qv_render_operation.h"
#include "platform/runtime/main_loop.h"
#include "platform/system/file_manager.h"
#include "platform/ui/render.h"
#include "platform/ui/window.h"
#include "reader/controller/qv_pdf_content_controller.h"
#include "reader/selection/qv_page_selection.h"
#include "reader/selection/qv_tag_view.h"

namespace {

double seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i =
      std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
  return v[i];
}

// The update pass (layout and the redraw of what changed), and apart from
// it the picture of the whole window that a host would composite.
std::vector<double> pictureMs;
void frame(pf::ui::Window& window) {
  pf::ui::runUpdatePass();
  const double t0 = seconds();
  pf::ui::snapshot(window);
  pictureMs.push_back((seconds() - t0) * 1000);
}

void report(const char* what, const std::vector<double>& ms) {
  const double p95 = percentile(ms, 0.95);
  std::printf("%s: median %.2f ms, p95 %.2f ms, worst %.2f ms over %zu (goal: p95 under 16.7 ms) %s\n",
              what, percentile(ms, 0.5), p95, percentile(ms, 1.0), ms.size(),
              p95 < 16.7 ? "ok" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  const int steps = argc > 1 ? std::atoi(argv[1]) : 200;
  const std::string home = bench::setUpReaderBenchHome("selection_bench");
  if (home.empty()) return 1;

  auto window = pf::ui::Window::windowWithFrame(pf::makeRect(0, 0, 320, 568));
  window->makeKeyAndVisible();
  auto book = pf::make<QVReadBook>();
  book->setBookId("bench");
  book->setFilePath(QV_SOURCE_DIR "/resources/books/lunyu.epub");
  book->setType(1);
  auto controller = pf::make<QVPDFContentController>(&QVPDFContentController::init);
  controller->setReadBook(book);
  window->setRootViewController(controller);
  controller->view()->setFrame(window->bounds());
  controller->loadPageViews();
  if (!controller->kernel()) {
    std::fprintf(stderr, "selection_bench: the sample book cannot be opened\n");
    return 1;
  }
  const auto kernel = controller->kernel();
  auto& loop = pf::MainLoop::main();
  auto current = [&] {
    return std::dynamic_pointer_cast<QVPageView>(controller->contentScrollView()->curContentPageView());
  };
  auto wordAt = [&](pf::Point p) {
    auto pv = current();
    auto rects = pv ? kernel->selectedRectsOnPage_atPoint_error(pv->page(), p, nullptr) : std::nullopt;
    return rects && !rects->empty();
  };
  // The first page full of text: a word near its top and one low down.
  controller->gotoPageNumber(0);
  pf::Point start{};
  for (int turn = 0; turn < 40 && start.y == 0; ++turn) {
    loop.runUntil([&] { return current() && current()->contentImageView()->image(); }, 30);
    auto all = current() ? kernel->selectedRectsOnPage_startPoint_endPoint_error(
                               current()->page(), {20, 40}, {300, 500}, nullptr)
                         : std::nullopt;
    const bool low = all && !all->empty() && all->back().maxY() > 400;
    for (double y = 60; low && y < 200 && start.y == 0; y += 5) {
      if (wordAt({80, y})) start = {80, y};
    }
    if (start.y == 0) controller->scrollToNextPage(false);
  }
  if (start.y == 0) {
    std::fprintf(stderr, "selection_bench: no text found\n");
    return 1;
  }
  auto pv = current();
  auto sel = QVPageSelection::forPageView(pv);
  const auto& master = QVSelectionHandlerMaster::sharedQVSelectionHandlerMaster();
  sel->registerHandler();
  auto handler = sel->selectionHandler();
  auto location = handler->location();
  location->setTouched1(start);
  location->setTouched2(start);
  handler->beginSelecting();
  master->hitSelection(handler);
  handler->updateWithSelectionLocation(location);
  sel->addTagsViewWithHandler(handler);
  const auto& loupe = Loupe::loupeWithView(pv);
  pv->addSubview(loupe);
  sel->setTouchedTag(master->tagTailer());
  frame(*window);

  std::vector<double> dragMs;
  size_t mostRects = 0;
  double lowest = 0;
  const pf::Size size = pv->bounds().size;
  for (int i = 0; i < steps; ++i) {
    const double t = double(i % 100) / 100.0;
    const pf::Point p{40 + t * (size.width - 80), start.y + 20 + t * (size.height - start.y - 120)};
    const double t0 = seconds();
    location->setTouched2(p);
    handler->updateWithSelectionLocation(location);
    loupe->updateWithPoint(p);
    sel->updateSelectionTagsWithHandler(handler);
    pf::ui::runUpdatePass();
    dragMs.push_back((seconds() - t0) * 1000);
    mostRects = std::max(mostRects, handler->selectedRects().size());
    if (!handler->selectedRects().empty()) lowest = std::max(lowest, handler->selectedRects().back().maxY());
    frame(*window);
  }
  std::printf("selection_bench: sample EPUB at 320 x 568 points, scale 2\n");
  std::printf("selection from (%.0f, %.0f) on page %d, at most %zu rectangles, down to y %.0f\n",
              start.x, start.y, pv->page()->pageNumber(), mostRects, lowest);
  report("handle-drag step (kernel, mask, handles, loupe, update pass)", dragMs);
  report("  and the window's whole picture after it", pictureMs);
  sel->setTouchedTag(nullptr);
  loupe->removeFromSuperview();

  // Three pages of 30 stored underlines each, and a selection on the
  // current one, cleaned by a tap.
  std::vector<double> tapMs;
  for (int round = 0; round < 50; ++round) {
    for (const auto& v : controller->contentScrollView()->allContentPageViews()) {
      auto page = std::dynamic_pointer_cast<QVPageView>(v);
      if (!page || !page->selectionMaskView()) continue;
      std::vector<pf::Rect> lines;
      for (int k = 0; k < 30; ++k) lines.push_back(pf::makeRect(40, 50 + 15 * k, 240, 12));
      page->selectionMaskView()->setUnderLinePath(QVPageView::createUnderLinePathWithRects(lines));
      page->selectionMaskView()->setNeedsDisplay();
    }
    handler->updateWithSelectionLocation(location);
    sel->addTagsViewWithHandler(handler);
    frame(*window);
    const double t0 = seconds();
    controller->gestureRecognizerShouldBegin(*controller->tapGesture());
    pf::ui::runUpdatePass();
    tapMs.push_back((seconds() - t0) * 1000);
  }
  report("tap cleaning three pages of 30 underlines (with update pass)", tapMs);

  QVRenderOperation::waitForPendingAdditions();
  QVRenderOperation::workingQueue()->cancelAllOperations();
  QVParserOperation::cancelAllTasks();
  loop.settle(60);
  window->setRootViewController(nullptr);
  pf::FileManager::removeItem(home);
  return 0;
}
