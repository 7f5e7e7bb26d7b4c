/*
 * Drives the PDF reading screen with simulated taps, swipes and clock steps on a 320 by 568
 * window, then checks what it shows and what it stores. The fixture writes a generated PDF,
 * inserts a shelf record for it, opens the screen as the window's root and lets background work
 * finish before a test looks at anything. Results are read from the visible page view, from the
 * book object in memory and from the database row, which have to agree. Pages are counted from 0,
 * while stored progress is (page + 1) / count, so page 5 of ten is 0.6.
 */
#include "reader/pdf/qv_pdf_view_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/qv_functions.h"
#include "foundation/qv_global.h"
#include "kernel/pdf/pdf_test_fixtures.h"
#include "kernel/qv_parser_operation.h"
#include "kernel/qv_pdf_kernel.h"
#include "kernel/qv_render_operation.h"
#include "model/model_classes.h"
#include "model/qv_book_mark_database_manager.h"
#include "model/qv_database_manager.h"
#include "platform/system/application.h"
#include "platform/system/user_defaults.h"
#include "platform/testing/ui_test.h"

namespace {

using pf::Ref;

// Limit handed to settle(). A false result from it fails the test instead of letting it go on with
// work unfinished.
constexpr double kBound = 120.0;

// Holds one open screen at a time together with its book. Tests that need a second opening must
// first take the old screen out of the window themselves.
class PdfScreenTest : public pf::testing::UiTest {
 protected:
  // The base set-up comes first because the resource path below is built from home(), and the
  // model classes are registered before tables are created. If the bookmark table fails, the
  // ASSERT leaves manager_ null; gtest then skips the test body but still runs TearDown, which
  // therefore must not use manager_.
  void SetUp() override {
    UiTest::SetUp();
    registerModelClasses();
    registerReaderPdfClasses();
    QVPdfKernel::setResourcePath(home() + "/Library");
    QVPdfKernel::registerWithKernelFactory();
    ASSERT_TRUE(QVBookMarkDatabaseManager::createBookmarkTable());
    manager_ = QVDatabaseManager::defaultManager();
    manager_->createAllBookShelfTables();
  }

  // The order matters: the screen is released first, then additions still on their way to the
  // render queue are awaited, because one arriving after cancelAllOperations() would escape the
  // cancelling. The check on settle() is an EXPECT, so the base class is torn down even when it
  // fails.
  void TearDown() override {
    screen_ = nullptr;
    QVRenderOperation::waitForPendingAdditions();
    QVRenderOperation::workingQueue()->cancelAllOperations();
    QVParserOperation::cancelAllTasks();
    EXPECT_TRUE(settle(kBound));
    UiTest::TearDown();
  }

  // One round may not do, since work that finishes inside settle() can ask for further render
  // operations, which the next round then waits for. The number of rounds is fixed; this is not a
  // loop until idle.
  bool settleAll() {
    for (int i = 0; i < 3; ++i) {
      QVRenderOperation::waitForPendingAdditions();
      if (!settle(kBound)) return false;
    }
    return true;
  }

  // Returns the path of the new file. Its pages are 300 by 400, which the screen fits to its width
  // of 320; the content widths expected by the zoom test follow from that.
  std::string writePdf(const std::string& name, int pages) {
    return writeHomeFile("books/" + name, pdffix::build(pdffix::plainPages(pages, 300, 400)));
  }

  // A shelf record for the file, stored, as the shelf hands it to the reader.
  Ref<QVReadBook> shelfBook(const std::string& path, float progress = 0) {
    auto stored = QVEBook::buildEbook();
    // The book id is the same for every record made here, so it cannot tell two of them apart;
    // storedProgress() goes by the row id instead.
    stored->setBookId("pdf-1");
    stored->setName("样书");
    stored->setImportType(QVEBook::kImportTypePdf);
    stored->setReadProgress(progress);
    int64_t row = 0;
    EXPECT_TRUE(manager_->insertModelWithWithObject(stored, &row));
    // The insert hands out the row id, which has to be in the model before the reading book is
    // made from it: storedProgress() finds the row again through book->_id().
    stored->set_id(int32_t(row));
    auto book = QVReadBook::readBookWithEBook(stored);
    book->setFilePath(path);
    return book;
  }

  // Reads the row afresh from the database, so it shows what was really written and not what the
  // book object holds. A missing row gives -1, which no valid progress equals.
  float storedProgress(const Ref<QVReadBook>& book) {
    auto row = std::dynamic_pointer_cast<QVEBook>(manager_->getModelWithModelClass_modelId(
        *pf::classFor<QVEBook>(), pf::Value(pf::String(std::to_string(book->_id())))));
    return row ? row->readProgress() : -1;
  }

