/*
 * Opens generated TXT and PDF books, a sample EPUB and a scripted kernel in a test window, then
 * turns, jumps, lays out anew and bookmarks, comparing what is shown, stored and reported. Drawing
 * and counting finish in the background and are applied on the main thread, so an action is
 * normally followed by settleAll before its result is read. Some tests skip that wait or hold a
 * count back on purpose, to see late answers ignored. Positions and bookmarks pass through the
 * database under one book id, and shared settings are put back after each test.
 */
#include "reader/controller/qv_pdf_content_controller.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kernel/pdf/pdf_test_fixtures.h"
#include "kernel/qv_parser_operation.h"
#include "kernel/qv_pdf_kernel.h"
#include "kernel/qv_render_operation.h"
#include "model/ebook_test_support.h"
#include "model/model_classes.h"
#include "model/qv_book_mark_database_manager.h"
#include "app/screens/qv_navigation.h"
#include "platform/core/format.h"
#include "platform/core/json.h"
#include "platform/testing/ui_test.h"
#include "reader/controller/reader_test_books.h"
#include "store/also_buy_test_support.h"

namespace {

using pf::Ref;
using reader_test::ScriptedTxtKernel;

// A limit, not a delay. It bounds the waits for background work, whose results are checked, so
// work that never ends fails the test instead of hanging it.
constexpr double kBound = 120.0;
// Each book made here carries this id, so controllers opened one after another in a test share the
// same stored position and bookmarks.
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

  // Bare addresses, kept for comparing identity. They do not keep a page view alive, so never look
  // through one.
  std::vector<const QVPageView*> loaded;
  int reachedFirst = 0;
  int reachedLast = 0;
  int countsStarted = 0;
  int countsFinished = 0;
  std::vector<bool> bookmarkStates;
  // These references do keep their views alive for as long as the recorder lives, unlike the
  // addresses in loaded.
  std::vector<Ref<pf::ui::View>> shownViews;
};

// The page a view shows: outline index and page number; ending pages read
// as (-1, -1).
struct Place {
  int outline = -1;
  int page = -1;
  bool operator==(const Place&) const = default;
};
// GoogleTest finds this operator by argument-dependent lookup, so it has to stay in the namespace
// of Place. A failed comparison then prints (1, 3) rather than raw bytes.
std::ostream& operator<<(std::ostream& os, const Place& p) {
  return os << "(" << p.outline << ", " << p.page << ")";
}

class ControllerTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerModelClasses();
    // A skip here leaves SetUp early and the test body does not run, but TearDown still does, so
    // it must cope with no controller and no recorder.
    if (!reader_test::installPageStyle(320, 480, 10)) GTEST_SKIP() << "no Chinese face installed";
    QVPdfKernel::setResourcePath(home() + "/Library");
    QVPdfKernel::registerWithKernelFactory();
    // Has to exist before a controller opens a book, since showing a page writes the reading
    // position into it.
    ASSERT_TRUE(QVBookMarkDatabaseManager::createBookmarkTable());
    recorder_ = pf::make<Recorder>();
  }

  void TearDown() override {
    // The controllers go first, so that answers still on their way find none of them held by the
    // fixture when the loop runs below.
    controllers_.clear();
    controller_ = nullptr;
    // Operations not yet added would reach the queue after the cancel and survive it, so their
    // arrival is awaited first.
    QVRenderOperation::waitForPendingAdditions();
    QVRenderOperation::workingQueue()->cancelAllOperations();
    QVParserOperation::cancelAllTasks();
    EXPECT_TRUE(settle(kBound));
    // The kernel, the makers and the style are shared by the whole process. They are put back only
    // after the loop has run out, so that no remaining work sees them change.
    ScriptedTxtKernel::restore();
    setEndingPageViewMaker(nullptr);
    setTraceScreenProvider(nullptr);
    QVKernel::setDefaultPageStyle(nullptr);
    UiTest::TearDown();
  }

  bool settleAll() {
    // Render operations are added to their queue asynchronously. Waiting for that first keeps
    // settle from starting while one has still to arrive.
    QVRenderOperation::waitForPendingAdditions();
    return settle(kBound);
  }

  // The read book of a store book of kind `type` as its download left it
  // (`importType` kImportTypeBuilt), or of an import of `importType`.
  Ref<QVReadBook> makeBook(const std::string& path, int32_t importType, int32_t type = 1) {
    auto book = ebook_test::downloadedStoreReadBook(kBookId, path, type, importType);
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
    // The view gets the window's size before the page views are loaded, so that pages are made for
    // the size they are shown at.
    c->view()->setFrame(window()->bounds());
    c->loadPageViews();
    // Keeps an earlier controller alive when a test puts another one in controller_; TearDown lets
    // them go together.
    controllers_.push_back(c);
    return c;
  }

  // Opens the book at its first page, with the whole-book count when asked.
  void open(const std::string& path, int32_t importType, bool count, int32_t type = 1) {
    book_ = makeBook(path, importType, type);
    controller_ = makeController(book_);
    // Asked before the first jump, so the count and the first page's drawing are both under way
    // when settleAll waits.
    if (count) controller_->calculeTotalPage();
    controller_->gotoPageNumber(0);
    ASSERT_TRUE(settleAll());
  }

  Ref<pf::ui::View> current() const { return controller_->contentScrollView()->curContentPageView(); }
  // Null when the current view is not a QVPageView, as with an ending page, so make sure a content
  // page is shown before using the result.
  Ref<QVPageView> currentPage() const { return std::dynamic_pointer_cast<QVPageView>(current()); }
  static Place placeOf(const Ref<pf::ui::View>& v) {
    auto pv = std::dynamic_pointer_cast<QVPageView>(v);
    if (!pv) return {};
    auto o = pv->page()->outline();
    // A page view without an outline reads as chapter 0, which keeps it apart from the -1 of a
    // view that shows no content page.
    return {o ? int(o->outlineIndex()) : 0, pv->page()->pageNumber()};
  }
  Place shown() const { return placeOf(current()); }
  // True only once a drawing has arrived and been applied. It is false for an ending page as well
  // as for a page still waiting.
  bool shownHasImage() const {
    auto pv = currentPage();
    return pv && pv->contentImageView()->image() != nullptr;
  }
  // A failed ASSERT in a helper such as this one returns from the helper only. The failure is
  // recorded, but the calling test goes on.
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
  // Reliable only for a chapter already laid out. Without a whole-book count, show a page of the
  // chapter first.
  uint32_t pagesOf(uint32_t outline) const {
    return controller_->kernel()->outlines()[outline]->pageCount();
  }
  // Reads the stored row rather than the controller's state, so it proves the position was
  // written. It is null when the book has none.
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
  // More pages than chapters means that at least one chapter has several pages, so the walk covers
  // turns inside a chapter as well as across a boundary.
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
      // With four pages in chapter 0, (0, 2) is followed by (0, 3) because 2 + 1 is below 4, and
      // (0, 3) by (1, 0).
      const Place expected = uint32_t(before.page + 1) < pagesOf(before.outline)
                                 ? Place{before.outline, before.page + 1}
                                 : Place{before.outline + 1, 0};
      ASSERT_EQ(here, expected);
    }
    forward.push_back(here);
    // The reader sees numbers from 1, while the book stores them from 0: at i = 0 the label starts
    // with 1, pageNumForPageView gives 1 and currentPageNo is 0.
    EXPECT_EQ(currentPage()->pageNumLabel()->text().utf8(), pf::format("%u/%u", i + 1, total));
    EXPECT_EQ(controller_->pageNumForPageView(currentPage()), int32_t(i + 1));
    EXPECT_EQ(book_->currentPageNo(), i);
    // A chapter's later pages carry its own title, not a later chapter's.
    if (here.page > 0) {
      EXPECT_EQ(currentPage()->chapterNameLabel()->text().utf8(), outlines[here.outline]->text());
    }
    auto row = position();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->chapterIndex(), here.outline);
    EXPECT_EQ(row->elementStartIndex(), currentPage()->page()->startElementIndex());
    EXPECT_GE(row->elementStartIndex(), 0);
    // Stops at the last page, so the turn past the end happens separately below, where its report
    // is counted.
    if (i + 1 < total) next();
  }
  EXPECT_EQ(forward.back(), (Place{2, int(pagesOf(2)) - 1}));
  EXPECT_FALSE(controller_->hasNextPage(current()));
  // In this TXT book, arriving at the last page reports nothing. Only the attempt to turn beyond
  // it does, and the page then stays.
  EXPECT_EQ(recorder_->reachedLast, 0);
  next();
  EXPECT_EQ(recorder_->reachedLast, 1);
  EXPECT_EQ(shown(), forward.back());

  // Backward: the same pages in reverse.
  for (size_t i = forward.size(); i-- > 1;) {
    SCOPED_TRACE(i);
    previous();
    // The loop lowers i before its body runs: with 5 places it takes 4, 3, 2, 1, so the pages
    // compared are forward[3] down to forward[0].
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
  // Showing page 0 first gets the chapter laid out; until then its page count, and so its last
  // page, is not known.
  showPage(0, 0);
  const int last = int(pagesOf(0)) - 1;
  showPage(0, last);
  ASSERT_EQ(shown(), (Place{0, last}));
  ASSERT_TRUE(shownHasImage());

  // The finger moves 240 points to the left across a window 320 wide, which brings in the next
  // page; the opposite pan below brings back the previous one.
  pan({280, 300}, {40, 300});
  advance(1.0);  // the strip comes to rest on the clock
  ASSERT_TRUE(settleAll());
  EXPECT_EQ(shown(), (Place{1, 0}));
  EXPECT_TRUE(shownHasImage());
  EXPECT_EQ(position()->chapterIndex(), 1);

  pan({40, 300}, {280, 300});
  advance(1.0);
  ASSERT_TRUE(settleAll());
  // Going back over a boundary must land on the earlier chapter's last page, not on its first.
  EXPECT_EQ(shown(), (Place{0, last}));
  EXPECT_TRUE(shownHasImage());
  EXPECT_EQ(position()->chapterIndex(), 0);
}

