// The view sheet: one screen of what views can look like, rendered with real
// text, for a person to look at (snapshots/ in the build folder), compared
// with the stored picture within a tolerance, and its view tree compared
// with the stored dump.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/testing/ui_test.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/render.h"
#include "platform/ui/window.h"

namespace pf::ui {
namespace {

using gfx::Color;

// Both tests build the same sheet in the fixture's window: one compares it whole with the stored
// files, the other probes single pixels. A changed frame or colour has to be carried into the
// probes and the stored files as well.
class ViewSheetTest : public testing::UiPangoTest {
 protected:
  // Views go into the window in call order, so a later box is drawn over an earlier one where they
  // overlap; the veil over the stripes relies on this.
  Ref<View> box(const Rect& frame, uint32_t rgb, int tag = 0) {
    auto v = View::viewWithFrame(frame);
    v->setBackgroundColor(Color::colorWithHex(rgb));
    v->setTag(tag);
    window()->addSubview(v);
    return v;
  }
  Ref<Label> label(const Rect& frame, const String& text, int lines, gfx::LineBreakMode mode,
                   gfx::TextAlignment alignment = gfx::TextAlignment::Left) {
    auto l = Label::labelWithFrame(frame);
    l->setFont(gfx::Font::fontWithName_size("NotoSansCJKsc-Regular", 12));
    l->setText(text);
    l->setNumberOfLines(lines);
    l->setLineBreakMode(mode);
    l->setTextAlignment(alignment);
    l->setBackgroundColor(Color::colorWithHex(0xFFFBEA));
    window()->addSubview(l);
    return l;
  }

