// Page turning through the page controller on the real clock, printed.
//
//   reader_bench [TURNS] [TXT_MB] [PICTURE_EPUB]
//                  (defaults 150 turns, a 1 MB TXT book, and the picture-heavy
//                  EPUB of about 5 MB that `tools/bench/compare.sh --books`
//                  makes, $QV_BENCH_DIR/pictures.epub, default out/bench)
//
// A book shorter than TURNS pages is read again from its first page.
// For the shipped sample EPUB and a generated TXT book of TXT_MB megabytes
// in short chapters it opens the book as the reading screen does (at its
// first page, with the whole-book count running behind), then taps the next
// page every 0.3 s, chapter boundaries included, on a 320 x 568 point screen
// at scale 2. It prints:
//   - how long each page image took from its request (the moment its page
//     view had a page number and so asked the render queue) to being in
//     place: median, 95th percentile and worst, against 100 ms;
//   - how many turns began while the page turned to had no image yet, and
//     how many settled on a page without its image (both should be 0).
// The same for a generated text PDF, and then, on that PDF, how long the
// sharp image at scale 2 takes to be in place after a zoom (as a double tap
// asks it), against 250 ms.
// Then it opens each book in the reading screen as the opening does (less
// its one-frame wait) and prints how long the saved page took to be in place:
// the first opening (a TXT book builds its chapter list then) and a second
// one at a middle page with the layout and chapter caches warm, against
// 250 ms (1 s for a TXT book's first opening). The picture EPUB is opened
// the same way; its row is left out, with a line saying so, when the book
// has not been made.
//
//   reader_bench --open BOOK [--marks N]
//
// Opens BOOK (EPUB, or TXT by its name) in the reading screen once, as the
// opening does, in a fresh home with the system's text layout and the table
// of picture names loaded (as the shelf has them), and prints how long the
// first page took to be in place, and whether its chapter had been counted
// by then:
//   first page in the reading screen: 12.3 ms (chapter counted: no)
// With --marks, N notes and underlines are stored for the book first, over
// its first content file a few hundred elements apart (one on its first
// page), as the note writer stores them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/launch/qv_app_delegate.h"
#include "foundation/qv_images_manager.h"
#include "foundation/qv_utility.h"
#include "kernel/pdf/pdf_test_fixtures.h"
#include "kernel/qv_kernel.h"
#include "tools/bench/reader_bench_home.h"
#include "kernel/qv_pdf_kernel.h"
#include "kernel/qv_parser_operation.h"
#include "kernel/qv_render_operation.h"
#include "platform/core/format.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/runtime/main_loop.h"
#include "platform/system/file_manager.h"
#include "platform/ui/label.h"
#include "platform/ui/window.h"
#include "model/ebook_test_support.h"
#include "model/qv_book_mark.h"
#include "model/qv_database_manager.h"
#include "model/qv_mark_writer.h"
#include "reader/controller/qv_pdf_content_controller.h"
#include "reader/screen/qv_reader_view_controller.h"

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

// Short chapters of Chinese prose, about `bytes` long.
std::string txtBook(size_t bytes) {
  static const char* const kNumerals[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};
  std::string text;
  for (int c = 1; text.size() < bytes; ++c) {
    std::string numeral;
    if (c >= 100) numeral += std::to_string(c / 100);
    if (c >= 10) numeral += std::string(kNumerals[(c / 10) % 10 == 0 ? 9 : (c / 10) % 10 - 1]) + "十";
    numeral += kNumerals[c % 10 == 0 ? 9 : c % 10 - 1];
    text += "第" + numeral + "章\n";
    for (int l = 0; l < 60; ++l) {
      text += "　　第" + std::to_string(c) + "章第" + std::to_string(l) +
              "段。子曰：学而时习之，不亦说乎？有朋自远方来，不亦乐乎？人不知而不愠，不亦君子乎？\n";
    }
  }
  return text;
}

class Screen : public pf::Object, public QVPDFContentDelegate {
 public:
  std::string className() const override { return "BenchScreen"; }
  void hasReachedLast() override { atEnd = true; }
  bool atEnd = false;
};

struct Result {
  std::vector<double> latencies;  // ms
  int turns = 0;
  int turnsOntoBlank = 0;
  int settledBlank = 0;
  int chapters = 0;
  int passes = 0;  // times the book was read to its end
  uint32_t pages = 0;
};

bool hasImage(const pf::Ref<pf::ui::View>& view) {
  auto pv = std::dynamic_pointer_cast<QVPageView>(view);
  return !pv || pv->contentImageView()->image() != nullptr;  // ending pages draw themselves
}

