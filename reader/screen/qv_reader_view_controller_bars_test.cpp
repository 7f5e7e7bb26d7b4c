/*
 * Drives the reader screen with simulated touches on a 320 by 568 layout and checks the top and
 * bottom bars, the page slider, the bookmark button and the first-use tips. The tests open a book,
 * bring the bars up with a tap in the middle of the page, and advance time so that animations end
 * before the results are read. Slider tests need a fixed order: bars up, then the slider enabled
 * from the known page count, then the drag. The tip flags in QVGlobal are shared state that
 * outlives a screen, so a test sets the ones that matter before the tip could appear.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/qv_global.h"
#include "foundation/qv_utility.h"
#include "app/shell/qv_helper_view.h"
#include "platform/system/application.h"
#include "platform/testing/touches.h"
#include "platform/ui/render.h"
#include "reader/controller/reader_test_books.h"
#include "reader/screen/qv_reader_tip_view.h"
#include "reader/screen/reader_screen_test_support.h"

namespace {

using pf::Point;
using pf::Ref;
using pf::ui::Action;

class ReaderBarsTest : public reader_screen_test::ReaderScreenTest {
 protected:
  // What each top-bar item is, by the action its button sends.
  std::vector<std::string> itemNames() const {
    // Items are recognised by the action they send, so the check holds whatever pictures or titles
    // the buttons carry.
    const std::pair<const char*, Action> known[] = {
        {"back", Action(&QVReaderViewController::goBackBtnClicked)},
        {"buy", Action(&QVReaderViewController::payBtnClicked)},
        {"share", Action(&QVReaderViewController::shareBtnClicked)},
        {"comment", Action(&QVReaderViewController::commentBtnClicked)},
        {"bookmark", Action(&QVReaderViewController::bookmarkBtnClicked)},
    };
    std::vector<std::string> names;
    for (const auto& item : screen_->topToolBar()->items()) {
      // A space is handled first because it has no button whose actions could be read.
      if (item->isSpace()) {
        names.push_back("space");
        continue;
      }
      auto button = pf::cast<pf::ui::Button>(item->customView());
      // The "?" stays for an item without a button, with an unfamiliar action or with more than
      // one action. Such an item then shows up as a mismatch in the list instead of dropping out
      // of it.
      std::string name = "?";
      if (button) {
        const auto actions = button->actionsForTarget_forControlEvent(screen_, pf::ui::ControlEventTouchUpInside);
        for (const auto& [n, action] : known) {
          if (actions.size() == 1 && actions[0] == action) name = n;
        }
      }
      names.push_back(name);
    }
    return names;
  }

  bool statusBarHidden() const { return pf::Application::sharedApplication()->isStatusBarHidden(); }

  // The middle of a view in the window.
  static Point middleOf(const pf::ui::View& view) {
    // The origin of the bounds is added because it need not be zero; the conversion starts from
    // the view's own coordinates.
    const pf::Rect b = view.bounds();
    return view.convertPoint_toView(Point{b.minX() + b.width() / 2, b.minY() + b.height() / 2}, nullptr);
  }

  Point thumbCenter() const {
    const auto& thumb = static_cast<const pf::ui::Slider&>(*screen_->progressSlider()).thumbView();
    return middleOf(*thumb);
  }

  // The slider as the count leaves it: the page count as its maximum and its
  // actions on, the thumb on the page shown.
  void enableSlider() {
    auto controller = screen_->contentViewController();
    // A failed ASSERT leaves just this helper, and the calling test runs on.
    ASSERT_TRUE(controller->isPageCountKnown());
    const auto& slider = screen_->progressSlider();
    slider->setMaximumValue(controller->pageCount());
    slider->setEnableActions(true);
    // Controller pages count from 0 and slider values from 1, so page 0 puts the thumb at 1.
    slider->setValue(controller->currentPageNumber() + 1);
  }

  // Drags the thumb by `dx` points in steps and lifts; the value reached
  // before the lift is answered.
  double dragThumb(double dx) {
    // Taken once, so that each step is measured from the starting point and no error adds up. With
    // dx = 60 the finger moves 6 points at a time and ends exactly 60 points away.
    const Point from = thumbCenter();
    pf::testing::Finger finger(*window(), from);
    advance(0.05);
    for (int i = 1; i <= 10; ++i) {
      finger.moveTo({from.x + dx * i / 10, from.y});
      advance(0.02);
    }
    // Value and preview must be read while the finger is down: the lift can jump to another page,
    // and it takes the preview away.
    const double reached = screen_->progressSlider()->value();
    previewWhileDragging_ = screen_->chapterPreviewView();
    previewParent_ = previewWhileDragging_ ? previewWhileDragging_->view()->superview() : nullptr;
    previewText_ = previewWhileDragging_ ? previewWhileDragging_->curPageNumLabel()->text().utf8() : "";
    finger.lift();
    advance(0.5);
    // EXPECT is used because ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(settleAll());
    return reached;
  }

  void showBars() {
    // The same tap hides the bars when they are up, so this must be called with the bars hidden.
    tap({160, 300});
    advance(0.5);
    ASSERT_FALSE(screen_->toolBarHidden());
  }

  // Holds a reference, so the tests can still look at the preview after the screen has let go of
  // it. Each drag overwrites these three fields.
  Ref<QVChapterPreviewController> previewWhileDragging_;
  // A plain pointer without ownership, kept to be compared with the content view.
  pf::ui::View* previewParent_ = nullptr;
  std::string previewText_;
};

// Two pictures with the same pixels.
bool samePicture(const Ref<pf::gfx::Image>& a, const Ref<pf::gfx::Image>& b) {
  // A missing picture equals nothing, not even another missing one, so a failed image load cannot
  // pass as a match.
  if (!a || !b) return false;
  auto pa = a->pngData(), pb = b->pngData();
  return pa && pb && pa->view() == pb->view();
}

TEST_F(ReaderBarsTest, TopBarItemsFollowTheBookKind) {
  const std::string txt = writeHomeFile("books/kinds.txt", reader_test::txtBook(2, 10));
  struct Case {
    const char* name;
    // Chooses both the file and the import type. The other rows open the same sample EPUB, so
    // their item lists can differ only through the record's type.
    bool isTxt;
    int32_t type;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {"txt", true, 1, {"back", "space", "share", "bookmark"}},
      // A TXT book never sells, whatever its record says.
      {"txt sample", true, 0, {"back", "space", "share", "bookmark"}},
      {"bought", false, 1, {"back", "space", "share", "comment", "bookmark"}},
      {"borrowed", false, 2, {"back", "space", "buy", "share", "comment", "bookmark"}},
      {"sample", false, 0, {"back", "space", "buy", "share", "comment", "bookmark"}},
      {"nearby sample", false, 3, {"back", "space", "buy", "share", "comment", "bookmark"}},
  };
  // Each row opens and closes its own screen, so no bar is carried over from the row before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open(book(c.name, c.isTxt ? txt : kSampleEpub, c.isTxt ? QVEBook::kImportTypeTxt : QVEBook::kImportTypeBuilt,
              c.type));
    EXPECT_EQ(itemNames(), c.items);
    const auto& bar = screen_->topToolBar();
    EXPECT_EQ(bar->superview(), screen_->contentView().get());
    // The bar starts below the 20-point status bar and ends at y = 65.
    EXPECT_EQ(bar->frame(), pf::makeRect(0, 20, 320, 45));
    // The bar's colour runs up under the status bar.
    auto strip = bar->viewWithTag(QVReaderViewController::kStatusBarStripTag);
    ASSERT_TRUE(strip);
    // The frame is in the bar's own coordinates: -20 to 0 there is 0 to 20 in the content view,
    // since the bar sits at y = 20.
    EXPECT_EQ(strip->frame(), pf::makeRect(0, -20, 320, 20));
    // Descriptions are compared so that two separate colour objects with the same components count
    // as equal.
    EXPECT_EQ(strip->backgroundColor()->description(), bar->backgroundColor()->description());
    // Components run from 0 to 1; scaling and rounding avoids comparing fractions exactly.
    EXPECT_EQ(std::lround(bar->backgroundColor()->red() * 255), 36);
    // Once the pages are counted the slider runs from 1 to the page count.
    const auto& slider = screen_->progressSlider();
    EXPECT_EQ(slider->minimumValue(), 1);
    EXPECT_EQ(slider->maximumValue(), screen_->contentViewController()->kernel()->totalPageNumber());
    EXPECT_TRUE(slider->enableActions());
    closeScreen();
  }
}

TEST_F(ReaderBarsTest, BottomBarHoldsTheSliderAndFourButtons) {
  open(book("lunyu", kSampleEpub, QVEBook::kImportTypeBuilt));
  const auto& bottom = screen_->bottomView();
  // The top edge is at 568 - 115 = 453, so the bar ends flush with the bottom of the screen.
  EXPECT_EQ(bottom->frame(), pf::makeRect(0, 568 - 115, 320, 115));
  EXPECT_EQ(screen_->progressSlider()->frame(), pf::makeRect(20, 15, 280, 20));
  const char* titles[] = {"目录", "足迹", "设置", "夜间"};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(titles[k]);
    auto button = findButton(pf::String(titles[k]));
    ASSERT_TRUE(button);
    // Converted into the bar's coordinates, so the check does not depend on the view that directly
    // holds the button. The last button, k = 3, runs from x = 260 to 300, in line with the
    // slider's right end.
    EXPECT_EQ(button->convertRect_toView(button->bounds(), bottom.get()), pf::makeRect(20 + 80 * k, 60, 40, 50));
  }
  EXPECT_EQ(screen_->settingBtn(), findButton(pf::String("设置")));
  EXPECT_EQ(screen_->nightModeBtn(), findButton(pf::String("夜间")));
  closeScreen();
}

TEST_F(ReaderBarsTest, BarsComeAndGoWithTheStatusBar) {
  // Without this flag the first showing of the bars would also bring up the settings tip, which
  // would lie over the page for the taps that follow.
  QVGlobal::setIsAlreadyShowSettingTip(true);
  open(book("lunyu", kSampleEpub, QVEBook::kImportTypeBuilt));
  EXPECT_TRUE(screen_->toolBarHidden());
  EXPECT_EQ(screen_->topToolBar()->alpha(), 0);
  EXPECT_EQ(screen_->bottomView()->alpha(), 0);
  EXPECT_TRUE(statusBarHidden());
  EXPECT_EQ(screen_->isToolbarVisible(), false);

  showBars();
  EXPECT_EQ(screen_->topToolBar()->alpha(), 1);
  EXPECT_EQ(screen_->bottomView()->alpha(), 1);
  EXPECT_FALSE(statusBarHidden());
  EXPECT_EQ(screen_->isToolbarVisible(), true);

  // The slider's marker of its value before a drag goes with the bars.
  enableSlider();
  // Read before the drag, because the marker must stand for the value the drag started from.
  const double before = screen_->progressSlider()->value();
  dragThumb(60);
  ASSERT_TRUE(screen_->progressSlider()->hasMarker());
  EXPECT_EQ(screen_->progressSlider()->previosValue(), before);

  // Any tap on the page now only hides the bars: the page stays.
  const auto place = shownPlace();
  tap({300, 300});
  advance(0.5);
  EXPECT_TRUE(screen_->toolBarHidden());
  EXPECT_EQ(screen_->topToolBar()->alpha(), 0);
  EXPECT_TRUE(statusBarHidden());
  EXPECT_FALSE(screen_->progressSlider()->hasMarker());
  ASSERT_TRUE(settleAll());
  EXPECT_EQ(shownPlace(), place);
  closeScreen();
}

// The bars and the panel wait to be laid out until they come up, and come
// up as they look every later time: each button's picture and title placed,
// the panel's tabs and catalogue set out from its first step in.
TEST_F(ReaderBarsTest, BarsAndPanelComeUpLaidOutTheFirstTime) {
  // Marked as shown beforehand, so that no tip can stand in a first picture and be missing from
  // the second.
  QVGlobal::setIsAlreadyShowSettingTip(true);
  QVGlobal::setIsAlreadyShowCategoryTip(true);
  open(book("lunyu", kSampleEpub, QVEBook::kImportTypeBuilt));
  const auto& settings = screen_->settingBtn();
  ASSERT_TRUE(settings->needsLayout()) << "a hidden bar's buttons are laid out when it shows";
  // Leaves the bars hidden again, so both calls start from the same state and their pictures can
  // be compared.
  auto barsPicture = [&] {
    showBars();
    auto picture = pf::ui::snapshot(*window());
    tap({160, 300});
    advance(0.5);
    EXPECT_TRUE(screen_->toolBarHidden());
    return picture;
  };
  const auto first = barsPicture();
  // The layout that was still pending while the bar was hidden has now been done by the first
  // showing, and the title has a real width.
  EXPECT_FALSE(settings->needsLayout());
  EXPECT_GT(settings->titleLabel()->frame().width(), 0);
  EXPECT_TRUE(samePicture(first, barsPicture()));

  // Mid-slide, as the drawing of the slide's first steps shows it.
  auto panel = screen_->leftViewController();
  ASSERT_TRUE(panel->topButtons()[0]->needsLayout());
  auto panelPicture = [&] {
    screen_->showLeftView();
    // Both pictures are taken 0.1 seconds into the slide, so the panel should stand at the same
    // offset and a difference points to late layout.
    advance(0.1);
    auto picture = pf::ui::snapshot(*window());
    advance(1);
    EXPECT_EQ(panel->view()->frame().minX(), 0);
    screen_->hideLeftView();
    advance(1);
    EXPECT_FALSE(screen_->isLeftViewVisible());
    return picture;
  };
  const auto sliding = panelPicture();
  EXPECT_GT(panel->topButtons()[0]->titleLabel()->frame().width(), 0);
  EXPECT_TRUE(samePicture(sliding, panelPicture()));
  closeScreen();
}

TEST_F(ReaderBarsTest, BookmarkTogglesFromBarAndCornerRecordOnlyChanges) {
  open(book("lunyu", kSampleEpub, QVEBook::kImportTypeBuilt));
  auto controller = screen_->contentViewController();
  const auto selected = QVUtility::imageNamed("READER_TOP_BOOKMARK_SELECTED");
  const auto plain = QVUtility::imageNamed("READER_TOP_BOOKMARK");
  // If the two icons looked alike, the checks below could not tell one state from the other.
  ASSERT_FALSE(samePicture(selected, plain));
  auto shows = [&](const Ref<pf::gfx::Image>& image) {
    return samePicture(screen_->bookmarkBtn()->imageForState(pf::ui::ControlStateNormal), image);
  };
  EXPECT_TRUE(shows(plain));

  // The page corner.
  tap({320 - 40, 30});
  ASSERT_TRUE(settleAll());
  EXPECT_TRUE(controller->hasBookmarkForCurPage());
  EXPECT_TRUE(shows(selected));
  tap({320 - 40, 30});
  ASSERT_TRUE(settleAll());
  EXPECT_FALSE(controller->hasBookmarkForCurPage());
  EXPECT_TRUE(shows(plain));

  // The bar's button.
  QVGlobal::setIsAlreadyShowSettingTip(true);
  showBars();
  tap(middleOf(*screen_->bookmarkBtn()));
  ASSERT_TRUE(settleAll());
  EXPECT_TRUE(controller->hasBookmarkForCurPage());
  EXPECT_TRUE(shows(selected));
  // Calls the handler directly and checks without settling, so removing a bookmark has to take
  // effect at once.
  screen_->bookmarkBtnClicked(screen_->bookmarkBtn().get());
  EXPECT_FALSE(controller->hasBookmarkForCurPage());
  // The first pair comes from the corner and the second from the bar's button, each in the order
  // add, delete.
  EXPECT_EQ(clickActions(), (std::vector<std::string>{"addLableInReading", "delLableInReading",
                                                      "addLableInColumn", "delLableInColumn"}));

  // The page controller's report sets the icon too.
  screen_->curPageBookmarkStateChanged(true);
  EXPECT_TRUE(shows(selected));
  closeScreen();
}

TEST_F(ReaderBarsTest, AToggleWithoutAPageChangesNothingAndRecordsNothing) {
  open(book("gone", home() + "/gone.epub", QVEBook::kImportTypeBuilt));
  ASSERT_TRUE(screen_->openBookFailed());
  // Tried with no sender and with the real button, since the result must be the same for both.
  screen_->bookmarkBtnClicked(nullptr);
  screen_->bookmarkBtnClicked(screen_->bookmarkBtn().get());
  EXPECT_TRUE(clickActions().empty());
  EXPECT_TRUE(samePicture(screen_->bookmarkBtn()->imageForState(pf::ui::ControlStateNormal),
                          QVUtility::imageNamed("READER_TOP_BOOKMARK")));
  // The failure alert is still up and has to be answered before the test ends.
  ASSERT_TRUE(tapAlertButton(pf::String("确定")));
  advance(1);
  ASSERT_TRUE(settleAll());
}

TEST_F(ReaderBarsTest, SliderJumpsOnlyToAnotherWholePageAndJumpsBack) {
  QVGlobal::setIsAlreadyShowSettingTip(true);
  open(book("lunyu", kSampleEpub, QVEBook::kImportTypeBuilt));
  auto controller = screen_->contentViewController();
  showBars();
  enableSlider();
  const auto& slider = screen_->progressSlider();
  // Leaves enough pages for the long drag below. On a 280-point slider 120 points cover roughly 43
  // percent of the range: about 2 pages out of 6, but less than one whole step if there were only
  // 2 pages.
  ASSERT_GT(slider->maximumValue(), 5);
  const uint32_t start = controller->currentPageNumber();

  // A drag that stays on the same whole value goes nowhere.
  dragThumb(0.4);
  EXPECT_EQ(int(slider->value()), int(start + 1));
  EXPECT_EQ(controller->currentPageNumber(), start);
  // The release is recorded even though the page did not change.
  EXPECT_EQ(clickActions(), std::vector<std::string>{"sliping"});
  EXPECT_EQ(screen_->chapterPreviewView(), nullptr);

  // Another whole value goes to page value - 1, the preview shown meanwhile.
  QVNavigation::removeAllClick();
  const double reached = dragThumb(120);
  ASSERT_GT(int(reached), int(start + 1));
  ASSERT_TRUE(previewWhileDragging_);
  EXPECT_EQ(previewParent_, screen_->contentView().get());
  EXPECT_EQ(previewText_, pf::format("%d/%d", int(reached), int(slider->maximumValue())));
  EXPECT_EQ(previewWhileDragging_->view()->superview(), nullptr);
  EXPECT_EQ(screen_->chapterPreviewView(), nullptr);
  // The value is cut off, not rounded: 4.7 shows as 4 in the preview and leads to page index 3.
  EXPECT_EQ(controller->currentPageNumber(), uint32_t(reached) - 1);
  EXPECT_EQ(clickActions(), std::vector<std::string>{"sliping"});

  // The marker takes the reader back to where the drags began.
  ASSERT_TRUE(slider->hasMarker());
  QVNavigation::removeAllClick();
  tap(middleOf(*slider->previosValueThumb()));
  advance(0.5);
  ASSERT_TRUE(settleAll());
  EXPECT_EQ(controller->currentPageNumber(), start);
  // The first record is the slider's own release of the touch, which
  // stays on the whole value it began on.
  EXPECT_EQ(clickActions(), (std::vector<std::string>{"sliping", "sliping", "undoSliping"}));
  closeScreen();
}

TEST_F(ReaderBarsTest, AnEmptyCatalogueShowsOnlyThePageLabel) {
  QVGlobal::setIsAlreadyShowSettingTip(true);
  open(book("lunyu", kSampleEpub, QVEBook::kImportTypeBuilt));
  showBars();
  enableSlider();
  // With no outlines there is no chapter for the preview to name.
  screen_->leftViewController()->categoryView()->setOutlines({});

  const Point from = thumbCenter();
  // The finger is driven by hand here, since the checks must run between the move and the lift.
  pf::testing::Finger finger(*window(), from);
  advance(0.05);
  finger.moveTo({from.x + 30, from.y});
  auto preview = screen_->chapterPreviewView();
  ASSERT_TRUE(preview);
  // The preview controller exists, but its own view is not put on the screen; its label goes
  // straight into the content view.
  EXPECT_EQ(preview->view()->superview(), nullptr);
  const auto& label = preview->curPageNumLabel();
  EXPECT_EQ(label->superview(), screen_->contentView().get());
  // The label sits in the right corner just above the bottom bar: x = 240, and y = 453 - 35 = 418.
  EXPECT_EQ(label->frame(), pf::makeRect(320 - 80, screen_->bottomView()->frame().minY() - 35, 80, 35));
  EXPECT_EQ(label->text().utf8(), pf::format("%d/%d", int(screen_->progressSlider()->value()),
                                             int(screen_->progressSlider()->maximumValue())));
  finger.lift();
  advance(0.5);
  EXPECT_EQ(label->superview(), nullptr);
  ASSERT_TRUE(settleAll());
  closeScreen();
}

// ---------------------------------------------------------------------------
// First-use tips

template <class T>
Ref<T> overlayOf(const Ref<pf::ui::View>& view) {
  // Looks at direct subviews and not deeper, and answers the first of the wanted type, or null if
  // there is none.
  for (const auto& subview : view->subviews()) {
    if (auto overlay = pf::cast<T>(subview)) return overlay;
  }
  return nullptr;
}

TEST_F(ReaderBarsTest, ReaderTipShowsOnceAcrossScreens) {
  QVGlobal::setHasOpenNewReader(false);
  open(book("lunyu", kSampleEpub, QVEBook::kImportTypeBuilt));
  auto tip = overlayOf<QVReaderTipView>(screen_->view());
  ASSERT_TRUE(tip);
  // The flag is set when the tip appears, not when it is closed. That is why the second screen
  // below has no tip although the first one was not dismissed by hand.
  EXPECT_TRUE(QVGlobal::hasOpenNewReader());
  EXPECT_FALSE(tip->dismissAnimated());
  EXPECT_EQ(tip->backgroundColor()->description(), pf::gfx::Color::colorWithWhite_alpha(0, 0.7)->description());
  EXPECT_EQ(tip->frame(), screen_->view()->bounds());
  closeScreen();

  open(book("lunyu", kSampleEpub, QVEBook::kImportTypeBuilt));
  EXPECT_EQ(overlayOf<QVReaderTipView>(screen_->view()), nullptr);
  closeScreen();
}

// The first-use tip takes every touch: tapping it (even where the font
// strip lies beneath), and closing it, never reaches the strip.
TEST_F(ReaderBarsTest, TappingTheFirstUseTipAwayLeavesTheFontStripAlone) {
  QVGlobal::setHasOpenNewReader(false);
  QVGlobal::setIsAlreadyShowDownloadFontTip(false);
  open(book("lunyu", kSampleEpub, QVEBook::kImportTypeBuilt));
  auto tip = overlayOf<QVReaderTipView>(screen_->view());
  ASSERT_TRUE(tip);
  auto strip = screen_->downloadFontTipBtn();
  ASSERT_TRUE(strip);
  // Shown as with the bars, so that nothing but the tip stands in the way.
  strip->setAlpha(1);
  const Point onStrip = middleOf(*strip);
  // The second point lies 60 points left of the middle, so more than one spot over the strip is
  // tried.
  for (const Point p : {onStrip, Point{onStrip.x - 60, onStrip.y}}) {
    tap(p);
    advance(0.5);
    EXPECT_TRUE(screen_->downloadFontTipBtn()) << "the strip was triggered through the tip";
    EXPECT_TRUE(alerts().empty());
    EXPECT_FALSE(QVGlobal::isAlreadyShowDownloadFontTip());
  }
  // Closing the tip is checked separately, because the touch that removes it must not fall through
  // to the strip either.
  tap(middleOf(*tip->closeButton()));
  advance(1);
  ASSERT_TRUE(settleAll());
  EXPECT_EQ(overlayOf<QVReaderTipView>(screen_->view()), nullptr);
  EXPECT_TRUE(screen_->downloadFontTipBtn());
  EXPECT_TRUE(alerts().empty());
  EXPECT_FALSE(QVGlobal::isAlreadyShowDownloadFontTip());
  closeScreen();
}

TEST_F(ReaderBarsTest, SettingTipPointsAtTheSettingsButtonOnce) {
  open(book("lunyu", kSampleEpub, QVEBook::kImportTypeBuilt));
  EXPECT_EQ(overlayOf<QVHelperView>(screen_->view()), nullptr);
  showBars();
  EXPECT_TRUE(QVGlobal::isAlreadyShowSettingTip());
  auto tip = overlayOf<QVHelperView>(screen_->view());
  ASSERT_TRUE(tip);
  ASSERT_EQ(tip->frames().size(), 2u);
  const auto& button = screen_->settingBtn();
  // A view's centre is given in its superview's coordinates, so the conversion starts from there.
  const Point center = button->superview()->convertPoint_toView(button->center(), screen_->view().get());
  // The circle reaches from 27 points above the button's centre to 13 below it, so its own middle
  // is 7 points above. A button centred at (200, 538) gives (180, 511, 40, 40).
  const pf::Rect circle = pf::makeRect(center.x - 20, center.y - 27, 40, 40);
  EXPECT_EQ(tip->frames()[0], circle);
  // Adding 20 gets back to the centre's x, so the picture runs from 130 points left of it to 70
  // right. It ends 5 points above the circle, as 115 - 110 = 5.
  EXPECT_EQ(tip->frames()[1], pf::makeRect(circle.minX() + 20 - 130, circle.minY() - 115, 200, 110));
  // Only a tap on the pictures takes it away.
  tap({20, 200});
  advance(0.5);
  EXPECT_EQ(tip->superview(), screen_->view().get());
  // Hits the middle of the circle, 7 points above the button's centre.
  tap({center.x, center.y - 7});
  advance(0.5);
  EXPECT_EQ(tip->superview(), nullptr);

  // Shown once: hiding and showing the bars again brings no tip.
  tap({160, 300});
  advance(0.5);
  showBars();
  EXPECT_EQ(overlayOf<QVHelperView>(screen_->view()), nullptr);
  closeScreen();
}

TEST_F(ReaderBarsTest, BrightnessTipShowsOnceInTheMiddle) {
  open(book("lunyu", kSampleEpub, QVEBook::kImportTypeBuilt));
  screen_->showBightnessTipIfNecessary();
  EXPECT_TRUE(QVGlobal::isAlreadyShowBrightnessTip());
  auto tip = overlayOf<QVHelperView>(screen_->view());
  ASSERT_TRUE(tip);
  ASSERT_EQ(tip->frames().size(), 1u);
  // The strip spans y = 194 to 254, as (568 - 60) / 2 = 254 and 254 - 60 = 194, which puts it a
  // little above the exact middle at 284.
  EXPECT_EQ(tip->frames()[0], pf::makeRect(0, (568 - 60) / 2.0 - 60, 320, 60));
  // The first tip is removed before the second call, so an overlay found afterwards could only be
  // a new one.
  tip->dismiss(false);
  advance(0.5);
  screen_->showBightnessTipIfNecessary();
  EXPECT_EQ(overlayOf<QVHelperView>(screen_->view()), nullptr);
  closeScreen();
}

}  // namespace
