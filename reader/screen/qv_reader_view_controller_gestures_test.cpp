/*
 * Sends synthetic touches to the reader screen and checks what they do to the page shown, the
 * bars, the side panel, the brightness mode and the recorded click actions. Touches go in through
 * the window, and test time moves only when a test advances it, so a test can look at a fade or
 * drag midway or let it finish first. The gesture tests start from page 3, where a turn either way
 * shows. Flags, hooks and click records outlive a single tap, so tests reset them before the step
 * they measure. The last test asks the screen about marks and chapters while a text book's chapter
 * list is being built and afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/qv_global.h"
#include "platform/testing/touches.h"
#include "reader/controller/reader_test_books.h"
#include "reader/marks/qv_note_pop_view_controller.h"
#include "reader/screen/qv_reader_note_hooks.h"
#include "reader/screen/qv_reader_tip_view.h"
#include "reader/screen/reader_screen_test_support.h"
#include "reader/selection/qv_selection_handler.h"
#include "ui/qv_simple_gif_view.h"

namespace {

using pf::Point;
using pf::Ref;

// Window width in points. The thirds end at about 106.67 and 213.33. Several tests also use
// literal x values such as 60 and 250 that suit this width, so they must change with it.
constexpr double W = 320;

// Two fingers moved together, one event per step, so that the pan sees
// their middle move at the speed the test chooses.
class TwoFingers {
 public:
  // Both fingers go down on construction. The identifiers and down_ have their initial values
  // before this body runs, so the first event already carries them.
  TwoFingers(pf::ui::Window& window, Point a, Point b) : window_(window), a_(a), b_(b) {
    send(pf::ui::TouchPhase::Began);
  }
  // A failed ASSERT returns early from the function holding the fingers; cancelling here keeps the
  // touches from staying down. After lift() nothing more is sent.
  ~TwoFingers() {
    if (down_) send(pf::ui::TouchPhase::Cancelled);
  }
  // Moves both by (dx, dy) in `steps` events spread over `seconds`.
  void moveBy(double dx, double dy, double seconds, int steps, const std::function<void(double)>& advance) {
    for (int i = 0; i < steps; ++i) {
      // Time passes before the touches move, so each event has a real interval behind it. Moving
      // 100 points in 0.5 seconds and 10 steps gives 10 points every 0.05 seconds, or 200 points
      // per second.
      advance(seconds / steps);
      a_ = {a_.x + dx / steps, a_.y + dy / steps};
      b_ = {b_.x + dx / steps, b_.y + dy / steps};
      send(pf::ui::TouchPhase::Moved);
    }
  }
  // Ends the touches where they last were, with no time passing in between, so the speed of the
  // last stretch is still the speed at release.
  void lift() {
    down_ = false;
    send(pf::ui::TouchPhase::Ended);
  }

 private:
  // Both touches go out in one call with the same phase, so neither finger is seen to start, move
  // or end before the other.
  void send(pf::ui::TouchPhase phase) {
    pf::ui::Touch ta, tb;
    ta.identifier = idA_;
    tb.identifier = idB_;
    ta.phase = tb.phase = phase;
    ta.locationInWindow = a_;
    tb.locationInWindow = b_;
    pf::testing::sendTouches(window_, {ta, tb});
  }

  pf::ui::Window& window_;
  Point a_, b_;
  // Kept for the life of the object, so that later events continue the touches that began.
  uint64_t idA_ = pf::testing::nextTouchIdentifier();
  uint64_t idB_ = pf::testing::nextTouchIdentifier();
  bool down_ = true;
};

class ReaderGesturesTest : public reader_screen_test::ReaderScreenTest {
 protected:
  void SetUp() override {
    ReaderScreenTest::SetUp();
    // Pages as wide as the window, so that text lies in every third.
    pf::Screen::setMainScreen(pf::Size{W, 568}, 2);
    // Tips of their own tests; here they would cover the pages.
    QVGlobal::setIsAlreadyShowSettingTip(true);
    QVGlobal::setIsAlreadyShowCategoryTip(true);
  }
  // The edit-menu hook captures a local vector of its test by reference, so it must not outlive
  // that test. Clearing both here also covers a test that stopped at a failed ASSERT.
  void TearDown() override {
    QVReaderNoteHooks::registerNotePopupQuery(nullptr);
    QVReaderNoteHooks::registerEditNoteMenu(nullptr);
    ReaderScreenTest::TearDown();
  }

  // The sample book at its fourth page, counted.
  void openInTheMiddle() {
    // Page numbers start at 0, so goTo(3) shows the fourth page. A failed ASSERT in this helper
    // leaves only the helper; the calling test carries on.
    open(book("lunyu", kSampleEpub, QVEBook::kImportTypeBuilt));
    ASSERT_EQ(screen_->contentView()->bounds().width(), W);
    ASSERT_TRUE(screen_->contentViewController()->isPageCountKnown());
    goTo(3);
  }
  // Also serves as the reset between the rounds of a loop, undoing whatever turn the previous tap
  // made.
  void goTo(uint32_t page) {
    screen_->contentViewController()->gotoPageNumber(page);
    advance(1);
    ASSERT_TRUE(settleAll());
    ASSERT_EQ(pageShown(), page);
  }
  uint32_t pageShown() const { return screen_->contentViewController()->currentPageNumber(); }

  // One second outlasts the 0.2 second fade of a tap turn, so the page number read afterwards is
  // that of the finished turn.
  void tapAndSettle(Point p) {
    tap(p);
    advance(1);
    ASSERT_TRUE(settleAll());
  }

  // Left edge of the side panel: -320 when hidden, 0 when fully out. The pages keep their left
  // edge 320 to the right of it.
  double panelX() const { return screen_->leftViewController()->view()->frame().minX(); }

  std::function<void(double)> clock() {
    return [this](double seconds) { advance(seconds); };
  }

  // Drags the panel with two fingers until its left edge lies at `target`,
  // at `speed` points per second over the last stretch, and lifts.
  void dragPanelTo(double target, double speed) {
    const double direction = target > panelX() ? 1 : -1;
    // On the pages, right of the panel's edge.
    const double x = std::max(100.0, panelX() + 320 + 40);
    TwoFingers fingers(*window(), {x, 200}, {x, 260});
    // The pan begins past its threshold; the panel follows from there.
    fingers.moveBy(direction * 20, 0, 0.1, 2, clock());
    ASSERT_EQ(screen_->panGestureRecognizer()->state(), pf::ui::GestureRecognizerState::Changed);
    // Measured after the pan has begun, because the panel does not follow the part of the movement
    // spent on the threshold.
    const double rest = target - panelX();
    const int steps = 10;
    // The duration follows from the distance: 150 points take 1.5 seconds at 100 points per
    // second, but 0.075 seconds at 2000.
    fingers.moveBy(rest, 0, std::fabs(rest) / speed, steps, clock());
    // Checked before lifting, since the release sends the panel on to one of its ends.
    ASSERT_DOUBLE_EQ(panelX(), target);
    fingers.lift();
    advance(1);
    ASSERT_TRUE(settleAll());
  }
};

TEST_F(ReaderGesturesTest, TapsDecideByStrictThirdsAndTheBookmarkCorner) {
  openInTheMiddle();
  enum Outcome { kBars, kPrevious, kNext, kBookmark };
  struct Case {
    Point at;
    Outcome outcome;
  };
  // The edges of the thirds belong to the middle: x = 106.67 shows the bars while 105.67 turns
  // back, and 214.33 turns on. The corner takes (280, 30), but 15 points lower or 6 points further
  // left the tap counts as the right third. The top left has no such corner.
  const Case cases[] = {
      {{W / 3, 300}, kBars},          {{2 * W / 3, 300}, kBars},   {{W / 3 - 1, 300}, kPrevious},
      {{2 * W / 3 + 1, 300}, kNext},  {{W - 40, 30}, kBookmark},   {{W - 40, 45}, kNext},
      {{W - 46, 30}, kNext},          {{5, 30}, kPrevious},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "tap at " << c.at.x << ", " << c.at.y);
    goTo(3);
    // Cleared after the page is set and before the tap, so that the list compared below holds what
    // the tap recorded.
    QVNavigation::removeAllClick();
    const bool marked = screen_->contentViewController()->hasBookmarkForCurPage();
    tapAndSettle(c.at);
    EXPECT_EQ(screen_->toolBarHidden(), c.outcome != kBars);
    EXPECT_EQ(pageShown(), c.outcome == kPrevious ? 2u : c.outcome == kNext ? 4u : 3u);
    EXPECT_EQ(screen_->contentViewController()->hasBookmarkForCurPage(), c.outcome == kBookmark ? !marked : marked);
    EXPECT_EQ(clickActions(), c.outcome == kBookmark ? std::vector<std::string>{"addLableInReading"}
                                                     : std::vector<std::string>{});
    // The bookmark state is read anew each round, so later cases do not depend on what this press
    // leaves behind.
    if (c.outcome == kBookmark) screen_->bookmarkBtnClicked(nullptr);
    // With the bars still shown the next tap would merely hide them and turn nothing.
    screen_->setControlsHidden_animated(true, false);
  }
  closeScreen();
}

// A tap turns a text page by a cross-fade of a fifth of a second, the
// pages staying where they are, whichever way drags move the pages; only
// the mode without effect turns at once.
TEST_F(ReaderGesturesTest, ATapTurnCrossFadesInEveryDragMode) {
  openInTheMiddle();
  const struct {
    int mode;
    // Expected length in seconds. The mode without effect gets a token value, and its halfway
    // checks are skipped.
    double fade;
  } modes[] = {{0, 0.2}, {1, 0.2}, {2, 0.001}};
  for (const auto& m : modes) {
    SCOPED_TRACE(testing::Message() << "mode " << m.mode);
    screen_->pageFlipAnimationChanged(m.mode);
    goTo(3);
    const auto container = screen_->contentViewController()->contentScrollView();
    // A copy, so the comparison below is with the position before the tap.
    const Point offset = container->scrollView()->contentOffset();
    const auto before = currentPage();
    // A bare tap, because tapAndSettle would run the fade to its end before the halfway checks.
    tap({W - 30, 300});
    // Halfway through the fade: the next page lies over the current one,
    // nothing has slid and the turn is not reported yet.
    advance(m.fade / 2);
    if (m.mode != 2) {
      EXPECT_EQ(container->scrollView()->contentOffset(), offset);
      EXPECT_EQ(pageShown(), 3u);
      // Counts views other than the old page with exactly its frame. A sliding page would have
      // another frame, and one left over from an earlier turn would raise the count above 1.
      int fadingIn = 0;
      for (const auto& v : container->scrollView()->subviews()) {
        if (v != before && v->frame() == before->frame()) ++fadingIn;
      }
      EXPECT_EQ(fadingIn, 1);
      // Halfway through, alpha() already reads the value the fade ends at, not one on the way
      // there.
      EXPECT_EQ(before->alpha(), 0) << "the shown page fades out";
    }
    advance(m.fade);
    ASSERT_TRUE(settleAll());
    EXPECT_EQ(pageShown(), 4u);
    EXPECT_NE(currentPage(), before);
    EXPECT_EQ(before->alpha(), 1) << "the old page is whole again for the next turn";
  }
  closeScreen();
}

TEST_F(ReaderGesturesTest, WithTheBarsShownOrThePanelOutATapOnlyTakesThemAway) {
  openInTheMiddle();
  tapAndSettle({W / 2, 300});
  ASSERT_FALSE(screen_->toolBarHidden());
  tapAndSettle({W - 20, 300});
  EXPECT_TRUE(screen_->toolBarHidden());
  EXPECT_EQ(pageShown(), 3u);

  // Dragging the pages takes the bars away as the page turns.
  tapAndSettle({W / 2, 300});
  ASSERT_FALSE(screen_->toolBarHidden());
  // A one-finger drag of 190 points to the left. Unlike the tap above, it hides the bars and turns
  // the page in one go.
  pan({250, 300}, {60, 300});
  advance(1);
  ASSERT_TRUE(settleAll());
  EXPECT_TRUE(screen_->toolBarHidden());
  EXPECT_EQ(pageShown(), 4u);
  goTo(3);

  // So does a pinch or a pan a page view asks about; nothing else does.
  auto pinch = pf::make<pf::ui::PinchGestureRecognizer>();
  auto press = pf::make<pf::ui::LongPressGestureRecognizer>();
  screen_->setControlsHidden_animated(false, false);
  // The long press is asked about first, while the bars are up, to show that it leaves them; the
  // pinch after it hides them. Both are allowed to begin.
  EXPECT_TRUE(screen_->QVGestureRecognizerShouldBegin(*press));
  EXPECT_FALSE(screen_->toolBarHidden());
  EXPECT_TRUE(screen_->QVGestureRecognizerShouldBegin(*pinch));
  EXPECT_TRUE(screen_->toolBarHidden());

  // The panel half out: the tap beside it only slides it back.
  screen_->resetLeftViewFrameWithOffsetX_animated(160, false);
  ASSERT_TRUE(screen_->isLeftViewVisible());
  EXPECT_EQ(screen_->contentView()->frame().minX(), 160);
  tapAndSettle({W - 20, 300});
  EXPECT_FALSE(screen_->isLeftViewVisible());
  EXPECT_EQ(panelX(), -320);
  EXPECT_EQ(screen_->contentView()->frame().minX(), 0);
  EXPECT_EQ(pageShown(), 3u);
  EXPECT_TRUE(screen_->toolBarHidden());
  closeScreen();
}

TEST_F(ReaderGesturesTest, TapsUnderAnOverlayASelectionOrANotePopupDoNothing) {
  openInTheMiddle();
  // Each tap finds the obstacle in place (a tap may clear a selection).
  auto expectIgnored = [&](const char* what, const std::function<void()>& arm) {
    SCOPED_TRACE(what);
    // Armed before both taps, the right third and the middle, because a turn and the bars are
    // separate outcomes that must each be held back.
    arm();
    tapAndSettle({W - 20, 300});
    EXPECT_EQ(pageShown(), 3u);
    arm();
    tapAndSettle({W / 2, 300});
    EXPECT_TRUE(screen_->toolBarHidden());
  };

  QVGlobal::setHasOpenNewReader(false);
  screen_->showReaderTipIfNecessary();
  ASSERT_TRUE(screen_->hasModalSubView());
  expectIgnored("reader tip", [] {});
  // Still there: taps never take the tip away.
  Ref<QVReaderTipView> tip;
  for (const auto& v : screen_->view()->subviews()) {
    if (auto t = pf::cast<QVReaderTipView>(v)) tip = t;
  }
  ASSERT_TRUE(tip);
  tip->dismiss();
  advance(1);
  ASSERT_FALSE(screen_->hasModalSubView());

  screen_->showLoadingGIFWithName_withTip_offsetTop_canTouch(QVReaderViewController::kLoadingPictureName,
                                                             std::nullopt, 0, true);
  ASSERT_TRUE(screen_->hasModalSubView());
  expectIgnored("loading picture", [] {});
  screen_->hideLoadingGIF();
  advance(1);

  QVSelectionHandlerMaster::sharedQVSelectionHandlerMaster();
  expectIgnored("selection", [] { QVSelectionHandler::setStatus(1); });
  // The status is static, so left at 1 it would go on blocking the taps that follow.
  QVSelectionHandler::setStatus(0);

  QVReaderNoteHooks::registerNotePopupQuery([] { return true; });
  expectIgnored("note pop-up", [] {});
  QVReaderNoteHooks::registerNotePopupQuery(nullptr);

  // Unless a test stands in, the shared pop-up itself answers: up while it
  // has a superview (here a point-sized one away from the taps).
  auto popup = QVPopupNoteView::sharedQVPopupNoteView();
  popup->setFrame(pf::makeRect(0, 0, 1, 1));
  window()->addSubview(popup);
  expectIgnored("the shared note pop-up", [] {});
  popup->removeFromSuperview();

  // And with all of them gone the page turns again.
  tapAndSettle({W - 20, 300});
  EXPECT_EQ(pageShown(), 4u);
  closeScreen();
}

TEST_F(ReaderGesturesTest, ATappedNoteOpensItsMenuInAnyThird) {
  openInTheMiddle();
  auto pageView = currentPage();
  ASSERT_TRUE(pageView);
  auto kernel = screen_->contentViewController()->kernel();
  const auto surface = pageView->contentImageView();
  // Takes a window point into the coordinates of the page's picture before asking the kernel which
  // element lies there.
  auto elementAt = [&](Point inWindow) {
    return kernel->indexByPoint_onPage(window()->convertPoint_toView(inWindow, surface.get()), pageView->page());
  };
  // Both points have x = 60, inside the left third. The first lies in the note's rectangle (40 to
  // 120 across, 140 to 160 down), the second far below it, so the note alone makes the difference.
  const Point onNote{60, 150}, beside{60, 400};
  const int32_t index = elementAt(onNote);
  ASSERT_GE(index, 0);
  // The note spans the single element found above; if both points hit that element, the second tap
  // would not be beside the note.
  ASSERT_NE(elementAt(beside), index);

  auto note = pf::make<QVReadNote>();
  note->setBookId("lunyu");
  note->setType(QVBookMark::kTypeNote);
  note->setElementStartIndex(index);
  note->setElementEndIndex(index);
  note->setRects({pf::makeRect(40, 140, 80, 20)});
  // Set straight on the page in view, without being stored as a bookmark.
  pageView->page()->setNotes({note});

  std::vector<pf::Rect> menus;
  QVReaderNoteHooks::registerEditNoteMenu(
      [&](QVPDFContentController&, const pf::Rect& rect) { menus.push_back(rect); });
  tapAndSettle(onNote);
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0], pf::makeRect(40, 140, 80, 20));
  EXPECT_EQ(screen_->contentViewController()->note(), note);
  EXPECT_EQ(pageShown(), 3u);

  // Beside the note the left third turns back.
  tapAndSettle(beside);
  EXPECT_EQ(menus.size(), 1u);
  EXPECT_EQ(pageShown(), 2u);
  closeScreen();
}

TEST_F(ReaderGesturesTest, OneFingerTurnsTwoFingersMoveThePanelOrTheBrightness) {
  openInTheMiddle();
  pan({250, 300}, {60, 300});
  advance(1);
  ASSERT_TRUE(settleAll());
  EXPECT_EQ(pageShown(), 4u);
  EXPECT_EQ(panelX(), -320);

  {
    // One finger above the other, moved sideways: this steers the panel. The second block sets
    // them side by side and moves them down, which steers the brightness.
    TwoFingers fingers(*window(), {100, 200}, {100, 260});
    fingers.moveBy(100, 0, 0.5, 10, clock());
    EXPECT_FALSE(screen_->isPanToChangeBrigntness());
    EXPECT_GT(panelX(), -320);
    EXPECT_DOUBLE_EQ(screen_->contentView()->frame().minX(), panelX() + 320);
    fingers.lift();
    advance(1);
  }
  ASSERT_TRUE(settleAll());
  EXPECT_EQ(pageShown(), 4u);
  // Where the released panel came to rest is not checked, so it is hidden here to give the
  // brightness half a known start.
  screen_->hideLeftView();
  advance(1);
  ASSERT_EQ(panelX(), -320);

  {
    TwoFingers fingers(*window(), {100, 200}, {160, 200});
    fingers.moveBy(0, 100, 0.5, 10, clock());
    EXPECT_TRUE(screen_->isPanToChangeBrigntness());
    EXPECT_EQ(panelX(), -320);
    fingers.lift();
    advance(1);
  }
  ASSERT_TRUE(settleAll());
  EXPECT_EQ(pageShown(), 4u);
  closeScreen();
}

// A slow release is decided by the middle, -160: at -150 the panel opens and at -170 it closes,
// whichever way it was moving. A fast one is decided by direction: a flick left from -130 closes
// although more than half is out, and a flick right from -280 opens although little is.
TEST_F(ReaderGesturesTest, AReleasedPanelOpensOrClosesByPlaceAndSpeed) {
  openInTheMiddle();
  struct Case {
    const char* name;
    bool startOut;
    double releasedAt;
    double speed;
    bool opens;
  };
  const Case cases[] = {
      {"slow right to -150", false, -150, 100, true},
      {"slow right to -170", false, -170, 100, false},
      {"slow left to -150", true, -150, 100, true},
      {"slow left to -170", true, -170, 100, false},
      {"fast flick left", true, -130, 2000, false},
      {"fast flick right", false, -280, 2000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Leftward drags start from a panel two-thirds out, whose uncovered
    // pages take the fingers.
    if (c.startOut) screen_->resetLeftViewFrameWithOffsetX_animated(220, false);
    QVNavigation::removeAllClick();
    dragPanelTo(c.releasedAt, c.speed);
    EXPECT_EQ(panelX(), c.opens ? 0 : -320);
    EXPECT_EQ(screen_->contentView()->frame().minX(), c.opens ? 320 : 0);
    // Opening by gesture leaves one record; a panel that falls back leaves none.
    EXPECT_EQ(clickActions(),
              c.opens ? std::vector<std::string>{"gestureGetDirectory"} : std::vector<std::string>{});
    screen_->hideLeftView();
    advance(1);
    ASSERT_EQ(panelX(), -320);
  }
  closeScreen();
}

TEST_F(ReaderGesturesTest, TheCatalogueButtonOpensThePanelAndClosingOffersTheTipOnce) {
  // SetUp marks the tip as already shown; this makes it due again, and it must happen before the
  // panel is closed.
  QVGlobal::setIsAlreadyShowCategoryTip(false);
  openInTheMiddle();
  tapAndSettle({W / 2, 300});
  ASSERT_FALSE(screen_->toolBarHidden());
  QVNavigation::removeAllClick();
  // The point is given in the button's own coordinates and converted to the window's, where the
  // tap is sent.
  tapAndSettle(findButton(pf::String("目录"))->convertPoint_toView({20, 25}, nullptr));
  EXPECT_EQ(panelX(), 0);
  // Opened: the bars are gone.
  EXPECT_TRUE(screen_->toolBarHidden());
  EXPECT_EQ(clickActions(), std::vector<std::string>{"memuGetDirectory"});

  screen_->closeLeftView();
  advance(1);
  EXPECT_EQ(panelX(), -320);
  // Still the one record from opening; closing adds none.
  EXPECT_TRUE(clickActions().size() == 1);
  EXPECT_TRUE(QVGlobal::isAlreadyShowCategoryTip());
  ASSERT_TRUE(screen_->hasModalSubView());
  // The tip lies under the brightness overlay only.
  const auto& subviews = screen_->view()->subviews();
  ASSERT_GE(subviews.size(), 2u);
  EXPECT_EQ(subviews.back(), screen_->brightnessView());
  auto tip = pf::cast<QVHelperView>(subviews[subviews.size() - 2]);
  ASSERT_TRUE(tip);
  ASSERT_EQ(tip->frames().size(), 1u);
  // A band across the full width, 60 points high and centred: its top is at (568 - 60) / 2 = 254.
  EXPECT_EQ(tip->frames()[0], pf::makeRect(0, (568 - 60) / 2.0, 320, 60));
  tip->dismiss(false);
  advance(1);

  // A second opening and closing, now with the flag set, must bring no tip.
  screen_->showLeftView();
  advance(1);
  screen_->hideLeftView();
  advance(1);
  EXPECT_FALSE(screen_->hasModalSubView());
  closeScreen();
}

TEST_F(ReaderGesturesTest, ChoosingACatalogueEntryOrAMarkClosesThePanelThere) {
  openInTheMiddle();
  auto controller = screen_->contentViewController();
  const auto chapters = screen_->leftViewController()->categoryView()->outlines();
  ASSERT_GE(chapters.size(), 3u);
  screen_->showLeftView();
  advance(1);
  // Calls the screen's handler directly, as a choice in the list, without tapping a row.
  screen_->categoryViewController_didSelectedOutline(*screen_->leftViewController()->categoryView(), chapters[2]);
  advance(1);
  ASSERT_TRUE(settleAll());
  EXPECT_EQ(panelX(), -320);
  // Compares chapter indexes, not page numbers, because the page a chapter starts on depends on
  // the layout.
  EXPECT_EQ(controller->chapterForPageView(currentPage())->chapterIndex(), chapters[2]->chapterIndex());

  goTo(3);
  ASSERT_TRUE(controller->addBookmarkForCurPage());
  auto stored = QVBookMarkDatabaseManager::bookmarksForBook_orderBy_includeDeleted("lunyu", 0, false);
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->size(), 1u);
  const auto& marks = *stored;
  // Leaves the marked page first, so that being on page 3 at the end can only come from the jump.
  goTo(0);
  screen_->showLeftView();
  advance(1);
  screen_->gotoPageWithBookMark(marks[0]);
  advance(1);
  ASSERT_TRUE(settleAll());
  EXPECT_EQ(panelX(), -320);
  EXPECT_EQ(pageShown(), 3u);

  QVNavigation::removeAllClick();
  auto note = pf::make<QVReadNote>();
  note->setType(QVBookMark::kTypeNote);
  screen_->didDeleteBookMark(marks[0]);
  // The type of the mark chooses the action name, and the records come in the order of the calls.
  screen_->didDeleteBookMark(note);
  EXPECT_EQ(clickActions(), (std::vector<std::string>{"delLableInListing", "delNoteInListing"}));
  closeScreen();
}

}  // namespace

namespace {

using ReaderMarkAnswersTest = reader_screen_test::ReaderScreenTest;

TEST_F(ReaderMarkAnswersTest, ATxtBookAnswersNeutrallyWhileItsChapterListIsBuilt) {
  const std::string path = writeHomeFile("books/answers.txt", reader_test::txtBook(4, 30));
  // Presented rather than opened, so that the checks run while the chapter list is still being
  // built; the assertion below makes sure of it.
  present(book("answers.txt", path, QVEBook::kImportTypeTxt));
  ASSERT_TRUE(screen_->isParserTxtChanpters());
  auto mark = pf::make<QVBookMark>();
  mark->setBookId("answers.txt");
  mark->setType(QVBookMark::kTypeBookmark);
  mark->setChapterIndex(1);
  mark->setElementStartIndex(0);
  // During the build the screen gives no chapter name, page 0, and counts the chapter as shown.
  EXPECT_EQ(screen_->chapterNameForBookMark(mark), std::nullopt);
  EXPECT_EQ(screen_->pageNumForBookMark(mark), 0);
  EXPECT_EQ(screen_->isChapterShowInCategoryList(1), true);
  // The catalogue waits for the list too.
  EXPECT_TRUE(screen_->leftViewController()->categoryView()->outlines().empty());

  ASSERT_TRUE(settleAll());
  ASSERT_FALSE(screen_->isParserTxtChanpters());
  EXPECT_FALSE(screen_->leftViewController()->categoryView()->outlines().empty());
  auto outlines = screen_->contentViewController()->kernel()->outlines();
  ASSERT_GE(outlines.size(), 4u);
  ASSERT_TRUE(screen_->chapterNameForBookMark(mark));
  EXPECT_EQ(screen_->chapterNameForBookMark(mark)->utf8(), outlines[1]->text());
  EXPECT_EQ(screen_->pageNumForBookMark(mark), screen_->contentViewController()->pageNumForBookmark(mark));
  // Equal to the size, so one past the last entry: the answer must be no name.
  mark->setChapterIndex(int32_t(outlines.size()));
  EXPECT_EQ(screen_->chapterNameForBookMark(mark), std::nullopt);

  // An entry without a title stays out of a TXT book's catalogue.
  outlines[2]->setText("");
  EXPECT_EQ(screen_->isChapterShowInCategoryList(2), false);
  EXPECT_EQ(screen_->isChapterShowInCategoryList(1), true);
  // An index past the list has no entry to show.
  EXPECT_EQ(screen_->isChapterShowInCategoryList(int32_t(outlines.size())), false);
  EXPECT_EQ(screen_->isChapterShowInCategoryList(-1), false);
  closeScreen();

  // An EPUB book shows every chapter.
  open(book("lunyu", kSampleEpub, QVEBook::kImportTypeBuilt));
  // The same empty title that hides a text book's entry makes no difference here.
  screen_->contentViewController()->kernel()->outlines()[0]->setText("");
  EXPECT_EQ(screen_->isChapterShowInCategoryList(0), true);
  closeScreen();
}

}  // namespace