Result run(const std::string& path, int32_t importType, int turns) {
  Result result;
  auto window = pf::ui::Window::windowWithFrame(pf::makeRect(0, 0, 320, 568));
  window->makeKeyAndVisible();
  auto screen = pf::make<Screen>();
  auto book = ebook_test::downloadedStoreReadBook("bench", path, 1, importType);
  auto controller = pf::make<QVPDFContentController>(&QVPDFContentController::init);
  controller->setReadBook(book);
  controller->setContentDelegate(screen);
  window->setRootViewController(controller);
  controller->view()->setFrame(window->bounds());
  controller->loadPageViews();
  if (!controller->kernel()) {
    std::fprintf(stderr, "reader_bench: %s cannot be opened\n", path.c_str());
    return result;
  }
  controller->gotoPageNumber(0);
  controller->calculeTotalPage();

  // Page views by identity: when their render was asked, and whether they
  // were measured.
  std::map<const pf::ui::View*, double> asked;
  std::map<const pf::ui::View*, bool> done;
  std::vector<pf::Ref<pf::ui::View>> keep;  // so identities stay unique
  auto& loop = pf::MainLoop::main();
  const auto look = [&] {
    const double now = seconds();
    for (const auto& v : controller->contentScrollView()->allContentPageViews()) {
      auto pv = std::dynamic_pointer_cast<QVPageView>(v);
      if (!pv || done[pv.get()]) continue;
      if (!asked.count(pv.get())) {
        if (pv->page()->pageNumber() < 0) continue;
        asked[pv.get()] = now;
        keep.push_back(pv);
      }
      if (pv->contentImageView()->image()) {
        result.latencies.push_back((now - asked[pv.get()]) * 1000);
        done[pv.get()] = true;
      }
    }
  };
  // A light tick so that the loop looks often even when nothing else runs.
  // The last tick scheduled fires after this function returns: it holds only
  // the flag, by value, and stops there.
  auto ticking = std::make_shared<bool>(true);
  auto tick = std::make_shared<std::function<void()>>();
  *tick = [&look, ticking, next = std::weak_ptr<std::function<void()>>(tick)] {
    if (!*ticking) return;
    look();
    if (auto t = next.lock()) pf::DispatchQueue::main()->after(0.002, *t);
  };
  (*tick)();
  loop.runUntil([&] { look(); return hasImage(controller->contentScrollView()->curContentPageView()); }, 30);

  std::map<uint32_t, bool> chapters;
  while (result.turns < turns) {
    const double due = seconds() + 0.3;
    loop.runUntil([&] { look(); return seconds() >= due; }, 1.0);
    auto next = controller->contentScrollView()->nextContentPageView();
    if (next && !hasImage(next)) ++result.turnsOntoBlank;
    controller->scrollToNextPage(true);
    if (screen->atEnd) {
      // A short book is read again from its first page.
      screen->atEnd = false;
      ++result.passes;
      controller->gotoPageNumber(0);
    }
    ++result.turns;
    const double settleBy = seconds() + 0.25;
    loop.runUntil([&] { look(); return seconds() >= settleBy; }, 1.0);
    auto cur = controller->contentScrollView()->curContentPageView();
    if (!hasImage(cur)) ++result.settledBlank;
    if (auto pv = std::dynamic_pointer_cast<QVPageView>(cur)) {
      if (auto o = pv->page()->outline()) chapters[o->outlineIndex()] = true;
    }
  }
  *ticking = false;
  result.chapters = int(chapters.size());
  result.pages = controller->pageCount();
  QVRenderOperation::waitForPendingAdditions();
  QVRenderOperation::workingQueue()->cancelAllOperations();
  QVParserOperation::cancelAllTasks();
  loop.settle(60);
  window->setRootViewController(nullptr);
  return result;
}

// A text PDF of `pages` A4 pages, each with a column of Helvetica lines.
pdffix::Document textPdf(int pages) {
  pdffix::Document doc;
  for (int p = 0; p < pages; ++p) {
    pdffix::Page page;
    std::string content = "BT /F1 11 Tf 14 TL 60 780 Td\n";
    for (int line = 0; line < 50; ++line) {
      content += "(Page " + std::to_string(p + 1) + ", line " + std::to_string(line + 1) +
                 ": the quick brown fox jumps over the lazy dog again and again) '\n";
    }
    content += "ET\n";
    page.content = content;
    doc.pages.push_back(page);
  }
  return doc;
}

