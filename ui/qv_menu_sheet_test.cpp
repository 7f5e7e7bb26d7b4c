/*
 * Checks a bottom menu sheet against a recording delegate: where the panel and its buttons lie,
 * which calls a tap sends, and when the sheet leaves its superview. The fixture builds sheets from
 * a bundle of optional titles and moves time on by hand, so a slide can be looked at just before
 * and just after its end. One table drives both the layout and the tap checks; the other tests
 * cover dismissal, repeated taps, the host view and the older system's height.
 */
#include "ui/qv_menu_sheet.h"

#include <gtest/gtest.h>

#include "foundation/qv_functions.h"
#include "platform/core/singleton.h"
#include "platform/system/device.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/window.h"

namespace {

using pf::Ref;
using pf::String;
using pf::makeRect;
using Titles = std::vector<String>;
using Calls = std::vector<std::string>;

// Logs the three delegate calls into one list, so a test sees their order as well as their number:
// a cancel tap must read cancel, then its index.
class Chooser : public pf::Object, public QVMenuSheetDelegate {
 public:
  std::string className() const override { return "Chooser"; }
  void didClickOnButtonIndex(int64_t index) override { calls.push_back("index " + std::to_string(index)); }
  void didClickOnCancelButton() override { calls.push_back("cancel"); }
  void didClickOnDestructiveButton() override { calls.push_back("destructive"); }
  Calls calls;
};

class Root : public pf::ui::RootController {
 public:
  std::string className() const override { return "Root"; }
  Ref<pf::ui::View> view() override {
    // Made once and kept, so that later calls give the same view and a test can compare it with a
    // sheet's superview by pointer.
    if (!view_) view_ = pf::ui::View::viewWithFrame(makeRect(0, 0, 320, 568));
    return view_;
  }

 private:
  Ref<pf::ui::View> view_;
};

// Fields follow the panel from top to bottom. An absent value means no such part, and an empty
// list of others must come out the same as an absent one.
struct Content {
  std::optional<String> title;
  std::optional<String> destructive;
  std::optional<Titles> others;
  std::optional<String> cancel;
};

class QVMenuSheetTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    chooser = pf::make<Chooser>();
  }
  Ref<QVMenuSheet> makeSheet(const Content& c) {
    return QVMenuSheet::sheetWithTitle_delegate_cancelButtonTitle_destructiveButtonTitle_otherButtonTitles(
        c.title, chooser, c.cancel, c.destructive, c.others);
  }
  Ref<QVMenuSheet> showSheet(const Content& c) {
    auto sheet = makeSheet(c);
    sheet->showInView(window());
    advance(QVMenuSheet::kSlideDuration);
    return sheet;
  }
  void tapView(const pf::ui::View& v) {
    // Button frames are relative to the panel, while tap wants window points. A button at y 65 in
    // a 245-point panel has its middle at 568 - 245 + 65 + 22.5 = 410.5.
    const auto r = v.convertRect_toView(v.bounds(), window().get());
    tap({r.minX() + r.width() / 2, r.minY() + r.height() / 2});
  }
  Ref<Chooser> chooser;
};

