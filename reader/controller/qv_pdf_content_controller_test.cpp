#include "reader/controller/qv_pdf_content_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kernel/pdf/pdf_test_fixtures.h"
#include "kernel/qv_parser_operation.h"
#include "kernel/qv_pdf_kernel.h"
#include "kernel/qv_render_operation.h"
#include "model/model_classes.h"
#include "model/qv_book_mark_database_manager.h"
#include "platform/core/format.h"
#include "platform/testing/ui_test.h"
#include "reader/controller/reader_test_books.h"

namespace {

using pf::Ref;
using reader_test::ScriptedTxtKernel;

constexpr double kBound = 120.0;
constexpr const char* kBookId = "book-1";

// What the screen is told.
class Recorder : public pf::Object, public QVPDFContentDelegate {
 public:
  std::string className() const override { return "Recorder"; }
  void didPageLoadingFinished(QVPageView& pageView) override { loaded.push_back(&pageView); }
  void hasReachedFirst() override { ++reachedFirst; }
  void hasReachedLast() override { ++reachedLast; }
  void willCaculateTotalPage() override { ++countsStarted; }
  void didCaculateTotalPage() override { ++countsFinished; }
  void curPageBookmarkStateChanged(bool has) override { bookmarkStates.push_back(has); }
  void didScrollToPageView(const Ref<pf::ui::View>& page) override { shownViews.push_back(page); }

  std::vector<const QVPageView*> loaded;
  int reachedFirst = 0;
  int reachedLast = 0;
  int countsStarted = 0;
  int countsFinished = 0;
  std::vector<bool> bookmarkStates;
  std::vector<Ref<pf::ui::View>> shownViews;
};

// The page a view shows: outline index and page number; ending pages read
// as (-1, -1).
struct Place {
  int outline = -1;
  int page = -1;
  bool operator==(const Place&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Place& p) {
  return os << "(" << p.outline << ", " << p.page << ")";
}

class ControllerTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerModelClasses();
    if (!reader_test::installPageStyle(320, 480, 10)) GTEST_SKIP() << "no Chinese face installed";
    QVPdfKernel::setResourcePath(home() + "/Library");
    QVPdfKernel::registerWithKernelFactory();
    ASSERT_TRUE(QVBookMarkDatabaseManager::createBookmarkTable());
    recorder_ = pf::make<Recorder>();
  }

  void TearDown() override {
    controllers_.clear();
    controller_ = nullptr;
    QVRenderOperation::waitForPendingAdditions();
    QVRenderOperation::workingQueue()->cancelAllOperations();
    QVParserOperation::cancelAllTasks();
    EXPECT_TRUE(settle(kBound));
    ScriptedTxtKernel::restore();
    setEndingPageViewMaker(nullptr);
    setTraceScreenProvider(nullptr);
    QVKernel::setDefaultPageStyle(nullptr);
    UiTest::TearDown();
  }

  bool settleAll() {
    QVRenderOperation::waitForPendingAdditions();
    return settle(kBound);
  }

  Ref<QVReadBook> makeBook(const std::string& path, int32_t importType, int32_t type = 1) {
    auto book = pf::make<QVReadBook>();
    book->setBookId(kBookId);
    book->setFilePath(path);
    book->setImportType(importType);
    book->setType(type);
    book->setName("测试书");
    return book;
  }

  // A controller over the book in the key window with its kernel open; it
  // shows nothing until a jump.
  Ref<QVPDFContentController> makeController(const Ref<QVReadBook>& book) {
    auto c = pf::make<QVPDFContentController>(&QVPDFContentController::init);
    c->setReadBook(book);
    c->setContentDelegate(recorder_);
    window()->setRootViewController(c);
    c->view()->setFrame(window()->bounds());
    c->loadPageViews();
    controllers_.push_back(c);
    return c;
  }

  // Opens the book at its first page, with the whole-book count when asked.
  void open(const std::string& path, int32_t importType, bool count, int32_t type = 1) {
    book_ = makeBook(path, importType, type);
    controller_ = makeController(book_);
    if (count) controller_->calculeTotalPage();
    controller_->gotoPageNumber(0);
    ASSERT_TRUE(settleAll());
  }