// Zooms the current page of a PDF to 2 and back `times` times; the time
// from the zoom to its sharp image being in place, in ms.
std::vector<double> zoomRun(const std::string& path, int times) {
  std::vector<double> latencies;
  auto window = pf::ui::Window::windowWithFrame(pf::makeRect(0, 0, 320, 568));
  window->makeKeyAndVisible();
  auto book = pf::make<QVReadBook>();
  book->setBookId("bench-zoom");
  book->setFilePath(path);
  book->setImportType(QVEBook::kImportTypePdf);
  book->setType(1);
  auto controller = pf::make<QVPDFContentController>(&QVPDFContentController::init);
  controller->setReadBook(book);
  window->setRootViewController(controller);
  controller->view()->setFrame(window->bounds());
  controller->setZoomScale(1);
  controller->loadPageViews();
  if (!controller->kernel()) return latencies;
  controller->gotoPageNumber(0);
  auto& loop = pf::MainLoop::main();
  const auto current = [&] {
    return std::dynamic_pointer_cast<QVPageView>(controller->contentScrollView()->curContentPageView());
  };
  const auto width = [&] {
    auto pv = current();
    auto image = pv ? pv->contentImageView()->image() : nullptr;
    return image ? double(image->pixelWidth()) : 0.0;
  };
  loop.runUntil([&] { return width() > 0; }, 30);
  const double unzoomed = width();
  for (int i = 0; i < times && unzoomed > 0; ++i) {
    auto pv = current();
    const double start = seconds();
    controller->shouldZoomPageView_withNumber_atScale_animated(*pv, uint32_t(pv->page()->pageNumber()), 2.0f,
                                                               nullptr);
    if (loop.runUntil([&] { return width() >= 2 * unzoomed - 2; }, 10)) {
      latencies.push_back((seconds() - start) * 1000);
    }
    controller->shouldZoomPageView_withNumber_atScale_animated(*pv, uint32_t(pv->page()->pageNumber()), 1.0f,
                                                               nullptr);
    loop.runUntil([&] { return width() <= unzoomed + 2; }, 10);
    QVRenderOperation::waitForPendingAdditions();
    loop.settle(10);
  }
  QVRenderOperation::waitForPendingAdditions();
  QVRenderOperation::workingQueue()->cancelAllOperations();
  loop.settle(60);
  window->setRootViewController(nullptr);
  return latencies;
}

void print(const char* name, const Result& r) {
  std::printf("%s\n", name);
  std::printf("  turns %d over %d chapters, %d times to the end (book: %u pages counted)\n",
              r.turns, r.chapters, r.passes, r.pages);
  std::printf("  page image in place after its request: median %.1f ms, p95 %.1f ms, worst %.1f ms"
              " over %zu pages (goal: p95 under 100 ms) %s\n",
              percentile(r.latencies, 0.5), percentile(r.latencies, 0.95),
              percentile(r.latencies, 1.0), r.latencies.size(),
              percentile(r.latencies, 0.95) < 100 ? "ok" : "MISSED");
  std::printf("  turns begun onto a page without its image: %d; settled without it: %d %s\n",
              r.turnsOntoBlank, r.settledBlank, r.settledBlank == 0 ? "ok" : "MISSED");
}

struct Opening {
  double ms = -1;  // negative when the page never came
  uint32_t chapter = 0;
  uint32_t chapters = 0;
  int32_t page = -1;
  bool chapterCounted = false;  // its chapter's count had come back by then
};

// Stores `count` notes and underlines over the first content file of the book
// as the note writer stores what a reader marks (one in three an underline),
// a few hundred elements apart.
void storeMarks(const pf::Ref<QVReadBook>& book, int count) {
  if (count <= 0) return;
  std::vector<QVMarkWriter::Change> changes;
  changes.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    auto mark = pf::make<QVBookMark>();
    mark->setElementStartIndex(2 + i * 400);
    mark->setElementEndIndex(8 + i * 400);
    mark->setBookId(book->bookId());
    mark->setChapterIndex(0);
    mark->setChapterName("第一章");
    mark->setNoteText(i % 3 == 0 ? "" : "温故而知新，可以为师矣。");
    mark->setType(i % 3 == 0 ? QVBookMark::kTypeUnderline : QVBookMark::kTypeNote);
    mark->setText("子曰：学而时习之，不亦说乎？有朋自远方来，不亦乐乎？");
    mark->setAddTime(1394415000 + 60.0 * i);
    mark->setModifyTime(mark->addTime());
    changes.push_back(QVMarkWriter::Change::save(*mark));
  }
  if (!QVMarkWriter::write(changes)) std::fprintf(stderr, "reader_bench: the marks could not be stored\n");
}