TEST_F(ControllerTest, EpubCrossesChaptersAndEndsWithTheEndingPage) {
  open(QV_SOURCE_DIR "/resources/books/lunyu.epub", QVEBook::kImportTypeBuilt, false);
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
  // Emptied so that the comparison below sees only what the turn onto the ending page reports,
  // which must be a single false.
  recorder_->bookmarkStates.clear();
  next();
  ASSERT_TRUE(controller_->isCurrentEndingPageView());
  EXPECT_EQ(current()->className(), "QVEndingPageView");
  auto* ending = asEndingPage(current());
  EXPECT_EQ(ending->page()->outline(), outlines.back());
  // The ending page is placed one past the last content page of the last chapter: after a chapter
  // of four pages, numbered 0 to 3, it is number 4.
  EXPECT_EQ(ending->page()->pageNumber(), lastPage + 1);
  EXPECT_EQ(recorder_->shownViews.back(), current());
  EXPECT_EQ(recorder_->bookmarkStates, std::vector<bool>{false});
  EXPECT_FALSE(controller_->hasNextPage(current()));
  EXPECT_FALSE(controller_->hasBookmarkForCurPage());
  // Reaching the ending page is not yet reaching the end. The report comes with the next attempt
  // to turn, which leaves the ending page in place.
  EXPECT_EQ(recorder_->reachedLast, 0);
  next();
  EXPECT_EQ(recorder_->reachedLast, 1);
  EXPECT_TRUE(controller_->isCurrentEndingPageView());
  previous();
  EXPECT_EQ(shown(), (Place{int(lastOutline), lastPage}));
  EXPECT_TRUE(shownHasImage());
}

