// The bars of the pushed shell screens as a user sees them: the status bar
// text, the back chevron, the right-hand buttons and the title must stand out
// from the bar they are drawn on, and the title must sit in the middle of the
// bar. Measured on the window's pixels, which are what the screen shows.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/shell/shell_test_support.h"
#include "foundation/qv_global.h"
#include "platform/ui/render.h"
#include "platform/ui/window.h"
#include "ui/qv_color_contrast.h"

namespace {

double contrast(uint32_t a, uint32_t b) {
  return QVContrastRatio(QVRelativeLuminanceOfPixel(a), QVRelativeLuminanceOfPixel(b));
}

// The pixels of a rectangle (in points) that stand out from `ground`.
struct Ink {
  double strongest = 1;  // the highest contrast found
  int count = 0;         // pixels at 3:1 or more
  double minX = 1e9, maxX = -1e9;  // their extent, in points
};

Ink inkIn(const pf::gfx::Image& shot, pf::Rect points, uint32_t ground) {
  const double k = shot.scale();
  Ink ink;
  for (int y = static_cast<int>(points.minY() * k); y < static_cast<int>(points.maxY() * k); ++y) {
    for (int x = static_cast<int>(points.minX() * k); x < static_cast<int>(points.maxX() * k); ++x) {
      const double c = contrast(shot.pixelAt(x, y), ground);
      ink.strongest = std::max(ink.strongest, c);
      if (c < 3) continue;
      ++ink.count;
      ink.minX = std::min(ink.minX, x / k);
      ink.maxX = std::max(ink.maxX, (x + 1) / k);
    }
  }
  return ink;
}

class PushedBarsTest : public shell_test::ShellTest {
 protected:
  // Checks the bar of what the window shows now; `rightButton` when the
  // screen has something on the right of its bar.
  void checkBar(const std::string& name, bool title, bool leftButton, bool rightButton) {
    SCOPED_TRACE(name);
    auto shot = pf::ui::snapshot(*window());
    ASSERT_TRUE(shot);
    EXPECT_FALSE(saveSnapshot(*window(), name).empty());
    const double width = window()->bounds().width();
    // The bar's own colour, where nothing is drawn on it.
    const uint32_t bar = shot->pixelAt(static_cast<int>(width * 0.22 * shot->scale()),
                                       static_cast<int>(22 * shot->scale()));
    const uint32_t underStatusBar = shot->pixelAt(static_cast<int>(width * 0.3 * shot->scale()), 2);

    EXPECT_EQ(pf::ui::statusBarStyle(), QVRelativeLuminanceOfPixel(bar) > 0.18 ? pf::ui::StatusBarStyle::Default
                                                               : pf::ui::StatusBarStyle::LightContent);
    const Ink status = inkIn(*shot, pf::makeRect(0, 0, width, 20), underStatusBar);
    EXPECT_GE(status.strongest, 4.5) << "status bar text against its ground";
    EXPECT_GT(status.count, 40);

    if (leftButton) {
      const Ink chevron = inkIn(*shot, pf::makeRect(0, 20, 50, 44), bar);
      EXPECT_GE(chevron.strongest, 3) << "back chevron against the bar";
      EXPECT_GT(chevron.count, 20);
    }
    if (rightButton) {
      const Ink right = inkIn(*shot, pf::makeRect(width - 60, 20, 60, 44), bar);
      EXPECT_GE(right.strongest, 3) << "right bar button against the bar";
      EXPECT_GT(right.count, 20);
    }
    if (title) {
      const Ink text = inkIn(*shot, pf::makeRect(60, 20, width - 120, 44), bar);
      EXPECT_GE(text.strongest, 4.5) << "title against the bar";
      ASSERT_GT(text.count, 20) << "no title on the bar";
      EXPECT_NEAR((text.minX + text.maxX) / 2, width / 2, 2) << "title centred on the bar";
    }
  }
};

TEST_F(PushedBarsTest, StatusBarButtonsAndTitlesReadOverTheBarAndTitlesAreCentred) {
  QVGlobal::setIsShowUMRecommand(false);  // the stored flag hides: the "推荐" button shows
  installRoot();
  advance(1);
  checkBar("personal_tab", false, false, true);  // the settings gear

  struct Case {
    const char* className;
    bool rightButton;
  };
  for (const Case& c : {Case{"QVSetViewController", false}, Case{"QVAboutViewController", true},
                        Case{"QVPersonHelpViewController", false},
                        Case{"QVAppRecommendViewController", false}}) {
    auto screen = pushScreen<pf::ui::ViewController>(c.className);
    ASSERT_TRUE(screen) << c.className;
    checkBar(c.className, true, true, c.rightButton);
    personalTab()->popViewControllerAnimated(false);
    advance(1);
  }
}

}  // namespace