// Opens the book in the reading screen over the window's root and answers
// the milliseconds until the page it opened at has its image, and where that
// page is; with `toMiddle` the reader then goes to the middle of the book, so
// the next opening starts there. `marks` notes and underlines are stored
// for the book first (storeMarks).
Opening openInScreen(const std::string& path, int32_t importType, bool toMiddle, int marks = 0) {
  auto window = pf::ui::Window::windowWithFrame(pf::makeRect(0, 0, 320, 568));
  window->makeKeyAndVisible();
  auto root = pf::make<pf::ui::ViewController>(&pf::ui::ViewController::init);
  window->setRootViewController(root);
  auto book = ebook_test::downloadedStoreReadBook("bench-open-" + std::to_string(importType), path, 1, importType);
  storeMarks(book, marks);
  auto& loop = pf::MainLoop::main();
  const double start = seconds();
  auto screen = QVReaderViewController::openReaderWithReadBook_showBlock_hideBlock(
      book,
      [root](const pf::Ref<QVBaseReaderViewController>& s) {
        root->presentViewController_animated_completion(s, false, nullptr);
      },
      [](const pf::Ref<QVBaseReaderViewController>& s) { s->dismissViewControllerAnimated_completion(false, nullptr); });
  screen->show();
  // The page's image in place with no loading picture over it.
  auto shown = [&] {
    auto pages = screen->contentViewController();
    auto pv = pages ? std::dynamic_pointer_cast<QVPageView>(pages->contentScrollView()->curContentPageView()) : nullptr;
    return pv && pv->contentImageView()->image() != nullptr && !screen->GIFView();
  };
  const bool ok = loop.runUntil(shown, 30);
  Opening opening;
  if (ok) {
    opening.ms = (seconds() - start) * 1000;
    auto pages = screen->contentViewController();
    auto pv = std::dynamic_pointer_cast<QVPageView>(pages->contentScrollView()->curContentPageView());
    if (auto o = pv->page()->outline()) {
      opening.chapter = o->outlineIndex();
      opening.chapterCounted = o->pageCount() != 0;
    }
    opening.chapters = uint32_t(pages->kernel()->outlines().size());
    opening.page = pv->page()->pageNumber();
  }
  if (ok && toMiddle) {
    // Let the whole-book count fill the layout cache, then stop mid-book.
    loop.runUntil([&] { return screen->contentViewController()->isPageCountKnown(); }, 60);
    screen->contentViewController()->gotoProgress(0.5);
    loop.runUntil(shown, 30);
  }
  screen->close();
  QVRenderOperation::waitForPendingAdditions();
  QVRenderOperation::workingQueue()->cancelAllOperations();
  QVParserOperation::cancelAllTasks();
  loop.settle(60);
  window->setRootViewController(nullptr);
  return opening;
}

void printOpening(const char* name, const std::string& path, int32_t importType) {
  const Opening first = openInScreen(path, importType, true);
  const Opening again = openInScreen(path, importType, false);
  const double firstGoal = importType == QVEBook::kImportTypeTxt ? 1000 : 250;
  std::printf("%s in the reading screen\n", name);
  std::printf("  first opening: page in place after %.1f ms (goal: under %.0f ms) %s\n", first.ms, firstGoal,
              first.ms >= 0 && first.ms < firstGoal ? "ok" : "MISSED");
  std::printf("  opening again at a middle page (chapter %u of %u, its page %d), caches warm: %.1f ms"
              " (goal: under 250 ms) %s\n",
              again.chapter + 1, again.chapters, again.page + 1, again.ms,
              again.ms >= 0 && again.ms < 250 ? "ok" : "MISSED");
}

}  // namespace