TEST_F(ControllerTest, SamplesEndWithTheSamplePageWhichClosesTheScreen) {
  // Stands in for the reader screen and counts the calls to close, so the test can tell a sample's
  // closing button from an ending page that has none.
  struct Screen : pf::Object, QVReaderScreen {
    std::string className() const override { return "Screen"; }
    void close() override { ++closed; }
    int closed = 0;
  };
  // Kinds 0 and 3 get the sample's ending page, kinds 1 and 2 the ordinary one. The import type is
  // the same throughout, so the kind alone decides.
  const struct {
    int32_t type;
    const char* page;
  } cases[] = {{0, "QVTrialEndingPageView"}, {3, "QVTrialEndingPageView"},
               {1, "QVEndingPageView"}, {2, "QVEndingPageView"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    auto screen = pf::make<Screen>();
    auto controller = makeController(makeBook(QV_SOURCE_DIR "/resources/books/lunyu.epub",
                                              QVEBook::kImportTypeBuilt, c.type));
    controller->setReaderView(screen);
    auto view = controller->endiingPageView();
    EXPECT_EQ(view->className(), c.page);
    auto* ending = asEndingPage(view);
    ASSERT_NE(ending, nullptr);
    // The cast matters because the controller has several bases: its delegate part can lie at
    // another address than the object itself, so the pointers must be compared as the same type.
    EXPECT_EQ(ending->delegate().lock().get(),
              static_cast<QVEndingPageViewDelegate*>(controller.get()));
    EXPECT_EQ(ending->parentViewController().lock(), controller);
    // Null for an ordinary ending page, so the close block runs for samples only, and each case's
    // own screen counts either one call or none.
    auto trial = pf::cast<QVTrialEndingPageView>(view);
    if (trial && trial->closeBlock()) trial->closeBlock()();
    EXPECT_EQ(screen->closed, c.type == 0 || c.type == 3 ? 1 : 0);
  }
}

// Every visit to the end of a sample makes a new ending page; the list of
// books also bought of the one dropped leaves the controller with it.
TEST_F(ControllerTest, TurningBackAndForthAtTheEndOfASampleKeepsAtMostOneList) {
  // Sends the service requests to the test's own server. This comes before the book is opened,
  // since making an ending page asks for the list.
  QVVersionManager::defaultVersionManager()->setIVerDic(pf::Value(
      pf::Dictionary{{IS_ONLINE_FLAG, "0"}, {HTTP_TEST_URL, pf::String(serverURL("/service"))}}));
  QVHTTPClient::cleanUp();
  replyJSON("alsoBuy", also_buy_test::reply(3));
  open(QV_SOURCE_DIR "/resources/books/lunyu.epub", QVEBook::kImportTypeBuilt, false, 0);
  // Counts the book lists among the controller's children; the comparison adds 1 for a child of
  // that type and 0 for another.
  auto lists = [this] {
    size_t n = 0;
    for (const auto& child : controller_->childViewControllers()) {
      n += pf::cast<QVAlsoBuyViewController>(child) != nullptr;
    }
    return n;
  };
  const uint32_t last = uint32_t(controller_->kernel()->outlines().size() - 1);
  showPage(last, 0);
  showPage(last, int32_t(pagesOf(last)) - 1);
  previous();  // the page before the last, whose neighbours leave the ending page out
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    // Two turns, as each round starts from the page before the last: the first reaches the last
    // page and the second the ending page.
    next();
    next();
    ASSERT_TRUE(controller_->isCurrentEndingPageView());
    EXPECT_EQ(lists(), 1u);
    previous();
    previous();
    EXPECT_FALSE(controller_->isCurrentEndingPageView());
    // The list may be gone or still there at this point. What must not happen is that lists pile
    // up from round to round.
    EXPECT_LE(lists(), 1u);
  }
  // Ten requests for ten rounds show that a new ending page was made each time. If one page were
  // reused, the limit of one list would hold without proving anything.
  EXPECT_GE(requestsWithAction("alsoBuy").size(), 10u);
}

TEST_F(ControllerTest, CatalogueEntryMissingFromASampleShowsTheEndingPageOnce) {
  open(QV_SOURCE_DIR "/resources/books/lunyu.epub", QVEBook::kImportTypeBuilt, false, 0);
  // Made by hand, not taken from the kernel, and marked as not existing: an entry listed in the
  // contents for which the sample holds no text.
  auto missing = pf::make<QVOutline>();
  missing->setIsExist(false);
  controller_->gotoPageWithOutline(missing);
  ASSERT_TRUE(settleAll());
  ASSERT_TRUE(controller_->isCurrentEndingPageView());
  auto first = current();
  controller_->gotoPageWithOutline(missing);
  ASSERT_TRUE(settleAll());
  // The reference in first keeps the old view alive, so a new view cannot reuse its address. Equal
  // pointers therefore mean that the second jump kept the page.
  EXPECT_EQ(current(), first);
}

TEST_F(ControllerTest, PdfReportsFirstAndLastPages) {
  open(writePdf("books/three.pdf", 3), QVEBook::kImportTypePdf, false);
  // No whole-book count was asked for, yet the number of pages is known as soon as the PDF is
  // open.
  EXPECT_TRUE(controller_->isPageCountKnown());
  EXPECT_EQ(controller_->pageCount(), 3u);
  EXPECT_EQ(shown().page, 0);
  EXPECT_TRUE(shownHasImage());
  // A PDF reports its first page when that page is shown, whereas the TXT book reports it only on
  // an attempt to turn before it.
  EXPECT_EQ(recorder_->reachedFirst, 1);
  EXPECT_EQ(recorder_->reachedLast, 0);
  next();
  next();
  EXPECT_EQ(shown().page, 2);
  EXPECT_TRUE(shownHasImage());
  EXPECT_EQ(book_->currentPageNo(), 2u);
  // Arriving may be reported more than once, so only a lower limit is checked. The number is then
  // kept, and the turn past the end must add exactly one.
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
  // The page is both first and last. Only the last is reported, so a screen cannot count on
  // hearing of the first page in each PDF.
  EXPECT_EQ(recorder_->reachedFirst, 0);
  EXPECT_FALSE(controller_->hasPreviousPage(current()));
  EXPECT_FALSE(controller_->hasNextPage(current()));
}

TEST_F(ControllerTest, MissingFileShowsNothingAndKeepsThePosition) {
  // Stored before the book is opened, to show that an opening that fails does not overwrite an
  // existing position with the start of the book.
  auto kept = QVBookMark::curReadBookmarkWithBookID_chapterIndex_elementStartIndex(kBookId, 3, 120);
  ASSERT_TRUE(QVBookMarkDatabaseManager::insertOrUpdateCurReadBookmark(kept));
  open(home() + "/books/gone.epub", QVEBook::kImportTypeBuilt, true);
  EXPECT_EQ(controller_->kernel(), nullptr);
  EXPECT_FALSE(shownHasImage());
  EXPECT_FALSE(controller_->hasNextPage(current()));
  EXPECT_FALSE(controller_->hasPreviousPage(current()));
  next();
  previous();
  // With no kernel and no pages, both turns are still answered: each direction reports its end
  // once.
  EXPECT_EQ(recorder_->reachedLast, 1);
  EXPECT_EQ(recorder_->reachedFirst, 1);
  EXPECT_EQ(controller_->pageCount(), 0u);
  EXPECT_FALSE(controller_->addBookmarkForCurPage());
  ASSERT_TRUE(position());
  EXPECT_EQ(position()->chapterIndex(), 3);
  EXPECT_EQ(position()->elementStartIndex(), 120);
}


// ---------------------------------------------------------------------------
// The reading position

