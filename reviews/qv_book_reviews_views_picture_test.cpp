// Pictures of the community's drawn views with real text, for a person to
// look at under snapshots/ in the build folder, each checked for what it
// shows: cards with each arrow and a shadow, slices stacked into one card,
// and the two tags.
#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/qv_font.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/label.h"
#include "platform/ui/render.h"
#include "reviews/qv_book_reviews_card_view.h"
#include "reviews/qv_book_reviews_reply_view.h"
#include "reviews/qv_book_reviews_type_view.h"
#include "ui/qv_book_reviews_ui_property.h"
#include "ui/qv_picture_checks.h"

namespace {

using pf::makeRect;
using pf::gfx::Color;

// Grey of the stage. The cards and slices are filled white, so a sample that still reads this
// value means nothing was drawn at that point.
constexpr uint32_t kCellBackground = 0xebebeb;

class BookReviewsViewsPictureTest : public pf::testing::UiPangoTest {
 protected:
  // The stage sits at the window's origin and is itself the view that gets pictured, so a frame
  // inside it can be used directly as a point of the picture.
  pf::Ref<pf::ui::View> stage(double height) {
    auto v = pf::ui::View::viewWithFrame(makeRect(0, 0, 320, height));
    v->setBackgroundColor(Color::colorWithHex(kCellBackground));
    window()->addSubview(v);
    return v;
  }
  // The clear background lets the fill under the text show, so a caption adds only its glyphs to
  // the picture.
  static pf::Ref<pf::ui::Label> caption(const char* text, const pf::Rect& frame) {
    auto label = pf::ui::Label::labelWithFrame(frame);
    label->setText(pf::String(text));
    label->setFont(QVFont::systemFontOfSize(12));
    label->setTextColor(Color::colorWithHex(0x646464));
    label->setBackgroundColor(Color::clearColor());
    return label;
  }
  // 0xRRGGBB at a point of the picture.
  static uint32_t rgbAt(const pf::Ref<pf::gfx::Image>& image, pf::Point p) {
    // Points become pixels through the image's scale, and the cast cuts off any fraction: at scale
    // 2, x = 10.5 reads column 21. The mask keeps the three colour bytes, so the results compare
    // with plain RRGGBB values.
    return image->pixelAt(static_cast<int>(p.x * image->scale()), static_cast<int>(p.y * image->scale())) & 0xffffff;
  }
};

TEST_F(BookReviewsViewsPictureTest, CardsWithEachArrowAndAShadow) {
  auto s = stage(200);
  struct Card {
    pf::Rect frame;
    unsigned arrow;
    // Distance of the arrow's tip along its edge, counted from the card's top or left end.
    float offset;
    const char* text;
    pf::Point inArrow;      // a point of the arrow, in the stage
    pf::Point besideArrow;  // beside the arrow, outside the card
  };
  // The sample points follow from frame and offset. The left arrow's tip is at (115, 10 + 24 =
  // 34), so (119, 34) lies 4 points inside it and (119, 44) is 10 points further down, past its
  // slope. The lower arrow ends at 105 + 80 = 185, so its samples are taken at 181. Changing a
  // frame or an offset means moving both points.
  const Card cards[] = {
      {makeRect(10, 10, 90, 80), 0, 0, "无箭头", {}, {}},
      {makeRect(115, 10, 90, 80), 1, 24, "左箭头", {119, 34}, {119, 44}},
      {makeRect(220, 10, 90, 80), 2, 45, "上箭头", {265, 14}, {275, 14}},
      {makeRect(10, 105, 140, 80), 3, 30, "下箭头", {40, 181}, {50, 181}},
  };
  for (const auto& c : cards) {
    auto card = QVBookReviewsCardView::viewWithFrame(c.frame);
    card->setIArrow(c.arrow);
    card->setIOffset(c.offset);
    card->setIBorderColor(Color::colorWithHex(0xd7d7d7));
    s->addSubview(card);
    // An upper or left arrow takes 8 points off that side of the body, so the caption moves in by
    // as much. A lower arrow leaves the body's top left where it was.
    const double top = c.arrow == 2 ? 8 : 0, left = c.arrow == 1 ? 8 : 0;
    s->addSubview(caption(c.text, makeRect(c.frame.minX() + left + 10, c.frame.minY() + top + 10, 70, 16)));
  }
  // The shadow: a grey one in the card's 3-point margin.
  auto shadowed = QVBookReviewsCardView::viewWithFrame(makeRect(165, 102, 145, 86));
  // The insets run top, left, bottom, right. All are 3 here, which leaves a strip on each side for
  // the shadow to fall in.
  shadowed->setIShadowOffset({3, 3, 3, 3});
  shadowed->setIShadowColor(Color::colorWithHex(0x505050));
  s->addSubview(shadowed);
  s->addSubview(caption("阴影", makeRect(180, 115, 70, 16)));

  s->layoutIfNeeded();
  EXPECT_FALSE(saveSnapshot(*s, "cards").empty());
  auto image = pf::ui::snapshot(*s);
  ASSERT_TRUE(image);
  EXPECT_TRUE(qv_picture::everyControlAndTextShows(image, *s));
  for (const auto& c : cards) {
    // Seven tenths down is below the caption and still above a lower arrow: for the last card 105
    // + 56 = 161, while its body ends at 177.
    const pf::Point middle{c.frame.minX() + c.frame.width() / 2, c.frame.minY() + c.frame.height() * 0.7};
    EXPECT_EQ(rgbAt(image, middle), 0xffffffu) << c.text;
    // Without an arrow both points are left at (0, 0), the stage's grey corner, where the white
    // check would fail.
    if (c.arrow == 0) continue;
    EXPECT_EQ(rgbAt(image, c.inArrow), 0xffffffu) << c.text << ": the arrow";
    EXPECT_EQ(rgbAt(image, c.besideArrow), kCellBackground) << c.text << ": beside the arrow";
  }
  const pf::Rect f = shadowed->frame();
  EXPECT_EQ(rgbAt(image, {f.minX() + f.width() / 2, f.minY() + f.height() / 2}), 0xffffffu);
  // The sample is at 188 - 2 = 186, inside the lower margin from 185 to 188. One byte is enough to
  // compare, as both the background and the shadow are greys.
  const uint32_t margin = rgbAt(image, {f.minX() + f.width() / 2, f.maxY() - 2});
  EXPECT_LT(margin & 0xff, kCellBackground & 0xff) << "the shadow darkens the margin";
}

TEST_F(BookReviewsViewsPictureTest, SlicesStackIntoOneCardAndTags) {
  QVBookReviewsUIProperty::shareProperty()->initDetailUIProperty(QVBookReviewsUIProperty::kGroupHot);
  auto s = stage(170);
  // Two middle slices in a row, so the seams cover top to middle, middle to middle and middle to
  // bottom.
  const unsigned positions[] = {0, 1, 1, 2};
  const char* rows[] = {"第一行（顶）", "第二行（中）", "第三行（中）", "第四行（底）"};
  for (int i = 0; i < 4; ++i) {
    // The step equals the slice height, so the slices touch without overlapping: they start at 10,
    // 46, 82 and 118, and the last ends at 154.
    auto slice = QVBookReviewsCardFragment::viewWithFrame(makeRect(10, 10 + 36.0 * i, 180, 36));
    slice->setIFragmentPosition(positions[i]);
    slice->setIFillColor(Color::whiteColor());
    s->addSubview(slice);
    s->addSubview(caption(rows[i], makeRect(22, 20 + 36.0 * i, 150, 16)));
  }
  auto whole = QVBookReviewsCardFragment::viewWithFrame(makeRect(205, 10, 105, 60));
  whole->setIFragmentPosition(QVBookReviewsCardFragment::kWhole);
  whole->setIFillColor(Color::whiteColor());
  s->addSubview(whole);
  s->addSubview(caption("整张", makeRect(217, 30, 70, 16)));

  const pf::Size tagSize = QVBookReviewsTypeView::reviewsTagSize();
  auto essence = QVBookReviewsTypeView::viewWithFrame(pf::Rect{{215, 90}, tagSize});
  essence->setIReviewsType(1);
  auto hot = QVBookReviewsTypeView::viewWithFrame(pf::Rect{{260, 90}, tagSize});
  hot->setIReviewsType(3);
  auto none = QVBookReviewsTypeView::viewWithFrame(pf::Rect{{215, 120}, tagSize});
  // Type 2 has no tag, so this view should leave the stage as it was.
  none->setIReviewsType(2);
  for (const auto& tag : {essence, hot, none}) s->addSubview(tag);

  s->layoutIfNeeded();
  EXPECT_FALSE(saveSnapshot(*s, "slices-and-tags").empty());
  auto image = pf::ui::snapshot(*s);
  ASSERT_TRUE(image);
  EXPECT_TRUE(qv_picture::everyControlAndTextShows(image, *s));
  // One card: white across every seam, rounded only at its four outer corners.
  for (int seam = 1; seam < 4; ++seam) {
    // The outer two columns lie half a point inside the card's sides at 10 and 190. A slice that
    // wrongly rounded a corner at a seam would let the grey through there, while the middle column
    // would catch a gap.
    for (double x : {10.5, 100.0, 189.5}) {
      EXPECT_EQ(rgbAt(image, {x, 10 + 36.0 * seam}), 0xffffffu) << "seam " << seam << " at " << x;
    }
  }
  for (pf::Point corner : {pf::Point{10.5, 10.5}, pf::Point{189.5, 10.5}, pf::Point{10.5, 153.5},
                           pf::Point{189.5, 153.5}, pf::Point{205.5, 10.5}, pf::Point{309.5, 69.5}}) {
    EXPECT_EQ(rgbAt(image, corner), kCellBackground) << corner.x << "," << corner.y;
  }
  // The tags in their colours; the third shows nothing.
  EXPECT_GT(qv_picture::pixelsNear(image, essence->frame(), 0x4a79a4, 8), 200u);
  EXPECT_GT(qv_picture::pixelsNear(image, hot->frame(), 0xcb4844, 8), 200u);
  // Every pixel must be the background itself: 30 by 15 points at scale 2 make 1800 pixels.
  EXPECT_EQ(qv_picture::pixelsNear(image, none->frame(), kCellBackground, 0), 30u * 15 * 4);
}

// The reply panel's hint is read against the input's own dark grey, where
// it is really drawn: its darkest stroke stands at 4.5:1 or more.
TEST_F(BookReviewsViewsPictureTest, TheReplyHintReadsOnTheDarkInput) {
  auto panel = QVBookReviewsReplyView::viewWithFrame(makeRect(0, 0, 320, QVBookReviewsReplyView::kHeight));
  panel->setBackgroundColor(Color::colorWithHex(0x333333));
  window()->addSubview(panel);
  window()->layoutIfNeeded();
  auto shot = pf::ui::snapshot(*window());
  ASSERT_TRUE(shot);
  const auto hint = panel->textViewPlaceHolder();
  // A hidden hint would leave only the ground to measure, so the test stops here.
  ASSERT_FALSE(hint->isHidden());
  const pf::Rect input = panel->textView()->frame();
  // Taken near the lower right corner, where the short hint does not reach. The expected grey
  // differs from the panel's 0x333333, so the next check also proves that the sample hit the
  // input.
  const uint32_t ground = rgbAt(shot, {input.maxX() - 4, input.maxY() - 4});
  EXPECT_EQ(ground, 0x474747u) << "the input's own grey, away from the hint";
  // 1 is the contrast of a colour with itself, the lowest there is.
  double strongest = 1;
  // The picture is of the window, so the hint's bounds are converted to window coordinates. The
  // maximum is kept because the soft edges of the glyphs blend into the ground and would pull an
  // average down.
  qv_picture::forPixels(shot, hint->convertRect_toView(hint->bounds(), window().get()), [&](int, int, uint32_t p) {
    strongest = std::max(strongest, QVContrastRatio(QVRelativeLuminanceOfPixel(p), QVRelativeLuminanceOfPixel(ground)));
  });
  EXPECT_GE(strongest, 4.5);
  saveSnapshot(*window(), "reply_hint");
}

}  // namespace