// reader_bench --open BOOK [--marks N]: N notes and underlines stored for the
// book before it opens.
int openOnce(const std::string& path, int marks) {
  const std::string home = bench::setUpReaderBenchHome("reader_bench");
  if (home.empty()) return 1;
  QVDatabaseManager::defaultManager()->createAllBookShelfTables();
  // The app has drawn text before it opens a book (the shelf): the system's
  // text layout is loaded already, and its loading is not the reader's.
  auto label = pf::ui::Label::labelWithFrame(pf::makeRect(0, 0, 200, 40));
  label->setText("书架 Shelf");
  label->sizeThatFits(pf::Size{200, 40});
  // And a second after its launch, with the shelf idle, it has set text in
  // the reading screen's own sizes.
  QVAppDelegate::prepareReadingText();
  // So has its table of picture names, which the shelf's icons are found by,
  // and it has decoded pictures (a book's default cover among them): the
  // picture decoder's first use is not the reader's.
  QVImagesManager::defaultImageManager();
  QVUtility::imageNamed("IPHONE_BOOKSHELF_DEFAULT");
  const bool txt = path.size() > 4 && path.compare(path.size() - 4, 4, ".txt") == 0;
  const Opening opening = openInScreen(path, txt ? QVEBook::kImportTypeTxt : QVEBook::kImportTypeBuilt, false, marks);
  pf::FileManager::removeItem(home);
  if (opening.ms < 0) {
    std::fprintf(stderr, "reader_bench: %s: the first page never came\n", path.c_str());
    return 1;
  }
  std::printf("first page in the reading screen: %.1f ms (chapter counted: %s)\n", opening.ms,
              opening.chapterCounted ? "yes" : "no");
  return 0;
}

int main(int argc, char** argv) {
  if ((argc == 3 || (argc == 5 && std::string(argv[3]) == "--marks")) && std::string(argv[1]) == "--open") {
    return openOnce(argv[2], argc == 5 ? std::atoi(argv[4]) : 0);
  }
  const int turns = argc > 1 ? std::atoi(argv[1]) : 150;
  const double megabytes = argc > 2 ? std::atof(argv[2]) : 1.0;
  const std::string home = bench::setUpReaderBenchHome("reader_bench");
  if (home.empty()) return 1;

  std::printf("reader_bench: tap turns every 0.3 s at 320 x 568 points, scale 2\n");
  print("sample EPUB (lunyu.epub)",
        run(QV_SOURCE_DIR "/resources/books/lunyu.epub", QVEBook::kImportTypeBuilt, turns));
  const std::string txt = home + "/book.txt";
  {
    std::FILE* f = std::fopen(txt.c_str(), "wb");
    const std::string text = txtBook(size_t(megabytes * 1024 * 1024));
    if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size()) {
      std::fprintf(stderr, "reader_bench: cannot write %s\n", txt.c_str());
      return 1;
    }
    std::fclose(f);
  }
  print("generated TXT", run(txt, QVEBook::kImportTypeTxt, turns));

  QVPdfKernel::setResourcePath(home + "/Library");
  QVPdfKernel::registerWithKernelFactory();
  const std::string pdf = home + "/book.pdf";
  if (!pdffix::writeFile(pdf, pdffix::build(textPdf(40)))) {
    std::fprintf(stderr, "reader_bench: cannot write %s\n", pdf.c_str());
    return 1;
  }
  print("generated text PDF (40 A4 pages)", run(pdf, QVEBook::kImportTypePdf, turns));
  const auto zooms = zoomRun(pdf, 20);
  std::printf("generated text PDF, zoomed to 2 as by a double tap\n");
  std::printf("  sharp image in place after the zoom: median %.1f ms, p95 %.1f ms, worst %.1f ms"
              " over %zu zooms (goal: p95 under 250 ms) %s\n",
              percentile(zooms, 0.5), percentile(zooms, 0.95), percentile(zooms, 1.0), zooms.size(),
              !zooms.empty() && percentile(zooms, 0.95) < 250 ? "ok" : "MISSED");
  QVDatabaseManager::defaultManager()->createAllBookShelfTables();
  printOpening("sample EPUB (lunyu.epub)", QV_SOURCE_DIR "/resources/books/lunyu.epub", QVEBook::kImportTypeBuilt);
  printOpening("generated TXT", txt, QVEBook::kImportTypeTxt);
  std::string pictures = argc > 3 ? argv[3] : "";
  if (pictures.empty()) {
    const char* dir = std::getenv("QV_BENCH_DIR");
    pictures = std::string(dir && *dir ? dir : QV_SOURCE_DIR "/out/bench") + "/pictures.epub";
  }
  if (const auto bytes = pf::FileManager::fileSize(pictures)) {
    const std::string name =
        "picture EPUB (" + pf::format("%.1f MB", double(*bytes) / (1024 * 1024)) + ", " + pictures + ")";
    printOpening(name.c_str(), pictures, QVEBook::kImportTypeBuilt);
  } else {
    std::printf("picture EPUB: %s not made (tools/bench/compare.sh --books makes it)\n", pictures.c_str());
  }
  pf::FileManager::removeItem(home);
  return 0;
}