TEST_F(ControllerTest, PositionReopensTheSamePageAndFollowsALayoutChange) {
  const std::string path = writeHomeFile("books/pos.txt", reader_test::txtBook(2, 12));
  open(path, QVEBook::kImportTypeTxt, false);
  next();
  next();
  next();
  const Place read = shown();
  auto row = position();
  ASSERT_TRUE(row);
  EXPECT_EQ(row->type(), QVBookMark::kTypeReadingPosition);
  // A reading position is a point, not a range, so only its start index is set and the end stays
  // at -1.
  EXPECT_EQ(row->elementEndIndex(), -1);
  EXPECT_EQ(row->chapterIndex(), read.outline);
  EXPECT_EQ(row->elementStartIndex(), currentPage()->page()->startElementIndex());
  auto rows = QVBookMarkDatabaseManager::bookmarksForBook_orderBy_includeDeleted(kBookId, 0, true);
  ASSERT_TRUE(rows);

  // Another controller opening the book at the stored position.
  auto first = controller_;
  // A new controller and a new book object over the same file: only the stored row can lead it
  // back to the page.
  controller_ = makeController(makeBook(path, QVEBook::kImportTypeTxt));
  controller_->gotoPageWithBookmark(row);
  ASSERT_TRUE(settleAll());
  EXPECT_EQ(shown(), read);
  EXPECT_TRUE(shownHasImage());

  // Fewer characters a line: the page shown is the one holding the element.
  const int32_t element = row->elementStartIndex();
  controller_->setPerLineWordCount(7);
  ASSERT_TRUE(settleAll());
  auto page = currentPage()->page();
  EXPECT_EQ(int(page->outline()->outlineIndex()), read.outline);
  // Page numbers change with the layout, so the place is followed by element. The page now shown
  // must have the element between its first and last, both included.
  EXPECT_LE(page->startElementIndex(), element);
  EXPECT_GE(page->endElementIndex(), element);
  // What is stored is the start of the new page, which may lie before the element kept: element
  // 120 on a page holding 110 to 139 stores 110.
  EXPECT_EQ(position()->elementStartIndex(), page->startElementIndex());
}

TEST_F(ControllerTest, AFailedDrawingKeepsThePosition) {
  ScriptedTxtKernel::install({5, 5});
  open(writeHomeFile("books/s.txt", "x"), QVEBook::kImportTypeTxt, true);
  // Two chapters of five pages: page 7, counted from zero, is page 7 - 5 = 2 of chapter 1. At ten
  // elements a page it starts at element 20.
  controller_->gotoPageNumber(7);
  ASSERT_TRUE(settleAll());
  ASSERT_EQ(shown(), (Place{1, 2}));
  ASSERT_EQ(position()->chapterIndex(), 1);
  ASSERT_EQ(position()->elementStartIndex(), 20);

  const auto kernel = ScriptedTxtKernel::last();
  ASSERT_TRUE(kernel);
  // From here on drawings fail. The jump still moves to (0, 3), but without an image the page may
  // neither replace the stored position nor take a bookmark.
  kernel->failDrawing = true;
  controller_->gotoPageNumber(3);
  ASSERT_TRUE(settleAll());
  EXPECT_EQ(shown(), (Place{0, 3}));
  EXPECT_EQ(position()->chapterIndex(), 1);
  EXPECT_EQ(position()->elementStartIndex(), 20);
  EXPECT_FALSE(controller_->addBookmarkForCurPage());

  // A re-layout goes back to the last good position, not the chapter start.
  kernel->failDrawing = false;
  controller_->reloadPageViews();
  ASSERT_TRUE(settleAll());
  EXPECT_EQ(shown(), (Place{1, 2}));
}

TEST_F(ControllerTest, TheReadingTraceJumpsToAMark) {
  ScriptedTxtKernel::install({5, 5});
  open(writeHomeFile("books/s.txt", "x"), QVEBook::kImportTypeTxt, false);
  // Each scripted page holds ten elements, so element 34 lies on page 3, which covers 30 to 39.
  auto mark = QVBookMark::curReadBookmarkWithBookID_chapterIndex_elementStartIndex(kBookId, 1, 34);
  pf::Dictionary info;
  info.set("jumpto", pf::Value(mark));
  // The jump is asked for through the notification centre, with the mark under the jumpto key, so
  // this also checks that the controller listens for it.
  pf::NotificationCenter::defaultCenter()->postNotificationName(NOTIFICATION_JUMP_WITH_BOOKMARK,
                                                                nullptr, info);
  ASSERT_TRUE(settleAll());
  EXPECT_EQ(shown(), (Place{1, 3}));
  // A mark past the book's chapters opens the first page.
  mark->setChapterIndex(9);
  controller_->gotoPageWithBookmark(mark);
  ASSERT_TRUE(settleAll());
  EXPECT_EQ(shown(), (Place{0, 0}));
}

// ---------------------------------------------------------------------------
// Jumps and whole-book numbers

TEST_F(ControllerTest, ProgressAndPageJumps) {
  // Four chapters of 25 pages make 100, so a whole-book page is chapter * 25 + page, and a
  // progress value reads directly as a percentage.
  ScriptedTxtKernel::install({25, 25, 25, 25});
  open(writeHomeFile("books/s.txt", "x"), QVEBook::kImportTypeTxt, true);
  ASSERT_EQ(controller_->pageCount(), 100u);
  // The target is progress * total - 1, counted from zero: 0.5 gives 49, which is 25 + 24 and so
  // (1, 24). Zero shows the first page, and values outside 0 to 1 go there too instead of to the
  // nearest end.
  const struct {
    float progress;
    Place place;
  } progress[] = {{1.0f, {3, 24}}, {0.5f, {1, 24}}, {0.0f, {0, 0}}, {0.25f, {0, 24}},
                  {-0.5f, {0, 0}}, {1.5f, {0, 0}}};
  for (const auto& c : progress) {
    SCOPED_TRACE(c.progress);
    controller_->gotoProgress(c.progress);
    ASSERT_TRUE(settleAll());
    EXPECT_EQ(shown(), c.place);
    EXPECT_TRUE(shownHasImage());
  }
  // These pages count from zero: 26 is 25 + 1, so (1, 1). A number past the last page, such as
  // 100, opens the first page and not the last.
  const struct {
    uint32_t page;
    Place place;
  } pages[] = {{99, {3, 24}}, {26, {1, 1}}, {25, {1, 0}}, {100, {0, 0}}, {1000, {0, 0}}};
  for (const auto& c : pages) {
    SCOPED_TRACE(c.page);
    controller_->gotoPageNumber(c.page);
    ASSERT_TRUE(settleAll());
    EXPECT_EQ(shown(), c.place);
    const int32_t expected = c.place.outline * 25 + c.place.page;
    EXPECT_EQ(book_->currentPageNo(), uint32_t(expected));
    EXPECT_EQ(controller_->pageNumForPageView(currentPage()), expected + 1);
    EXPECT_EQ(currentPage()->pageNumLabel()->text().utf8(), pf::format("%d/100", expected + 1));
  }
  // Element 35 is on page 3 of its chapter, so chapter 2 gives 2 * 25 + 3 = 53, or 54 counted from
  // one. A chapter the book does not have gives 0.
  EXPECT_EQ(controller_->pageNumWithChapterIndex_elementIndex(2, 35), 54);
  EXPECT_EQ(controller_->pageNumWithChapterIndex_elementIndex(4, 0), 0);
  EXPECT_EQ(controller_->chapterContainsPageNum(60)->outlineIndex(), 2u);
}

