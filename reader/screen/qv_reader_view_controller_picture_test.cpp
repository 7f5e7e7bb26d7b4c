// Pictures for a person to look at: the bars over a page, the first-use
// tips, and the side panel half and fully out, with real text.
#include <gtest/gtest.h>

#include "foundation/qv_global.h"
#include "platform/gfx/text_layout.h"
#include "platform/testing/touches.h"
#include "platform/ui/render.h"
#include "reader/screen/reader_screen_test_support.h"

namespace {

using pf::Ref;

class ReaderPicturesTest : public reader_screen_test::ReaderScreenTest {
 protected:
  void SetUp() override {
    ReaderScreenTest::SetUp();
    pf::gfx::TextLayout::setUsesFixedMetrics(false);
    // Pages as large as the window.
    pf::Screen::setMainScreen(pf::Size{320, 568}, 2);
  }
  void TearDown() override {
    pf::gfx::TextLayout::setUsesFixedMetrics(true);
    ReaderScreenTest::TearDown();
  }

  // The window's picture, written under `name`; its pixel at `at` (points)
  // as 0xRRGGBB.
  uint32_t picture(const std::string& name, pf::Point at) {
    EXPECT_FALSE(saveSnapshot(*window(), name).empty());
    auto image = pf::ui::snapshot(*window());
    if (!image) return 0;
    const uint32_t pixel = image->pixelAt(int(at.x * image->scale()), int(at.y * image->scale()));
    return pixel & 0xffffff;
  }
};

TEST_F(ReaderPicturesTest, BarsTipsAndThePanel) {
  QVGlobal::setHasOpenNewReader(false);
  open(book("lunyu", kSampleEpub, QVEBook::kImportTypeBuilt, 2));
  // The reader tip: its darker middle third over the page.
  const uint32_t side = picture("reader-tip", {20, 100});
  const uint32_t middle = picture("reader-tip", {160, 100});
  EXPECT_LT(middle & 0xff, side & 0xff);
  screen_->contentViewController()->addBookmarkForCurPage();
  screen_->curPageBookmarkStateChanged(true);
  advance(6);

  // The bars over a page, the settings tip pointing at its button.
  tap({160, 300});
  advance(1);
  ASSERT_FALSE(screen_->toolBarHidden());
  picture("settings-tip", {160, 200});
  tap(screen_->settingBtn()->convertPoint_toView({20, 18}, nullptr));
  advance(1);
  // Both bars in their colour (the top one under the status bar too).
  EXPECT_EQ(picture("bars", {200, 10}), 0x242424u);
  EXPECT_EQ(picture("bars", {200, 568 - 5}), 0x242424u);

  // The slider dragged, with the chapter preview above the bar.
  screen_->progressSlider()->setEnableActions(true);
  const auto& thumb = static_cast<const pf::ui::Slider&>(*screen_->progressSlider()).thumbView();
  const pf::Point from = thumb->convertPoint_toView({thumb->bounds().width() / 2, thumb->bounds().height() / 2},
                                                    nullptr);
  {
    pf::testing::Finger finger(*window(), from);
    advance(0.05);
    finger.moveTo({from.x + 90, from.y});
    ASSERT_TRUE(screen_->chapterPreviewView());
    advance(0.1);
    picture("slider-preview", {160, 400});
    finger.lift();
  }
  advance(1);
  ASSERT_TRUE(settleAll());

  // The side panel half and fully out, the pages pushed aside.
  screen_->setControlsHidden_animated(true, false);
  screen_->resetLeftViewFrameWithOffsetX_animated(160, false);
  picture("panel-half", {0, 0});
  screen_->resetLeftViewFrameWithOffsetX_animated(-160, false);
  screen_->showLeftView();
  advance(1);
  EXPECT_EQ(screen_->leftViewController()->view()->frame().minX(), 0);
  picture("panel-open", {0, 0});
  closeScreen();
}

}  // namespace
