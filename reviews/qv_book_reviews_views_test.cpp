// The community's drawn views by their geometry: card outlines and the
// arrow's offset, the slices of a card, the type tag, and the praise
// view's avatar and taps.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "foundation/qv_utility.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/render.h"
#include "reviews/qv_book_reviews_card_view.h"
#include "reviews/qv_book_reviews_praise_view.h"
#include "reviews/qv_book_reviews_records.h"
#include "reviews/qv_book_reviews_type_view.h"
#include "reviews/reviews_classes.h"
#include "ui/qv_book_reviews_ui_property.h"

namespace {

using pf::makeRect;
using pf::gfx::BezierPath;
using pf::gfx::Color;

std::string hexOf(const pf::Ref<Color>& c) {
  if (!c) return "nil";
  if (c->alpha() == 0) return "clear";
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", unsigned(std::lround(c->red() * 255)),
                unsigned(std::lround(c->green() * 255)), unsigned(std::lround(c->blue() * 255)));
  return text;
}

// The same picture: same size and the same pixels.
bool samePicture(const pf::Ref<pf::gfx::Image>& a, const pf::Ref<pf::gfx::Image>& b) {
  if (!a || !b) return false;
  if (a->pixelWidth() != b->pixelWidth() || a->pixelHeight() != b->pixelHeight()) return false;
  for (int y = 0; y < a->pixelHeight(); ++y) {
    for (int x = 0; x < a->pixelWidth(); ++x) {
      if (a->pixelAt(x, y) != b->pixelAt(x, y)) return false;
    }
  }
  return true;
}

pf::Point firstPoint(const BezierPath& path) {
  return path.elements().empty() ? pf::Point{-1, -1} : path.elements().front().points[0];
}

class BookReviewsViewsTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerReviewsClasses();
  }
};

TEST_F(BookReviewsViewsTest, CardOutlinesClampTheArrowOrDropIt) {
  // Defaults: radius 4, arrow 12 wide and 8 high; the offset keeps the
  // arrow's base 4 + 6 = 10 from either end of its edge.
  enum Kind { kRounded, kArrow };
  struct Case {
    unsigned arrow;
    double width, height;
    float offset;
    float stored;
    Kind kind;
    pf::Point tip;  // where an arrow's outline starts
  };
  const Case cases[] = {
      {1, 100, 60, 0, 10, kArrow, {0, 10}},
      {2, 100, 60, 0, 10, kArrow, {10, 0}},
      {3, 100, 60, 0, 10, kArrow, {10, 60}},
      {1, 100, 60, 30, 30, kArrow, {0, 30}},
      {2, 100, 60, 95, 90, kArrow, {90, 0}},
      {3, 100, 60, 90, 90, kArrow, {90, 60}},
      {3, 20, 40, 0, 10, kArrow, {10, 40}},   // just long enough
      {2, 18, 40, 0, 10, kRounded, {}},       // 10 is past 18 - 10
      {1, 100, 18, 40, 8, kRounded, {}},      // moved back to 8, then too short
      {4, 100, 60, 33, 33, kRounded, {}},     // no such arrow: the offset stays
      {0, 100, 60, 0, 0, kRounded, {}},
  };
  for (const auto& c : cases) {
    auto card = QVBookReviewsCardView::viewWithFrame(makeRect(0, 0, c.width, c.height));
    card->setIArrow(c.arrow);
    card->setIOffset(c.offset);
    const pf::Rect r = card->cardRectForRect(card->bounds());
    auto outline = card->outlineForCardRect(r);
    const std::string what = "arrow " + std::to_string(c.arrow) + " " + pf::describe(r.size);
    EXPECT_FLOAT_EQ(card->iOffset(), c.stored) << what;
    if (c.kind == kRounded) {
      EXPECT_EQ(firstPoint(*outline), (pf::Point{0, c.height / 2})) << what;
      EXPECT_FALSE(outline->containsPoint({0.5, 0.5})) << what << ": a rounded corner";
      EXPECT_TRUE(outline->containsPoint({2, c.height / 2})) << what;
      continue;
    }
    EXPECT_EQ(firstPoint(*outline), c.tip) << what;
    // The arrow's middle is inside; beside it, past the body's edge, is not.
    const double o = c.stored;
    pf::Point inArrow, besideArrow;
    switch (c.arrow) {
      case 1: inArrow = {4, o}; besideArrow = {4, o + 8}; break;
      case 2: inArrow = {o, 4}; besideArrow = {o + 8, 4}; break;
      default: inArrow = {o, c.height - 4}; besideArrow = {o + 8, c.height - 4}; break;
    }
    EXPECT_TRUE(outline->containsPoint(inArrow)) << what;
    EXPECT_FALSE(outline->containsPoint(besideArrow)) << what;
    EXPECT_TRUE(outline->containsPoint({c.width / 2, c.height / 2})) << what;
  }
}

