// The praise gesture driven by real touches on a cell in the window (the
// drag's release point, its start off the middle, its vertical speed, a drag
// past half the width), the pop of a tap, and the floating count of the
// count button.
#include "reviews/qv_book_reviews_cell_animation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "foundation/qv_functions.h"
#include "platform/testing/touches.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/layer.h"
#include "reviews/reviews_classes.h"

namespace {

using pf::makeRect;
using pf::Point;
using pf::Rect;
namespace ui = pf::ui;

// In a cell this wide the release limit lies at x = 96 and the picture stops following after 160
// points of drag.
constexpr double kWidth = 320;
constexpr double kHeight = 200;
// Where the picture rests at the end: the praise icon of a made-up card.
const Rect kRest = makeRect(200, 170, 30, 30);

// A cell that answers its animation and counts what it is told.
class OwnerCell : public ui::TableViewCell, public QVBookReivewsCellAnimationOwner {
 public:
  std::optional<Rect> animationImageRect(QVBookReivewsCellAnimation&) override { return kRest; }
  bool bookReviewsCellAnimationComplete(QVBookReivewsCellAnimation&) override {
    ++completions;
    return true;
  }
  int completions = 0;
};

// A cell that answers neither question.
class MuteCell : public ui::TableViewCell {};

// Shared steps for the tests: place() puts a cell in the window, attach() gives it an animation
// ready to be dragged, and drag() runs one whole touch through the strip.
class CellAnimationTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerReviewsClasses();
  }
  template <class C>
  pf::Ref<C> place(double y = 0) {
    auto cell = pf::make<C>(&ui::TableViewCell::initWithStyle_reuseIdentifier, ui::TableViewCellStyle::Default,
                            std::string("cell"));
    cell->setFrame(makeRect(0, y, kWidth, kHeight));
    // The cell has to be in the window for the simulated touches to find it.
    window()->addSubview(cell);
    cell->layoutIfNeeded();
    return cell;
  }
  // These cells neither store the animation nor lay it out, so the layout is run by hand and the
  // test must keep the returned reference for as long as it needs the gesture.
  pf::Ref<QVBookReivewsCellAnimation> attach(const pf::Ref<ui::TableViewCell>& cell) {
    auto animation = QVBookReivewsCellAnimation::animationWithCell(cell);
    // The image is 20 by 20 while kRest is 30 by 30, so a picture 30 wide shows that its size
    // comes from the cell's answer and not from the image.
    animation->setImage(pf::gfx::Image::imageWithColor_size(pf::gfx::Color::colorWithRed_green_blue_alpha(1, 0, 0, 1), pf::Size{20, 20}));
    animation->layoutSubviews();
    animation->handlePangesture(true);
    return animation;
  }
  // A horizontal drag in the strip from (20, y) to x, lifted at x.
  void drag(double y, double toX) { pan(Point{20, y}, Point{toX, y}, 0.5, 20); }
};

TEST_F(CellAnimationTest, TheStripAndTheParkedPictureFollowTheCell) {
  auto cell = place<OwnerCell>();
  auto animation = attach(cell);
  // The default margins 10 and 30 leave 200 - 40 = 160; the margins 30 and 50 set further down
  // leave 120.
  EXPECT_EQ(animation->clientView()->frame(), makeRect(0, 10, 64, kHeight - 40));
  EXPECT_EQ(animation->imageView()->frame(), makeRect(-30, (kHeight - 30) / 2, 30, 30))
      << "rest size, outside the left edge, centred";
  EXPECT_TRUE(animation->imageView()->isHidden());
  EXPECT_EQ(cell->contentView()->subviews().back(), animation->clientView()) << "the strip lies on top";
  animation->setITop(30);
  animation->setIBottom(50);
  animation->layoutSubviews();
  EXPECT_EQ(animation->clientView()->frame(), makeRect(0, 30, 64, kHeight - 80));

  // The drag is offered and taken away.
  ASSERT_TRUE(animation->panGestureRecognizer());
  animation->handlePangesture(false);
  EXPECT_FALSE(animation->panGestureRecognizer());
  EXPECT_TRUE(animation->clientView()->gestureRecognizers().empty());
}

