/*
 * Drives the reader screen's brightness, night mode, paper, font and font-download controls and
 * checks what they leave behind. Settings that matter at opening are stored through QVGlobal
 * before a book is opened; the tests then call the screen's handlers or move simulated fingers.
 * Results are read from several sides: the overlay's alpha, the page style, the stored settings
 * and the click records. Settings and records outlast a single step, so loops reset what they
 * count on, and tips and alerts are given time with advance before the next check.
 */
#include <gtest/gtest.h>

#include "kernel/qv_page_style.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/render.h"
#include "reader/pages/qv_content_scroll_view.h"
#include "reader/pages/qv_page_view.h"
#include "reader/screen/reader_screen_services_test_support.h"
#include "reader/settings/qv_reader_font_manager.h"
#include "ui/qv_picture_checks.h"

namespace {

using pf::Ref;

using reader_screen_test::rgb;

// Counts the change events of a pan it listens to.
class ChangeCounter : public pf::Object {
 public:
  // Began and Ended are left out because they do not move the brightness; the count thus equals
  // the steps a pan asked for.
  void heard(pf::ui::PanGestureRecognizer* pan) {
    if (pan->state() == pf::ui::GestureRecognizerState::Changed) ++changes;
  }
  int changes = 0;
};

// Gives the tests a way to draw a two-finger pan and short readers for what the screen shows:
// overlay, page colours and button title.
class ReaderBrightnessTest : public reader_screen_test::ServicesScreenTest {
 protected:
  Ref<QVReaderViewController> openBook() { return open(scriptedBook("b1", 1, {3, 3})); }
  // This is 1 - brightness, so the expected values below run the other way: 0.4 here means a
  // brightness of 0.6.
  double overlayAlpha() const { return screen_->brightnessView()->alpha(); }
  // Two fingers drawn downward (or upward) in `steps` moves.
  void twoFingerPan(double dy, int steps) {
    // The screen's pan begins with exactly two touches. Both fingers move straight down or up and
    // keep their 60 points apart, so the pan is taken as vertical and the gap between them never
    // changes.
    pf::testing::Finger a(*window(), {80, 200});
    pf::testing::Finger b(*window(), {140, 200});
    // Counting from 1 makes the last move land exactly on dy: 60 in 12 steps is 5 points a move.
    for (int k = 1; k <= steps; ++k) {
      // Time has to pass between moves, because the direction of a brightness step is taken from
      // the velocity.
      advance(0.02);
      a.moveTo({80, 200 + dy * k / steps});
      b.moveTo({140, 200 + dy * k / steps});
    }
    advance(0.02);
    a.lift();
    b.lift();
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_TRUE(settleAll());
  }
  // Taken from the kernel's page style, so it shows whether a colour has reached the pages and not
  // merely the settings.
  Ref<pf::gfx::Color> pageBackground() const {
    return screen_->contentViewController()->kernel()->pageStyle()->backgroundColor();
  }
  Ref<pf::gfx::Color> pageText() const {
    return screen_->contentViewController()->kernel()->pageStyle()->foregroundColor();
  }
  // The title names the mode a tap leads to: by day it reads 夜间, by night 日间.
  pf::String nightButtonTitle() const { return screen_->nightModeBtn()->titleLabel()->text(); }
};

TEST_F(ReaderBrightnessTest, SettingTheBrightnessClampsAndTellsTheEndsWithoutStoring) {
  // Stored before opening, since the overlay takes its first alpha from the setting.
  QVGlobal::setReaderBrightness_nightMode(0.6f, false);
  openBook();
  EXPECT_NEAR(overlayAlpha(), 0.4, 1e-6);
  EXPECT_EQ(rgb(screen_->brightnessView()->backgroundColor()), (std::vector<unsigned>{0, 0, 0}));
  EXPECT_NEAR(screen_->brightnessView()->backgroundColor()->alpha(), 0.5, 1e-6);
  EXPECT_FALSE(screen_->brightnessView()->isUserInteractionEnabled());
  struct Case {
    float value;
    double alpha;
    const char* tip;
  };
  // One value above the range, one below it and one inside: 1.5 is held at 1 and -0.2 at 0, each
  // with its tip, while 0.25 gives alpha 0.75 and no tip.
  const Case cases[] = {{1.5f, 0, "已达到最大亮度"}, {-0.2f, 1, "已达到最小亮度"}, {0.25f, 0.75, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    screen_->changeBrightnessTo_showTips_animated(c.value, true, false);
    EXPECT_NEAR(overlayAlpha(), c.alpha, 1e-6);
    EXPECT_EQ(screen_->isShowingTip(), c.tip != nullptr);
    if (c.tip) { EXPECT_TRUE(findLabel(c.tip)); }
    advance(2);  // the tip goes
  }
  // Three changes later the setting still holds the 0.6 from the start, as changing the overlay
  // does not store.
  EXPECT_FLOAT_EQ(QVGlobal::getReaderBrightness(false), 0.6f);
  // The overlay stays on top of views added later.
  screen_->view()->addSubview(pf::make<pf::ui::View>());
  // Runs the layout pass in which the screen raises its overlay above the view just added.
  screen_->view()->layoutIfNeeded();
  EXPECT_EQ(screen_->view()->subviews().back(), screen_->brightnessView());
}

TEST_F(ReaderBrightnessTest, APanMovesTheBrightnessOneStepPerChangeAndStoresItsEnd) {
  openBook();
  auto counter = pf::make<ChangeCounter>();
  // Added to the screen's own recognizer as a second target, so it hears the very events that move
  // the brightness.
  screen_->panGestureRecognizer()->addTarget_action(counter, pf::ui::Action(&ChangeCounter::heard));

  twoFingerPan(60, 12);
  ASSERT_GT(counter->changes, 0);
  // Worked out from the events heard, not from the 12 moves, because the first moves may go into
  // recognising the pan. With 11 changes from full brightness this gives 0.89.
  const float b = 1 - 0.01f * float(counter->changes);
  EXPECT_NEAR(1 - overlayAlpha(), b, 1e-4);
  EXPECT_NEAR(QVGlobal::getReaderBrightness(false), b, 1e-4);
  EXPECT_TRUE(QVGlobal::isBrightnessGestureHaveBeenUsed());
  auto records = clicks("gestureAdjustBrightness");
  // One record for the whole pan, however many steps it took.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].get("brightNum").stringValue(), pf::String(pf::format("%.f", double(b))));

  // Down to the end: 0 is stored as 0.0001, so the next screen starts dark.
  screen_->changeBrightnessTo_showTips_animated(0.03f, false, false);
  // 0.03 lies three steps from the end, so the pan reaches it with moves to spare; the surplus
  // must not push the overlay past alpha 1.
  twoFingerPan(60, 12);
  EXPECT_NEAR(overlayAlpha(), 1, 1e-6);
  EXPECT_FLOAT_EQ(QVGlobal::getReaderBrightness(false), 0.0001f);
  // Lets the tip of this pan go, so that the one looked for below has to come from the next.
  advance(2);

  // A new downward pan at the end says so, changes nothing and is recorded.
  twoFingerPan(60, 12);
  EXPECT_TRUE(findLabel("已达到最小亮度"));
  EXPECT_NEAR(overlayAlpha(), 1, 1e-6);
  EXPECT_FLOAT_EQ(QVGlobal::getReaderBrightness(false), 0.0001f);
  records = clicks("gestureAdjustBrightness");
  // Three pans so far, and the last one counts although it changed nothing.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[2].get("brightNum").stringValue(), pf::String("0"));
}

TEST_F(ReaderBrightnessTest, NightModeSwitchesColoursAndBrightnessTogether) {
  QVGlobal::setReaderBrightness_nightMode(0.8f, false);
  // A night paper is chosen in the settings alone, so the first switch has to look it up by the
  // new mode.
  QVGlobal::setReaderBackgroundIndex_nightMode(1, true);
  openBook();  // the night brightness gets its default, 0.01
  EXPECT_EQ(nightButtonTitle(), pf::String("夜间"));

  screen_->nightModeBtnClicked(nullptr);
  EXPECT_TRUE(screen_->isNightMode());
  EXPECT_TRUE(QVGlobal::getReaderNightModeState());
  EXPECT_EQ(rgb(pageBackground()), (std::vector<unsigned>{3, 3, 3}));
  EXPECT_EQ(rgb(pageText()), (std::vector<unsigned>{255, 255, 255}));
  // The night default of 0.01 gives 1 - 0.01 = 0.99.
  EXPECT_NEAR(overlayAlpha(), 0.99, 1e-6);
  EXPECT_EQ(nightButtonTitle(), pf::String("日间"));
  EXPECT_TRUE(screen_->leftViewController()->isNightMode());
  EXPECT_EQ(clicks("nightModel").size(), 1u);

  screen_->nightModeBtnClicked(nullptr);
  EXPECT_EQ(rgb(pageBackground()), (std::vector<unsigned>{246, 245, 241}));
  EXPECT_EQ(rgb(pageText()), (std::vector<unsigned>{0, 0, 0}));
  // Back by day, the stored 0.8 returns as alpha 0.2; the night value has not overwritten it.
  EXPECT_NEAR(overlayAlpha(), 0.2, 1e-6);

  // A background of the other mode switches the mode first.
  screen_->nightModeBackgroundChanged(3);
  EXPECT_TRUE(screen_->isNightMode());
  EXPECT_EQ(rgb(pageBackground()), (std::vector<unsigned>{57, 68, 86}));
  EXPECT_EQ(QVGlobal::getReaderBackgroundIndex(true), 3);
  screen_->backgroundChanged(2);
  EXPECT_FALSE(screen_->isNightMode());
  EXPECT_EQ(nightButtonTitle(), pf::String("夜间"));
  EXPECT_EQ(rgb(pageBackground()), (std::vector<unsigned>{199, 223, 201}));
  EXPECT_EQ(QVGlobal::getReaderBackgroundIndex(false), 2);
  // Choosing a day paper from night mode also brings back the day brightness, though no brightness
  // was set here.
  EXPECT_NEAR(overlayAlpha(), 0.2, 1e-6);
}

// The chapter name over the page and the clock and page number under it are
// small text on whatever paper the reader picked: on each paper, by day and
// by night, they must read at 4.5:1 as drawn (the design's one grey reads at
// 3:1 on the lightest paper and under 2:1 on the grey night one).
TEST_F(ReaderBrightnessTest, TheHeaderAndFooterReadOnEveryPaper) {
  // A paper chosen before opening inks the pages made for it.
  QVGlobal::setReaderBackgroundIndex_nightMode(5, false);
  openBook();
  // Past the cover, which shows no footer.
  screen_->contentViewController()->gotoPageNumber(1);
  auto check = [&](const std::string& paper) {
    SCOPED_TRACE(paper);
    // A change of paper may still be at work on the pages, so the page is looked up after things
    // have settled. A failed ASSERT in here ends this check, not the whole test.
    ASSERT_TRUE(settleAll());
    auto page = std::dynamic_pointer_cast<QVPageView>(
        screen_->contentViewController()->contentScrollView()->curContentPageView());
    ASSERT_NE(page, nullptr);
    // Without the brightness overlay: it dims ink and paper alike.
    screen_->brightnessView()->setHidden(true);
    const auto image = pf::ui::snapshot(*screen_->view());
    // Shown again before the image is checked, so a failure there cannot leave the overlay hidden
    // for the next paper.
    screen_->brightnessView()->setHidden(false);
    ASSERT_NE(image, nullptr);
    size_t texts = 0;
    for (const pf::Ref<pf::ui::Label>& label :
         {page->chapterNameLabel(), page->pageNumLabel(), pf::Ref<pf::ui::Label>(page->timeLabel())}) {
      ASSERT_NE(label, nullptr);
      // An empty label has no ink to measure; the count below makes sure that not too many are
      // passed over this way.
      if (label->text().isEmpty()) continue;
      ++texts;
      EXPECT_GE(qv_picture::textContrastRatio(image, qv_picture::frameIn(*label, *screen_->view())), 4.5)
          << label->text().utf8();
    }
    EXPECT_GE(texts, 2u) << "the clock and the page number at least";
  };
  // Checked before any handler runs, so these are the colours the pages were made with and not the
  // result of a later change.
  check("day 5 at opening");
  for (int64_t i = 0; i < 6; ++i) {
    screen_->backgroundChanged(i);
    check("day " + std::to_string(i));
  }
  // The first round also switches from day to night, as the loop before it ends on a day paper.
  for (int64_t i = 0; i < 4; ++i) {
    screen_->nightModeBackgroundChanged(i);
    check("night " + std::to_string(i));
  }
}

TEST_F(ReaderBrightnessTest, FontStepsStayWithinTheirRange) {
  struct Case {
    int64_t index;
    bool bigger;
    uint32_t charsPerLine;  // 0: refused
    int64_t stored;
  };
  // With 14 characters at index 0, a step from 3 to 4 gives 14 - 4 = 10 and one from 0 to -1 gives
  // 15. At 4 and -4 a step outward is refused, and the index stays.
  const Case cases[] = {{3, true, 10, 4}, {4, true, 0, 4}, {-4, false, 0, -4}, {0, false, 15, -1}};
  openBook();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.index << (c.bigger ? " bigger" : " smaller"));
    // Records pile up across the cases, so they are cleared to let each case count its own.
    QVNavigation::removeAllClick();
    // Changed behind the open screen, which does not lay out again for it; the step reads the
    // stored index afresh. A refused step is therefore compared with the count before it, not with
    // the count the index would give.
    QVGlobal::setReaderFontScaleIndex(c.index);
    const uint32_t before = screen_->contentViewController()->kernel()->pageStyle()->numberOfCharsOneLine();
    c.bigger ? screen_->zoomFont() : screen_->shrinkFont();
    ASSERT_TRUE(settleAll());
    EXPECT_EQ(QVGlobal::getReaderFontScaleIndex(), c.stored);
    const uint32_t after = screen_->contentViewController()->kernel()->pageStyle()->numberOfCharsOneLine();
    EXPECT_EQ(after, c.charsPerLine ? c.charsPerLine : before);
    const auto records = clicks("fontChange");
    ASSERT_EQ(records.size(), c.charsPerLine ? 1u : 0u);
    if (c.charsPerLine) { EXPECT_EQ(records[0].get("fontSize").intValue(), int(c.charsPerLine)); }
  }
}

