// A tap turn as the reader sees it: from the finger's lift to the first
// frame on screen that differs from the page before, on the real clock.
//
//   tap_turn_bench [TURNS]   (default 20 turns a row)
//
// Each book opens in its reading screen (a generated 40-page PDF in the PDF
// screen, the shipped sample EPUB in the reading screen) in a 320 x 568
// point window at scale 2. The window's pixels are kept as the desktop
// window keeps them (the shell's compositor, drawn from damage at most 60
// times a second); a tap is a press and, 50 ms later, a lift through the
// shell's mouse, in the right and the left third of the page in turn (so a
// short book never runs out of pages). A turn counts from the lift to the
// end of drawing the first frame whose pixels changed. Rows: the turns of
// both books against 100 ms, and, for comparison, a tap in
// the middle of the PDF page, which waits out the double tap's interval
// before the panels show.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/qv_global.h"
#include "kernel/pdf/pdf_test_fixtures.h"
#include "kernel/qv_parser_operation.h"
#include "kernel/qv_pdf_kernel.h"
#include "kernel/qv_render_operation.h"
#include "model/ebook_test_support.h"
#include "model/qv_database_manager.h"
#include "platform/runtime/main_loop.h"
#include "platform/shell/compositor.h"
#include "platform/shell/host.h"
#include "platform/ui/window.h"
#include "reader/pdf/qv_pdf_view_controller.h"
#include "reader/screen/qv_reader_view_controller.h"
#include "tools/bench/reader_bench_home.h"
#include "tools/bench/window_frames.h"

namespace {

using bench::FrameScreen;
using bench::percentile;
using bench::seconds;
const pf::Size kPoints = bench::kScreenPoints;

// Taps `times` times, at the points of `at` in turn; the milliseconds from
// each lift to the first changed frame (a tap that showed nothing in 2 s is
// left out and counted).
std::vector<double> taps(FrameScreen& screen, const std::vector<pf::Point>& points, int times, int* missed,
                         double between = 1.0) {
  std::vector<double> out;
  std::istringstream noInput;
  std::ostringstream noOutput;
  pf::shell::Host host(kPoints, kPoints, noInput, noOutput);
  auto& loop = pf::MainLoop::main();
  for (int i = 0; i < times; ++i) {
    const pf::Point at = points[size_t(i) % points.size()];
    screen.run(between);
    host.mouseDown(at, false, loop.now());
    screen.run(0.05);
    host.mouseUp(at, loop.now());
    const double lift = seconds();
    bool shown = false;
    while (!shown && seconds() - lift < 2) {
      shown = screen.turn();
      if (!shown) FrameScreen::pause();
    }
    if (shown) {
      out.push_back((seconds() - lift) * 1000);
    } else {
      ++*missed;
    }
  }
  return out;
}

void print(const char* name, const std::vector<double>& ms, int missed, double goal) {
  const double median = percentile(ms, 0.5);
  std::printf("%s\n  first changed frame after the lift: median %.1f ms, p95 %.1f ms, worst %.1f ms over %zu taps",
              name, median, percentile(ms, 0.95), percentile(ms, 1.0), ms.size());
  if (missed > 0) std::printf(" (%d showed nothing)", missed);
  if (goal > 0) {
    std::printf(" (goal: median under %.0f ms) %s", goal, median >= 0 && median < goal && missed == 0 ? "ok" : "MISSED");
  }
  std::printf("\n");
}

struct Opened {
  pf::Ref<pf::ui::Window> window;
  pf::Ref<QVBaseReaderViewController> screen;
};

// Opens a reading screen over a plain root, as the shelf presents it.
template <class ReadingScreen>
Opened open(const pf::Ref<QVReadBook>& book) {
  Opened o;
  o.window = pf::ui::Window::windowWithFrame(pf::makeRect(0, 0, kPoints.width, kPoints.height));
  o.window->makeKeyAndVisible();
  auto root = pf::make<pf::ui::ViewController>(&pf::ui::ViewController::init);
  o.window->setRootViewController(root);
  o.screen = ReadingScreen::openReaderWithReadBook_showBlock_hideBlock(
      book,
      [root](const pf::Ref<QVBaseReaderViewController>& s) {
        root->presentViewController_animated_completion(s, false, nullptr);
      },
      [](const pf::Ref<QVBaseReaderViewController>& s) { s->dismissViewControllerAnimated_completion(false, nullptr); });
  o.screen->show();
  return o;
}

void close(Opened& o) {
  o.screen->close();
  QVRenderOperation::waitForPendingAdditions();
  QVRenderOperation::workingQueue()->cancelAllOperations();
  QVParserOperation::cancelAllTasks();
  pf::MainLoop::main().settle(60);
  o.window->setRootViewController(nullptr);
}

pf::Ref<QVReadBook> readBook(const std::string& id, const std::string& path, int32_t importType) {
  return ebook_test::downloadedStoreReadBook(id, path, 1, importType);
}

}  // namespace

int main(int argc, char** argv) {
  const int turns = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const std::string home = bench::setUpReaderBenchHome("tap_turn_bench");
  if (home.empty()) return 1;
  QVDatabaseManager::defaultManager()->createAllBookShelfTables();
  QVPdfKernel::setResourcePath(home + "/Library");
  QVPdfKernel::registerWithKernelFactory();
  // No first-use tip over the pages: it takes every touch for its first seconds.
  QVGlobal::setHasOpenNewReader(true);
  const pf::Point right{kPoints.width * 0.85, kPoints.height * 0.5};
  const pf::Point left{kPoints.width * 0.15, kPoints.height * 0.5};
  const pf::Point middle{kPoints.width * 0.5, kPoints.height * 0.5};
  std::printf("tap_turn_bench: taps at 320 x 568 points, scale 2, frames at most 60 a second\n");

  FrameScreen screen;
  {
    const std::string pdf = home + "/book.pdf";
    if (!pdffix::writeFile(pdf, pdffix::build(pdffix::plainPages(40)))) {
      std::fprintf(stderr, "tap_turn_bench: cannot write %s\n", pdf.c_str());
      return 1;
    }
    auto opened = open<QVPDFViewController>(readBook("bench-pdf", pdf, QVEBook::kImportTypePdf));
    screen.run(1.5);
    int missed = 0;
    const auto turned = taps(screen, {right, left}, turns, &missed);
    print("generated PDF (40 pages), taps in the outer thirds: the page turns", turned, missed, 100);
    int missedMiddle = 0;
    // Twice each: the panels come and go.
    const auto middles = taps(screen, {middle}, 2 * std::max(1, turns / 4), &missedMiddle);
    print("generated PDF, tap in the middle: the panels (after the double tap's interval)", middles,
          missedMiddle, 0);
    close(opened);
  }
  {
    auto opened = open<QVReaderViewController>(
        readBook("bench-epub", QV_SOURCE_DIR "/resources/books/lunyu.epub", QVEBook::kImportTypeBuilt));
    screen.run(1.5);
    int missed = 0;
    const auto turned = taps(screen, {right, left}, turns, &missed);
    print("sample EPUB (lunyu.epub), taps in the outer thirds: the page turns", turned, missed, 100);
    close(opened);
  }
  std::error_code error;
  std::filesystem::remove_all(home, error);
  return 0;
}