  Ref<pf::ui::View> current() const { return controller_->contentScrollView()->curContentPageView(); }
  Ref<QVPageView> currentPage() const { return std::dynamic_pointer_cast<QVPageView>(current()); }
  static Place placeOf(const Ref<pf::ui::View>& v) {
    auto pv = std::dynamic_pointer_cast<QVPageView>(v);
    if (!pv) return {};
    auto o = pv->page()->outline();
    return {o ? int(o->outlineIndex()) : 0, pv->page()->pageNumber()};
  }
  Place shown() const { return placeOf(current()); }
  bool shownHasImage() const {
    auto pv = currentPage();
    return pv && pv->contentImageView()->image() != nullptr;
  }
  void next() {
    controller_->scrollToNextPage(false);
    ASSERT_TRUE(settleAll());
  }
  void previous() {
    controller_->scrollToPreviousPage(false);
    ASSERT_TRUE(settleAll());
  }
  void showPage(uint32_t outline, int32_t page) {
    controller_->setCurPageViewWithOutline_pageIndex(controller_->kernel()->outlines()[outline], page);
    ASSERT_TRUE(settleAll());
  }
  uint32_t pagesOf(uint32_t outline) const {
    return controller_->kernel()->outlines()[outline]->pageCount();
  }
  static Ref<QVBookMark> position() {
    return QVBookMarkDatabaseManager::curReadBookmarkForBook(kBookId);
  }
  std::string writePdf(const std::string& name, int pages) {
    return writeHomeFile(name, pdffix::build(pdffix::plainPages(pages, 300, 400)));
  }

  Ref<Recorder> recorder_;
  Ref<QVReadBook> book_;
  Ref<QVPDFContentController> controller_;
  std::vector<Ref<QVPDFContentController>> controllers_;
};

// ---------------------------------------------------------------------------
// Turning pages over real kernels

TEST_F(ControllerTest, TxtTurnsThroughEveryPageAndBackAcrossChapters) {
  open(writeHomeFile("books/three.txt", reader_test::txtBook(3, 10)), QVEBook::kImportTypeTxt,
       true);
  ASSERT_TRUE(controller_->isPageCountKnown());
  const auto outlines = controller_->kernel()->outlines();
  ASSERT_EQ(outlines.size(), 3u);
  const uint32_t total = controller_->pageCount();
  ASSERT_GT(total, outlines.size());

  // Forward: every page once, in order, each with its image, its whole-book
  // number and a position record for it.
  std::vector<Place> forward;
  for (uint32_t i = 0; i < total; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(shownHasImage());
    const Place here = shown();
    if (!forward.empty()) {
      const Place before = forward.back();
      const Place expected = uint32_t(before.page + 1) < pagesOf(before.outline)
                                 ? Place{before.outline, before.page + 1}
                                 : Place{before.outline + 1, 0};
      ASSERT_EQ(here, expected);
    }
    forward.push_back(here);
    EXPECT_EQ(currentPage()->pageNumLabel()->text().utf8(), pf::format("%u/%u", i + 1, total));
    EXPECT_EQ(controller_->pageNumForPageView(currentPage()), int32_t(i + 1));
    EXPECT_EQ(book_->currentPageNo(), i);
    auto row = position();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->chapterIndex(), here.outline);
    EXPECT_EQ(row->elementStartIndex(), currentPage()->page()->startElementIndex());
    EXPECT_GE(row->elementStartIndex(), 0);
    if (i + 1 < total) next();
  }
  EXPECT_EQ(forward.back(), (Place{2, int(pagesOf(2)) - 1}));
  EXPECT_FALSE(controller_->hasNextPage(current()));
  EXPECT_EQ(recorder_->reachedLast, 0);
  next();
  EXPECT_EQ(recorder_->reachedLast, 1);
  EXPECT_EQ(shown(), forward.back());

  // Backward: the same pages in reverse.
  for (size_t i = forward.size(); i-- > 1;) {
    SCOPED_TRACE(i);
    previous();
    ASSERT_EQ(shown(), forward[i - 1]);
    ASSERT_TRUE(shownHasImage());
  }
  EXPECT_EQ(recorder_->reachedFirst, 0);
  previous();
  EXPECT_EQ(recorder_->reachedFirst, 1);
  EXPECT_EQ(shown(), (Place{0, 0}));
}