TEST_F(ControllerTest, WithoutACountNoWholeBookNumberIsShownOrStored) {
  ScriptedTxtKernel::install({25, 25, 25, 25});
  open(writeHomeFile("books/s.txt", "x"), QVEBook::kImportTypeTxt, false);
  EXPECT_EQ(controller_->pageCount(), 0u);
  // A progress value can only be turned into a page through the total, so without a count the
  // first page is shown.
  controller_->gotoProgress(0.7f);
  ASSERT_TRUE(settleAll());
  EXPECT_EQ(shown(), (Place{0, 0}));
  // Only chapters already paginated hold a page: 7 lies in the first, 30 in
  // none counted yet.
  controller_->gotoPageNumber(7);
  ASSERT_TRUE(settleAll());
  EXPECT_EQ(shown(), (Place{0, 7}));
  controller_->gotoPageNumber(30);
  ASSERT_TRUE(settleAll());
  EXPECT_EQ(shown(), (Place{0, 0}));

  // A chapter's page over no total is not a whole-book number.
  controller_->setCurPageViewWithOutline_pageIndex(controller_->kernel()->outlines()[2], 3);
  ASSERT_TRUE(settleAll());
  EXPECT_EQ(shown(), (Place{2, 3}));
  EXPECT_EQ(currentPage()->pageNumLabel()->text().utf8(), "");
  // The unknown number has two forms: -1 for a page view, and 0 for a chapter and element or for a
  // bookmark. Callers have to test for the right one.
  EXPECT_EQ(controller_->pageNumForPageView(currentPage()), -1);
  EXPECT_EQ(controller_->pageNumWithChapterIndex_elementIndex(2, 35), 0);
  auto mark = QVBookMark::curReadBookmarkWithBookID_chapterIndex_elementStartIndex(kBookId, 2, 35);
  EXPECT_EQ(controller_->pageNumForBookmark(mark), 0);
  EXPECT_EQ(book_->currentPageNo(), 30u);  // the jump's own page, not 3
  // The chapter is known without any count, so it is stored at once even though the page number is
  // left as it was.
  EXPECT_EQ(book_->currentChapterNo(), 2u);

  controller_->calculeTotalPage();
  ASSERT_TRUE(settleAll());
  EXPECT_EQ(recorder_->countsStarted, 1);
  EXPECT_EQ(recorder_->countsFinished, 1);
  // Page 3 of chapter 2 is 2 * 25 + 3 = 53 from zero, so the label, the bookmark's number and the
  // stored number become 54, 54 and 53.
  EXPECT_EQ(currentPage()->pageNumLabel()->text().utf8(), "54/100");
  EXPECT_EQ(controller_->pageNumForBookmark(mark), 54);
  // The page shown before the count is stored by its place in the book once
  // the count is done, without waiting for the next turn.
  EXPECT_EQ(book_->currentPageNo(), 53u);
}

TEST_F(ControllerTest, TitlesFollowTheTableOfContents) {
  // parent is an index into this same table: the two lower entries point at entry 0, and each
  // level-0 entry points at itself. Several entries may share one chapter's path.
  const struct {
    const char* text;
    uint32_t level, pageIndex, parent;
    const char* path;
  } toc[] = {{"卷一", 0, 0, 0, "chapter0"},
             {"一节", 1, 3, 0, "chapter0"},
             {"小节", 2, 5, 0, "chapter0"},
             {"卷二", 0, 0, 3, "chapter1"}};
  std::vector<Ref<QVOutline>> chapters;
  for (const auto& t : toc) {
    auto c = pf::make<QVOutline>();
    c->setText(t.text);
    c->setLevel(t.level);
    c->setPageIndex(t.pageIndex);
    c->setParentIndex(t.parent);
    c->setDocumentPath(t.path);
    // The size before the push is the entry's own index, so this line has to stay ahead of
    // push_back.
    c->setChapterIndex(uint32_t(chapters.size()));
    chapters.push_back(c);
  }
  ScriptedTxtKernel::install({10, 10}, chapters);
  // A chapter's first page shows the book's name in a TXT book. An entry titles the pages after
  // the one it begins on: the entry at page 3 leaves page 3 to the previous title and takes page
  // 4. For the other kinds, the book's opening page shows neither title nor chrome.
  const struct {
    int32_t importType;
    Place place;
    const char* title;
    bool chrome;  // battery, clock and page number show
  } cases[] = {
      {QVEBook::kImportTypeTxt, {0, 0}, "测试书", true},
      {QVEBook::kImportTypeTxt, {0, 1}, "卷一", true},
      {QVEBook::kImportTypeTxt, {0, 3}, "卷一", true},  // where the level-1 entry begins
      {QVEBook::kImportTypeTxt, {0, 4}, "一节", true},
      {QVEBook::kImportTypeTxt, {0, 6}, "一节", true},  // level 2 never titles a page
      {QVEBook::kImportTypeTxt, {1, 0}, "测试书", true},
      {QVEBook::kImportTypeTxt, {1, 2}, "卷二", true},
      {QVEBook::kImportTypeBuilt, {0, 0}, "", false},
      {QVEBook::kImportTypeStore, {0, 0}, "", false},  // a store book an earlier release shelved
      {QVEBook::kImportTypePreset, {0, 0}, "", false},
      {QVEBook::kImportTypeBuilt, {0, 1}, "卷一", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.importType << " " << c.place);
    writeHomeFile("s.txt", "x");
    auto controller = makeController(makeBook(home() + "/s.txt", c.importType));
    ASSERT_TRUE(controller->kernel());
    // The view never enters the container. Its place is set by hand and the titles are filled in
    // directly, so no drawing has to be awaited.
    auto pv = controller->shouldInitPageView();
    pv->page()->setOutline(controller->kernel()->outlines()[c.place.outline]);
    pv->page()->setPageNumber(c.place.page);
    controller->setChapterNameAndPageNumForPageView(pv);
    EXPECT_EQ(pv->chapterNameLabel()->text().utf8(), c.title);
    EXPECT_EQ(pv->batteryView()->isHidden(), !c.chrome);
    EXPECT_EQ(pv->timeLabel()->isHidden(), !c.chrome);
    EXPECT_EQ(pv->pageNumLabel()->isHidden(), !c.chrome);
  }
}

// ---------------------------------------------------------------------------
// Bookmarks

