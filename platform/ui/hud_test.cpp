/*
 * Checks the views that float over others in a window: the progress HUD, the popover and its
 * delegate, the check box, the badge and the blur view. Tests on the first fixture put views in
 * its window or lay them out alone, move time with advance or send taps, then compare frames,
 * flags and the counts kept by small recording objects. Delays add up from one advance to the
 * next, so the order of those calls is part of what is tested. The last test shows several of
 * these views together and saves a picture, checking by code no more than that the saving gave a
 * result.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/testing/ui_test.h"
#include "platform/ui/hud.h"
#include "platform/ui/popover.h"
#include "platform/ui/render.h"
#include "platform/ui/small_views.h"

namespace pf::ui {
namespace {

using gfx::Color;

// Counts the reports it gets, so that a test can tell one disappearance from none or from two.
class Disappearances : public Object, public ProgressHUDDelegate {
 public:
  void hudDidDisappear(ProgressHUD&) override { ++count; }
  int count = 0;
};

class OverlayTest : public testing::UiTest {};

// A second hideAfterDelay has to replace the pending one. If both stayed in force, the box would
// go too early or be reported twice.
TEST_F(OverlayTest, ASecondCaptionUpdatesTheSameHudWhichDisappearsOnce) {
  auto hud = ProgressHUD::hud();
  auto watcher = make<Disappearances>();
  hud->setDelegate(watcher);
  window()->addSubview(hud);
  hud->setCenter(Point{160, 284});
  hud->setActivityIndicatorOn(false);
  hud->setCaption("已复制到剪贴板");
  hud->show();
  hud->hideAfterDelay(1.5);
  // The local variable hides the fixture's method of the same name, hence this->.
  ASSERT_EQ(this->hud(), hud);
  advance(0.5);
  // The second tip: the same box, a new caption, a new delay.
  hud->setCaption("请检查你的网络连接");
  hud->update();
  hud->hideAfterDelay(1.5);
  EXPECT_EQ(hud->captionLabel()->text(), String("请检查你的网络连接"));
  size_t huds = 0;
  // Counts by dynamic type, so a second box added to the window for the new caption would be found
  // even though the test holds no reference to it.
  for (const auto& v : window()->subviews()) huds += dynamic_cast<ProgressHUD*>(v.get()) ? 1 : 0;
  EXPECT_EQ(huds, 1u);
  // The second delay began at 0.5, so the hide is due at 2.0 and this stops at 1.99. Had the first
  // delay still held, the fade would have begun at 1.5.
  advance(1.49);
  EXPECT_TRUE(hud->isVisible());
  // Passes 2.0, lets the whole fade run, and adds a hundredth so that the result does not hang on
  // an exact floating-point time.
  advance(0.01 + ProgressHUD::kFadeDuration + 0.01);
  EXPECT_FALSE(hud->isVisible());
  EXPECT_TRUE(hud->isHidden());
  EXPECT_EQ(watcher->count, 1);
  EXPECT_EQ(this->hud(), nullptr);
  // Long enough for a leftover timer to fire, which would raise the count to 2.
  advance(5);
  EXPECT_EQ(watcher->count, 1);
}

// The end of a fade is what hides the box and reports it. A show halfway through must call that
// end off and bring the alpha back to full, not merely restart the fade from where it was.
TEST_F(OverlayTest, AHudShownAgainWhileFadingDoesNotDisappear) {
  auto hud = ProgressHUD::hud();
  auto watcher = make<Disappearances>();
  hud->setDelegate(watcher);
  window()->addSubview(hud);
  hud->show();
  hud->hide();
  advance(ProgressHUD::kFadeDuration / 2);
  hud->show();
  advance(1);
  EXPECT_EQ(watcher->count, 0);
  EXPECT_FALSE(hud->isHidden());
  EXPECT_EQ(hud->alpha(), 1);
}

TEST_F(OverlayTest, AHudLaysOutItsAccessoryAgainstTheCaption) {
  auto hud = ProgressHUD::hud();
  hud->setCenter(Point{160, 284});
  hud->captionLabel()->setFont(gfx::Font::systemFontOfSize(10));
  hud->setCaption("Loading");  // 35 x 12 with fixed metrics
  hud->layoutIfNeeded();
  // The large indicator (37) above the caption, 8 apart, centred in a box
  // of at least 100 x 100.
  EXPECT_EQ(hud->bounds().size, (Size{100, 100}));
  EXPECT_EQ(hud->center(), (Point{160, 284}));
  // Down the box: 37 + 8 + 12 = 57, which leaves (100 - 57) / 2 = 21.5 above the indicator and
  // puts the caption at 21.5 + 37 + 8 = 66.5. Across it, each is centred by itself: (100 - 37) / 2
  // = 31.5 and (100 - 35) / 2 = 32.5.
  EXPECT_EQ(hud->activityIndicator()->frame(), makeRect(31.5, 21.5, 37, 37));
  EXPECT_EQ(hud->captionLabel()->frame(), makeRect(32.5, 66.5, 35, 12));
  EXPECT_TRUE(hud->activityIndicator()->isAnimating());
  hud->setAccessoryPosition(HUDAccessoryPosition::Left);
  hud->layoutIfNeeded();
  // Side by side the content is 80 wide, and 20 of margin at either end makes 120, more than the
  // minimum. The height still falls back to 100.
  EXPECT_EQ(hud->bounds().size, (Size{37 + 8 + 35 + 40, 100}));
  EXPECT_EQ(hud->activityIndicator()->frame().minX(), 20);
  // A picture takes the indicator's place when it is off.
  hud->setActivityIndicatorOn(false);
  hud->setImage(gfx::Image::imageWithColor_size(Color::whiteColor(), Size{24, 24}));
  hud->layoutIfNeeded();
  // The indicator has to stop as well as hide; hiding alone would leave it animating unseen.
  EXPECT_TRUE(hud->activityIndicator()->isHidden());
  EXPECT_FALSE(hud->activityIndicator()->isAnimating());
}

// Answers the popover's question with allow, which a test may change between taps, and counts the
// dismissals it is told of.
class DismissLog : public Object, public PopoverControllerDelegate {
 public:
  std::optional<bool> popoverControllerShouldDismissPopover(PopoverController&) override {
    return allow;
  }
  void popoverControllerDidDismissPopover(PopoverController&) override { ++dismissed; }
  bool allow = true;
  int dismissed = 0;
};

TEST_F(OverlayTest, APopoverPointsAtItsRectangleFromWhereThereIsRoom) {
  // One placement: where the anchor is, which arrow directions are permitted, and the direction
  // and outer frame, arrow included, that must come out. The arrow points at the anchor, so Down
  // means the popover lies above it.
  struct Case {
    const char* name;
    Point at;  // the rectangle is (x, y - 10, 0, 20)
    unsigned permitted;
    PopoverArrowDirection arrow;
    Rect frame;
  };
  // Content 200 x 100 with 4-point insets: the body is 208 x 108, 118 with the arrow.
  const unsigned upDown = PopoverArrowDirectionUp | PopoverArrowDirectionDown;
  const Case cases[] = {
      {"room above: above, pointing down", {160, 300}, upDown, PopoverArrowDirectionDown,
       makeRect(56, 172, 208, 118)},
      {"no room above: below, pointing up", {160, 60}, upDown, PopoverArrowDirectionUp,
       makeRect(56, 70, 208, 118)},
      {"only up permitted", {160, 300}, PopoverArrowDirectionUp, PopoverArrowDirectionUp,
       makeRect(56, 310, 208, 118)},
      {"slid inside the window near its edge", {20, 300}, upDown, PopoverArrowDirectionDown,
       makeRect(10, 172, 208, 118)},
      {"beside, pointing left", {40, 300}, PopoverArrowDirectionLeft | PopoverArrowDirectionRight,
       PopoverArrowDirectionLeft, makeRect(40, 246, 218, 108)},
  };
  // In the first case the anchor is (160, 290, 0, 20): 290 - 118 = 172 for the top and 160 - 208 /
  // 2 = 56 for the left. In the second the anchor's top is at 50, too little for 118, so the
  // popover starts at the anchor's bottom, 70. With x at 20 the left would be -84, and it is slid
  // to 10. Beside the anchor the arrow adds to the width instead, 218, and the top is 300 - 108 /
  // 2 = 246.
  for (const auto& c : cases) {
    auto content = View::viewWithFrame(makeRect(0, 0, 10, 10));
    auto popover = make<PopoverController>(&PopoverController::initWithContentView, content);
    popover->setContentSize(Size{200, 100});
    popover->presentPopoverFromRect_inView_permittedArrowDirections_animated(
        makeRect(c.at.x, c.at.y - 10, 0, 20), window(), c.permitted, false);
    EXPECT_EQ(popover->arrowDirection(), c.arrow) << c.name;
    EXPECT_EQ(popover->popoverFrame(), c.frame) << c.name << ": " << describe(popover->popoverFrame());
    // The content came in at 10 x 10; presenting must resize it to the content size.
    EXPECT_EQ(content->bounds().size, (Size{200, 100})) << c.name;
    popover->dismissPopoverAnimated(false);
    // Dismissing without animation has to take the content out of its superview before the call
    // returns, since no time is advanced here.
    EXPECT_EQ(content->superview(), nullptr) << c.name;
  }
}

// The delegate is asked about taps outside the bubble and can refuse. It hears of a dismissal made
// by a tap, but not of one made by calling the controller.
TEST_F(OverlayTest, ATapOutsideDismissesThePopoverAndTellsTheDelegate) {
  auto content = View::viewWithFrame(makeRect(0, 0, 100, 50));
  auto popover = make<PopoverController>(&PopoverController::initWithContentView, content);
  auto log = make<DismissLog>();
  popover->setDelegate(log);
  popover->presentPopoverFromRect_inView_permittedArrowDirections_animated(
      makeRect(160, 290, 0, 20), window(), PopoverArrowDirectionAny, true);
  const Rect f = popover->popoverFrame();
  // Twenty points below the top of the frame and midway across, which is to land on the bubble
  // whichever arrow direction was chosen.
  tap(Point{f.minX() + f.width() / 2, f.minY() + 20});  // on the bubble
  EXPECT_TRUE(popover->isPopoverVisible());
  log->allow = false;
  tap({10, 500});
  EXPECT_TRUE(popover->isPopoverVisible());
  log->allow = true;
  tap({10, 500});
  EXPECT_FALSE(popover->isPopoverVisible());
  EXPECT_EQ(log->dismissed, 1);
  // The popover counts as not visible as soon as the tap is handled, but it was presented with
  // animation, so its content is checked for having left the window after some time has passed.
  advance(1);
  EXPECT_EQ(content->window(), nullptr);
  // Dismissed by code: nobody is told.
  popover->presentPopoverFromRect_inView_permittedArrowDirections_animated(
      makeRect(160, 290, 0, 20), window(), PopoverArrowDirectionAny, false);
  popover->dismissPopoverAnimated(false);
  EXPECT_EQ(log->dismissed, 1);
}

TEST_F(OverlayTest, ACheckBoxTogglesOnATap) {
  class Target : public Object {
   public:
    // Reads the state while the event is being handled, which shows that the box changes its state
    // before it tells its targets.
    void clicked(CheckBox* box) { states.push_back(box->isChecked()); }
    std::vector<bool> states;
  };
  auto box = CheckBox::checkBoxWithTitle("不再提醒");
  // The box, 8 points and the title (four full-width characters at 15 points).
  EXPECT_EQ(box->frame(), makeRect(0, 0, 20 + 8 + 60, 30));
  box->setFrame(makeRect(20, 100, 88, 30));
  window()->addSubview(box);
  auto target = make<Target>();
  box->addTarget_action_forControlEvents(target, Action(&Target::clicked), ControlEventValueChanged);
  // The box now spans x 20 to 108: 30 falls on the square (20 to 40) and 70 on the title (48 to
  // 108). Both must toggle.
  tap({30, 115});
  tap({70, 115});
  box->setChecked(true);  // from code: no event
  EXPECT_EQ(target->states, (std::vector<bool>{true, false}));
  EXPECT_TRUE(box->isChecked());
}

TEST_F(OverlayTest, ABadgeShowsCountsAndHidesAtZero) {
  struct Case {
    int count;
    const char* text;
    bool hidden;
  };
  auto badge = make<BadgeView>(&BadgeView::initWithFrame, Rect{});
  badge->label()->setFont(gfx::Font::systemFontOfSize(10));
  badge->setCenter(Point{100, 100});
  // One badge goes through all the cases, so 7 after 0 also proves that it comes back, and -3
  // after 150 that it hides again and drops its text.
  for (const auto& c : {Case{0, "", true}, Case{7, "7", false}, Case{150, "99+", false},
                        Case{-3, "", true}}) {
    badge->setCount(c.count);
    EXPECT_EQ(badge->text(), String(c.text)) << c.count;
    EXPECT_EQ(badge->isHidden(), c.hidden) << c.count;
  }
  badge->setCount(150);  // "99+": 15 wide, 25 with the padding
  // The badge resizes about its centre (100, 100): 100 - 25 / 2 = 87.5 and 100 - 18 / 2 = 91.
  EXPECT_EQ(badge->frame(), makeRect(87.5, 91, 25, 18));
  badge->setText("1");
  // A single digit is narrower than the badge is high even with padding, so the width stops at 18
  // and the badge is round.
  EXPECT_EQ(badge->frame().size, (Size{18, 18}));
  badge->setDot(true);
  // The dot replaces the text at a fixed size, whatever the text was.
  EXPECT_FALSE(badge->isHidden());
  EXPECT_EQ(badge->frame().size, (Size{8, 8}));
}

TEST_F(OverlayTest, ABlurViewShowsWhatIsBeneathBlurred) {
  auto under = View::viewWithFrame(makeRect(0, 0, 320, 200));
  under->setBackgroundColor(Color::colorWithHex(0xFF0000));
  window()->addSubview(under);
  auto stripe = View::viewWithFrame(makeRect(0, 100, 320, 100));
  stripe->setBackgroundColor(Color::colorWithHex(0x0000FF));
  under->addSubview(stripe);
  // Covers y 60 to 140 of the view beneath, where the stripe begins at 100, so the colour edge
  // lies at 40 within the blurred picture. It is added after the stripe and so lies above it.
  auto blur = make<BlurView>(&BlurView::initWithFrame, makeRect(0, 60, 320, 80));
  blur->setStyle(BlurEffectStyle::Dark);
  under->addSubview(blur);
  settle();
  const auto picture = blur->blurredImage();
  ASSERT_NE(picture, nullptr);
  const double s = picture->scale();
  // Takes y in points and turns it into pixels with the picture's scale; shift 16 picks red and
  // shift 0 blue. The sample is taken midway across.
  auto channel = [&](double y, int shift) {
    return static_cast<int>((picture->pixelAt(static_cast<int>(160 * s), static_cast<int>(y * s)) >> shift) & 0xFF);
  };
  // Top: red beneath, darkened. Bottom: blue. At the edge the two run together.
  EXPECT_GT(channel(5, 16), channel(5, 0));
  EXPECT_GT(channel(75, 0), channel(75, 16));
  // Both colours must be present at the edge; a sharp copy would have just one of them.
  EXPECT_GT(channel(40, 16), 0);
  EXPECT_GT(channel(40, 0), 0);
  // The red beneath is full, 0xFF, so a lower value shows that the dark style took effect.
  EXPECT_LT(channel(5, 16), 0xFF);
  EXPECT_FALSE(blur->isHidden());
}

// Pictures for a person: a HUD and a popover in its flat and note looks.
class OverlayPictureTest : public testing::UiPangoTest {};

TEST_F(OverlayPictureTest, HudAndPopovers) {
  window()->setBackgroundColor(Color::colorWithWhite_alpha(0.85, 1));
  auto hud = ProgressHUD::hud();
  window()->addSubview(hud);
  hud->setCenter(Point{160, 420});
  hud->setCaption("正在加载…");
  hud->show();
  auto badge = make<BadgeView>(&BadgeView::initWithFrame, Rect{});
  badge->setCenter(Point{280, 40});
  badge->setCount(12);
  window()->addSubview(badge);
  auto box = CheckBox::checkBoxWithTitle("不再提醒");
  box->setFrame(makeRect(20, 500, box->frame().width(), 30));
  box->setChecked(true);
  window()->addSubview(box);

  auto note = Label::labelWithFrame(Rect{});
  note->setText("一条笔记：作者在这里用了一个比喻。");
  note->setTextColor(Color::whiteColor());
  note->setNumberOfLines(0);
  auto popover = make<PopoverController>(&PopoverController::initWithContentView, note);
  PopoverTheme theme = PopoverTheme::flatTheme();
  theme.fillTopColor = theme.fillBottomColor = Color::colorWithHex(0x373737);
  theme.borderColor = Color::colorWithHex(0x373737);
  theme.arrowHeight = 10;
  theme.arrowBase = 20;
  theme.outerShadowColor = Color::colorWithWhite_alpha(0, 0.75);
  theme.outerShadowBlurRadius = 5;
  popover->setTheme(theme);
  popover->setContentSize(Size{260, 40});
  popover->presentPopoverFromRect_inView_permittedArrowDirections_animated(
      makeRect(200, 250, 0, 20), window(), PopoverArrowDirectionUp | PopoverArrowDirectionDown,
      false);

  auto footnote = Label::labelWithFrame(Rect{});
  footnote->setText("[1] 脚注的文字。");
  auto second = make<PopoverController>(&PopoverController::initWithContentView, footnote);
  // Starts from the first theme, so the arrow and shadow settings carry over and the two popovers
  // differ in fill and border alone.
  PopoverTheme yellow = theme;
  yellow.fillTopColor = yellow.fillBottomColor = Color::colorWithHex(0xFFF2B2);
  yellow.borderColor = Color::colorWithHex(0x805229);
  second->setTheme(yellow);
  second->setContentSize(Size{150, 30});
  second->presentPopoverFromRect_inView_permittedArrowDirections_animated(
      makeRect(80, 60, 0, 20), window(), PopoverArrowDirectionUp | PopoverArrowDirectionDown,
      false);
  advance(1);
  EXPECT_FALSE(saveSnapshot(*window(), "overlays").empty());
}

}  // namespace
}  // namespace pf::ui