TEST_F(ControllerTest, PanCrossesAChapterBoundaryBothWays) {
  open(writeHomeFile("books/two.txt", reader_test::txtBook(2, 6)), QVEBook::kImportTypeTxt, false);
  showPage(0, 0);
  const int last = int(pagesOf(0)) - 1;
  showPage(0, last);
  ASSERT_EQ(shown(), (Place{0, last}));
  ASSERT_TRUE(shownHasImage());

  pan({280, 300}, {40, 300});
  advance(1.0);  // the strip comes to rest on the clock
  ASSERT_TRUE(settleAll());
  EXPECT_EQ(shown(), (Place{1, 0}));
  EXPECT_TRUE(shownHasImage());
  EXPECT_EQ(position()->chapterIndex(), 1);

  pan({40, 300}, {280, 300});
  advance(1.0);
  ASSERT_TRUE(settleAll());
  EXPECT_EQ(shown(), (Place{0, last}));
  EXPECT_TRUE(shownHasImage());
  EXPECT_EQ(position()->chapterIndex(), 0);
}

TEST_F(ControllerTest, EpubCrossesChaptersAndEndsWithTheEndingPage) {
  open(QV_SOURCE_DIR "/resources/books/lunyu.epub", QVEBook::kImportTypeStore, false);
  const auto outlines = controller_->kernel()->outlines();
  ASSERT_GE(outlines.size(), 2u);
  const uint32_t lastOutline = uint32_t(outlines.size() - 1);

  // Over the boundary between the last two chapters, and back.
  showPage(lastOutline - 1, 0);
  const int lastOfPrevious = int(pagesOf(lastOutline - 1)) - 1;
  showPage(lastOutline - 1, lastOfPrevious);
  next();
  EXPECT_EQ(shown(), (Place{int(lastOutline), 0}));
  EXPECT_TRUE(shownHasImage());
  previous();
  EXPECT_EQ(shown(), (Place{int(lastOutline) - 1, lastOfPrevious}));
  EXPECT_TRUE(shownHasImage());

  // The last page leads to the ending page, which has nothing after it.
  showPage(lastOutline, 0);
  const int lastPage = int(pagesOf(lastOutline)) - 1;
  showPage(lastOutline, lastPage);
  recorder_->bookmarkStates.clear();
  next();
  ASSERT_TRUE(controller_->isCurrentEndingPageView());
  EXPECT_EQ(current()->className(), "QVEndingPageView");
  auto* ending = asEndingPage(current());
  EXPECT_EQ(ending->page()->outline(), outlines.back());
  EXPECT_EQ(ending->page()->pageNumber(), lastPage + 1);
  EXPECT_EQ(recorder_->shownViews.back(), current());
  EXPECT_EQ(recorder_->bookmarkStates, std::vector<bool>{false});
  EXPECT_FALSE(controller_->hasNextPage(current()));
  EXPECT_FALSE(controller_->hasBookmarkForCurPage());
  EXPECT_EQ(recorder_->reachedLast, 0);
  next();
  EXPECT_EQ(recorder_->reachedLast, 1);
  EXPECT_TRUE(controller_->isCurrentEndingPageView());
  previous();
  EXPECT_EQ(shown(), (Place{int(lastOutline), lastPage}));
  EXPECT_TRUE(shownHasImage());
}