TEST_F(CellAnimationTest, ALetGoShortOfThirtyPercentFliesBackAndTellsNothing) {
  struct Case {
    double releaseShare;
    bool told;
  };
  // On a width of 320 the releases lie at 92.8, 96 and 192. The middle case sits exactly on the
  // limit, which counts as far enough.
  for (const Case& c : {Case{0.29, false}, Case{0.30, true}, Case{0.6, true}}) {
    SCOPED_TRACE(c.releaseShare);
    auto cell = place<OwnerCell>();
    auto animation = attach(cell);
    drag(kHeight / 2, c.releaseShare * kWidth);
    // The choice is made at the release, before the flight has run.
    EXPECT_EQ(animation->isCancel(), !c.told);
    ASSERT_TRUE(animation->imageView()->layer()->animationForKey(animation->flightAnimationKey()))
        << "the flight runs under the cell's key";
    // Just the length of the flight, so the pop has only begun when the picture is checked. The
    // bounds are compared because the pop's scale does not alter them.
    advance(0.3);  // the flight
    if (c.told) {
      EXPECT_FALSE(animation->imageView()->isHidden()) << "popping on the icon";
      EXPECT_EQ(animation->imageView()->bounds().size, kRest.size);
    }
    // Covers both halves of the pop, 0.6 seconds together. A cancelled flight has no pop, and the
    // checks that follow hold for it as well.
    advance(1);  // the pop
    EXPECT_EQ(cell->completions, c.told ? 1 : 0);
    EXPECT_TRUE(animation->imageView()->isHidden());
    EXPECT_TRUE(animation->imageView()->layer()->animationKeys().empty());
    EXPECT_TRUE(animation->imageView()->transform().isIdentity());
    // Clears the window for the next case, whose cell is placed at the same spot.
    cell->removeFromSuperview();
  }
}

TEST_F(CellAnimationTest, ADragMovesThePictureOnlyWhenItStartsWithinThirtyPointsOfTheMiddle) {
  struct Case {
    double offset;
    bool moves;
  };
  // Both sides of the limit, above and below the middle. At 31 points off, y is 131 or 69, still
  // inside the strip (10 to 170), so the pan begins and only the movement is refused.
  for (const Case& c : {Case{30, true}, Case{-30, true}, Case{31, false}, Case{-31, false}}) {
    SCOPED_TRACE(c.offset);
    auto cell = place<OwnerCell>();
    auto animation = attach(cell);
    const double y = kHeight / 2 + c.offset;
    pf::testing::Finger finger(*window(), Point{20, y});
    // Small steps with time between them, so the pan is recognized on the way and then keeps
    // reporting changes.
    for (double x = 25; x <= 100; x += 5) {
      advance(0.02);
      finger.moveTo(Point{x, y});
    }
    const auto& picture = animation->imageView();
    EXPECT_FALSE(picture->isHidden()) << "shown from the start of the drag";
    if (c.moves) {
      // Grown by dx / (w / 2), centred its own width left of dx.
      const double dx = 100 - animation->touchPoint().x;
      // The distance counts from the point where the pan began, which need not be where the finger
      // came down, so the expected value is built from touchPoint().
      EXPECT_DOUBLE_EQ(picture->transform().a, 1 + dx / (kWidth / 2));
      EXPECT_DOUBLE_EQ(picture->center().x, dx - picture->frame().width());
    } else {
      EXPECT_TRUE(picture->transform().isIdentity());
      // The refused drag leaves the picture where the start of the pan put it.
      EXPECT_EQ(picture->center(), animation->animationBeginPoint());
    }
    finger.lift();
    // The release at x = 100 is past the limit of 96, so the flight and the pop have to run out
    // before the cell is removed.
    advance(2);
    cell->removeFromSuperview();
  }
}