  // The hide block only counts in closes_ and leaves the screen where it is, so a test that closes
  // must empty the window itself. A failing ASSERT here ends open() alone; the calling test
  // carries on.
  void open(const Ref<QVReadBook>& book) {
    book_ = book;
    screen_ = QVPDFViewController::openReaderWithReadBook_showBlock_hideBlock(
        book, nullptr, [this](const Ref<QVBaseReaderViewController>&) { ++closes_; });
    window()->setRootViewController(screen_);
    ASSERT_TRUE(settleAll());
  }

  // Null when there is no current page view or when it is not a QVPageView.
  Ref<QVPageView> current() const {
    return std::dynamic_pointer_cast<QVPageView>(
        screen_->contentController()->contentScrollView()->curContentPageView());
  }
  // Zero-based page number, or -1 when no page view is current, so a screen that failed to open
  // does not pass for one on page 0.
  int32_t page() const { return current() ? current()->page()->pageNumber() : -1; }
  // Lets the double tap's wait, the turn and the zoom animations pass.
  void passTime() {
    // Two rounds, because the first may only start what the second has to finish: a single tap can
    // be held back until the double-tap interval is over, and its animation begins after that.
    for (int i = 0; i < 2; ++i) {
      advance(1);
      ASSERT_TRUE(settleAll());
    }
  }
  void tapAt(pf::Point p) {
    tap(p);
    passTime();
  }
  void doubleTapAt(pf::Point p) {
    doubleTap(p);
    passTime();
  }
  // A panel caught in the middle of a fade satisfies neither this nor offScreen(), so both also
  // prove that the animation has ended.
  static bool onScreen(const Ref<pf::ui::View>& panel) {
    return panel->superview() != nullptr && !panel->isHidden() && panel->alpha() == 1;
  }
  // A panel that is away has left the view tree, is hidden and rests at alpha 0.2, not 0.
  static bool offScreen(const Ref<pf::ui::View>& panel) {
    return panel->superview() == nullptr && panel->isHidden() && std::abs(panel->alpha() - 0.2) < 1e-9;
  }