class BookmarkTest : public ControllerTest {
 protected:
  // Page 2 of the first chapter holds elements 20 to 29.
  void openAtPageTwo(int32_t importType, int32_t type) {
    // Two chapters of five pages. The kernel is installed before the book is opened, as that is
    // when the controller gets its kernel.
    ScriptedTxtKernel::install({5, 5});
    writeHomeFile("books/s.txt", "x");
    open(home() + "/books/s.txt", importType, true, type);
    controller_->gotoPageNumber(2);
    ASSERT_TRUE(settleAll());
    ASSERT_EQ(shown(), (Place{0, 2}));
  }
  // Writes the mark straight into the database, past the controller, so a page already shown does
  // not know of it until it is refreshed. A cloudModifyTime of zero stands for a mark never
  // uploaded.
  static Ref<QVBookMark> bookmark(int32_t start, double cloudModifyTime = 0) {
    auto m = pf::make<QVBookMark>();
    m->setBookId(kBookId);
    m->setType(QVBookMark::kTypeBookmark);
    m->setChapterIndex(0);
    m->setElementStartIndex(start);
    m->setCloudModifyTime(cloudModifyTime);
    // An ASSERT may not be used here, since it returns without a value and this function has to
    // return the mark.
    EXPECT_TRUE(m->saveToDatabase());
    return m;
  }
  // Includes rows marked as deleted, so that a removal can be told from a real deletion. The
  // reading position is not among them, and a failed query reads as no rows.
  static std::vector<Ref<QVBookMark>> rows() {
    return QVBookMarkDatabaseManager::bookmarksForBook_orderBy_includeDeleted(kBookId, 0, true)
        .value_or(std::vector<Ref<QVBookMark>>{});
  }
  // The ribbon can be out of sight without being hidden, by lying wholly above the page's top
  // edge, so both its flag and its bottom edge are checked.
  bool ribbonShows() const { return !currentPage()->bookMarkIconView()->isHidden() &&
                                    currentPage()->bookMarkIconView()->frame().maxY() > 0; }
};