TEST_F(CellAnimationTest, PastHalfTheWidthThePictureHoldsItsLastPlace) {
  auto cell = place<OwnerCell>();
  auto animation = attach(cell);
  const auto& picture = animation->imageView();
  pf::testing::Finger finger(*window(), Point{20, kHeight / 2});
  double heldScale = 0;
  Point heldCenter;
  for (double x = 30; x <= 300; x += 10) {
    advance(0.02);
    finger.moveTo(Point{x, kHeight / 2});
    // Records the picture only while the drag is within half the width, so the last values kept
    // are those the picture must hold for the remaining moves.
    if (x - animation->touchPoint().x <= kWidth / 2) {
      heldScale = picture->transform().a;
      heldCenter = picture->center();
    }
  }
  // With steps of 10 points the last accepted distance is over 150, which gives a scale above 1 +
  // 150 / 160 = 1.9375.
  EXPECT_GT(heldScale, 1.9);
  EXPECT_DOUBLE_EQ(picture->transform().a, heldScale);
  EXPECT_EQ(picture->center(), heldCenter);
  // Back within half the width, it follows again.
  advance(0.02);
  // At x = 120 the drag is at most 100 points long, so the scale falls to 1.625 or less. The
  // finger is still beyond 96, so lifting it here praises.
  finger.moveTo(Point{120, kHeight / 2});
  EXPECT_LT(picture->transform().a, heldScale);
  finger.lift();
  advance(2);
  EXPECT_EQ(cell->completions, 1) << "let go beyond 30 % of the width";
}

TEST_F(CellAnimationTest, AQuickVerticalStartIsLeftToTheTable) {
  auto cell = place<OwnerCell>();
  auto animation = attach(cell);
  // 40 points down while 20 across, in a fifth of a second: 200 points a second.
  pan(Point{20, 80}, Point{40, 120}, 0.2, 4);
  advance(2);
  EXPECT_TRUE(animation->imageView()->isHidden());
  EXPECT_EQ(cell->completions, 0);
  // With the checks above, this shows the pan never ran: the picture was not shown, the cell heard
  // nothing, and no drag came to its end.
  EXPECT_NE(animation->panGestureRecognizer()->state(), ui::GestureRecognizerState::Ended);
}

TEST_F(CellAnimationTest, TheTapPopsOnTheIconAndTellsTheCellOnlyWhenItEnds) {
  auto cell = place<OwnerCell>();
  auto animation = attach(cell);
  animation->tapAnimation();
  EXPECT_FALSE(animation->imageView()->isHidden());
  EXPECT_EQ(animation->imageView()->bounds().size, kRest.size);
  // The middle of kRest: 200 + 15 and 170 + 15.
  EXPECT_EQ(animation->imageView()->center(), (Point{215, 185}));
  advance(0.3);
  EXPECT_EQ(cell->completions, 0) << "grown, not yet shrunk back";
  // Brings the total to 0.65 seconds, just past the two halves of 0.3 each.
  advance(0.35);
  EXPECT_EQ(cell->completions, 1);
  EXPECT_TRUE(animation->imageView()->isHidden());
  // After a pop the top edge rests at half the height, 100, and not at the 85 that layoutSubviews
  // gives.
  EXPECT_EQ(animation->imageView()->frame(), makeRect(-30, kHeight / 2, 30, 30)) << "parked";
}

// MuteCell does not implement the owner interface, so owner() is null throughout: the tap returns
// at once and the flight falls back to the centre of a zero rectangle.
TEST_F(CellAnimationTest, ACellThatAnswersNothingNeverPopsAndItsFlightEndsAtTheOrigin) {
  auto cell = place<MuteCell>();
  auto animation = attach(cell);
  animation->tapAnimation();
  EXPECT_TRUE(animation->imageView()->isHidden());
  // A release at 200 is past the limit, so the flight counts as praise and only the absent resting
  // place stops the pop.
  drag(kHeight / 2, 200);
  EXPECT_FALSE(animation->isCancel());
  auto flight = pf::cast<ui::AnimationGroup>(animation->imageView()->layer()->animationForKey(animation->flightAnimationKey()));
  ASSERT_TRUE(flight);
  // The position animation is the first of the two in the group.
  auto position = pf::cast<ui::BasicAnimation>(flight->animations().front());
  ASSERT_TRUE(position && position->toValue());
  EXPECT_EQ(std::get<Point>(*position->toValue()), (Point{0, 0}));
  advance(2);
  EXPECT_TRUE(animation->imageView()->isHidden());
}

