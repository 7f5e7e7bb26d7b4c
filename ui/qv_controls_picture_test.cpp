// Pictures of the small controls with real text, for a person to look at
// under snapshots/ in the build folder, each checked for what it shows.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/qv_font.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/render.h"
#include "ui/qv_book_reviews_superscript.h"
#include "ui/qv_border_view.h"
#include "ui/qv_check_box.h"
#include "ui/qv_navigation_bar_button.h"
#include "ui/qv_picture_checks.h"
#include "ui/qv_segment_view.h"

namespace {

using pf::makeRect;
using pf::gfx::Color;

// Shared steps of the tests below: build controls on a stage, call save once they are all in
// place, then count pixels of the returned picture inside areas that frameIn gives in the stage's
// own coordinates.
class QVControlsPictureTest : public pf::testing::UiPangoTest {
 protected:
  // Each stage is 320 wide, starts at the window's origin and is added to the window, so a test
  // that needs two of them side by side has to move one.
  pf::Ref<pf::ui::View> stage(double height, uint32_t colour = 0xffffff) {
    auto v = pf::ui::View::viewWithFrame(makeRect(0, 0, 320, height));
    v->setBackgroundColor(Color::colorWithHex(colour));
    window()->addSubview(v);
    return v;
  }
  // Saves the picture for a person and answers it: every control and text
  // in it must show.
  pf::Ref<pf::gfx::Image> save(pf::ui::View& view, const std::string& name, bool everyControlShows = true) {
    // QVCheckBox takes its picture and text colour only in layoutSubviews, so pending layout is
    // done before anything is drawn.
    view.layoutIfNeeded();
    EXPECT_FALSE(saveSnapshot(view, name).empty()) << name;
    auto image = pf::ui::snapshot(view);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
    // method has to return the image. A null image fails here and skips the check below.
    EXPECT_NE(image, nullptr);
    if (image && everyControlShows) { EXPECT_TRUE(qv_picture::everyControlAndTextShows(image, view)) << name; }
    return image;
  }
};

TEST_F(QVControlsPictureTest, BarButtons) {
  // The green and text styles on a light bar, the white ones (the pencil
  // of 更多书评 among them) on a green bar.
  auto light = stage(44, 0xf7f7f7);
  auto dark = stage(44, 0x2eb6aa);
  // Sits 6 points under the light bar, which ends at 44; 50 + 44 gives the 94 points of the view
  // that holds both.
  dark->setFrame(makeRect(0, 50, 320, 44));
  const std::vector<unsigned> lightStyles{1, 2, 5, 11, 0};
  const std::vector<unsigned> darkStyles{3, 4, 6, 7, 8, 9, 10};
  // Buttons are 44 wide and start at 8, so the seven of the dark bar end at 8 + 7 * 44 = 316,
  // still inside the 320 points.
  for (size_t i = 0; i < lightStyles.size(); ++i) {
    light->addSubview(QVNavigationBarButton::buttonWithFrame(makeRect(8 + 44.0 * i, 0, 44, 44), lightStyles[i]));
  }
  for (size_t i = 0; i < darkStyles.size(); ++i) {
    dark->addSubview(QVNavigationBarButton::buttonWithFrame(makeRect(8 + 44.0 * i, 0, 44, 44), darkStyles[i]));
  }
  // Both bars go under one view, so that a single picture covers them and frameIn can place every
  // button in it.
  auto both = stage(94, 0xffffff);
  both->addSubview(light);
  both->addSubview(dark);
  // The general check is turned off since the blank style 0 would fail it; the loop measures each
  // button instead.
  auto image = save(*both, "bar_buttons", false);
  // Each look shows on its bar; style 0 is blank by design.
  for (const auto& bar : {light, dark}) {
    for (const auto& sub : bar->subviews()) {
      auto button = std::dynamic_pointer_cast<QVNavigationBarButton>(sub);
      ASSERT_NE(button, nullptr);
      const double contrast = qv_picture::contrastIn(image, qv_picture::frameIn(*button, *both));
      if (button->style() == 0) {
        EXPECT_LT(contrast, qv_picture::kMinContrast) << "style 0";
      } else {
        EXPECT_GE(contrast, qv_picture::kMinContrast) << "style " << button->style();
      }
    }
  }
}

TEST_F(QVControlsPictureTest, SegmentViews) {
  auto s = stage(110);
  auto plain = QVSegmentView::segmentViewWithFrame(makeRect(20, 15, 280, 30), 3);
  plain->setTitleArray({pf::String("全部"), pf::String("已购"), pf::String("借阅")});
  plain->setSelectedIndex(0);
  s->addSubview(plain);
  const auto green = Color::colorWithHex(0x2eb6aa);
  auto shelf = QVSegmentView::segmentViewWithFrame(makeRect(60, 65, 200, 30), 2, Color::whiteColor(),
                                                   green, green, Color::whiteColor());
  shelf->setTitleArray({pf::String("已购"), pf::String("借阅")});
  shelf->setTitleFont(QVFont::systemFontOfSize(14));
  shelf->setSelectedIndex(1);
  s->addSubview(shelf);
  auto image = save(*s, "segment_views");
  // The shelf's chosen half is green and the other white.
  const pf::Rect f = qv_picture::frameIn(*shelf, *s);
  // Each half is taken 4 points in from its edges, to keep the outline and the dividing line out
  // of the count. With the shelf at (60, 65, 200, 30) the left area is (64, 69, 92, 22) and the
  // right one (164, 69, 92, 22).
  const pf::Rect left = makeRect(f.minX() + 4, f.minY() + 4, f.width() / 2 - 8, f.height() - 8);
  const pf::Rect right = makeRect(f.minX() + f.width() / 2 + 4, f.minY() + 4, f.width() / 2 - 8, f.height() - 8);
  // Index 1 is chosen, so the right half must lead. The margin of 200 asks for a filled half,
  // which a few green pixels of a title could not give.
  EXPECT_GT(qv_picture::pixelsNear(image, right, 0x2eb6aa), qv_picture::pixelsNear(image, left, 0x2eb6aa) + 200);
}

TEST_F(QVControlsPictureTest, CheckBoxes) {
  auto s = stage(90);
  auto off = QVCheckBox::checkBoxWithFrame(makeRect(20, 10, 280, 30));
  off->setText(pf::String("同时删除云书架上的书"));
  auto on = QVCheckBox::checkBoxWithFrame(makeRect(20, 50, 280, 30));
  on->setText(pf::String("同步阅读进度"));
  on->setChecked(true);
  s->addSubview(off);
  s->addSubview(on);
  auto image = save(*s, "check_boxes");
  // The ticked box draws a mark the empty one has not: their left 30
  // points (the box) differ.
  auto box = [&](const pf::Ref<QVCheckBox>& b) {
    const pf::Rect f = qv_picture::frameIn(*b, *s);
    size_t dark = 0;
    // Adds one for each pixel with a luma under 200, which leaves the white ground out of the
    // count.
    qv_picture::forPixels(image, makeRect(f.minX(), f.minY(), 30, f.height()),
                          [&](int, int, uint32_t p) { dark += qv_picture::luma(p) < 200; });
    return dark;
  };
  // Asks only that the two counts differ, so the test does not depend on which of the pictures is
  // the darker.
  EXPECT_NE(box(on), box(off));
}

TEST_F(QVControlsPictureTest, BorderedViewsAndButtons) {
  auto s = stage(80);
  // Only the inner colour is set here, and the general check in save is the one this view gets;
  // the measurements further down are of the button.
  auto view = QVBorderView::viewWithFrame(makeRect(20, 15, 120, 50));
  view->setInnerColor(Color::colorWithHex(0xf2f2f2));
  s->addSubview(view);
  // Corner radius 6 and border width 2; the areas measured below depend on both numbers.
  auto button = pf::make<QVBorderButton>(&QVBorderButton::initWithFrame_cornerRadius_borderWidth,
                                         makeRect(170, 20, 120, 40), 6.0, 2.0);
  button->setBorderColor(Color::colorWithHex(0x2eb6aa));
  button->setInnerColor(Color::whiteColor());
  button->setTitle_forState(pf::String("免费试读"), pf::ui::ControlStateNormal);
  button->setTitleColor_forState(Color::colorWithHex(0x2eb6aa), pf::ui::ControlStateNormal);
  button->titleLabel()->setFont(QVFont::systemFontOfSize(15));
  s->addSubview(button);
  auto image = save(*s, "bordered_views");
  const pf::Rect f = qv_picture::frameIn(*button, *s);
  // The strip is as high as the border is wide and leaves out 10 points at each end, clear of the
  // 6 point corners: for the button at (170, 20, 120, 40) it is (180, 20, 100, 2).
  EXPECT_GT(qv_picture::pixelsNear(image, makeRect(f.minX() + 10, f.minY(), f.width() - 20, 2), 0x2eb6aa), 40u)
      << "the green border along the top";
  // The area starts 8 points in from the top, well past the border, so green found here comes from
  // the title. The wide tolerance of 60 takes in glyph edges blended with the white.
  EXPECT_GT(qv_picture::pixelsNear(image, makeRect(f.minX() + 20, f.minY() + 8, f.width() - 40, f.height() - 16), 0x2eb6aa, 60), 20u)
      << "the green title inside";
}

TEST_F(QVControlsPictureTest, Badges) {
  auto s = stage(49, 0xf7f7f7);
  // One digit, two digits, the last value before the text changes, and one beyond it that shows as
  // 99+.
  const unsigned values[] = {1, 12, 99, 150};
  for (int i = 0; i < 4; ++i) {
    // Five tabs of 64 points fill the 320 of the stage. Each must get exactly two subviews, the
    // icon first and the badge second, because the loop at the end takes the badge as parts[1].
    auto tab = pf::ui::View::viewWithFrame(makeRect(64.0 * i, 0, 64, 49));
    auto icon = pf::ui::View::viewWithFrame(makeRect(20, 8, 24, 24));
    icon->setBackgroundColor(Color::colorWithHex(0xb0b0b0));
    tab->addSubview(icon);
    auto badge = QVBookReviewsSuperscript::superscript();
    badge->setILeftTop({38, 3});
    badge->setISuperscriptValue(values[i]);
    tab->addSubview(badge);
    s->addSubview(tab);
  }
  auto dotTab = pf::ui::View::viewWithFrame(makeRect(256, 0, 64, 49));
  auto icon = pf::ui::View::viewWithFrame(makeRect(20, 8, 24, 24));
  icon->setBackgroundColor(Color::colorWithHex(0xb0b0b0));
  dotTab->addSubview(icon);
  auto dot = QVBookReviewsSuperscript::superscript();
  // Style 1 is the dot: its value of 3 must not appear as text, which the loop checks by finding
  // no white inside.
  dot->setSuperscriptStyle(1);
  dot->setILeftTop({40, 5});
  dot->setISuperscriptValue(3);
  dotTab->addSubview(dot);
  s->addSubview(dotTab);
  // Drawn, not labels: the picture itself is checked.
  auto image = save(*s, "badges", false);
  // Each number badge is a red capsule with white text inside; the dot is
  // red without any.
  for (const auto& tab : s->subviews()) {
    const auto& parts = tab->subviews();
    // Stops the test before parts[1] is read from a tab that is built differently.
    ASSERT_EQ(parts.size(), 2u);
    auto badge = std::dynamic_pointer_cast<QVBookReviewsSuperscript>(parts[1]);
    ASSERT_TRUE(badge);
    const pf::Rect f = qv_picture::frameIn(*badge, *s);
    // Taken 4 points in on every side: a number badge 20 high leaves 12 for its text, and the 9 by
    // 9 dot leaves the single point at its centre.
    const pf::Rect inner = makeRect(f.minX() + 4, f.minY() + 4, f.width() - 8, f.height() - 8);
    EXPECT_GT(qv_picture::pixelsNear(image, f, 0xfd595d, 8), 20u) << badge->iSuperscriptValue();
    if (badge->superscriptStyle() == QVBookReviewsSuperscript::kStyleNumber) {
      EXPECT_EQ(f.height(), 20);
      EXPECT_GT(qv_picture::pixelsNear(image, inner, 0xffffff, 40), 8u) << "the text of " << badge->iSuperscriptValue();
    } else {
      EXPECT_EQ(f.size, (pf::Size{9, 9}));
      EXPECT_EQ(qv_picture::pixelsNear(image, inner, 0xffffff, 40), 0u) << "the dot";
    }
  }
  // The fourth tab holds the value 150. Number badges are 20 high, so a width over 20 shows that
  // the capsule has stretched for its text.
  EXPECT_GT(s->subviews()[3]->subviews()[1]->frame().width(), 20) << "99+ is wider";
}

}  // namespace