// A step stored outside -4..4 (an edited or damaged settings file) lays
// the book out at the nearest end and moves from there.
TEST_F(ReaderBrightnessTest, AStoredFontStepOutsideItsRangeIsHeldAtItsEnd) {
  struct Case {
    int64_t stored;
    uint32_t charsPerLine;  // as laid out on opening
    bool bigger;
    uint32_t afterStep;  // 0: the step is refused
  };
  // 5 is held at 4, so the book opens with 10 characters and one step down gives index 3 and 11,
  // not a return to 4. In the same way -5 opens with 18 and a step up gives 17. 1000 and -1000
  // refuse a step further out.
  const Case cases[] = {{1000, 10, true, 0},   {5, 10, false, 11},   {-1000, 18, false, 0},
                        {-5, 18, true, 17},    {4, 10, true, 0},     {-4, 18, true, 17}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stored << (c.bigger ? " bigger" : " smaller"));
    QVGlobal::setReaderFontScaleIndex(c.stored);
    // Each case opens a book of its own, because the stored index is to be seen at work in the
    // first layout.
    open(scriptedBook("fs" + std::to_string(++n), 1, {3, 3}));
    // Fetches the style anew at each call, so the check after the step does not look at an object
    // kept from before it.
    auto style = [this] { return screen_->contentViewController()->kernel()->pageStyle(); };
    EXPECT_EQ(style()->numberOfCharsOneLine(), c.charsPerLine);
    QVNavigation::removeAllClick();
    c.bigger ? screen_->zoomFont() : screen_->shrinkFont();
    ASSERT_TRUE(settleAll());
    EXPECT_EQ(style()->numberOfCharsOneLine(), c.afterStep ? c.afterStep : c.charsPerLine);
    EXPECT_EQ(clicks("fontChange").size(), c.afterStep ? 1u : 0u);
    closeScreen();
  }
}