TEST_F(BookReviewsViewsTest, TheCardKeepsItsShadowInsetsFree) {
  auto card = QVBookReviewsCardView::viewWithFrame(makeRect(0, 0, 100, 60));
  EXPECT_EQ(card->iCornerRadius(), 4);
  EXPECT_EQ(card->iBorderWidth(), 0.5f);
  EXPECT_EQ(hexOf(card->iFillColor()), "#ffffff");
  EXPECT_FALSE(card->iShadowColor());
  EXPECT_FALSE(card->isUserInteractionEnabled());
  card->setIShadowOffset({1, 2, 3, 4});
  EXPECT_EQ(card->cardRectForRect(card->bounds()), makeRect(2, 1, 94, 56));
  // The arrow's edge is measured on the card, not on the view.
  card->setIArrow(1);
  card->setIOffset(100);
  card->outlineForCardRect(card->cardRectForRect(card->bounds()));
  EXPECT_FLOAT_EQ(card->iOffset(), 56 - 10);

  // Drawn on grey: a 2-point strip at the bottom stays grey without a
  // shadow colour and darkens with one.
  auto stage = pf::ui::View::viewWithFrame(makeRect(0, 0, 120, 80));
  stage->setBackgroundColor(Color::colorWithHex(0xc8c8c8));
  window()->addSubview(stage);
  auto plain = QVBookReviewsCardView::viewWithFrame(makeRect(10, 10, 100, 60));
  plain->setIShadowOffset({0, 0, 2, 0});
  stage->addSubview(plain);
  auto strip = [&]() {
    auto image = pf::ui::snapshot(*stage);
    // The middle of the strip, and of the card, in pixels at scale 2.
    return std::pair{image->pixelAt(120, 2 * 69), image->pixelAt(120, 2 * 40)};
  };
  auto [below, body] = strip();
  EXPECT_EQ(below & 0xffffff, 0xc8c8c8u);
  EXPECT_EQ(body & 0xffffff, 0xffffffu);
  plain->setIShadowColor(Color::blackColor());
  plain->setNeedsDisplay();
  std::tie(below, body) = strip();
  EXPECT_LT(below & 0xff, 0xc0u) << "the shadow shows below the card";
  EXPECT_EQ(body & 0xffffff, 0xffffffu);
}

TEST_F(BookReviewsViewsTest, SlicesRoundOnlyTheirOwnCorners) {
  struct Case {
    unsigned position;
    bool topRound, bottomRound;
  };
  const Case cases[] = {{0, true, false}, {1, false, false}, {2, false, true}, {3, true, true},
                        {4, false, false}, {7, false, false}};
  for (const auto& c : cases) {
    auto slice = QVBookReviewsCardFragment::viewWithFrame(makeRect(0, 0, 80, 30));
    EXPECT_EQ(slice->iRadius(), 6);
    slice->setIFragmentPosition(c.position);
    auto outline = slice->outlineForRect(slice->bounds());
    for (pf::Point corner : {pf::Point{0.5, 0.5}, pf::Point{79.5, 0.5}}) {
      EXPECT_EQ(outline->containsPoint(corner), !c.topRound) << c.position;
    }
    for (pf::Point corner : {pf::Point{0.5, 29.5}, pf::Point{79.5, 29.5}}) {
      EXPECT_EQ(outline->containsPoint(corner), !c.bottomRound) << c.position;
    }
    EXPECT_TRUE(outline->containsPoint({40, 15})) << c.position;
  }
}

