// The tool bar of a review's detail page: its buttons, the delegate's say
// before any tap, the done praise, the praise icon's pop before the praise is
// asked for, and the picture with real text.
#include "reviews/qv_book_review_detail_tool_view.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "foundation/qv_utility.h"
#include "platform/gfx/affine_transform.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/render.h"
#include "ui/qv_picture_checks.h"

namespace {

using pf::makeRect;
using pf::Rect;

// Writes each message down as a word and the button's number, such as "may 2" or "do 2". Questions
// and orders share one list, so a test can compare their order as well as their number.
class ToolRecorder : public pf::Object, public QVBookReviewDetailToolViewDelegate {
 public:
  std::string className() const override { return "QVBookReviewDetailToolViewTestDelegate"; }
  std::optional<bool> bookReviewDetailCanOperate_WithButton(QVBookReviewDetailToolView&,
                                                            unsigned button) override {
    events.push_back("may " + std::to_string(button));
    return canOperate;
  }
  void bookReviewDetailToolView_withButton(QVBookReviewDetailToolView&, unsigned button) override {
    events.push_back("do " + std::to_string(button));
  }
  void bookReviewDetailToolViewHasOperation_withButton(QVBookReviewDetailToolView&,
                                                       unsigned button) override {
    events.push_back("done " + std::to_string(button));
  }
  // Yes by default; nullopt stands for a delegate that does not answer the question.
  std::optional<bool> canOperate = true;
  std::vector<std::string> events;
};

// A delegate that only acts: it never says a tap may count.
class SilentRecorder : public pf::Object, public QVBookReviewDetailToolViewDelegate {
 public:
  std::string className() const override { return "QVBookReviewDetailToolViewSilentDelegate"; }
  void bookReviewDetailToolView_withButton(QVBookReviewDetailToolView&, unsigned button) override {
    events.push_back("do " + std::to_string(button));
  }
  std::vector<std::string> events;
};

// The base is a parameter so that the behaviour tests and the picture tests set up the same bar on
// different test environments.
template <class Base>
class ToolViewFixture : public Base {
 protected:
  pf::Ref<QVBookReviewDetailToolView> bar() {
    // The bar's top is at 436 in the window and its bottom at 436 + 44 = 480; a tap given in
    // window coordinates has to add the 436.
    auto view = QVBookReviewDetailToolView::viewWithFrame(makeRect(0, 436, 320, 44));
    // The bar keeps only a weak reference, so the fixture's recorder_ is what keeps the delegate
    // alive during a test.
    view->setIDelegate(pf::Weak<QVBookReviewDetailToolViewDelegate>(recorder_));
    this->window()->addSubview(view);
    // The buttons get their frames in layoutSubviews, so layout is forced before a test reads or
    // taps them.
    view->layoutIfNeeded();
    return view;
  }
  static void press(const pf::Ref<QVBookReviewDetailToolView>& view, unsigned button) {
    // Calls the action directly with the button as sender, without hit testing or touch events.
    view->inner_ButtonAction(view->buttons().at(button).get());
  }
  pf::Ref<ToolRecorder> recorder_ = pf::make<ToolRecorder>(&pf::Object::init);
};

using ToolViewTest = ToolViewFixture<pf::testing::UiTest>;

TEST_F(ToolViewTest, ButtonsAtTheirColumns) {
  auto view = bar();
  struct Case {
    unsigned button;
    Rect frame;
    const char* image;
  } const cases[] = {{0, makeRect(10, 0, 223, 44), "BR_WRITE_COMMENT"},
                     {1, makeRect(238, 0, 36, 44), "BR_SHARE"},
                     {2, makeRect(279, 0, 36, 44), "BR_UNPRAISE_WHITE"}};
  ASSERT_EQ(view->buttons().size(), 3u);
  for (const auto& c : cases) {
    const auto& button = view->buttons().at(c.button);
    EXPECT_EQ(button->frame(), c.frame) << c.button;
    EXPECT_EQ(button->tag(), c.button);
    const auto image = QVUtility::imageNamed(c.image);
    // Stops at a picture that cannot be loaded, before it is compared with the button's.
    ASSERT_TRUE(image) << c.image;
    EXPECT_TRUE(qv_picture::samePicture(button->imageForState(pf::ui::ControlStateNormal), image))
        << c.image;
  }
  // The field's picture starts at the button's edge and the title sits on it.
  const auto& reply = view->buttons().at(0);
  // The button places its picture and title in its own layout pass, which must run before their
  // frames are read.
  reply->layoutIfNeeded();
  EXPECT_EQ(reply->titleForState(pf::ui::ControlStateNormal).utf8(), "快速回复");
  EXPECT_NEAR(reply->imageView()->frame().minX(), 0, 1);
  EXPECT_GT(reply->titleLabel()->frame().minX(), 10);
  EXPECT_LT(reply->titleLabel()->frame().maxX(), reply->imageView()->frame().maxX());
  EXPECT_EQ(view->praiseImageView()->frame(), Rect{});
  EXPECT_TRUE(qv_picture::samePicture(view->praiseImageView()->image(),
                                      QVUtility::imageNamed("BR_PRAISE_BIG")));
}

TEST_F(ToolViewTest, NothingActsWithoutTheDelegatesYes) {
  auto view = bar();
  // False and nullopt must behave alike, since the bar takes a missing answer as no.
  for (std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
    recorder_->canOperate = answer;
    recorder_->events.clear();
    for (unsigned n : {0u, 1u, 2u})
      press(view, n);
    // One second is longer than the whole pop of 0.3 + 0.3, so a pop started by mistake would have
    // sent its "do 2" by now.
    advance(1);
    EXPECT_EQ(recorder_->events, (std::vector<std::string>{"may 0", "may 1", "may 2"}));
    EXPECT_EQ(view->praiseImageView()->frame(), Rect{});
  }
  // A delegate without the question, or none at all.
  auto silent = pf::make<SilentRecorder>(&pf::Object::init);
  // The local silent keeps this delegate alive; it inherits the question's default answer,
  // nullopt.
  view->setIDelegate(pf::Weak<QVBookReviewDetailToolViewDelegate>(silent));
  for (unsigned n : {0u, 1u, 2u})
    press(view, n);
  view->setIDelegate({});
  for (unsigned n : {0u, 1u, 2u})
    press(view, n);
  advance(1);
  EXPECT_TRUE(silent->events.empty());
  EXPECT_EQ(view->praiseImageView()->frame(), Rect{});
}

TEST_F(ToolViewTest, ReplyAndShareActAtOnce) {
  auto view = bar();
  // A real touch, to cover the path from the control event to the action: x 110 is inside the
  // reply field, which spans 10 to 233, and y 458 is half way down the bar.
  tap({10 + 100, 436 + 22});
  press(view, 1);
  EXPECT_EQ(recorder_->events, (std::vector<std::string>{"may 0", "do 0", "may 1", "do 1"}));
}

TEST_F(ToolViewTest, APraiseDoneAlreadyGoesStraightToTheDelegate) {
  auto view = bar();
  view->setButton_animation(2, true);
  press(view, 2);
  EXPECT_EQ(recorder_->events, (std::vector<std::string>{"may 2", "done 2"}));
  EXPECT_EQ(view->praiseImageView()->frame(), Rect{});
  // The empty frame alone could hide a pop that runs unseen; the missing animation keys show that
  // none was started.
  EXPECT_TRUE(view->praiseImageView()->layer()->animationKeys().empty());
  advance(1);
  EXPECT_EQ(recorder_->events.size(), 2u);
  // Marked not done again, it pops.
  view->setButton_animation(2, false);
  press(view, 2);
  EXPECT_GT(view->praiseImageView()->frame().width(), 0);
}

TEST_F(ToolViewTest, ThePraiseIsAskedAfterBothHalvesOfThePop) {
  auto view = bar();
  const auto& icon = view->buttons().at(2)->imageView();
  press(view, 2);
  // The pop scales the bar's own icon and leaves the button's picture in place, so this rectangle
  // can be taken after the press.
  const Rect over = icon->convertRect_toView(icon->bounds(), view.get());
  // Over the button's picture, scaled about its centre.
  EXPECT_EQ(view->praiseImageView()->bounds().size, over.size);
  // Size and centre are compared instead of the frame, because the frame already includes the 1.3
  // scale while the bounds do not.
  EXPECT_EQ(view->praiseImageView()->center(),
            (pf::Point{over.minX() + over.width() / 2, over.minY() + over.height() / 2}));
  EXPECT_FALSE(view->praiseImageView()->layer()->animationKeys().empty());
  // The transform holds the target value as soon as the animation starts, although the time has
  // not advanced yet.
  EXPECT_EQ(view->praiseImageView()->transform(), pf::gfx::AffineTransform::makeScale(1.3, 1.3));
  // At 0.55 the second half, from 0.3 to 0.6, is still running: its target, identity, is set, but
  // the praise must not have been asked for. Another 0.1 passes the end at 0.6.
  advance(0.55);
  EXPECT_EQ(recorder_->events, (std::vector<std::string>{"may 2"}));
  EXPECT_EQ(view->praiseImageView()->transform(), pf::gfx::AffineTransform::identity());
  advance(0.1);
  EXPECT_EQ(recorder_->events, (std::vector<std::string>{"may 2", "do 2"}));
  // The icon stays over the button until the result's picture comes.
  EXPECT_EQ(view->praiseImageView()->frame(), over);
  view->setImage_withButton(QVUtility::imageNamed("BR_PRAISE_BIG"), 2);
  EXPECT_EQ(view->praiseImageView()->frame(), Rect{});
  EXPECT_TRUE(
      qv_picture::samePicture(view->buttons().at(2)->imageForState(pf::ui::ControlStateNormal),
                              QVUtility::imageNamed("BR_PRAISE_BIG")));
}

TEST_F(ToolViewTest, AnInterruptedPopAsksForNothing) {
  // Stopped in the first half, then in the second.
  for (double at : {0.1, 0.4}) {
    SCOPED_TRACE(at);
    auto view = bar();
    // Both rounds share recorder_, so the first round's events are dropped before the second bar
    // is pressed.
    recorder_->events.clear();
    press(view, 2);
    advance(at);
    // Removing the animations makes the running one complete with finished false.
    view->praiseImageView()->layer()->removeAllAnimations();
    advance(1);
    EXPECT_EQ(recorder_->events, (std::vector<std::string>{"may 2"}));
  }
}

TEST_F(ToolViewTest, SettingThePraisePictureCollapsesTheIcon) {
  auto view = bar();
  press(view, 2);
  // In the first half the icon has a frame and the 1.3 scale, so both resets have something to
  // undo.
  advance(0.2);
  view->setImage_withButton(QVUtility::imageNamed("BR_SHARE"), 2);
  EXPECT_EQ(view->praiseImageView()->frame(), Rect{});
  EXPECT_EQ(view->praiseImageView()->transform(), pf::gfx::AffineTransform::identity());
  // Another button's picture leaves the icon alone; no button 5.
  press(view, 2);
  // This frame is taken under the scale; it changes if either the frame or the transform is
  // touched.
  const Rect popped = view->praiseImageView()->frame();
  view->setImage_withButton(QVUtility::imageNamed("BR_WRITE_COMMENT"), 1);
  view->setImage_withButton(QVUtility::imageNamed("BR_WRITE_COMMENT"), 5);
  EXPECT_EQ(view->praiseImageView()->frame(), popped);
  EXPECT_TRUE(
      qv_picture::samePicture(view->buttons().at(1)->imageForState(pf::ui::ControlStateNormal),
                              QVUtility::imageNamed("BR_WRITE_COMMENT")));
}

// -- The picture.

using ToolViewPictureTest = ToolViewFixture<pf::testing::UiPangoTest>;

TEST_F(ToolViewPictureTest, BarAtRestAndDuringThePop) {
  auto view = bar();
  EXPECT_FALSE(saveSnapshot(*view, "tool-bar").empty());
  auto image = pf::ui::snapshot(*view);
  ASSERT_TRUE(image);
  // Checked on the bar at rest, before the pop's icon covers the praise button.
  EXPECT_TRUE(qv_picture::everyControlAndTextShows(image, *view));
  // Dark, nearly black.
  EXPECT_LT(qv_picture::luma(image->pixelAt(2, 2)), 40);
  const Rect praise = view->buttons().at(2)->frame();
  // The same colour is counted in the same rectangle before and during the pop: none at rest and
  // more than 100 pixels later, so the difference comes from the pop's icon.
  EXPECT_EQ(qv_picture::pixelsNear(image, praise, 0xff5a55, 40), 0u);

  press(view, 2);
  // Reaches the turning point between the two halves, where the icon is at its largest.
  advance(0.3);
  EXPECT_FALSE(saveSnapshot(*view, "tool-bar-pop").empty());
  auto pop = pf::ui::snapshot(*view);
  ASSERT_TRUE(pop);
  EXPECT_GT(qv_picture::pixelsNear(pop, praise, 0xff5a55, 40), 100u);
}

}  // namespace