TEST_F(QVMenuSheetTest, ContentGivesPanelHeightPositionsIndexesAndCalls) {
  struct Case {
    const char* name;
    Content content;
    double height;
    std::vector<double> buttonYs;
    std::vector<Calls> callsPerButton;
  };
  const Titles two = {"拍照", "从相册选择"};
  // Heights follow from 15-point gaps, a 35-point title and 45-point buttons. With a title the
  // first button is at 15 + 35 + 15 = 65, the next ones 60 apart, and 185 + 45 + 15 = 245 in all.
  // Destructive comes first and cancel last, and both send their own call ahead of the index call.
  const Case cases[] = {
      {"title, two others, cancel", {"更换头像", std::nullopt, two, "取消"}, 245, {65, 125, 185},
       {{"index 0"}, {"index 1"}, {"cancel", "index 2"}}},
      {"four others, cancel", {std::nullopt, std::nullopt, Titles{"a", "b", "c", "d"}, "取消"}, 315,
       {15, 75, 135, 195, 255},
       {{"index 0"}, {"index 1"}, {"index 2"}, {"index 3"}, {"cancel", "index 4"}}},
      {"cancel only", {std::nullopt, std::nullopt, std::nullopt, "取消"}, 75, {15},
       {{"cancel", "index 0"}}},
      {"title only", {"只有标题", std::nullopt, std::nullopt, std::nullopt}, 65, {}, {}},
      {"destructive, two others, cancel", {std::nullopt, "删除", two, "取消"}, 255, {15, 75, 135, 195},
       {{"destructive", "index 0"}, {"index 1"}, {"index 2"}, {"cancel", "index 3"}}},
      {"title, destructive", {"确定删除？", "删除", std::nullopt, std::nullopt}, 125, {65},
       {{"destructive", "index 0"}}},
      {"two others", {std::nullopt, std::nullopt, two, std::nullopt}, 135, {15, 75},
       {{"index 0"}, {"index 1"}}},
      {"empty others, cancel", {std::nullopt, std::nullopt, Titles{}, "取消"}, 75, {15},
       {{"cancel", "index 0"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Not shown yet: the frames must be right as soon as the sheet is made.
    auto sheet = makeSheet(c.content);
    EXPECT_EQ(sheet->frame(), makeRect(0, 0, 320, 568));
    EXPECT_DOUBLE_EQ(sheet->QVMenuSheetHeight(), c.height);
    EXPECT_EQ(sheet->backGroundView()->frame(), makeRect(0, 568 - c.height, 320, c.height));
    EXPECT_EQ(sheet->isHadTitle(), c.content.title.has_value());
    EXPECT_EQ(sheet->isHadDestructionButton(), c.content.destructive.has_value());
    EXPECT_EQ(sheet->isHadOtherButton(), c.content.others && !c.content.others->empty());
    EXPECT_EQ(sheet->isHadCancelButton(), c.content.cancel.has_value());
    if (c.content.title) {
      ASSERT_NE(sheet->titleLabel(), nullptr);
      EXPECT_EQ(sheet->titleLabel()->frame(), makeRect(30, 15, 260, 35));
    }
    ASSERT_EQ(sheet->buttons().size(), c.buttonYs.size());
    EXPECT_EQ(sheet->postionIndexNumber(), static_cast<int64_t>(c.buttonYs.size()));
    for (size_t i = 0; i < c.buttonYs.size(); ++i) {
      EXPECT_EQ(sheet->buttons()[i]->frame(), makeRect(15, c.buttonYs[i], 290, 45)) << i;
      EXPECT_EQ(sheet->buttons()[i]->tag(), static_cast<int64_t>(i));
    }
    // Each button, on a sheet of its own, tells the delegate and dismisses.
    for (size_t i = 0; i < c.callsPerButton.size(); ++i) {
      // The chooser is shared by the sheets of this test, so calls left by the last button must go
      // first.
      chooser->calls.clear();
      auto shown = showSheet(c.content);
      tapView(*shown->buttons()[i]);
      EXPECT_EQ(chooser->calls, c.callsPerButton[i]) << "button " << i;
      advance(QVMenuSheet::kSlideDuration + 0.01);
      EXPECT_EQ(shown->superview(), nullptr) << "button " << i;
    }
  }
}

TEST_F(QVMenuSheetTest, TheDimLayerDismissesSilentlyAndThePanelSwallowsTaps) {
  auto sheet = showSheet({"更换头像", std::nullopt, Titles{"拍照", "从相册选择"}, "取消"});
  // Between the title and the first button, and between two buttons.
  tap({160, 568 - 245 + 57});
  // The first button ends at 65 + 45 = 110 in the panel and the second starts at 125, so 117 hits
  // neither.
  tap({160, 568 - 245 + 117});
  advance(1);
  EXPECT_EQ(sheet->superview(), window().get());
  EXPECT_DOUBLE_EQ(sheet->alpha(), 1);
  EXPECT_TRUE(chooser->calls.empty());

  tap({160, 100});
  // The end values can be read as soon as the animation starts; only the removal waits for the
  // slide to end.
  EXPECT_EQ(sheet->backGroundView()->frame(), makeRect(0, 568, 320, 0));
  EXPECT_DOUBLE_EQ(sheet->alpha(), 0);
  advance(QVMenuSheet::kSlideDuration - 0.01);
  EXPECT_EQ(sheet->superview(), window().get());  // still sliding away
  advance(0.02);
  EXPECT_EQ(sheet->superview(), nullptr);
  EXPECT_TRUE(chooser->calls.empty());
}

TEST_F(QVMenuSheetTest, ASecondTapNeverSendsASecondClick) {
  auto sheet = showSheet({std::nullopt, "删除", Titles{"举报"}, "取消"});
  const auto destructive = sheet->buttons()[0];
  // Three buttons make a panel of 15 + 3 * 60 = 195, and 15 + 22 is about the middle of the first
  // one.
  doubleTap({160, 568 - 195 + 15 + 22});
  EXPECT_EQ(chooser->calls, (Calls{"destructive", "index 0"}));
  // Whatever reaches a button while the sheet slides away is dropped too.
  destructive->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  sheet->buttons()[1]->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  sheet->tappedCancel();
  EXPECT_EQ(chooser->calls, (Calls{"destructive", "index 0"}));
  advance(QVMenuSheet::kSlideDuration + 0.01);
  EXPECT_EQ(sheet->superview(), nullptr);
}

TEST_F(QVMenuSheetTest, ShownOverTheRootControllersViewWhateverViewIsGiven) {
  auto root = std::make_shared<Root>();
  window()->setRootViewController(root);
  auto other = pf::ui::View::viewWithFrame(makeRect(0, 64, 320, 455));
  root->view()->addSubview(other);
  auto sheet = makeSheet({std::nullopt, std::nullopt, std::nullopt, "取消"});
  sheet->showInView(other);
  EXPECT_EQ(sheet->superview(), root->view().get());
}

TEST_F(QVMenuSheetTest, BeforeVersionSevenThePanelIsTwentyPointsTaller) {
  pf::Device::setSystemVersion("6.1");
  // The reset must follow the version change, so that the next check works from 6.1 rather than
  // from a value kept earlier; the assertion confirms it.
  pf::Singleton::reset(kQVSystemVersionSharedName);
  ASSERT_FALSE(QVIsIOS7OrLater());
  // 65 for a title alone and 75 for cancel alone, as in the table, plus 20.
  EXPECT_DOUBLE_EQ(makeSheet({"只有标题", std::nullopt, std::nullopt, std::nullopt})->QVMenuSheetHeight(), 85);
  EXPECT_DOUBLE_EQ(makeSheet({std::nullopt, std::nullopt, std::nullopt, "取消"})->QVMenuSheetHeight(), 95);
}

}  // namespace
