// Pictures of the settings screens, written for a person to look at under
// snapshots/ in the build folder (the quick panel by day and by night over a
// page of that colour, the further settings and the font list with a font
// in every state) and read back for what they must show. Text is set with
// Pango and the installed fonts.
#include <gtest/gtest.h>

#include <string>

#include "foundation/qv_functions.h"
#include "foundation/qv_global.h"
#include "foundation/qv_sandbox.h"
#include "platform/core/path.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/render.h"
#include "platform/ui/navigation_controller.h"
#include "reader/settings/qv_font_list_view_controller.h"
#include "reader/settings/qv_more_setting_view_controller.h"
#include "reader/settings/qv_reader_setting_view_controller.h"

namespace {

using pf::Ref;

class Ignore : public pf::Object, public QVReaderSettingDelegate, public QVMoreSettingDelegate {
 public:
  std::string className() const override { return "Ignore"; }
  void brightNessChanged(float) override {}
  void zoomFont() override {}
  void shrinkFont() override {}
  void backgroundChanged(unsigned) override {}
  void showMoreSettingView() override {}
  void fontChanged(unsigned) override {}
  void pageFlipAnimationChanged(int) override {}
  void nightModeBackgroundChanged(int) override {}
};

class SettingsPictureTest : public pf::testing::UiPangoTest {
 protected:
  void SetUp() override {
    UiPangoTest::SetUp();
    registerReaderSettingsClasses();
    delegate_ = pf::make<Ignore>();
  }
  Ref<Ignore> delegate_;

  // Pixels of the window, in a rectangle of a view (points), darker than
  // mid grey: text and icons over the white rows.
  int ink(const pf::ui::View& view, const pf::Rect& area) {
    const auto image = pf::ui::snapshot(*window());
    const pf::Rect r = view.convertRect_toView(area, window().get());
    const double scale = image->scale();
    int n = 0;
    for (int y = int(r.minY() * scale); y < int(r.maxY() * scale); ++y) {
      for (int x = int(r.minX() * scale); x < int(r.maxX() * scale); ++x) {
        const uint32_t px = image->pixelAt(x, y);
        if (((px >> 16) & 0xFF) < 0x80 && ((px >> 8) & 0xFF) < 0x80 && (px & 0xFF) < 0x80) ++n;
      }
    }
    return n;
  }
};

TEST_F(SettingsPictureTest, QuickPanelByDayAndByNight) {
  struct Case {
    bool night;
    const char* page;
    float brightness;
    const char* name;
  };
  for (const Case& c : {Case{false, "#F0E2CE", 0.7f, "panel_day"}, Case{true, "#2F4F49", 0.3f, "panel_night"}}) {
    QVGlobal::setReaderNightModeState(c.night);
    QVGlobal::setReaderBackgroundIndex_nightMode(1, false);
    window()->setBackgroundColor(QVColorFromHexString(std::string(c.page)));
    auto panel = pf::make<QVReaderSettingViewController>(&QVReaderSettingViewController::init);
    panel->setDelegate(delegate_);
    panel->view()->setFrame(window()->bounds());
    panel->setBrightness(c.brightness);
    panel->setIsNightMode(c.night);
    window()->addSubview(panel->view());
    window()->layoutIfNeeded();
    EXPECT_FALSE(saveSnapshot(*window(), c.name).empty());
    panel->view()->removeFromSuperview();
  }
}

TEST_F(SettingsPictureTest, FurtherSettings) {
  QVGlobal::setReaderNightModeState(true);
  QVGlobal::setReaderBackgroundIndex_nightMode(1, true);
  QVGlobal::setReaderPageFlipAnimationType(1);
  auto more = pf::make<QVMoreSettingViewController>(&QVMoreSettingViewController::init);
  more->setDelegate(delegate_);
  window()->setRootViewController(pf::ui::NavigationController::withRoot(more));
  window()->layoutIfNeeded();
  advance(1);
  EXPECT_FALSE(saveSnapshot(*window(), "more_settings").empty());
  // Row 0 is the font row: its title on the left, "更多字体" and the
  // disclosure mark on the right, the white between them bare.
  const auto& table = *more->tableView();
  const pf::Rect row = table.rectForRowAtIndexPath(pf::ui::IndexPath::forRow_inSection(0, 0));
  ASSERT_EQ(row.height(), 48);
  EXPECT_EQ(more->cell1()->textLabel()->text().utf8().rfind("字体：", 0), 0u);
  EXPECT_EQ(more->cell1()->detailTextLabel()->text().utf8(), "更多字体");
  const double w = row.width();
  EXPECT_GT(ink(table, pf::makeRect(0, row.minY(), w * 0.45, row.height())), 200);
  EXPECT_GT(ink(table, pf::makeRect(w * 0.6, row.minY(), w * 0.4, row.height())), 200);
  EXPECT_EQ(ink(table, pf::makeRect(w * 0.47, row.minY() + 4, w * 0.08, row.height() - 8)), 0);
  // Row 1 names the page turns.
  const pf::Rect turns = table.rectForRowAtIndexPath(pf::ui::IndexPath::forRow_inSection(1, 0));
  EXPECT_GT(ink(table, pf::makeRect(0, turns.minY(), w, 40)), 100);
}

TEST_F(SettingsPictureTest, FontListInEveryState) {
  struct Entry {
    const char* name;
    const char* display;
    int64_t state;
    float progress;
  };
  pf::Array list;
  for (const Entry& e : {Entry{"FZLTKHK--GBK1-0", "方正刊黑", 3, 1}, Entry{"NotoSansCJKsc-Regular", "思源黑体", 3, 1},
                         Entry{"LXGWWenKai-Regular", "霞鹜文楷", 1, 0.42f},
                         Entry{"WenQuanYiMicroHei", "文泉驿微米黑", 2, 0.63f},
                         Entry{"NotoSerifCJKsc-Regular", "思源宋体", 0, 0}}) {
    auto f = pf::make<QVReaderFont>();
    f->setFontName(e.name);
    f->setDisplayFontName(e.display);
    f->setFontSizeStr(e.state == 3 ? "内置" : "15.0MB");
    f->setFontState(e.state);
    f->setDownloadProgress(e.progress);
    list.add(f);
  }
  ASSERT_TRUE(pf::KeyedArchiver::archiveRootObject(
      list, pf::path::appendingComponent(QVSandbox::fontFilesDirectory(), "fontList")));
  // The archive's downloading font reads back stopped: show one downloading.
  QVReaderFontManager::sharedManager()->fonts()[2]->setFontState(QVReaderFont::kDownloading);
  // Pushed from the further settings, as the reader reaches it.
  auto more = pf::make<QVMoreSettingViewController>(&QVMoreSettingViewController::init);
  more->setDelegate(delegate_);
  window()->setRootViewController(pf::ui::NavigationController::withRoot(more));
  window()->layoutIfNeeded();
  advance(1);
  more->showFontListView();
  advance(1);
  window()->layoutIfNeeded();
  auto fontList = pf::cast<QVFontListViewController>(topController());
  ASSERT_NE(fontList, nullptr);
  EXPECT_FALSE(saveSnapshot(*window(), "font_list").empty());
  // Every font has its row with its name drawn.
  const auto& table = *fontList->tableView();
  for (int64_t i = 0; i < 5; ++i) {
    const pf::Rect row = table.rectForRowAtIndexPath(pf::ui::IndexPath::forRow_inSection(i, 0));
    EXPECT_GT(ink(table, pf::makeRect(0, row.minY(), row.width() / 2, row.height())), 100) << i;
  }
}

}  // namespace