  Ref<QVDatabaseManager> manager_;
  Ref<QVReadBook> book_;
  Ref<QVPDFViewController> screen_;
  // Counts runs of the hide block given in open(). It keeps counting over several openings unless
  // a test resets it.
  int closes_ = 0;
};

// One point in each third of the 320 wide screen, whose borders lie at about 106.7 and 213.3. The
// height of 300 keeps clear of the bars at the top and bottom.
const pf::Point kLeft{50, 300};
const pf::Point kMiddle{160, 300};
const pf::Point kRight{270, 300};

TEST_F(PdfScreenTest, OpensOnBlackUnzoomedWithThePanelsAway) {
  // Starts from a stored scale of 2, so that the 1.0 expected below proves that opening resets it
  // and not merely that nothing was stored.
  pf::UserDefaults::standardUserDefaults()->setFloat(2.0f, QVPageView::kLastZoomingScaleKey);
  open(shelfBook(writePdf("ten.pdf", 10)));
  ASSERT_EQ(page(), 0);
  EXPECT_TRUE(current()->contentImageView()->image());
  EXPECT_EQ(screen_->contentController()->contentScrollView()->pageGap(), 10);
  EXPECT_EQ(screen_->view()->backgroundColor()->description(),
            pf::gfx::Color::blackColor()->description());
  EXPECT_EQ(pf::UserDefaults::standardUserDefaults()->floatForKey(QVPageView::kLastZoomingScaleKey), 1.0f);
  for (const auto& panel : {screen_->topToolBarPanel(), screen_->bottomToolBar(),
                            screen_->pageNumberPanel(), screen_->brightnessToolBar()}) {
    EXPECT_TRUE(offScreen(panel));
  }
  EXPECT_TRUE(findLabel(QVPDFViewController::kFirstPageText));
  EXPECT_EQ(screen_->leftArea(), pf::makeRect(0, 0, 320.0 / 3, 568));
  EXPECT_EQ(screen_->rightArea(), pf::makeRect(640.0 / 3, 0, 320.0 / 3, 568));
  // Nothing stored: the pages start undimmed.
  EXPECT_EQ(screen_->brightnessSlider()->value(), 1.0);
  EXPECT_EQ(screen_->brightnessMaskView()->alpha(), 0.0);
}

TEST_F(PdfScreenTest, TapsTurnInTheOuterThirdsAndToggleThePanels) {
  // The steps share one screen and each begins where the last one ended, so they cannot be
  // reordered. The page-number point (60, 496) lies in the left third and the bottom bar point
  // (250, 558) in the right third, yet neither turns the page while the panels are shown.
  open(shelfBook(writePdf("ten.pdf", 10)));
  const struct {
    const char* what;
    pf::Point at;
    int32_t page;
    bool panelsAfter;
  } steps[] = {
      {"right third turns forward", kRight, 1, false},
      {"right third again", kRight, 2, false},
      {"left third turns back", kLeft, 1, false},
      {"middle shows the panels", kMiddle, 1, true},
      {"page-number panel toggles too", pf::Point{60, 568 - 47 - 25}, 1, false},
      {"middle again", kMiddle, 1, true},
      {"top bar leaves them", pf::Point{160, 30}, 1, true},
      {"bottom bar leaves them", pf::Point{250, 568 - 10}, 1, true},
      {"right third with panels hides them only", kRight, 1, false},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    tapAt(s.at);
    EXPECT_EQ(page(), s.page);
    EXPECT_EQ(screen_->areToolBarsShown(), s.panelsAfter);
    EXPECT_EQ(onScreen(screen_->bottomToolBar()), s.panelsAfter);
    EXPECT_EQ(onScreen(screen_->pageNumberPanel()), s.panelsAfter);
  }
}

// A turn does not wait out the double tap's interval: the pages are moving
// well before it ends. A tap in the middle still waits for it (a second tap
// there zooms), and so does a tap anywhere while the panels are shown.
TEST_F(PdfScreenTest, ATapTurnMovesAtOnceAndOnlyTheMiddleWaitsForASecondTap) {
  open(shelfBook(writePdf("ten.pdf", 10)));
  auto strip = screen_->contentController()->contentScrollView()->scrollView();
  // A quarter of the double-tap interval: a turn visible by then cannot have waited for a second
  // tap, and a middle tap must not have changed anything yet.
  constexpr double kSoon = pf::ui::kMultipleTapInterval / 4;
  const struct {
    const char* what;
    pf::Point at;
    double moves;  // the direction the pages move in soon after the lift; 0 none
    bool panelsSoon;
    int32_t page;
    bool panelsAfter;
  } steps[] = {
      {"right third turns forward at once", kRight, 1, false, 1, false},
      {"left third turns back at once", kLeft, -1, false, 0, false},
      {"middle waits, then shows the panels", kMiddle, 0, false, 0, true},
      {"right third with panels waits, then hides them", kRight, 0, true, 0, false},
      {"right third turns again once they are away", kRight, 1, false, 1, false},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    // Taken before the tap, because a turn in the outer thirds may start moving the strip as soon
    // as the finger lifts.
    const double before = strip->contentOffset().x;
    tap(s.at);
    advance(kSoon);
    const double moved = strip->contentOffset().x - before;
    if (s.moves == 0) {
      EXPECT_EQ(moved, 0);
    } else {
      // Multiplying by the expected direction folds both cases into one check: a backward turn
      // that has moved the strip by -8 gives -8 * -1 = 8. The threshold of 1 keeps a tiny shift
      // from counting as a turn.
      EXPECT_GT(moved * s.moves, 1) << "moved by " << moved;
    }
    EXPECT_EQ(screen_->areToolBarsShown(), s.panelsSoon);
    passTime();
    EXPECT_EQ(page(), s.page);
    EXPECT_EQ(screen_->areToolBarsShown(), s.panelsAfter);
  }
  // The double tap still zooms from the middle, without turning the page or
  // showing the panels.
  doubleTapAt(kMiddle);
  EXPECT_EQ(pf::UserDefaults::standardUserDefaults()->floatForKey(QVPageView::kLastZoomingScaleKey), 2.0f);
  EXPECT_EQ(page(), 1);
  EXPECT_FALSE(screen_->areToolBarsShown());
}

TEST_F(PdfScreenTest, DoubleTapsZoomToTwoAndBackAndAZoomedPageScrollsBeforeTurning) {
  open(shelfBook(writePdf("ten.pdf", 10)));
  tapAt(kRight);
  ASSERT_EQ(page(), 1);
  // Before its picture is there a page does not zoom.
  auto image = current()->contentImageView()->image();
  // Taking the picture away puts the page in the state it has before rendering. The same picture
  // goes back afterwards, since the zoom that follows needs it.
  current()->contentImageView()->setImage(nullptr);
  doubleTapAt(kMiddle);
  EXPECT_EQ(pf::UserDefaults::standardUserDefaults()->floatForKey(QVPageView::kLastZoomingScaleKey), 1.0f);
  EXPECT_NEAR(current()->contentSize().width, 320, 1);
  current()->contentImageView()->setImage(image);

  doubleTapAt(kMiddle);
  auto pv = current();
  EXPECT_EQ(pf::UserDefaults::standardUserDefaults()->floatForKey(QVPageView::kLastZoomingScaleKey), 2.0f);
  // The fitted width of 320 doubles to 640. The tap at x = 160 falls on 320 of the doubled page,
  // and less half a screen that makes the offset of 160 expected below.
  EXPECT_NEAR(pv->contentSize().width, 640, 1);
  // The tapped point comes to the middle of the screen.
  EXPECT_NEAR(pv->contentOffset().x, 160, 1);

  // Offsets on the zoomed page run from 0 to 640 - 320 = 320. A tap on the right moves one screen
  // but stops at the edge, so 160 becomes 320 and not 480; a tap on the left then goes back to 0.
  // A page turns only when the tap finds it already at that edge.
  tapAt(kRight);
  EXPECT_EQ(page(), 1) << "one screen to the right first";
  EXPECT_NEAR(pv->contentOffset().x, 320, 1);
  tapAt(kLeft);
  EXPECT_EQ(page(), 1);
  EXPECT_NEAR(pv->contentOffset().x, 0, 1);
  tapAt(kLeft);
  EXPECT_EQ(page(), 0) << "at its left edge the page turns";
  tapAt(kRight);
  ASSERT_EQ(page(), 1);
  EXPECT_NEAR(current()->contentOffset().x, 0, 1) << "a later page starts at its left edge";
  // The first of these taps scrolls page 1 from 0 to 320; the second finds it at its right edge
  // and turns to page 2.
  tapAt(kRight);
  tapAt(kRight);
  EXPECT_EQ(page(), 2) << "at its right edge the page turns";
  tapAt(kLeft);
  ASSERT_EQ(page(), 1);
  EXPECT_NEAR(current()->contentOffset().x, current()->contentSize().width - 320, 1)
      << "an earlier page continues at its right edge";
  // The zoom outlives the turn: page 1 was left and reached again, and it is still twice the
  // screen's width.
  EXPECT_NEAR(current()->contentSize().width, 640, 1);

  doubleTapAt(kMiddle);
  EXPECT_EQ(pf::UserDefaults::standardUserDefaults()->floatForKey(QVPageView::kLastZoomingScaleKey), 1.0f);
  EXPECT_NEAR(current()->contentSize().width, 320, 1);
}

TEST_F(PdfScreenTest, ProgressIsStoredAtEverySettledPageAndReopensThere) {
  auto book = shelfBook(writePdf("ten.pdf", 10));
  open(book);
  // Five turns from page 0 lead to page 5, stored as (5 + 1) / 10 = 0.6.
  for (int i = 0; i < 5; ++i) tapAt(kRight);
  ASSERT_EQ(page(), 5);
  // Stored without closing: a killed application keeps it.
  EXPECT_FLOAT_EQ(storedProgress(book), 0.6f);
  EXPECT_FLOAT_EQ(book->readProgress(), 0.6f);
  // The slider does not use the stored measure: page 5 of last index 9 stands at 100 * 5 / 9,
  // about 55.6, where progress says 0.6. The label counts from 1 and so reads 6.
  tapAt(kMiddle);
  // Showing the panels places the slider by the page over the last index.
  EXPECT_DOUBLE_EQ(screen_->readingProgressSlider()->value(), 500.0 / 9);
  EXPECT_EQ(screen_->currentPageNumberLabel()->text().utf8(), "6");
  EXPECT_EQ(screen_->totalPageNumberLabel()->text().utf8(), "10");

  // Entering the background writes it again, over a row changed meanwhile.
  book->setReadProgress(0.7f);
  // Only the book object was changed above, so a row that reads 0.7 shows that the notification
  // caused a write. There is no settling in between: the write must be done when the post returns.
  pf::NotificationCenter::defaultCenter()->postNotificationName(
      pf::Application::kDidEnterBackgroundNotification);
  EXPECT_FLOAT_EQ(storedProgress(book), 0.7f);
  // The row still holds 0.7, which names page 6. The reopening below finds page 5 only if closing
  // the screen stores 0.6 again.
  book->setReadProgress(0.6f);

  screen_->onClick_backButton(nullptr);
  passTime();
  EXPECT_EQ(closes_, 1);
  // The old screen leaves the window and its work settles before a second one opens the same file.
  window()->setRootViewController(nullptr);
  ASSERT_TRUE(settleAll());
  open(shelfBook(book->filePath().utf8(), storedProgress(book)));
  EXPECT_EQ(page(), 5);
}

// A swipe settles after the pages beside the new one have loaded: what is
// stored is the page shown, as with taps, in both directions.
TEST_F(PdfScreenTest, SwipedTurnsStoreThePageShown) {
  auto book = shelfBook(writePdf("forty.pdf", 40));
  open(book);
  // Going back from 3 to 2 and forward again makes the neighbours load on either side of the page
  // shown.
  const struct {
    pf::Point from, to;
    int32_t page;
  } swipes[] = {{kRight, kLeft, 1}, {kRight, kLeft, 2}, {kRight, kLeft, 3},
                {kLeft, kRight, 2}, {kRight, kLeft, 3}, {kRight, kLeft, 4}};
  for (const auto& s : swipes) {
    pan(s.from, s.to);
    passTime();
    ASSERT_EQ(page(), s.page);
    SCOPED_TRACE(testing::Message() << "page " << s.page);
    // Page 3 gives 4 / 40 = 0.1. Progress taken by mistake from a preloaded neighbour would be
    // 0.075 or 0.125, far outside the tolerance of the float comparison.
    const float expected = float(s.page + 1) / 40;
    EXPECT_FLOAT_EQ(book->readProgress(), expected);
    EXPECT_FLOAT_EQ(storedProgress(book), expected);
    EXPECT_EQ(screen_->currentPageNumberLabel()->text().utf8(), std::to_string(s.page + 1));
  }
  // Reopened from what was stored, the book shows the page last shown.
  screen_->onClick_backButton(nullptr);
  passTime();
  window()->setRootViewController(nullptr);
  ASSERT_TRUE(settleAll());
  open(shelfBook(book->filePath().utf8(), storedProgress(book)));
  EXPECT_EQ(page(), 4);
}

// The page fills the screen: the status bar shows only with the panels, and
// comes back when the screen goes.
TEST_F(PdfScreenTest, TheStatusBarComesAndGoesWithThePanels) {
  auto app = pf::Application::sharedApplication();
  ASSERT_TRUE(app);
  // Begins with a visible bar, so the hidden state seen after presenting must be the screen's
  // doing.
  app->setStatusBarHidden(false);
  // Presented over the shelf and dismissed on closing, as the opening does.
  auto shelf = pf::make<pf::ui::ViewController>(&pf::ui::ViewController::init);
  window()->setRootViewController(shelf);
  // open() is not used here: the bar returns when the screen goes, so this hide block has to
  // dismiss it for real, where the one in open() merely counts.
  screen_ = QVPDFViewController::openReaderWithReadBook_showBlock_hideBlock(
      shelfBook(writePdf("ten.pdf", 10)), nullptr, [](const Ref<QVBaseReaderViewController>& s) {
        s->dismissViewControllerAnimated_completion(false, nullptr);
      });
  shelf->presentViewController_animated_completion(screen_, false, nullptr);
  ASSERT_TRUE(settleAll());
  EXPECT_TRUE(app->isStatusBarHidden());
  tapAt(kMiddle);
  ASSERT_TRUE(screen_->areToolBarsShown());
  EXPECT_FALSE(app->isStatusBarHidden());
  tapAt(kMiddle);
  ASSERT_FALSE(screen_->areToolBarsShown());
  EXPECT_TRUE(app->isStatusBarHidden());
  screen_->onClick_backButton(nullptr);
  passTime();
  EXPECT_EQ(shelf->presentedViewController(), nullptr);
  EXPECT_FALSE(app->isStatusBarHidden());
}

TEST_F(PdfScreenTest, AStoredProgressNamesItsPageForAnyCount) {
  // Single precision blurs the quotient. Page 2 of ten is stored as 0.3f, slightly more than 0.3,
  // and simply rounding up its product with 10 would give 4 and so page 3. At 20000 pages
  // neighbours are still 0.00005 apart, well above the float spacing near 1.
  for (uint32_t count : {1u, 10u, 2999u, 5000u, 20000u}) {
    SCOPED_TRACE(count);
    // Misses are counted and checked once for each book size, so a failure gives one message
    // instead of thousands.
    int wrong = 0;
    for (uint32_t p = 0; p < count; ++p) {
      // The record keeps the progress in single precision.
      const float stored = float(double(p + 1) / double(count));
      if (QVPDFViewController::pageForProgress(stored, count) != p) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    // Values outside the range are held to it: anything below the first page gives page 0,
    // anything above 1 the last page.
    EXPECT_EQ(QVPDFViewController::pageForProgress(0, count), 0u) << "a new book";
    EXPECT_EQ(QVPDFViewController::pageForProgress(1.5, count), count - 1);
    EXPECT_EQ(QVPDFViewController::pageForProgress(-1, count), 0u);
  }
  // With no pages there is no last index, and count - 1 would wrap round in unsigned arithmetic;
  // the answer has to be 0.
  EXPECT_EQ(QVPDFViewController::pageForProgress(0.5, 0), 0u);
}

TEST_F(PdfScreenTest, TheSliderShowsWhileDraggedAndGoesOnRelease) {
  open(shelfBook(writePdf("ten.pdf", 10)));
  tapAt(kMiddle);
  auto slider = screen_->readingProgressSlider();
  // The handlers are called directly, the first for the drag and the second for the release. The
  // end value 100 stands for index 9 of ten pages, so the label already reads 10 while page 0 is
  // still shown.
  slider->setValue(100);
  screen_->handleSlidingProgressSlider(slider.get());
  EXPECT_EQ(screen_->currentPageNumberLabel()->text().utf8(), "10");
  EXPECT_EQ(page(), 0) << "dragging does not turn";
  screen_->handleReadingProgressSlider(slider.get());
  ASSERT_TRUE(settleAll());
  EXPECT_EQ(page(), 9);
  EXPECT_TRUE(findLabel(QVPDFViewController::kLastPageText));
}

TEST_F(PdfScreenTest, AOnePageBookStandsAtItsEnd) {
  // With one page the last index is 0, and page over last index would be 0 / 0. The slider is
  // expected at its end instead, and the only page counts as the last one, not the first.
  open(shelfBook(writePdf("one.pdf", 1)));
  EXPECT_TRUE(findLabel(QVPDFViewController::kLastPageText));
  EXPECT_FALSE(findLabel(QVPDFViewController::kFirstPageText));
  tapAt(kMiddle);
  EXPECT_DOUBLE_EQ(screen_->readingProgressSlider()->value(), 100.0);
}

TEST_F(PdfScreenTest, BrightnessFollowsTheSliderAndZeroIsStoredAsAHundredth) {
  // Set before opening, so that the screen has a stored day value to start from.
  QVGlobal::setReaderBrightness_nightMode(0.4f, false);
  open(shelfBook(writePdf("ten.pdf", 10)));
  EXPECT_FLOAT_EQ(float(screen_->brightnessSlider()->value()), 0.4f);
  // The mask's alpha is one less the brightness: 1 - 0.4 = 0.6. The tolerance allows for 0.4
  // having passed through single precision.
  EXPECT_NEAR(screen_->brightnessMaskView()->alpha(), 0.6, 1e-6);
  tapAt(kMiddle);
  screen_->onClick_brightnessButton(nullptr);
  EXPECT_TRUE(onScreen(screen_->brightnessToolBar()));
  // A tap on the open brightness bar leaves everything as it is.
  tapAt(pf::Point{160, 20 + 44 + 20});
  EXPECT_TRUE(onScreen(screen_->brightnessToolBar()));
  EXPECT_TRUE(screen_->areToolBarsShown());

  auto slider = screen_->brightnessSlider();
  slider->setValue(0);
  screen_->handleBrightnessSlider(slider.get());
  // Slider and store part at zero: 0.01 is kept, while the mask still goes to its full alpha of 1.
  EXPECT_FLOAT_EQ(QVGlobal::getReaderBrightness(false), 0.01f);
  EXPECT_EQ(screen_->brightnessMaskView()->alpha(), 1.0);
  EXPECT_FLOAT_EQ(QVGlobal::getReaderBrightness(true), 0.0f) << "the night value is not touched";

  // The next toggle closes the brightness bar with the others.
  tapAt(kMiddle);
  EXPECT_TRUE(offScreen(screen_->brightnessToolBar()));
  EXPECT_FALSE(screen_->areToolBarsShown());
}

TEST_F(PdfScreenTest, UnreadableFilesCloseTheScreen) {
  const std::string plain = writePdf("plain.pdf", 3);
  const std::string locked = home() + "/books/locked.pdf";
  // The quotes keep a space in the home path from splitting an argument. If mutool is absent or
  // leaves no file, haveLocked is false and the other cases still run.
  const std::string command =
      "mutool clean -E aes-128 -U user -O owner '" + plain + "' '" + locked + "' >/dev/null 2>&1";
  const bool haveLocked = std::system(command.c_str()) == 0 && std::filesystem::exists(locked);
  const std::string corrupt = writeHomeFile("books/corrupt.pdf", "%PDF-1.4\nthis is not a PDF\n");

  const struct {
    const char* what;
    std::string path;
    const char* title;
  } cases[] = {
      {"password", locked, QVPDFViewController::kPasswordText},
      {"corrupt", corrupt, QVPDFViewController::kFileErrorText},
      {"missing", home() + "/books/none.pdf", QVPDFViewController::kFileErrorText},
  };
  // Each case is a complete opening and closing. The window is emptied and settled at the end, so
  // that the next case starts with no alert and no screen left over.
  for (const auto& c : cases) {
    // Without the locked file this path would name nothing, and the screen would show the file
    // error in place of the password text.
    if (c.path == locked && !haveLocked) continue;
    SCOPED_TRACE(c.what);
    closes_ = 0;
    // A progress other than 0 makes an unwanted write on a failed opening visible.
    auto book = shelfBook(c.path, 0.3f);
    open(book);
    auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title.utf8(), c.title);
    // The alert alone does not close the screen; it stays until the button is tapped.
    EXPECT_EQ(closes_, 0);
    ASSERT_TRUE(tapAlertButton("确定"));
    passTime();
    EXPECT_EQ(closes_, 1);
    EXPECT_FLOAT_EQ(storedProgress(book), 0.3f) << "nothing read, nothing moved";
    window()->setRootViewController(nullptr);
    ASSERT_TRUE(settleAll());
  }
  // Placed after the loop so the corrupt and missing cases have been checked by now. A failure
  // recorded there still fails the test, skip or not.
  if (!haveLocked) GTEST_SKIP() << "mutool is not available to lock a PDF; the password case was left out";
}

TEST_F(PdfScreenTest, TheRouterFindsTheScreenByName) {
  // Rests on the class registrations made in SetUp. The string must match the registered name
  // exactly, so renaming the class means changing it here too.
  const pf::ClassInfo* cls = pf::classNamed("QVPDFViewController");
  ASSERT_NE(cls, nullptr);
  auto made = std::dynamic_pointer_cast<QVBaseReaderViewController>(cls->create());
  ASSERT_TRUE(made);
  EXPECT_EQ(made->className(), "QVPDFViewController");
}

// Ten pages; each has a chapter with two sections on the same page: 30
// entries, more than the list shows at once.
std::string outlinedBook() {
  auto doc = pdffix::plainPages(10, 300, 400);
  // Once the outline is flattened, chapter p is row 3p and its sections are rows 3p + 1 and 3p +
  // 2. Row / 3 is therefore the page: row 17 is "Section 6.2" on page 5.
  for (int p = 0; p < 10; ++p) {
    pdffix::OutlineItem chapter{.title = "Chapter " + std::to_string(p + 1), .page = p};
    for (int k = 1; k <= 2; ++k) {
      chapter.children.push_back(
          pdffix::OutlineItem{.title = "Section " + std::to_string(p + 1) + "." + std::to_string(k), .page = p});
    }
    doc.outline.push_back(chapter);
  }
  return pdffix::build(doc);
}

// Colours are compared by their descriptions, since comparing two Refs would only tell whether
// they are the same object.
std::string colourOf(const Ref<pf::ui::Label>& label) { return label->textColor()->description(); }
std::string hexColour(const char* text) { return QVColorFromHexString(std::string(text))->description(); }

TEST_F(PdfScreenTest, TheOutlineListMarksTheCurrentEntryAlsoAfterReuse) {
  auto book = shelfBook(writeHomeFile("books/outlined.pdf", outlinedBook()), 0.6f);
  open(book);
  ASSERT_EQ(page(), 5);
  screen_->onClick_outlinesButton(nullptr);
  passTime();
  auto list = screen_->outlineController();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->view()->superview(), screen_->view().get());
  EXPECT_EQ(list->view()->frame().minX(), 0);
  // Rows 15, 16 and 17 all point to page 5; the last of the three is the one to be marked.
  ASSERT_EQ(list->outlines().size(), 30u);
  EXPECT_EQ(list->titleLabel()->text().utf8(), "样书");
  // The last entry not after page 5: its second section.
  ASSERT_EQ(list->selectedIdx(), 17u);
  auto table = list->tableView();
  auto marked = std::dynamic_pointer_cast<QVOutlineCell>(
      table->cellForRowAtIndexPath(pf::ui::IndexPath::forRow_inSection(17, 0)));
  ASSERT_TRUE(marked) << "scrolled into view";
  EXPECT_EQ(colourOf(marked->outlineTextLabel()), hexColour(QVOutlineCell::kSelectedColor));
  EXPECT_EQ(colourOf(marked->pageNumberLabel()), hexColour(QVOutlineCell::kSelectedColor));
  EXPECT_EQ(marked->pageNumberLabel()->text().utf8(), "6");
  // Subtracting the scroll offset turns the row's middle from table coordinates into a position
  // within the visible part. It may miss the centre by up to one row height.
  const double middle = marked->frame().minY() + marked->frame().height() / 2 - table->contentOffset().y;
  EXPECT_NEAR(middle, table->bounds().size.height / 2, marked->frame().height());

