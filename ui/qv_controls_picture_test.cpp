// Pictures of the small controls with real text, for a person to look at
// under snapshots/ in the build folder.
#include <gtest/gtest.h>

#include "foundation/qv_font.h"
#include "platform/testing/ui_test.h"
#include "ui/qv_book_reviews_superscript.h"
#include "ui/qv_border_view.h"
#include "ui/qv_check_box.h"
#include "ui/qv_navigation_bar_button.h"
#include "ui/qv_segment_view.h"

namespace {

using pf::makeRect;
using pf::gfx::Color;

class QVControlsPictureTest : public pf::testing::UiPangoTest {
 protected:
  pf::Ref<pf::ui::View> stage(double height, uint32_t colour = 0xffffff) {
    auto v = pf::ui::View::viewWithFrame(makeRect(0, 0, 320, height));
    v->setBackgroundColor(Color::colorWithHex(colour));
    window()->addSubview(v);
    return v;
  }
  void save(pf::ui::View& view, const std::string& name) {
    view.layoutIfNeeded();
    EXPECT_FALSE(saveSnapshot(view, name).empty()) << name;
  }
};

TEST_F(QVControlsPictureTest, BarButtons) {
  // The green and text styles on a light bar, the white ones on a green bar.
  auto light = stage(44, 0xf7f7f7);
  auto dark = stage(44, 0x2eb6aa);
  dark->setFrame(makeRect(0, 50, 320, 44));
  const unsigned lightStyles[] = {1, 2, 4, 5, 11, 0};
  const unsigned darkStyles[] = {3, 6, 7, 8, 9, 10};
  for (int i = 0; i < 6; ++i) {
    light->addSubview(QVNavigationBarButton::buttonWithFrame(makeRect(8 + 50.0 * i, 0, 44, 44), lightStyles[i]));
    dark->addSubview(QVNavigationBarButton::buttonWithFrame(makeRect(8 + 50.0 * i, 0, 44, 44), darkStyles[i]));
  }
  auto both = stage(94, 0xffffff);
  both->addSubview(light);
  both->addSubview(dark);
  save(*both, "bar_buttons");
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
  save(*s, "segment_views");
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
  save(*s, "check_boxes");
}

TEST_F(QVControlsPictureTest, BorderedViewsAndButtons) {
  auto s = stage(80);
  auto view = QVBorderView::viewWithFrame(makeRect(20, 15, 120, 50));
  view->setInnerColor(Color::colorWithHex(0xf2f2f2));
  s->addSubview(view);
  auto button = pf::make<QVBorderButton>(&QVBorderButton::initWithFrame_cornerRadius_borderWidth,
                                         makeRect(170, 20, 120, 40), 6.0, 2.0);
  button->setBorderColor(Color::colorWithHex(0x2eb6aa));
  button->setInnerColor(Color::whiteColor());
  button->setTitle_forState(pf::String("免费试读"), pf::ui::ControlStateNormal);
  button->setTitleColor_forState(Color::colorWithHex(0x2eb6aa), pf::ui::ControlStateNormal);
  button->titleLabel()->setFont(QVFont::systemFontOfSize(15));
  s->addSubview(button);
  save(*s, "bordered_views");
}

TEST_F(QVControlsPictureTest, Badges) {
  auto s = stage(49, 0xf7f7f7);
  const unsigned values[] = {1, 12, 99, 150};
  for (int i = 0; i < 4; ++i) {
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
  dot->setSuperscriptStyle(1);
  dot->setILeftTop({40, 5});
  dot->setISuperscriptValue(3);
  dotTab->addSubview(dot);
  s->addSubview(dotTab);
  save(*s, "badges");
}

}  // namespace
