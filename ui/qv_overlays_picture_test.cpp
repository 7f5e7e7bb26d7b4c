// Pictures of the menus and the loading box with real text, for a person to
// look at under snapshots/ in the build folder, each checked for what it
// shows.
#include <gtest/gtest.h>

#include <functional>

#include "platform/testing/ui_test.h"
#include "platform/ui/render.h"
#include "ui/qv_alert_view.h"
#include "ui/qv_loading_hud.h"
#include "ui/qv_menu_sheet.h"
#include "ui/qv_paged_menu_bar.h"
#include "ui/qv_picture_checks.h"
#include "ui/qv_spinning_circle_view.h"

namespace {

using pf::makeRect;
using Titles = std::vector<pf::String>;

class QVOverlaysPictureTest : public pf::testing::UiPangoTest {
 protected:
  // Something behind the overlay, so the dimming shows.
  void fillScreen() {
    auto content = pf::ui::View::viewWithFrame(window()->bounds());
    content->setBackgroundColor(pf::gfx::Color::colorWithHex(0xf2f2f2));
    for (int i = 0; i < 6; ++i) {
      auto label = pf::ui::Label::labelWithFrame(makeRect(20, 80 + 60.0 * i, 280, 30));
      label->setText(pf::String("书架上的第 " + std::to_string(i + 1) + " 本书"));
      content->addSubview(label);
    }
    window()->addSubview(content);
  }
  // Saves the screen for a person and answers it: every control and text
  // on it must show, inside the screen.
  pf::Ref<pf::gfx::Image> save(const std::string& name,
                                const std::function<bool(const pf::ui::View&)>& leaveOut = nullptr) {
    window()->layoutIfNeeded();
    EXPECT_FALSE(saveSnapshot(*window(), name).empty()) << name;
    auto image = pf::ui::snapshot(*window());
    EXPECT_NE(image, nullptr);
    if (image) { EXPECT_TRUE(qv_picture::everyControlAndTextShows(image, *window(), leaveOut)) << name; }
    return image;
  }
};

TEST_F(QVOverlaysPictureTest, MenuSheets) {
  struct Sheet {
    const char* name;
    std::optional<pf::String> title, destructive;
    std::optional<Titles> others;
    std::optional<pf::String> cancel;
  };
  const Sheet sheets[] = {
      {"menu_sheet_title_two_others_cancel", pf::String("更换头像"), std::nullopt,
       Titles{"拍照", "从相册选择"}, pf::String("取消")},
      {"menu_sheet_four_others_cancel", std::nullopt, std::nullopt,
       Titles{"新建分组", "导入本地书籍", "Wi-Fi 传书", "整理书架"}, pf::String("取消")},
      {"menu_sheet_cancel_only", std::nullopt, std::nullopt, std::nullopt, pf::String("取消")},
      {"menu_sheet_destructive", pf::String("删除后无法恢复"), pf::String("删除"), Titles{"移到分组"},
       pf::String("取消")},
  };
  for (const auto& s : sheets) {
    fillScreen();
    auto sheet = QVMenuSheet::sheetWithTitle_delegate_cancelButtonTitle_destructiveButtonTitle_otherButtonTitles(
        s.title, {}, s.cancel, s.destructive, s.others);
    sheet->showInView(window());
    advance(QVMenuSheet::kSlideDuration);
    auto image = save(s.name);
    // The screen above the panel is dimmed; the panel sits on the bottom
    // edge, as tall as the sheet says.
    const double panelTop = window()->bounds().height() - sheet->QVMenuSheetHeight();
    EXPECT_LT(qv_picture::luma(image->pixelAt(20, 20)), 0.7 * 0xf2) << s.name;
    EXPECT_GT(qv_picture::pixelsNear(image, makeRect(0, panelTop + 2, 10, sheet->QVMenuSheetHeight() - 4), 0x1c2222, 12),
              100u) << s.name;
    EXPECT_LT(qv_picture::pixelsNear(image, makeRect(0, panelTop - 12, 10, 10), 0x1c2222, 12), 10u) << s.name;
    sheet->removeFromSuperview();
  }
}

TEST_F(QVOverlaysPictureTest, Alerts) {
  fillScreen();
  auto alert = QVAlertView::alertWithTitle_message_cancelButtonTitle_otherButtonTitles(
      "借阅已到期", "《论语》的借阅已到期，是否续借？", pf::String("取消"), {pf::String("续借")});
  alert->setAlertClickBlock([](QVAlertView&, int64_t) {});
  alert->show();
  advance(1);
  EXPECT_FALSE(saveSnapshot(*window(), "alert").empty());
  ASSERT_TRUE(tapAlertButton(0));
  advance(1);

  auto listener = pf::make<QVCheckboxAlertDelegate>();
  auto boxed = UIAlertView_Checkbox::
      alertViewContainCheckboxWithTitle_message_delegate_cancelButtonTitle_positiveButtonTitle_checkboxTitle(
          "删除书籍", "确定删除选中的书籍吗？", listener, pf::String("取消"), pf::String("删除"),
          "同时删除本地文件");
  UIAlertView_Checkbox::checkboxOfAlert(*boxed)->setChecked(true);
  boxed->show();
  advance(1);
  EXPECT_FALSE(saveSnapshot(*window(), "checkbox_alert").empty());
}

TEST_F(QVOverlaysPictureTest, LoadingBoxes) {
  fillScreen();
  auto hud = QVLoadingHUD::hudWithView(window());
  window()->addSubview(hud);
  hud->setCaption("正在努力加载中...");
  hud->show();
  advance(QVLoadingHUD::kFadeDuration);
  save("hud_caption");
  const size_t greenBefore = qv_picture::pixelsNear(pf::ui::snapshot(*window()), window()->bounds(), 0x2eb6aa, 16);

  // A tip with a picture in place of the indicator.
  hud->setActivityIndicatorOn(false);
  hud->setImage(pf::gfx::Image::imageWithColor_size(pf::gfx::Color::colorWithHex(0x2eb6aa), {32, 32}, 2));
  hud->setCaption("已加入书架");
  hud->show();
  auto tip = save("hud_tip_with_picture");
  // The 32-point green square in place of the indicator.
  EXPECT_GT(qv_picture::pixelsNear(tip, window()->bounds(), 0x2eb6aa, 16), greenBefore + 32 * 32 * 2);

  // The spinning circle as the box's own view, caught midway through a turn.
  auto circle = QVSpinningCircleView::viewWithCircleSize(QVSpinningCircleSizeDefault);
  circle->setColor(pf::gfx::Color::colorWithHex(0x01ae8b));
  circle->setSpeed(0.55);
  hud->setCustomView(circle);
  hud->setCaption("正在同步");
  hud->show();
  advance(0.55 / 3);
  save("hud_spinning_circle");
}

TEST_F(QVOverlaysPictureTest, PagedMenuBars) {
  const char* names[] = {"微信好友", "朋友圈", "新浪微博", "QQ 空间", "腾讯微博", "邮件", "复制链接"};
  const uint32_t colours[] = {0x44b549, 0x7bc043, 0xe6162d, 0xf5b000, 0x2d8fe0, 0x8a8a8a, 0x2eb6aa};
  for (int count : {4, 7}) {
    fillScreen();
    std::vector<pf::Ref<QVPagedMenuBarItem>> items;
    for (int i = 0; i < count; ++i) {
      items.push_back(QVPagedMenuBarItem::itemWithTitle_target_image_action(
          names[i], nullptr,
          pf::gfx::Image::imageWithColor_size(pf::gfx::Color::colorWithHex(colours[i]), {36, 36}, 2),
          pf::ui::Action()));
    }
    auto bar = QVPagedMenuBar::menuBar();
    bar->setTintColor(pf::gfx::Color::colorWithHex(0xfafafa));
    bar->setItems(items);
    bar->show();
    advance(QVPagedMenuBar::kSlideDuration);
    auto image = save("paged_menu_bar_" + std::to_string(count));
    // The first page's pictures show, each in its own colour; a seventh
    // waits on the second page.
    for (int i = 0; i < count; ++i) {
      const size_t seen = qv_picture::pixelsNear(image, window()->bounds(), colours[i], 8);
      if (i < QVPagedMenuBar::kItemsPerPage) {
        EXPECT_GT(seen, 36u * 36u) << names[i];
      } else {
        EXPECT_EQ(seen, 0u) << names[i];
      }
    }
    // Seven items take two pages: a dot for each on the light bar, the
    // current one darker.
    const auto& dots = bar->pageControl();
    ASSERT_EQ(dots->isHidden(), count <= QVPagedMenuBar::kItemsPerPage);
    if (!dots->isHidden()) {
      const double barLuma = qv_picture::luma(0xfafafa);
      double dotLuma[2];
      for (int page : {0, 1}) {
        const pf::Rect dot = dots->convertRect_toView(dots->dotRectForPage(page), window().get());
        const pf::Rect middle = makeRect(dot.minX() + dot.width() / 2 - 1, dot.minY() + dot.height() / 2 - 1, 2, 2);
        double sum = 0;
        size_t n = 0;
        qv_picture::forPixels(image, middle, [&](int, int, uint32_t p) {
          sum += qv_picture::luma(p);
          ++n;
        });
        ASSERT_GT(n, 0u);
        dotLuma[page] = sum / static_cast<double>(n);
        EXPECT_GT(barLuma - dotLuma[page], qv_picture::kMinContrast) << "dot " << page;
      }
      EXPECT_LT(dotLuma[0], dotLuma[1] - qv_picture::kMinContrast) << "the current dot stands out";
    }
    bar->dismiss();
    advance(QVPagedMenuBar::kSlideDuration + 0.01);
  }
}

}  // namespace