TEST_F(BookmarkTest, APageOwnsTheMarksThatStartOnIt) {
  // The page holds elements 20 to 29, so the cases test both ends from inside and outside: 20 and
  // 29 belong to it, 19 and 30 to its neighbours.
  const struct {
    int32_t start;
    bool onPage;
  } cases[] = {{19, false}, {20, true}, {29, true}, {30, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    openAtPageTwo(QVEBook::kImportTypeTxt, 1);
    auto m = bookmark(c.start);
    controller_->refreshAllLoadedPagesBookMarks();
    EXPECT_EQ(controller_->hasBookmarkForCurPage(), c.onPage);
    EXPECT_EQ(recorder_->bookmarkStates.back(), c.onPage);
    EXPECT_EQ(ribbonShows(), c.onPage);
    // The next case opens the same book id again and would otherwise find this mark as well.
    ASSERT_TRUE(m->deleteFromDatabase());
  }
}

TEST_F(BookmarkTest, AddingStoresTheMarkOfThePage) {
  openAtPageTwo(QVEBook::kImportTypeTxt, 1);
  EXPECT_FALSE(controller_->hasBookmarkForCurPage());
  ASSERT_TRUE(controller_->addBookmarkForCurPage());
  EXPECT_TRUE(controller_->hasBookmarkForCurPage());
  auto all = rows();
  ASSERT_EQ(all.size(), 1u);
  const auto& m = all[0];
  EXPECT_EQ(m->type(), QVBookMark::kTypeBookmark);
  EXPECT_EQ(m->chapterIndex(), 0);
  EXPECT_EQ(m->chapterName().utf8(), "Chapter 1");
  EXPECT_EQ(m->elementStartIndex(), 20);
  EXPECT_EQ(m->text().utf8(), "page 2");
  EXPECT_EQ(m->statusForSync(), QVBookMark::kSyncAdded);
  // An exact comparison of times works here because the test clock does not move between adding
  // the mark and this check.
  EXPECT_EQ(m->addTime(), pf::Date::now().timeIntervalSince1970());
  EXPECT_EQ(m->modifyTime(), m->addTime());
}

TEST_F(BookmarkTest, RemovingTakesEveryMarkOfThePage) {
  const struct {
    const char* name;
    int32_t importType, type;
    double cloudModifyTime;
    bool rowsStay;  // marked deleted until the next sync
  } cases[] = {
      {"bought, uploaded", QVEBook::kImportTypeBuilt, 1, 500, true},
      {"bought, never uploaded", QVEBook::kImportTypeBuilt, 1, 0, false},
      {"borrowed, uploaded", QVEBook::kImportTypeBuilt, 2, 500, true},
      {"sample, never uploaded", QVEBook::kImportTypeBuilt, 0, 0, false},
      {"imported", QVEBook::kImportTypeTxt, 1, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    openAtPageTwo(c.importType, c.type);
    // Two marks on the page, both of which must go, and one at element 31 on the next page, which
    // must stay whatever the kind of book.
    bookmark(21, c.cloudModifyTime);
    bookmark(25, c.cloudModifyTime);
    auto elsewhere = bookmark(31, c.cloudModifyTime);
    controller_->refreshAllLoadedPagesBookMarks();
    ASSERT_TRUE(controller_->hasBookmarkForCurPage());

    // Noted before the removal, and the clock is advanced only afterwards, so a kept row must
    // carry this very time as its last change.
    const double removedAt = pf::Date::now().timeIntervalSince1970();
    EXPECT_TRUE(controller_->removeBookmarkForCurPage());
    EXPECT_FALSE(controller_->hasBookmarkForCurPage());
    advance(1);
    EXPECT_FALSE(ribbonShows());
    // Loaded anew, the page still shows none.
    controller_->refreshAllLoadedPagesBookMarks();
    EXPECT_FALSE(ribbonShows());

    auto all = rows();
    // Three rows are the two removed ones, kept and marked as deleted, plus the one elsewhere.
    // When the removed rows really go, only the one elsewhere is left.
    ASSERT_EQ(all.size(), c.rowsStay ? 3u : 1u);
    for (const auto& m : all) {
      if (m->elementStartIndex() == 31) {
        EXPECT_NE(m->statusForSync(), QVBookMark::kSyncDeleted);
      } else {
        EXPECT_EQ(m->statusForSync(), QVBookMark::kSyncDeleted);
        EXPECT_EQ(m->modifyTime(), removedAt);
      }
    }
    // Clears the rows that stayed, so that the next case counts from an empty table.
    QVBookMarkDatabaseManager::deleteAllBookmarksOfBook(kBookId);
  }
}

TEST_F(BookmarkTest, ADeletedMarkRefreshesThePagesItTouches) {
  openAtPageTwo(QVEBook::kImportTypeTxt, 1);
  auto m = bookmark(24);
  // The page does not know yet.
  EXPECT_FALSE(ribbonShows());
  // The note is never saved. Its range 12 to 22 begins on page 1 and ends on page 2, and
  // refreshing for it makes page 2 read its marks again, which brings up the ribbon for element
  // 24.
  auto note = pf::make<QVBookMark>();
  note->setType(QVBookMark::kTypeNote);
  note->setElementStartIndex(12);
  note->setElementEndIndex(22);  // ends on the page
  controller_->refreshPageForDeletedBookmark(note);
  EXPECT_TRUE(ribbonShows());
  // Deleted from the database first: the refresh reads the marks again and would still find this
  // one otherwise. The object keeps its indexes, which tell the pages it touched.
  ASSERT_TRUE(m->deleteFromDatabase());
  controller_->refreshPageForDeletedBookmark(m);
  EXPECT_FALSE(ribbonShows());
}

// ---------------------------------------------------------------------------
// Answers for an older state

TEST_F(ControllerTest, AnswersForDroppedPagesAreNotApplied) {
  ScriptedTxtKernel::install({5, 5, 5});
  open(writeHomeFile("books/s.txt", "x"), QVEBook::kImportTypeTxt, true);
  // Forgets the pages loaded while opening, so that the loop below judges only those of the two
  // jumps.
  recorder_->loaded.clear();
  // A jump replaced at once by another: the first page's chapter count and
  // drawing arrive for a view the container no longer holds.
  controller_->gotoPageNumber(12);
  // This reference keeps the replaced view alive, so a late answer would still have somewhere to
  // land and the checks below could notice it.
  auto dropped = currentPage();
  controller_->gotoPageNumber(6);
  ASSERT_TRUE(settleAll());
  EXPECT_EQ(shown(), (Place{1, 1}));
  // Page 12 is page 2 of chapter 2. The dropped view still has that number and no image, so
  // neither the count nor the drawing was applied to it.
  EXPECT_EQ(dropped->page()->pageNumber(), 2);
  EXPECT_EQ(dropped->contentImageView()->image(), nullptr);
  for (const QVPageView* v : recorder_->loaded) EXPECT_NE(v, dropped.get());
  EXPECT_EQ(position()->chapterIndex(), 1);
  EXPECT_EQ(position()->elementStartIndex(), 10);
}

// A page drawn ahead of its chapter's count keeps the whole-book count out
// until the main thread has put it in place: the marks on it are placed by
// asking the kernel there, which a count let in at once would hold for as
// long as it lays out a chapter (half a second for a 5 MB one).
TEST_F(ControllerTest, APageDrawnAheadKeepsTheCountOutUntilItIsInPlace) {
  open(QV_SOURCE_DIR "/resources/books/lunyu.epub", QVEBook::kImportTypeBuilt, false);
  ASSERT_EQ(QVParserOperation::pendingChapterRequests(), 0);
  controller_->setCurPageViewWithOutline_pageIndex(controller_->kernel()->outlines()[2], 0);
  // These two waits cover the render queue but do not run the main loop, so they stop at the
  // moment when the drawing is finished and its handover has not happened.
  QVRenderOperation::waitForPendingAdditions();
  ASSERT_TRUE(QVRenderOperation::workingQueue()->waitUntilAllOperationsAreFinished(kBound));
  // Drawn, not yet in place.
  EXPECT_FALSE(shownHasImage());
  EXPECT_EQ(QVParserOperation::pendingChapterRequests(), 1);
  ASSERT_TRUE(settleAll());
  EXPECT_TRUE(shownHasImage());
  EXPECT_EQ(shown(), (Place{2, 0}));
  // The request must be given back once the page is in place. One left over would go on holding up
  // the whole-book count.
  EXPECT_EQ(QVParserOperation::pendingChapterRequests(), 0);
}

TEST_F(ControllerTest, EndingPageKeepsItsLookWithoutARender) {
  open(QV_SOURCE_DIR "/resources/books/lunyu.epub", QVEBook::kImportTypeBuilt, false);
  auto ending = controller_->endiingPageView();
  // Put into the container directly, without turning there, so the test needs no laid-out last
  // chapter.
  controller_->contentScrollView()->setCurContentPageView(ending);
  ASSERT_TRUE(settleAll());
  recorder_->loaded.clear();
  controller_->setBackgroundColor_foregroundColor(pf::gfx::Color::blackColor(),
                                                  pf::gfx::Color::whiteColor());
  ASSERT_TRUE(settleAll());
  EXPECT_EQ(current(), ending);
  ASSERT_TRUE(ending->backgroundColor());
  EXPECT_EQ(ending->backgroundColor()->red(), 0);
  // A clear colour can also have a red of 0, so the alpha shows that the page really took the
  // opaque black.
  EXPECT_EQ(ending->backgroundColor()->alpha(), 1);
  // No page was reported as loaded: the ending page takes the new colours on its view and needs no
  // drawing.
  EXPECT_TRUE(recorder_->loaded.empty());
}

TEST_F(ControllerTest, ANewLayoutShowsNoNumbersUntilItsOwnCountEnds) {
  ScriptedTxtKernel::install({25, 25, 25, 25});
  open(writeHomeFile("books/s.txt", "x"), QVEBook::kImportTypeTxt, true);
  controller_->gotoPageNumber(28);
  ASSERT_TRUE(settleAll());
  ASSERT_EQ(currentPage()->pageNumLabel()->text().utf8(), "29/100");
  auto kernel = ScriptedTxtKernel::last();

  // A count starts; before it ends the layout changes (its pages grow) and
  // a second count starts. Neither has started its task yet.
  kernel->holdCounts = true;
  controller_->calculeTotalPage();
  // The new page sizes are in the kernel before the word count changes, because that change is
  // what asks for the second count.
  kernel->setPages({30, 30, 30, 30});
  controller_->setPerLineWordCount(12);
  ASSERT_TRUE(settleAll());
  // The held counts are kept in the order they were asked for: number 0 belongs to the old layout,
  // number 1 to the new one.
  ASSERT_EQ(kernel->heldCounts(), 2u);
  ASSERT_EQ(shown(), (Place{1, 3}));
  ASSERT_TRUE(shownHasImage());
  // Used three times: after the layout change, after a bookmark refresh and after the late count.
  // At each point the page must be without a number in its label and in the controller's answers.
  const auto unnumbered = [&] {
    EXPECT_EQ(currentPage()->pageNumLabel()->text().utf8(), "");
    EXPECT_EQ(controller_->pageNumForPageView(currentPage()), -1);
    EXPECT_EQ(controller_->pageNumWithChapterIndex_elementIndex(1, 30), 0);
    EXPECT_EQ(controller_->pageCount(), 0u);
  };
  unnumbered();
  EXPECT_EQ(book_->currentPageNo(), 28u);
  controller_->refreshAllLoadedPagesBookMarks();
  unnumbered();

  // The count of the old layout ends late: it numbers nothing.
  kernel->releaseCount(0, true);
  ASSERT_TRUE(settleAll());
  unnumbered();
  EXPECT_EQ(recorder_->countsFinished, 1);  // the one of the opening

  kernel->releaseCount(1, true);
  ASSERT_TRUE(settleAll());
  EXPECT_EQ(recorder_->countsFinished, 2);
  // The new layout puts page 3 of chapter 1 at 30 + 3 + 1 = 34 of 120. The old one, with 25 pages
  // to a chapter, had it at 29 of 100.
  EXPECT_EQ(currentPage()->pageNumLabel()->text().utf8(), "34/120");
  EXPECT_EQ(controller_->pageNumForPageView(currentPage()), 34);
  EXPECT_EQ(controller_->pageCount(), 120u);
}

// The kernel's own total is that of whichever count of it was asked last;
// the page numbers stay those of the count the controller accepted.
TEST_F(ControllerTest, NumbersComeFromTheControllersOwnCount) {
  ScriptedTxtKernel::install({25, 25, 25, 25});
  open(writeHomeFile("books/s.txt", "x"), QVEBook::kImportTypeTxt, true);
  controller_->gotoPageNumber(28);
  ASSERT_TRUE(settleAll());
  ASSERT_EQ(currentPage()->pageNumLabel()->text().utf8(), "29/100");
  ScriptedTxtKernel::last()->setPages({30, 30, 30, 30});
  ASSERT_EQ(controller_->kernel()->totalPageNumber(), 120u);
  next();
  ASSERT_TRUE(settleAll());
  // The next page is page 4 of chapter 1: 25 + 4 + 1 = 30 by the accepted count. Taking the
  // kernel's present sizes would give 35 of 120.
  EXPECT_EQ(currentPage()->pageNumLabel()->text().utf8(), "30/100");
  EXPECT_EQ(controller_->pageCount(), 100u);
}

TEST_F(ControllerTest, AFontChangeDuringACountNeverShowsTheOldLayoutsNumbers) {
  open(writeHomeFile("books/long.txt", reader_test::txtBook(6, 24)), QVEBook::kImportTypeTxt, true);
  ASSERT_TRUE(controller_->isPageCountKnown());
  next();
  next();
  const auto kernel = controller_->kernel();
  // Entry 0 is the total of the opening layout, so the total of round n is entry n + 1.
  std::vector<uint32_t> totals{controller_->pageCount()};
  const uint32_t chars[] = {7, 10, 7, 10, 7, 10};
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    controller_->calculeTotalPage();
    // Odd rounds change the layout once the count runs, even ones before
    // its task has started.
    if (round % 2 == 1) {
      // The second condition covers a short count that has already ended before the loop gets to
      // see it running.
      ASSERT_TRUE(runUntil(
          [&] { return kernel->isComputePages() || controller_->isPageCountKnown(); }, kBound));
    }
    controller_->setPerLineWordCount(chars[round]);
    std::set<std::string> labels;
    std::set<int32_t> numbers;
    // The condition is used as an observer too: each time it is tried, it notes the label and
    // number of the pages held, neighbours included, so a stale number shown for a moment is
    // caught.
    ASSERT_TRUE(runUntil(
        [&] {
          for (const auto& v : controller_->contentScrollView()->allContentPageViews()) {
            if (auto pv = std::dynamic_pointer_cast<QVPageView>(v)) {
              labels.insert(pv->pageNumLabel()->text().utf8());
              numbers.insert(controller_->pageNumForPageView(pv));
            }
          }
          return controller_->isPageCountKnown() && !kernel->isComputePages();
        },
        kBound));
    ASSERT_TRUE(settleAll());
    const uint32_t total = controller_->pageCount();
    ASSERT_GT(total, 0u);
    const std::string suffix = "/" + std::to_string(total);
    for (const auto& text : labels) {
      if (text.empty()) continue;
      // With 52 pages the suffix is /52, so 7/52 passes and 7/80 does not. The length check comes
      // first: it asks for digits before the slash and keeps the subtraction from going below
      // zero.
      EXPECT_TRUE(text.size() > suffix.size() &&
                  text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
          << text << " under a layout of " << total << " pages";
    }
    for (int32_t n : numbers) EXPECT_TRUE(n == -1 || (n >= 1 && uint32_t(n) <= total)) << n;
    const int32_t here = controller_->pageNumForPageView(currentPage());
    EXPECT_GE(here, 1);
    EXPECT_EQ(currentPage()->pageNumLabel()->text().utf8(), pf::format("%d/%u", here, total));
    // The stored number counts from zero and the shown one from one, and both must already belong
    // to the new layout.
    EXPECT_EQ(book_->currentPageNo(), uint32_t(here - 1));
    totals.push_back(total);
  }
  // The layouts differ, so a number of the old one would have been caught.
  EXPECT_NE(totals[0], totals[1]);
  // Entries 1 and 3 both come from 7 characters a line, entries 2 and 4 from 10. Equal totals show
  // that an interrupted count leaves nothing behind in the next one.
  EXPECT_EQ(totals[1], totals[3]);
  EXPECT_EQ(totals[2], totals[4]);
}

// ---------------------------------------------------------------------------
// Ending-page actions

TEST_F(ControllerTest, TraceFromTheEndingPageRecordsTheClick) {
  ScriptedTxtKernel::install({2});
  open(writeHomeFile("books/s.txt", "x"), QVEBook::kImportTypeTxt, false);
  // No trace screen installed: nothing shows, the click is still kept.
  controller_->lookupTrace();
  EXPECT_EQ(controller_->presentedViewController(), nullptr);
  auto clicks = QVNavigation::getAllClickRecords();
  ASSERT_EQ(clicks.size(), 1u);
  const auto parsed = pf::jsonParse(clicks[0]->QVClickContent().utf8());
  ASSERT_TRUE(parsed && parsed->dictionary());
  const pf::Dictionary& record = *parsed->dictionary();
  EXPECT_EQ(record.get("action").description(), "footmarkInReading");
  EXPECT_EQ(record.get("referType").description(), "finish");
  // The time is stored as text in whole seconds, so the fraction is cut off before comparing.
  EXPECT_EQ(record.get("operateTime").description(),
            pf::format("%ld", long(pf::Date::now().timeIntervalSince1970())));

  Ref<QVReadBook> asked;
  auto trace = pf::make<pf::ui::ViewController>(&pf::ui::ViewController::init);
  // The lambda refers to locals of this test and must not be called after the body ends; TearDown
  // removes the provider.
  setTraceScreenProvider([&](const Ref<QVReadBook>& book) {
    asked = book;
    return trace;
  });
  controller_->lookupTrace();
  // Gives the presentation time to finish before the presented controller is checked.
  advance(1);
  EXPECT_EQ(asked, book_);
  EXPECT_EQ(controller_->presentedViewController(), trace);
  // The second call adds a record of its own, so a click is kept whether or not a screen could be
  // shown.
  EXPECT_EQ(QVNavigation::getAllClickRecords().size(), 2u);
}

}  // namespace
