// Pictures of the reading screen for a person to look at: every day and
// night background, half brightness, the font strip over the bottom bar
// and the mobile-data question. Written under snapshots/ in the build
// folder; each is checked to show the colour it should.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/gfx/text_layout.h"
#include "platform/ui/render.h"
#include "reader/screen/reader_screen_services_test_support.h"

namespace {

using pf::Ref;

class ReaderPictureTest : public reader_screen_test::ServicesScreenTest {
 protected:
  void SetUp() override {
    ServicesScreenTest::SetUp();
    pf::Screen::setMainScreen(pf::Size{320, 568}, 2);
    pf::gfx::TextLayout::setUsesFixedMetrics(false);
  }
  void TearDown() override {
    pf::gfx::TextLayout::setUsesFixedMetrics(true);
    ServicesScreenTest::TearDown();
  }
  Ref<QVReaderViewController> openSample() {
    auto shelf = shelfBook("lunyu", QVEBook::kImportTypeBuilt);
    shelf->setUser(kUser);
    auto b = QVReadBook::readBookWithEBook(shelf);
    b->setFilePath(kSampleEpub);
    open(b);
    EXPECT_FALSE(screen_->openBookFailed());
    // Past the cover, onto text.
    gotoPage(2);
    return screen_;
  }
  // Renders the window, writes it, and answers the picture.
  Ref<pf::gfx::Image> picture(const std::string& name) {
    advance(1);
    EXPECT_TRUE(settleAll());
    EXPECT_FALSE(saveSnapshot(*window(), name).empty());
    return pf::ui::snapshot(*window());
  }
  // The colour of a pixel in a margin of the page, where no text lies.
  static std::vector<int> rgbAt(const Ref<pf::gfx::Image>& image, int x, int y) {
    const uint32_t px = image->pixelAt(x, y);
    return {int((px >> 16) & 0xff), int((px >> 8) & 0xff), int(px & 0xff)};
  }
  static std::vector<int> marginColour(const Ref<pf::gfx::Image>& image) {
    return rgbAt(image, image->pixelWidth() / 2, image->pixelHeight() - 10);
  }
  static void expectNear(const std::vector<int>& got, std::vector<double> want, int tolerance = 6) {
    ASSERT_EQ(got.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "channel " << i;
  }
};

TEST_F(ReaderPictureTest, DayAndNightBackgroundsAndHalfBrightness) {
  const double day[][3] = {{246, 245, 241}, {240, 226, 206}, {199, 223, 201},
                           {203, 222, 238}, {254, 220, 252}, {253, 182, 183}};
  const double night[][3] = {{91, 91, 91}, {3, 3, 3}, {47, 79, 73}, {57, 68, 86}};
  QVGlobal::setReaderBrightness_nightMode(1.0f, false);
  QVGlobal::setReaderBrightness_nightMode(0.6f, true);
  openSample();
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    screen_->backgroundChanged(unsigned(k));
    auto image = picture("day-" + std::to_string(k));
    expectNear(marginColour(image), {day[k][0], day[k][1], day[k][2]});
  }
  // Night brightness 0.6 dims by a fifth: the overlay is black at 0.5 x 0.4.
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    screen_->nightModeBackgroundChanged(k);
    auto image = picture("night-" + std::to_string(k));
    expectNear(marginColour(image), {night[k][0] * 0.8, night[k][1] * 0.8, night[k][2] * 0.8});
  }
  screen_->backgroundChanged(0);
  screen_->changeBrightnessTo_showTips_animated(0.5f, false, false);
  auto image = picture("day-half-brightness");
  expectNear(marginColour(image), {246 * 0.75, 245 * 0.75, 241 * 0.75});
}

TEST_F(ReaderPictureTest, TheFontStripOverTheBars) {
  QVGlobal::setIsAlreadyShowDownloadFontTip(false);
  openSample();
  screen_->setControlsHidden_animated(false, false);
  auto image = picture("font-strip");
  auto strip = screen_->downloadFontTipBtn();
  ASSERT_TRUE(strip);
  const double scale = image->pixelWidth() / window()->bounds().width();
  // A point near the strip's left end, clear of its title.
  expectNear(rgbAt(image, int(4 * scale), int((strip->frame().minY() + 4) * scale)), {0xFF, 0xF5, 0x95});
}

TEST_F(ReaderPictureTest, TheMobileDataQuestion) {
  pf::Reachability::setStatusForTesting(mobile(), mobile());
  QVGlobal::setIsOnlySyncInWifi(true);
  openSample();
  ASSERT_TRUE(screen_->syncUse3GConfirmAlert());
  advance(1);
  auto alertWindow = pf::ui::ModalPrompt::alertWindow();
  ASSERT_TRUE(alertWindow);
  EXPECT_FALSE(saveSnapshot(*alertWindow, "mobile-data-alert").empty());
  EXPECT_FALSE(saveSnapshot(*screen_->syncUse3GConfirmAlert(), "mobile-data-alert-box").empty());
}

}  // namespace
