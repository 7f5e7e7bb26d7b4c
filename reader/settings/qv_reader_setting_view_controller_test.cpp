// The quick settings panel, the further settings and the font list, driven
// by taps and drags on the key window; the delegates' calls are recorded.
#include "reader/settings/qv_reader_setting_view_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/qv_global.h"
#include "foundation/qv_sandbox.h"
#include "app/screens/qv_navigation.h"
#include "model/model_classes.h"
#include "model/qv_database_manager.h"
#include "platform/core/format.h"
#include "platform/core/path.h"
#include "platform/system/file_manager.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/navigation_controller.h"
#include "reader/settings/qv_font_list_view_controller.h"
#include "reader/settings/qv_more_setting_view_controller.h"

namespace {

using pf::Point;
using pf::Ref;

// The reading screen's side of both screens: records every call and keeps
// the font-size step the way the reading screen does.
class Recorder : public pf::Object, public QVReaderSettingDelegate, public QVMoreSettingDelegate {
 public:
  std::string className() const override { return "Recorder"; }
  std::vector<std::string> calls;
  std::vector<float> brightness;
  // Kept apart from calls, since one drag reports a run of values whose number the tests do not
  // fix.
  void brightNessChanged(float value) override { brightness.push_back(value); }
  // Stores the new step before returning, because the panel reads it back straight after this
  // call. The bound of 4 matches the panel's highest step, as -4 below matches its lowest.
  void zoomFont() override {
    calls.push_back("zoomFont");
    QVGlobal::setReaderFontScaleIndex(std::min<int64_t>(4, QVGlobal::getReaderFontScaleIndex() + 1));
  }
  void shrinkFont() override {
    calls.push_back("shrinkFont");
    QVGlobal::setReaderFontScaleIndex(std::max<int64_t>(-4, QVGlobal::getReaderFontScaleIndex() - 1));
  }
  void backgroundChanged(unsigned index) override { calls.push_back(pf::format("backgroundChanged:%d", int(index))); }
  void showMoreSettingView() override { calls.push_back("showMoreSettingView"); }
  void fontChanged(unsigned index) override { calls.push_back(pf::format("fontChanged:%d", int(index))); }
  void pageFlipAnimationChanged(int index) override {
    calls.push_back(pf::format("pageFlipAnimationChanged:%d", index));
  }
  void nightModeBackgroundChanged(int index) override {
    calls.push_back(pf::format("nightModeBackgroundChanged:%d", index));
  }
};

// Gives the states in button order, so a whole row can be compared at once; a single false marks
// the background in use.
std::vector<bool> enabled(const std::vector<Ref<pf::ui::Button>>& buttons) {
  std::vector<bool> out;
  for (const auto& b : buttons) out.push_back(b->isEnabled());
  return out;
}

// Converting to a null view gives window coordinates, which is what tap and pan are aimed with.
Point centre(const pf::ui::View& view) {
  const pf::Rect r = view.convertRect_toView(view.bounds(), nullptr);
  return Point{r.minX() + r.width() / 2, r.minY() + r.height() / 2};
}

template <class Base>
class SettingsFixture : public Base {
 protected:
  void SetUp() override {
    // Base depends on the template parameter, so its members must be named through Base:: to be
    // found.
    Base::SetUp();
    registerModelClasses();
    registerReaderSettingsClasses();
    // The end of a brightness drag saves a click record, and the table for it has to exist by
    // then.
    QVDatabaseManager::defaultManager()->createQVClickTable();
    // The fixture holds the recorder for the whole test; the panel's own reference is weak and
    // would not keep it alive.
    recorder_ = pf::make<Recorder>();
  }
  // The panel as the reading screen shows it.
  Ref<QVReaderSettingViewController> showPanel() {
    auto panel = pf::make<QVReaderSettingViewController>(&QVReaderSettingViewController::init);
    panel->setDelegate(recorder_);
    const bool night = QVGlobal::getReaderNightModeState();
    // Calling view() loads the panel at its starting size; the frame then stretches it to the
    // window before any value is set.
    panel->view()->setFrame(Base::window()->bounds());
    const float stored = QVGlobal::getReaderBrightness(night);
    // A stored 0 is taken as nothing stored: full brightness by day, 0.01 by night.
    panel->setBrightness(stored == 0 ? (night ? 0.01f : 1.0f) : stored);
    panel->setIsNightMode(night);
    Base::window()->addSubview(panel->view());
    Base::window()->layoutIfNeeded();
    return panel;
  }
  // The further settings inside a navigation controller, as presented.
  Ref<QVMoreSettingViewController> showMore() {
    auto more = pf::make<QVMoreSettingViewController>(&QVMoreSettingViewController::init);
    more->setDelegate(recorder_);
    // Kept in the fixture so that tests can ask which screen is on top after a push or a pop.
    nav_ = pf::make<pf::ui::NavigationController>(&pf::ui::NavigationController::initWithRootViewController, more);
    Base::window()->setRootViewController(nav_);
    Base::window()->layoutIfNeeded();
    // Gives the presentation a second to finish before anything is tapped.
    Base::advance(1);
    return more;
  }
  Ref<Recorder> recorder_;
  Ref<pf::ui::NavigationController> nav_;
};

using ReaderSettingTest = SettingsFixture<pf::testing::UiTest>;

TEST_F(ReaderSettingTest, AFreshInstallShowsFullBrightnessTheFirstBackgroundAndBothFontButtons) {
  auto panel = showPanel();
  EXPECT_FLOAT_EQ(panel->brightness(), 1.0f);
  // Day mode with background 0 in use: its button is the disabled one.
  EXPECT_EQ(enabled(panel->backgroundButtons()), (std::vector<bool>{false, true, true, true, true, true}));
  EXPECT_TRUE(panel->zoomFontBtn()->isEnabled());
  EXPECT_TRUE(panel->shrinkFontBtn()->isEnabled());
  // The panel's top lies at 568 - 250 = 318 and it spans the full 320 points.
  EXPECT_EQ(panel->settingView()->frame(), pf::makeRect(0, 568 - 250, 320, 250));
  for (int i = 0; i < 6; ++i) {
    // The step of 51 is a 35 point button plus a gap of (320 - 240) / 5 = 16.
    EXPECT_EQ(panel->backgroundButtons()[size_t(i)]->frame(), pf::makeRect(15 + i * 51, 146, 35, 35)) << i;
    EXPECT_EQ(panel->backgroundButtons()[size_t(i)]->tag(), i);
  }
  panel->view()->removeFromSuperview();

  auto more = showMore();
  EXPECT_EQ(more->animationSelectControl()->selectedSegmentIndex(), 0);
  // By day no night background is in use, so none of the four is disabled.
  EXPECT_EQ(enabled(more->nightButtons()), (std::vector<bool>{true, true, true, true}));
  EXPECT_EQ(more->cell1()->textLabel()->text(), "字体：方正刊黑");
  EXPECT_EQ(more->tableView()->numberOfRowsInSection(0), 3);
}

TEST_F(ReaderSettingTest, FontButtonsFollowTheStoredStep) {
  struct Case {
    int64_t index;
    bool zoom, shrink;
  };
  // Both ends of the range, one step inside the lower end, and the middle. Each case builds a new
  // panel, because the buttons take their state from the store when the view loads.
  for (const Case& c : {Case{-4, true, false}, Case{-3, true, true}, Case{0, true, true}, Case{4, false, true}}) {
    SCOPED_TRACE(c.index);
    QVGlobal::setReaderFontScaleIndex(c.index);
    auto panel = showPanel();
    EXPECT_EQ(panel->zoomFontBtn()->isEnabled(), c.zoom);
    EXPECT_EQ(panel->shrinkFontBtn()->isEnabled(), c.shrink);
    panel->view()->removeFromSuperview();
  }
  // Taps go through the delegate, and the buttons follow what it stored.
  QVGlobal::setReaderFontScaleIndex(3);
  // Starting one below the top, a single tap reaches 4 and disables the button, so the second tap
  // has nothing to hit.
  auto panel = showPanel();
  tap(centre(*panel->zoomFontBtn()));
  EXPECT_EQ(QVGlobal::getReaderFontScaleIndex(), 4);
  EXPECT_FALSE(panel->zoomFontBtn()->isEnabled());
  tap(centre(*panel->zoomFontBtn()));
  EXPECT_EQ(recorder_->calls, std::vector<std::string>{"zoomFont"}) << "a disabled button sends nothing";
  // Brings the step back from 4 to 3, which must enable the enlarging button again.
  tap(centre(*panel->shrinkFontBtn()));
  EXPECT_TRUE(panel->zoomFontBtn()->isEnabled());
  EXPECT_EQ(recorder_->calls, (std::vector<std::string>{"zoomFont", "shrinkFont"}));
}

TEST_F(ReaderSettingTest, DraggingTheBrightnessToTheEndReportsEveryValueAndRecordsTheRelease) {
  auto panel = showPanel();
  const auto& slider = panel->brightnessSlider();
  const Point thumb = centre(*slider->thumbView());
  // The slider starts at x = 50, so a drag to x = 0 runs past its left end and the value has to
  // stop at 0.
  pan(thumb, Point{0, thumb.y});
  EXPECT_FLOAT_EQ(panel->brightness(), 0.0f);
  ASSERT_FALSE(recorder_->brightness.empty());
  EXPECT_FLOAT_EQ(recorder_->brightness.back(), 0.0f);
  // Read backwards the values must be ascending, which means that none rose while the thumb moved
  // left.
  EXPECT_TRUE(std::is_sorted(recorder_->brightness.rbegin(), recorder_->brightness.rend()));
  const auto clicks = QVNavigation::getAllClickRecords();
  // One record for the whole drag, although the delegate may have had many values.
  ASSERT_EQ(clicks.size(), 1u);
  const std::string content = clicks[0]->QVClickContent().c_str();
  EXPECT_NE(content.find(R"("action":"brightButtonAdjustBrightness")"), std::string::npos) << content;
  EXPECT_NE(content.find(R"("brightValue":"0.000000")"), std::string::npos) << content;
  // Compared with the fixture's clock, cut to whole seconds as the panel does it.
  EXPECT_NE(content.find(pf::format(R"("operateTime":"%ld")", long(now().timeIntervalSince1970()))), std::string::npos)
      << content;
  // Values set by code are clamped.
  panel->setBrightness(1.7f);
  EXPECT_FLOAT_EQ(panel->brightness(), 1.0f);
  panel->setBrightness(-2);
  EXPECT_FLOAT_EQ(panel->brightness(), 0.0f);
}

TEST_F(ReaderSettingTest, DayBackgroundsInNightAndDayMode) {
  // The second argument picks the day index; with night mode on below, the panel must ignore it
  // and leave all six buttons enabled.
  QVGlobal::setReaderBackgroundIndex_nightMode(2, false);
  QVGlobal::setReaderNightModeState(true);
  auto panel = showPanel();
  EXPECT_EQ(enabled(panel->backgroundButtons()), std::vector<bool>(6, true)) << "in night mode none is chosen";
  tap(centre(*panel->backgroundButtons()[4]));
  EXPECT_EQ(recorder_->calls, std::vector<std::string>{"backgroundChanged:4"});
  // The recorder stores no background, so the day index is still 2 here: the mark on button 4
  // comes from the tap alone.
  EXPECT_EQ(enabled(panel->backgroundButtons()), (std::vector<bool>{true, true, true, true, false, true}));
  tap(centre(*panel->backgroundButtons()[4]));
  EXPECT_EQ(recorder_->calls.size(), 1u) << "the chosen background cannot be tapped again";
  // The reading screen stores the day choice; the panel shows it next time.
  QVGlobal::setReaderBackgroundIndex_nightMode(4, false);
  QVGlobal::setReaderNightModeState(false);
  // Now the state does come from the store, which holds 4, on the same panel and without
  // rebuilding it.
  panel->setIsNightMode(false);
  EXPECT_EQ(enabled(panel->backgroundButtons()), (std::vector<bool>{true, true, true, true, false, true}));
}

TEST_F(ReaderSettingTest, OnlyATouchBegunOutsideThePanelClosesIt) {
  struct Case {
    const char* what;
    Point from, to;
    bool closes;
  };
  // The panel begins at y = 318. The inside point lies 130 below that, between the separator at
  // 115 and the background buttons at 146, so it touches no control. The two drags cross the
  // panel's edge in opposite directions to show that only the starting point decides.
  for (const Case& c : {Case{"tap on the page", {160, 100}, {160, 100}, true},
                        Case{"drag from the page into the panel", {160, 200}, {160, 500}, true},
                        Case{"tap inside the panel off the controls", {300, 568 - 250 + 130}, {300, 568 - 250 + 130}, false},
                        Case{"drag from the panel out", {300, 568 - 250 + 130}, {160, 100}, false}}) {
    SCOPED_TRACE(c.what);
    auto panel = showPanel();
    if (c.from.x == c.to.x && c.from.y == c.to.y) {
      tap(c.from);
    } else {
      pan(c.from, c.to);
    }
    // Longer than the 0.2 second fade, so its completion has run and the view is off the window.
    advance(0.3);
    EXPECT_EQ(panel->view()->superview() == nullptr, c.closes);
    // Holds in every case: closing sets alpha back after removal, and an open panel was never
    // faded.
    EXPECT_DOUBLE_EQ(panel->view()->alpha(), 1.0);
    // Takes away the panels that stayed open, so that the next case does not tap on an old one.
    panel->view()->removeFromSuperview();
  }
  EXPECT_TRUE(recorder_->calls.empty()) << "closing tells the reading screen nothing";
}

TEST_F(ReaderSettingTest, TheMoreSettingsButtonAsksForTheFurtherSettings) {
  auto panel = showPanel();
  tap(centre(*panel->moreSettingBtn()));
  // The panel only reports the wish; opening the further settings is left to the delegate.
  EXPECT_EQ(recorder_->calls, std::vector<std::string>{"showMoreSettingView"});
}

TEST_F(ReaderSettingTest, FurtherSettingsReportAnimationAndNightBackground) {
  QVGlobal::setReaderNightModeState(true);
  // Here the index is stored for night, so button 2 of the night row is the one in use.
  QVGlobal::setReaderBackgroundIndex_nightMode(2, true);
  QVGlobal::setReaderPageFlipAnimationType(1);
  auto more = showMore();
  EXPECT_EQ(more->animationSelectControl()->selectedSegmentIndex(), 1);
  EXPECT_EQ(enabled(more->nightButtons()), (std::vector<bool>{true, true, false, true}));
  tap(centre(*more->nightButtons()[2]));
  EXPECT_TRUE(recorder_->calls.empty()) << "the night background in use cannot be tapped";
  tap(centre(*more->nightButtons()[0]));
  const auto seg = more->animationSelectControl();
  // The segment's rectangle is in the control's own coordinates and has to be converted to the
  // window's before its middle can be tapped.
  const pf::Rect third = seg->convertRect_toView(seg->rectForSegmentAtIndex(2), nullptr);
  tap(Point{third.minX() + third.width() / 2, third.minY() + third.height() / 2});
  // The list is exact, so it also shows that the earlier tap on the disabled button left nothing
  // behind.
  EXPECT_EQ(recorder_->calls,
            (std::vector<std::string>{"nightModeBackgroundChanged:0", "pageFlipAnimationChanged:2"}));
  EXPECT_EQ(enabled(more->nightButtons()), (std::vector<bool>{false, true, true, true}));
}

TEST_F(ReaderSettingTest, LeavingTheFontListReportsOnlyAnotherFont) {
  auto manager = QVReaderFontManager::sharedManager();
  manager->fonts()[1]->setFontState(QVReaderFont::kDownloaded);  // as if downloaded
  struct Case {
    size_t row;
    std::vector<std::string> calls;
    const char* text;
  };
  // Row 0 is the font already in use, so leaving with it reports nothing; row 1 is another font
  // and gives one call with its index.
  for (const Case& c : {Case{0, {}, "字体：方正刊黑"}, Case{1, {"fontChanged:1"}, "字体：霞鹜文楷"}}) {
    SCOPED_TRACE(c.row);
    // One recorder serves both cases, so the calls of the previous round are dropped first.
    recorder_->calls.clear();
    auto more = showMore();
    tap(centre(*more->cell1()));
    advance(1);
    // Null if the tap did not push the font list; the assertion stops the test before it is used.
    auto list = pf::cast<QVFontListViewController>(nav_->topViewController());
    ASSERT_NE(list, nullptr);
    list->chooseRow(c.row);
    EXPECT_TRUE(list->fonts()[c.row]->selected());
    ASSERT_TRUE(tapBarButton(pf::testing::BarSide::Left, 0));
    advance(1);
    // Checked after going back, since the choice is reported on leaving the list and not when the
    // row is chosen.
    EXPECT_EQ(recorder_->calls, c.calls);
    // The reading screen stores the choice; the row shows it.
    if (!c.calls.empty()) QVGlobal::setReaderFontIndex(int64_t(c.row));
    // The stored index was changed behind the screen's back, so the row is asked to read it again.
    more->updateSelectedFontName();
    EXPECT_EQ(more->cell1()->textLabel()->text(), c.text);
    EXPECT_EQ(nav_->topViewController(), more);
  }
  // Leaving the list wrote the archive.
  EXPECT_TRUE(pf::FileManager::fileExists(pf::path::appendingComponent(QVSandbox::fontFilesDirectory(), "fontList")));
}

// -- The font list's cells

TEST_F(ReaderSettingTest, CellsShowStateAndProgress) {
  struct Case {
    int64_t state;
    float progress;
    bool selected;
    const char* image;
    const char* message;
  };
  // Made without a table, so that only the cell and its font take part.
  auto cell = pf::make<QVFontListCell>(&QVFontListCell::initWithStyle_reuseIdentifier,
                                       pf::ui::TableViewCellStyle::Default, std::string("FontListCell"));
  auto f = pf::make<QVReaderFont>();
  f->setDisplayFontName("霞鹜文楷");
  f->setFontSizeStr("15.0MB");
  cell->setFont(f);
  EXPECT_EQ(cell->fontNameLabel()->text(), "霞鹜文楷");
  EXPECT_EQ(cell->fontSizeLabel()->text(), "15.0MB");
  // Progress is rounded, not cut: 0.426 reads 43%. State 2, a stopped download, has the same
  // picture as state 0 but still tells how far it got, and a selected font's picture takes the
  // place of the downloaded one.
  for (const Case& c : {Case{0, 0, false, "READER_FONT_UNDOWNLOAD", ""},
                        Case{1, 0.426f, false, "READER_FONT_DOWNLOADING", "下载中43%"},
                        Case{1, 1.0f, false, "READER_FONT_DOWNLOADING", "下载中100%"},
                        Case{2, 0.07f, false, "READER_FONT_UNDOWNLOAD", "已下载7%"},
                        Case{3, 1.0f, false, "READER_FONT_DOWNLOADED", ""},
                        Case{3, 1.0f, true, "READER_FONT_SELECTED", ""}}) {
    SCOPED_TRACE(c.image);
    // Changes made to the font reach the cell through observation.
    f->setFontState(c.state);
    f->setDownloadProgress(c.progress);
    f->setSelected(c.selected);
    EXPECT_EQ(cell->stateImageKey(), c.image);
    EXPECT_EQ(cell->messageLabel()->text(), c.message);
  }
  cell->prepareForReuse();
  EXPECT_EQ(cell->font(), nullptr);
  // If the cell were still observing, these two changes would make it read 50%.
  f->setFontState(1);
  f->setDownloadProgress(0.5f);
  EXPECT_EQ(cell->messageLabel()->text(), "") << "a reused cell no longer follows the font";
}

TEST_F(ReaderSettingTest, TheListFollowsADownloadAndRefusesASecond) {
  auto list = pf::make<QVFontListViewController>(&QVFontListViewController::init);
  nav_ = pf::make<pf::ui::NavigationController>(&pf::ui::NavigationController::initWithRootViewController, list);
  window()->setRootViewController(nav_);
  window()->layoutIfNeeded();
  // Looks the cell up on each call instead of holding one, so the checks see whatever cell the
  // table shows for that row at that moment.
  const auto cellOf = [&](int64_t row) {
    return pf::cast<QVFontListCell>(
        list->tableView()->cellForRowAtIndexPath(pf::ui::IndexPath::forRow_inSection(row, 0)));
  };
  ASSERT_NE(cellOf(1), nullptr);
  EXPECT_EQ(cellOf(0)->stateImageKey(), "READER_FONT_SELECTED");
  tap(centre(*cellOf(1)->stateButton()));
  // Sent while row 1 is still downloading; the check on row 2 further down shows that it started
  // nothing.
  tap(centre(*cellOf(2)));
  std::vector<std::string> messages;
  // The condition doubles as a probe: each time it is asked it notes the row's message if it is
  // new, until the font counts as downloaded.
  ASSERT_TRUE(runUntil([&] {
    const auto text = cellOf(1)->messageLabel()->text().utf8();
    if (!text.empty() && (messages.empty() || messages.back() != text)) messages.push_back(text);
    return list->fonts()[1]->fontState() == QVReaderFont::kDownloaded;
  }));
  settle();
  ASSERT_FALSE(messages.empty());
  // A search limited to position 0 tests the beginning of the text, so the percentage that follows
  // is left open.
  EXPECT_EQ(messages.front().rfind("下载中", 0), 0u) << messages.front();
  EXPECT_EQ(cellOf(1)->stateImageKey(), "READER_FONT_DOWNLOADED");
  EXPECT_EQ(cellOf(1)->messageLabel()->text(), "");
  EXPECT_EQ(list->fonts()[2]->fontState(), QVReaderFont::kNotDownloaded) << "one download at a time";
  // A downloaded font is picked with a tap; the selected picture moves.
  tap(centre(*cellOf(1)));
  // The tap moves the selection inside the list only; row 0 falls back to the plain downloaded
  // picture, and the stored font index is still 0.
  EXPECT_EQ(list->selectedIndex(), 1u);
  EXPECT_EQ(cellOf(1)->stateImageKey(), "READER_FONT_SELECTED");
  EXPECT_EQ(cellOf(0)->stateImageKey(), "READER_FONT_DOWNLOADED");
  EXPECT_EQ(QVGlobal::getReaderFontIndex(), 0) << "nothing stored before leaving";
}

}  // namespace