  void buildSheet() {
    window()->setBackgroundColor(Color::colorWithHex(0xF2F2F2));
    // Rounded and bordered, with a sublayer cut at the corners.
    auto rounded = box(makeRect(10, 30, 140, 80), 0xFFFFFF, 1);
    rounded->layer()->setCornerRadius(14);
    rounded->layer()->setBorderWidth(3);
    rounded->layer()->setBorderColor(Color::colorWithHex(0x2EB6AA));
    // Without clipping, the square corners of the stripe would spill past the rounding. The probe
    // at (11, 31) lies about 18.4 from the corner's centre at (24, 44), beyond the radius of 14,
    // so it must show the window's background.
    rounded->setClipsToBounds(true);
    auto stripe = View::viewWithFrame(makeRect(0, 0, 140, 20));
    stripe->setBackgroundColor(Color::colorWithHex(0xE9573F));
    rounded->addSubview(stripe);
    // A card with a soft shadow.
    auto card = box(makeRect(170, 30, 140, 80), 0xFFFFFF, 2);
    card->layer()->setCornerRadius(8);
    card->layer()->setShadowColor(Color::blackColor());
    card->layer()->setShadowOpacity(0.5);
    card->layer()->setShadowRadius(4);
    card->layer()->setShadowOffset(Size{0, 3});
    // Turned by 15 degrees.
    auto turned = box(makeRect(25, 135, 90, 50), 0x3B7DD8, 3);
    // Upright, the box would span x 25 to 115 and y 135 to 185 and so cover the probe at (27,
    // 137).
    turned->setTransform(gfx::AffineTransform::makeRotation(M_PI / 12));
    // A gradient masked to a circle.
    auto masked = box(makeRect(125, 125, 70, 70), 0x000000, 4);
    auto fill = GradientLayer::layer();
    fill->setFrame(makeRect(0, 0, 70, 70));
    fill->setColors({Color::colorWithHex(0xF1C40F), Color::colorWithHex(0x8E44AD)});
    masked->layer()->addSublayer(fill);
    auto circle = Layer::layer();
    circle->setFrame(makeRect(0, 0, 70, 70));
    // Half of 70 turns the square into a circle. The probe at (127, 127) is about 46.7 from its
    // centre, outside the radius, and shows the window.
    circle->setCornerRadius(35);
    circle->setBackgroundColor(Color::blackColor());
    masked->layer()->setMask(circle);
    // Half-transparent over stripes.
    for (int i = 0; i < 4; ++i) box(makeRect(215 + 20 * i, 125, 10, 70), 0x222222);
    auto veil = box(makeRect(205, 135, 100, 50), 0xE9573F, 5);
    veil->setAlpha(0.5);
    // A gradient band.
    auto band = View::viewWithFrame(makeRect(10, 210, 300, 30));
    auto gradient = GradientLayer::layer();
    // A sublayer is placed in its parent's coordinates, hence the bounds; the band's frame would
    // shift it by another (10, 210).
    gradient->setFrame(band->bounds());
    gradient->setColors({Color::colorWithHex(0x2EB6AA), Color::colorWithHex(0x3B7DD8),
                         Color::colorWithHex(0x8E44AD)});
    gradient->setStartPoint({0, 0.5});
    gradient->setEndPoint({1, 0.5});
    gradient->setCornerRadius(6);
    band->layer()->addSublayer(gradient);
    window()->addSubview(band);
    // Labels: wrapped, truncated at the tail and in the middle, centred.
    const String text = "学而时习之，不亦说乎？有朋自远方来，不亦乐乎？ Reading is to the mind what exercise is to the body.";
    label(makeRect(10, 250, 145, 100), text, 0, gfx::LineBreakMode::WordWrapping);
    label(makeRect(165, 250, 145, 22), text, 1, gfx::LineBreakMode::TruncatingTail);
    label(makeRect(165, 278, 145, 22), text, 1, gfx::LineBreakMode::TruncatingMiddle);
    auto shadowed = label(makeRect(165, 306, 145, 44), "居中 Centred", 1,
                          gfx::LineBreakMode::TruncatingTail, gfx::TextAlignment::Center);
    shadowed->setShadowColor(Color::colorWithWhite_alpha(0, 0.35));
    shadowed->setShadowOffset(Size{1, 1});
    // Every content mode with a 30 x 20 picture: orange left, blue right.
    auto pc = gfx::ImageContext::imageContextWithSize_opaque_scale(Size{30, 20}, false, 2);
    pc->setFillColor(Color::colorWithHex(0xF39C12));
    pc->fillRect(makeRect(0, 0, 15, 20));
    pc->setFillColor(Color::colorWithHex(0x2980B9));
    pc->fillRect(makeRect(15, 0, 15, 20));
    const auto picture = pc->image();
    for (int mode = 0; mode <= int(ContentMode::BottomRight); ++mode) {
      auto view = ImageView::imageViewWithImage(picture);
      // Seven to a row: mode 8 goes to column 1 of row 1, at (54, 430). The frame is taller than
      // wide and the picture wider than tall, so fitting and filling look different.
      view->setFrame(makeRect(10 + 44 * (mode % 7), 370 + 60 * (mode / 7), 40, 50));
      view->setContentMode(ContentMode(mode));
      view->setBackgroundColor(Color::colorWithHex(0xDDDDDD));
      view->setTag(100 + mode);
      // Aspect fill scales the picture by 2.5 to 75 x 50, which would run 17.5 over each side and
      // into neighbours only 4 away.
      view->setClipsToBounds(true);
      window()->addSubview(view);
    }
  }
};

TEST_F(ViewSheetTest, MatchesItsGoldenPictureAndTree) {
  buildSheet();
  settle();
  const auto sheet = snapshot(*window());
  ASSERT_NE(sheet, nullptr);
  // Saved before the comparisons, so the picture is there to look at when they fail.
  EXPECT_FALSE(saveSnapshot(*window(), "sheet").empty());
  EXPECT_TRUE(testing::matchesGolden(sheet, QV_TESTDATA "/view_sheet.png"));
  EXPECT_TRUE(testing::matchesTextGolden(testing::dumpTree(*window()), QV_TESTDATA "/view_sheet_tree.txt"));
}

// The picture must show what it claims, so a blank or broken golden cannot pass.
TEST_F(ViewSheetTest, ShowsItsParts) {
  buildSheet();
  const auto sheet = snapshot(*window());
  // Takes points and reads the picture at two pixels per point, so y = 108.5 is row 217. The mask
  // drops the top byte; the lowest one is blue, which the brightness checks use.
  auto at = [&](double x, double y) { return sheet->pixelAt(int(x * 2), int(y * 2)) & 0xFFFFFF; };
  EXPECT_EQ(at(11, 31), 0xF2F2F2u) << "the rounded corner is cut";
  EXPECT_EQ(at(80, 40), 0xE9573Fu) << "the stripe inside the rounded box";
  EXPECT_EQ(at(80, 108.5), 0x2EB6AAu) << "the border";
  EXPECT_LT(at(240, 112) & 0xFF, 0xF2u) << "the card's shadow below it";
  EXPECT_EQ(at(27, 137), 0xF2F2F2u) << "the turned box left its upright corner";
  EXPECT_EQ(at(127, 127), 0xF2F2F2u) << "masked to a circle";
  EXPECT_NE(at(160, 160), 0x000000u) << "the gradient shows through the mask";
  EXPECT_NE(at(225, 160), at(235, 160)) << "stripes show through the veil";
  EXPECT_EQ(at(10 + 44 + 20, 372), 0xDDDDDDu) << "aspect fit leaves the top";
  EXPECT_EQ(at(12 + 44 * 2, 372), 0xF39C12u) << "aspect fill covers the corner";
  EXPECT_LT(at(8.75, 10.25) & 0xFF, 0x60u) << "the status bar";
  // Text was drawn in each label.
  for (Rect r : {makeRect(12, 252, 140, 90), makeRect(167, 252, 140, 18), makeRect(167, 280, 140, 18)}) {
    // Half-point steps visit each pixel once: 280 x 36 = 10080 samples in a single-line area, of
    // which more than 100 must be dark.
    int dark = 0;
    for (double y = r.minY(); y < r.maxY(); y += 0.5)
      for (double x = r.minX(); x < r.maxX(); x += 0.5)
        if ((at(x, y) & 0xFF) < 0x80) ++dark;
    EXPECT_GT(dark, 100) << describe(r);
  }
}

}  // namespace
}  // namespace pf::ui