TEST_F(BookReviewsViewsTest, TypeTagsByType) {
  QVBookReviewsUIProperty::shareProperty()->initDetailUIProperty(QVBookReviewsUIProperty::kGroupHot);
  EXPECT_EQ(QVBookReviewsTypeView::reviewsTagSize(), (pf::Size{30, 15}));
  struct Case {
    unsigned type;
    const char* background;
    const char* text;
  };
  const Case cases[] = {{1, "#4a79a4", "精华"}, {3, "#cb4844", "热门"}, {2, "clear", ""}, {0, "clear", ""}};
  for (const auto& c : cases) {
    auto tag = QVBookReviewsTypeView::viewWithFrame(makeRect(5, 5, 30, 15));
    tag->setIReviewsType(c.type);
    tag->layoutIfNeeded();
    EXPECT_EQ(hexOf(tag->backgroundColor()), c.background) << c.type;
    EXPECT_EQ(tag->labelTitle()->text(), pf::String(c.text)) << c.type;
    EXPECT_EQ(tag->labelTitle()->frame(), makeRect(0, 0, 30, 15));
    EXPECT_EQ(tag->layer()->cornerRadius(), 3);
    EXPECT_EQ(hexOf(tag->labelTitle()->textColor()), "#ffffff");
    EXPECT_EQ(tag->labelTitle()->font()->pointSize(), 12);
  }
}

class PraiseTaps : public QVBookReviewsPraiseViewDelegate {
 public:
  void bookReviewsPraiseView(QVBookReviewsPraiseView& view) override { tapped.push_back(&view); }
  std::vector<QVBookReviewsPraiseView*> tapped;
};

TEST_F(BookReviewsViewsTest, APraiseViewShowsTheRowsAvatarAndReportsTaps) {
  auto record = pf::make<QVBookReviewsPraise>();
  record->rowIndex_ = pf::Value(int64_t{4});
  auto view = QVBookReviewsPraiseView::viewWithFrame(makeRect(20, 100, 40, 40));
  view->setIData(record);
  view->setIBGColor(Color::colorWithHex(0xebebeb));
  auto delegate = std::make_shared<PraiseTaps>();
  view->setIDelegate(delegate);
  window()->addSubview(view);
  view->layoutIfNeeded();
  // No address: the default avatar of row 4, which is the second one.
  EXPECT_TRUE(samePicture(view->imageView()->image(), QVUtility::imageNamed("QV_USER_2")));
  EXPECT_FALSE(samePicture(view->imageView()->image(), QVUtility::imageNamed("QV_USER_1")));
  EXPECT_EQ(view->imageView()->frame(), makeRect(0, 0, 40, 40));
  EXPECT_EQ(view->circleMask()->frame(), makeRect(0, 0, 40, 40));
  EXPECT_EQ(hexOf(view->circleMask()->iBGColor()), "#ebebeb");
  EXPECT_EQ(hexOf(view->backgroundColor()), "#ebebeb");

  tap({40, 120});  // through the mask, onto the avatar
  ASSERT_EQ(delegate->tapped.size(), 1u);
  EXPECT_EQ(delegate->tapped[0], view.get());
  tap({80, 120});  // beside it
  tap({40, 150});
  EXPECT_EQ(delegate->tapped.size(), 1u);
  // An action reported by another control is not the avatar's tap.
  auto other = pf::make<pf::ui::Control>(&pf::ui::Control::initWithFrame, makeRect(0, 0, 10, 10));
  for (const auto& action : view->imageView()->actionsForTarget_forControlEvent(view, pf::ui::ControlEventTouchUpInside)) {
    other->sendAction_to_forEvent(action, view, nullptr);
  }
  EXPECT_EQ(delegate->tapped.size(), 1u);
  // Without a delegate a tap goes nowhere.
  view->setIDelegate({});
  tap({40, 120});
  EXPECT_EQ(delegate->tapped.size(), 1u);
}

}  // namespace
