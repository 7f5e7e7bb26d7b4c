// Pictures of the settings screens for a person to look at, under
// snapshots/ in the build folder: the quick panel by day and by night over a
// page of that colour, the further settings and the font list with a font
// in every state. Text is set with Pango and the installed fonts.
#include <gtest/gtest.h>

#include <string>

#include "foundation/qv_functions.h"
#include "foundation/qv_global.h"
#include "foundation/qv_sandbox.h"
#include "platform/core/path.h"
#include "platform/testing/ui_test.h"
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
  ASSERT_NE(pf::cast<QVFontListViewController>(topController()), nullptr);
  EXPECT_FALSE(saveSnapshot(*window(), "font_list").empty());
}

}  // namespace