TEST_F(ReaderBrightnessTest, TheQuickPanelAndTheFurtherSettings) {
  QVGlobal::setReaderBrightness_nightMode(0.7f, false);
  openBook();
  // The bars are shown first; otherwise finding them hidden after the button would prove nothing.
  screen_->setControlsHidden_animated(false, false);
  screen_->settingBtnClicked(nullptr);
  advance(1);
  EXPECT_TRUE(screen_->toolBarHidden());
  auto panel = screen_->settingViewController();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->view()->superview(), screen_->view().get());
  EXPECT_NEAR(panel->brightness(), 0.7, 1e-6);

  // The panel's zero takes the same path as the pan's: the overlay goes to 1, the tip appears and
  // 0.0001 is stored.
  screen_->brightNessChanged(0);
  EXPECT_NEAR(overlayAlpha(), 1, 1e-6);
  EXPECT_FLOAT_EQ(QVGlobal::getReaderBrightness(false), 0.0001f);
  EXPECT_TRUE(findLabel("已达到最小亮度"));

  screen_->showMoreSettingView();
  advance(1);
  ASSERT_TRUE(settleAll());
  auto navigation = std::dynamic_pointer_cast<pf::ui::NavigationController>(screen_->presentedViewController());
  ASSERT_TRUE(navigation);
  EXPECT_TRUE(std::dynamic_pointer_cast<QVMoreSettingViewController>(navigation->topViewController()));
  EXPECT_EQ(clicks("otherSettingInRead").size(), 1u);

  auto scroll = screen_->contentViewController()->contentScrollView();
  screen_->pageFlipAnimationChanged(1);
  EXPECT_EQ(scroll->animationType(), 1u);
  EXPECT_EQ(QVGlobal::getReaderPageFlipAnimationType(), 1);
  screen_->pageFlipAnimationChanged(7);  // stored, not applied
  // Still the 1 from before: a type outside 0..2 does not reach the scroll view.
  EXPECT_EQ(scroll->animationType(), 1u);
  EXPECT_EQ(QVGlobal::getReaderPageFlipAnimationType(), 7);
  screen_->fontChanged(2);
  EXPECT_EQ(QVGlobal::getReaderFontIndex(), 2);
}