TEST_F(ControllerTest, SamplesEndWithTheSamplePageWhichClosesTheScreen) {
  struct Screen : pf::Object, QVReaderScreen {
    std::string className() const override { return "Screen"; }
    void close() override { ++closed; }
    int closed = 0;
  };
  const struct {
    int32_t type;
    const char* page;
  } cases[] = {{0, "QVTrialEndingPageView"}, {3, "QVTrialEndingPageView"},
               {1, "QVEndingPageView"}, {2, "QVEndingPageView"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    auto screen = pf::make<Screen>();
    auto controller = makeController(makeBook(QV_SOURCE_DIR "/resources/books/lunyu.epub",
                                              QVEBook::kImportTypeStore, c.type));
    controller->setReaderView(screen);
    auto view = controller->endiingPageView();
    EXPECT_EQ(view->className(), c.page);
    auto* ending = dynamic_cast<QVEndingPageView*>(view.get());
    ASSERT_NE(ending, nullptr);
    EXPECT_EQ(ending->delegate().lock().get(),
              static_cast<QVEndingPageViewDelegate*>(controller.get()));
    if (ending->closeAction()) ending->closeAction()();
    EXPECT_EQ(screen->closed, c.type == 0 || c.type == 3 ? 1 : 0);
  }
}

TEST_F(ControllerTest, CatalogueEntryMissingFromASampleShowsTheEndingPageOnce) {
  open(QV_SOURCE_DIR "/resources/books/lunyu.epub", QVEBook::kImportTypeStore, false, 0);
  auto missing = pf::make<QVOutline>();
  missing->setIsExist(false);
  controller_->gotoPageWithOutline(missing);
  ASSERT_TRUE(settleAll());
  ASSERT_TRUE(controller_->isCurrentEndingPageView());
  auto first = current();
  controller_->gotoPageWithOutline(missing);
  ASSERT_TRUE(settleAll());
  EXPECT_EQ(current(), first);
}

TEST_F(ControllerTest, PdfReportsFirstAndLastPages) {
  open(writePdf("books/three.pdf", 3), QVEBook::kImportTypePdf, false);
  EXPECT_TRUE(controller_->isPageCountKnown());
  EXPECT_EQ(controller_->pageCount(), 3u);
  EXPECT_EQ(shown().page, 0);
  EXPECT_TRUE(shownHasImage());
  EXPECT_EQ(recorder_->reachedFirst, 1);
  EXPECT_EQ(recorder_->reachedLast, 0);
  next();
  next();
  EXPECT_EQ(shown().page, 2);
  EXPECT_TRUE(shownHasImage());
  EXPECT_EQ(book_->currentPageNo(), 2u);
  EXPECT_GE(recorder_->reachedLast, 1);
  EXPECT_FALSE(controller_->hasNextPage(current()));
  const int reached = recorder_->reachedLast;
  next();
  EXPECT_EQ(recorder_->reachedLast, reached + 1);
  EXPECT_EQ(shown().page, 2);
}

TEST_F(ControllerTest, OnePagePdfReportsLastNotFirst) {
  open(writePdf("books/one.pdf", 1), QVEBook::kImportTypePdf, false);
  EXPECT_TRUE(shownHasImage());
  EXPECT_GE(recorder_->reachedLast, 1);
  EXPECT_EQ(recorder_->reachedFirst, 0);
  EXPECT_FALSE(controller_->hasPreviousPage(current()));
  EXPECT_FALSE(controller_->hasNextPage(current()));
}

TEST_F(ControllerTest, MissingFileShowsNothingAndKeepsThePosition) {
  auto kept = QVBookMark::curReadBookmarkWithBookID_chapterIndex_elementStartIndex(kBookId, 3, 120);
  ASSERT_TRUE(QVBookMarkDatabaseManager::insertOrUpdateCurReadBookmark(kept));
  open(home() + "/books/gone.epub", QVEBook::kImportTypeStore, true);
  EXPECT_EQ(controller_->kernel(), nullptr);
  EXPECT_FALSE(shownHasImage());
  EXPECT_FALSE(controller_->hasNextPage(current()));
  EXPECT_FALSE(controller_->hasPreviousPage(current()));
  next();
  previous();
  EXPECT_EQ(recorder_->reachedLast, 1);
  EXPECT_EQ(recorder_->reachedFirst, 1);
  EXPECT_EQ(controller_->pageCount(), 0u);
  EXPECT_FALSE(controller_->addBookmarkForCurPage());
  ASSERT_TRUE(position());
  EXPECT_EQ(position()->chapterIndex(), 3);
  EXPECT_EQ(position()->elementStartIndex(), 120);
}

}  // namespace