  // Scrolling to the top hands the cells on to other rows: only row 17 is marked.
  for (double y : {0.0, 600.0, 200.0}) {
    table->setContentOffset(pf::Point{0, y});
    // Layout is forced here so that the visible cells belong to the new offset before they are
    // examined.
    table->layoutIfNeeded();
    for (const auto& c : table->visibleCells()) {
      auto cell = std::dynamic_pointer_cast<QVOutlineCell>(c);
      ASSERT_TRUE(cell);
      const auto row = table->indexPathForCell(*cell)->row;
      SCOPED_TRACE(row);
      const bool current = row == 17;
      EXPECT_EQ(colourOf(cell->outlineTextLabel()),
                hexColour(current ? QVOutlineCell::kSelectedColor : QVOutlineCell::kTextColor));
      EXPECT_EQ(colourOf(cell->pageNumberLabel()),
                hexColour(current ? QVOutlineCell::kSelectedColor : QVOutlineCell::kPageColor));
      EXPECT_EQ(cell->outlineTextLabel()->frame().minX(), 5) << "no indentation";
      // Integer division drops the place within the chapter: row 17 gives 17 / 3 + 1 = 6.
      EXPECT_EQ(cell->pageNumberLabel()->text().utf8(), std::to_string(row / 3 + 1));
    }
  }