TEST_F(ReaderBrightnessTest, TheFontStripShowsOnceAndCanStartTheAutomaticDownload) {
  for (const char* choice : {"自动下载", "以后再说"}) {
    SCOPED_TRACE(choice);
    // Both flags outlast the screen, so each round has to start them afresh or the strip would not
    // appear in the second.
    QVGlobal::setIsAlreadyShowDownloadFontTip(false);
    QVGlobal::setShouldAutoDownloadFont(false);
    openBook();
    // A reference of the test's own, so the strip can still be examined after the screen has
    // dropped it.
    auto strip = screen_->downloadFontTipBtn();
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->titleLabel()->text(), pf::String(QVReaderViewController::kFontTipTitle));
    EXPECT_EQ(rgb(strip->backgroundColor()), (std::vector<unsigned>{0xFF, 0xF5, 0x95}));
    EXPECT_DOUBLE_EQ(strip->frame().maxY(), screen_->bottomView()->frame().minY());
    EXPECT_DOUBLE_EQ(strip->frame().height(), 30);
    EXPECT_EQ(strip->alpha(), 0);  // the bars are hidden
    screen_->setControlsHidden_animated(false, false);
    EXPECT_EQ(strip->alpha(), 1);

    screen_->downloadFontTipBtnClicked(nullptr);
    advance(1);  // the alert comes in
    EXPECT_FALSE(screen_->downloadFontTipBtn());
    // Leaving the view tree is checked apart from the screen's field, since clearing the field
    // alone would leave the strip on view.
    EXPECT_FALSE(strip->superview());
    EXPECT_TRUE(QVGlobal::isAlreadyShowDownloadFontTip());
    ASSERT_FALSE(alerts().empty());
    EXPECT_EQ(alerts()[0].title, pf::String("在WiFi环境下我们会自动下载"));
    ASSERT_TRUE(tapAlertButton(pf::String(choice)));
    advance(1);
    const bool automatic = std::string(choice) == "自动下载";
    EXPECT_EQ(QVGlobal::shouldAutoDownloadFont(), automatic);
    ASSERT_FALSE(alerts().empty());
    // Either answer is followed by a second alert, whose title shows which branch was taken.
    EXPECT_EQ(alerts()[0].title, pf::String(automatic ? "后台任务已添加"
                                                       : "您可到“设置-其他更多设置-字体”页面下手动下载您喜欢的字体"));
    ASSERT_TRUE(tapAlertButton(pf::String("确定")));
    advance(1);
    closeScreen();
    // Once tapped, never again.
    openBook();
    // Holds for both answers, because the tap on the strip sets the flag before the alert is
    // answered.
    EXPECT_FALSE(screen_->downloadFontTipBtn());
    closeScreen();
  }
}

TEST_F(ReaderBrightnessTest, AFinishedFontIsAnnounced) {
  openBook();
  pf::Dictionary info;
  info.set("fontName", pf::String("方正书宋"));
  // Posted by hand in place of a real download; the screen has to be listening already when the
  // book is open.
  pf::NotificationCenter::defaultCenter()->postNotificationName(
      QVReaderFontManager::kFontDidFinishDownloading, nullptr, info);
  auto label = findLabel("字体“方正书宋”已下载完毕。");
  ASSERT_TRUE(label);
  // 80 points above the bottom while the bars are hidden.
  const pf::Point centre =
      label->superview()->convertPoint_toView(label->center(), screen_->view().get());
  // The label's centre is given in its parent's coordinates, hence the conversion above. The 20
  // points leave room for where the label sits within the tip.
  EXPECT_NEAR(centre.y, screen_->view()->bounds().height() - 80, 20);
  EXPECT_TRUE(screen_->isShowingTip());
  // Longer than the 1.5 seconds the tip stays.
  advance(2);
  EXPECT_FALSE(screen_->isShowingTip());
}

}  // namespace
