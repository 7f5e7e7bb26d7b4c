// Opening a book from the shelf as a person does, on the real clock: the
// application (its delegate, a fresh home, no bookstore) with the preset
// sample EPUB on its shelf; a press on the book's tile and, 50 ms later, the lift,
// through the shell's mouse; then the window's loop (the shell's compositor,
// frames from damage at most 60 a second) until
//   - the first frame that shows the book's page (the page's image in place
//     in the reading screen, which is still sliding in), and
//   - the frame that shows the reading screen wholly in place.
// Both count from the lift. The reading screen is closed between openings;
// the first opening lays the book out anew, the others find its layout
// cached, and are printed apart.
//
//   shelf_open_bench [OPENINGS]   (default 8)
//
// Printed: median, best and worst of each, against 300 ms for the first.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/frame/qv_controller_manager.h"
#include "app/frame/qv_main_tab_bar_controller.h"
#include "bookshelf/qv_bs_view_controller.h"
#include "foundation/qv_bs_user_defaults.h"
#include "foundation/qv_global.h"
#include "platform/shell/host.h"
#include "platform/shell/shell.h"
#include "platform/system/bundle.h"
#include "platform/system/sandbox.h"
#include "platform/ui/navigation_controller.h"
#include "quorvina/quorvina_app.h"
#include "reader/controller/qv_pdf_content_controller.h"
#include "reader/pages/qv_content_scroll_view.h"
#include "reader/pages/qv_page_view.h"
#include "reader/screen/qv_reader_view_controller.h"
#include "tools/bench/window_frames.h"