  // While the list shows, the screen's taps are refused.
  tapAt(pf::Point{160, 40});
  EXPECT_EQ(page(), 5);
  EXPECT_FALSE(screen_->areToolBarsShown());
  list->onClick_closeButton(nullptr);
  passTime();
  EXPECT_EQ(list->view()->superview(), nullptr);
  EXPECT_EQ(list->parentViewController(), nullptr);
}

TEST_F(PdfScreenTest, GoingToAnEntryStoresItsPageAndClosesEverything) {
  auto book = shelfBook(writeHomeFile("books/outlined.pdf", outlinedBook()), 0.6f);
  open(book);
  // The panels are brought up first, so that the check further down can show that choosing an
  // entry puts them away along with the list.
  tapAt(kMiddle);
  screen_->onClick_outlinesButton(nullptr);
  passTime();
  auto list = screen_->outlineController();
  // "Chapter 2" is on page 1.
  list->tableView_didSelectRowAtIndexPath(*list->tableView(), pf::ui::IndexPath::forRow_inSection(3, 0));
  passTime();
  EXPECT_EQ(page(), 1);
  // Page 1 of ten is stored as (1 + 1) / 10.
  EXPECT_FLOAT_EQ(storedProgress(book), 0.2f);
  EXPECT_FALSE(screen_->areToolBarsShown());
  EXPECT_EQ(list->view()->superview(), nullptr);

  // The first entry, on the first page: 0.1.
  screen_->onClick_outlinesButton(nullptr);
  passTime();
  list->tableView_didSelectRowAtIndexPath(*list->tableView(), pf::ui::IndexPath::forRow_inSection(0, 0));
  passTime();
  EXPECT_EQ(page(), 0);
  EXPECT_FLOAT_EQ(storedProgress(book), 0.1f);
}

TEST_F(PdfScreenTest, ABookWithoutOutlineShowsThePlaceholder) {
  open(shelfBook(writePdf("ten.pdf", 10)));
  screen_->onClick_outlinesButton(nullptr);
  passTime();
  auto list = screen_->outlineController();
  EXPECT_TRUE(list->outlines().empty());
  EXPECT_TRUE(list->tableView()->isHidden());
  ASSERT_TRUE(list->placeholderLabel());
  EXPECT_EQ(list->placeholderLabel()->text().utf8(), QVPDFOutlinesViewController::kNoOutlineText);
  // Reading the label's text above does not prove that it can be seen; this also looks for it
  // among the labels on the window.
  EXPECT_TRUE(findLabel(QVPDFOutlinesViewController::kNoOutlineText));
}

}  // namespace