TEST_F(CellAnimationTest, EachCellFliesUnderAKeyOfItsOwn) {
  auto a = attach(place<OwnerCell>());
  // The second cell lies below the first. The window keeps both alive after the temporary
  // references go; with the cells gone, both keys would be built from null and be equal.
  auto b = attach(place<OwnerCell>(kHeight));
  EXPECT_NE(a->flightAnimationKey(), b->flightAnimationKey());
  EXPECT_EQ(a->flightAnimationKey().rfind("praiseAnimationKey_", 0), 0u);
}

// -- The count button.

class StatusButtonTest : public CellAnimationTest {
 protected:
  // Floating counts are direct subviews of the button, next to its icon and label, so the cast
  // picks them out by type.
  static std::vector<pf::Ref<QVBookReviewsAnimiCount>> counts(const pf::Ref<QVStatusButton>& button) {
    std::vector<pf::Ref<QVBookReviewsAnimiCount>> out;
    for (const auto& view : button->subviews())
      if (auto count = pf::cast<QVBookReviewsAnimiCount>(view))
        out.push_back(count);
    return out;
  }
};

TEST_F(StatusButtonTest, IconAndCountAreCentredTogether) {
  auto button = QVStatusButton::buttonWithFrame(makeRect(0, 0, 120, 30));
  button->setDescription("128");
  button->layoutIfNeeded();
  const pf::Size text = button->label()->font() ? QVSingleLineTextSize(pf::String("128"), button->label()->font())
                                                : pf::Size{};
  // Guards the frame checks below, which would prove little about the centring if the text had no
  // width.
  ASSERT_GT(text.width, 0);
  EXPECT_EQ(button->imageRect(), makeRect((120 - text.width - 16) / 2, 7, 16, 16));
  // The text starts 20 points from the icon's left edge, 4 past its right one, and is centred on
  // the button's height, while the icon keeps a fixed top of 7.
  EXPECT_EQ(button->label()->frame(),
            makeRect(button->imageRect().minX() + 20, (30 - text.height) / 2, text.width, text.height));
}

TEST_F(StatusButtonTest, TheFloatingCountShowsTheSignedDifferenceAndIsGoneAfterASecond) {
  struct Case {
    int64_t count;
    const char* shown;  // nullptr: nothing
  };
  for (const Case& c : {Case{1, "+1"}, Case{3, "+3"}, Case{-2, "-2"}, Case{0, nullptr}}) {
    SCOPED_TRACE(c.count);
    auto button = QVStatusButton::buttonWithFrame(makeRect(0, 0, 120, 30));
    window()->addSubview(button);
    button->setDescription("9");
    // The float takes its place from the label's frame, so the layout has to run before the
    // animation is started.
    button->layoutIfNeeded();
    // The case of 1 goes through the short form, so that is covered as well.
    if (c.count == 1)
      button->addAnimation();
    else
      button->addAnimationWithAdditionalCount(c.count);
    const auto shown = counts(button);
    if (!c.shown) {
      EXPECT_TRUE(shown.empty());
      continue;
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->label()->text().utf8(), c.shown);
    const Rect label = button->label()->frame();
    // Checks the stored corner and not the view's frame, because the running animation moves and
    // scales the view.
    EXPECT_EQ(shown[0]->iLeftTop(), (Point{label.maxX(), label.minY()})) << "just right of the number";
    // 0.9 and then 1.1 seconds in all lie on either side of the one-second duration.
    advance(0.9);
    EXPECT_EQ(counts(button).size(), 1u) << "still rising";
    advance(0.2);
    EXPECT_TRUE(counts(button).empty());
    button->removeFromSuperview();
  }
}

}  // namespace