namespace {

using bench::FrameScreen;
using bench::seconds;

pf::Ref<QVReaderViewController> presentedReader() {
  for (const auto& controller : pf::ui::presentedChain()) {
    if (auto reader = pf::cast<QVReaderViewController>(controller)) return reader;
  }
  return nullptr;
}

bool pageInPlace(const pf::Ref<QVReaderViewController>& reader) {
  auto pages = reader ? reader->contentViewController() : nullptr;
  auto page = pages ? pf::cast<QVPageView>(pages->contentScrollView()->curContentPageView()) : nullptr;
  return page && page->contentImageView()->image() != nullptr;
}

bool slidIn(const pf::Ref<QVReaderViewController>& reader) {
  // The model frame is in place from the start of the slide; what shows is
  // the presentation.
  return reader && reader->presentingViewController() && reader->view()->layer()->presentationLayer()->frame().minY() == 0;
}

// Turns the loop until `done` holds after a turn that drew a frame, at most
// `limit` seconds; the seconds since `from`, or -1.
template <class Done>
double untilDrawn(FrameScreen& screen, double from, double limit, Done done) {
  while (seconds() - from < limit) {
    const bool drew = screen.turn();
    if (drew && done()) return seconds() - from;
    if (!drew) FrameScreen::pause();
  }
  return -1;
}

pf::Ref<QVBSViewController> shelf() {
  auto root = QVControllerManager::shareManager()->rootViewController();
  if (!root || root->viewControllers().empty()) return nullptr;
  auto navigation = pf::cast<pf::ui::NavigationController>(root->viewControllers().front());
  return navigation && !navigation->viewControllers().empty()
             ? pf::cast<QVBSViewController>(navigation->viewControllers().front())
             : nullptr;
}

// The middle of the first downloaded preset book's tile, in the window.
std::optional<pf::Point> presetTile() {
  auto books = shelf();
  for (size_t row = 0; books && row < books->booksArray().size(); ++row) {
    const auto& book = books->booksArray()[row]->eBook();
    if (!book || book->downloadState() != QVEBook::kDownloadDone || book->importType() != QVEBook::kImportTypePreset) {
      continue;
    }
    auto tile = books->collectionView()->cellForItemAtIndexPath(pf::ui::IndexPath::forItem_inSection(int64_t(row), 0));
    if (!tile) return std::nullopt;
    const pf::Rect bounds = tile->bounds();
    return tile->convertPoint_toView(pf::Point{bounds.minX() + bounds.width() / 2, bounds.minY() + bounds.height() / 2},
                                     nullptr);
  }
  return std::nullopt;
}

void print(const char* what, const std::vector<double>& ms, double goal) {
  const double median = bench::percentile(ms, 0.5);
  std::printf("  %s: median %.1f ms, best %.1f ms, worst %.1f ms over %zu openings", what, median,
              bench::percentile(ms, 0), bench::percentile(ms, 1), ms.size());
  if (goal > 0) std::printf(" (goal: median under %.0f ms) %s", goal, median >= 0 && median < goal ? "ok" : "MISSED");
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const int openings = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
  char pattern[] = "/tmp/shelf-open-bench-XXXXXX";
  const char* home = mkdtemp(pattern);
  if (home == nullptr) {
    std::fprintf(stderr, "shelf_open_bench: cannot make a scratch folder\n");
    return 1;
  }
  pf::Sandbox::setHome(home);
  pf::Bundle::setMainBundlePath(QV_QUORVINA_RESOURCES);
  pf::MainLoop::main().useRealClock();
  // No first-use tips over the pages or the shelf: they take the first
  // touches.
  QVGlobal::setHasOpenNewReader(true);
  QVBSUserDefaults::setHasShowBookShelfNewcomerGuide();

  // The shelf of a first start holds the preset sample; the first-start
  // guide over it goes, as a person's taps would take it away.
  QuorvinaOptions options;
  options.server = "http://127.0.0.1:9";  // nothing listens: requests fail at once
  pf::shell::Options shell;
  auto delegate = pf::shell::launch(shell, [&](const std::vector<std::string>&) -> pf::Ref<pf::ApplicationDelegate> {
    return makeQuorvinaDelegate(options, std::cerr);
  });
  if (!delegate) return 1;
  FrameScreen screen;
  screen.run(1.5);
  if (auto window = pf::ui::keyWindow()) {
    for (const auto& view : window->subviews()) {
      if (view->className() == QVAppDelegate::kGuideClassName) view->removeFromSuperview();
    }
  }
  screen.run(0.5);
  std::istringstream noInput;
  std::ostringstream noOutput;
  pf::shell::Host host(bench::kScreenPoints, bench::kScreenPoints, noInput, noOutput);
  auto& loop = pf::MainLoop::main();
  std::vector<double> firstPage, inPlace;
  int failed = 0;
  for (int i = 0; i < openings; ++i) {
    // A book read moves to the front of the shelf: its tile is found anew.
    const auto at = presetTile();
    if (!at) {
      std::fprintf(stderr, "shelf_open_bench: no downloaded preset book on the shelf\n");
      return 1;
    }
    host.mouseDown(*at, false, loop.now());
    screen.run(0.05);
    host.mouseUp(*at, loop.now());
    const double lift = seconds();
    const double page = untilDrawn(screen, lift, 5, [] { return pageInPlace(presentedReader()); });
    const double whole = page < 0 ? -1 : untilDrawn(screen, lift, 5, [] { return slidIn(presentedReader()); });
    if (page < 0 || whole < 0) {
      ++failed;
    } else {
      firstPage.push_back(page * 1000);
      inPlace.push_back(whole * 1000);
    }
    screen.run(0.5);  // the slide ends before the screen may close
    if (auto reader = presentedReader()) reader->close();
    screen.run(1.5);
  }
  std::printf("shelf_open_bench: a tap on the sample's tile, 320 x 568 points at scale 2, frames at most 60 a second\n");
  if (!firstPage.empty()) {
    std::printf("  first opening (the book laid out anew): its page in %.1f ms, wholly in place in %.1f ms\n",
                firstPage.front(), inPlace.front());
  }
  if (firstPage.size() > 1) {
    firstPage.erase(firstPage.begin());
    inPlace.erase(inPlace.begin());
    print("again, the first frame showing the page", firstPage, 300);
    print("again, the reading screen wholly in place", inPlace, 0);
  }
  if (failed > 0) std::printf("  %d openings showed no page within 5 s\n", failed);
  pf::Application::sharedApplication()->terminate();
  std::error_code error;
  std::filesystem::remove_all(home, error);
  return failed > 0 ? 1 : 0;
}
