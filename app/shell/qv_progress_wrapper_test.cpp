/*
 * Drives the shell's progress HUDs, page list, splash screen and tab bar controller through the
 * test window. Where a timer or an animation decides the outcome, a case acts, calls advance() to
 * let time pass, and only then reads the result. The HUD cases all go through the shared wrapper
 * from defaultProgressWrapper(), so their stored counts of 0 and 1 hold only if it is empty when a
 * case begins. The splash case depends on its order, because each way of closing starts from the
 * screens the previous step left.
 */
#include "app/shell/qv_progress_wrapper.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>

#include "app/shell/qv_loadding_view_controller.h"
#include "app/shell/qv_page_config.h"
#include "app/shell/qv_tab_bar_view_controller.h"
#include "app/shell/shell_classes.h"
#include "platform/system/device.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/navigation_controller.h"

namespace {

// The shell classes are registered after the base set-up. shownScreen() returns a screen that is
// already the window's root, so a HUD placed in its view is really on show.
class SpareShellTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerShellClasses();
  }
  pf::Ref<QVBaseViewController> shownScreen() {
    auto screen = pf::make<QVViewController>();
    window()->setRootViewController(screen);
    advance(1);
    return screen;
  }
  static pf::Ref<QVProgressWrapper> wrapper() { return QVProgressWrapper::defaultProgressWrapper(); }
};

TEST_F(SpareShellTest, OwnerKeysHoldTheWholeAddress) {
  auto screen = pf::make<QVViewController>();
  // The key is the class name, then "[ADDR:", the digits and "]". The prefix is 22 characters
  // long, so a key of 35 characters leaves 35 - 22 - 1 = 12 digits for the substr below.
  const std::string key = QVProgressWrapper::inner_keyWithOwner(screen.get());
  const std::string prefix = "QVViewController[ADDR:";
  ASSERT_EQ(key.rfind(prefix, 0), 0u) << key;
  ASSERT_EQ(key.back(), ']');
  const std::string hex = key.substr(prefix.size(), key.size() - prefix.size() - 1);
  EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << "upper-case hexadecimal";
  // The whole address reads back: a key cut to 32 bits would let two
  // owners whose addresses differ only above them share one HUD.
  EXPECT_EQ(std::stoull(hex, nullptr, 16), reinterpret_cast<uintptr_t>(screen.get()));
  // Guards the comparison above: for an address that fits in 32 bits, a truncated key would read
  // back equal as well and prove nothing.
  EXPECT_GT(reinterpret_cast<uintptr_t>(screen.get()), uintptr_t{0xFFFFFFFF}) << "a 64-bit heap address";

  // A null owner falls back to the window, so its key starts with the window's class name.
  const std::string windowKey = QVProgressWrapper::inner_keyWithOwner(nullptr);
  EXPECT_EQ(windowKey.rfind(window()->className() + "[ADDR:", 0), 0u) << windowKey;
}

TEST_F(SpareShellTest, TwoOwnersOfOneClassGetTheirOwnHUD) {
  auto first = shownScreen();
  auto second = pf::make<QVViewController>();
  // Puts both owners' views in the same window, one inside the other, so the HUDs can be told
  // apart only by owner, not by class or window.
  first->view()->addSubview(second->view());
  wrapper()->showLoaddingWithMessage_withOwner("第一个", first);
  wrapper()->showLoaddingWithOwner(second);
  auto firstHUD = wrapper()->hudForOwner(first.get());
  auto secondHUD = wrapper()->hudForOwner(second.get());
  ASSERT_TRUE(firstHUD && secondHUD);
  EXPECT_NE(firstHUD, secondHUD);
  EXPECT_EQ(secondHUD->caption(), pf::String(QVProgressWrapper::kDefaultLoadingText));
  EXPECT_EQ(firstHUD->superview(), first->view().get());

  wrapper()->showLoaddingWithMessage_withOwner("另一段文字", first);
  EXPECT_EQ(wrapper()->hudForOwner(first.get()), firstHUD) << "the same HUD shows again";
  EXPECT_EQ(firstHUD->caption(), pf::String("第一个")) << "and keeps its first text";
  EXPECT_TRUE(firstHUD->isVisible());
  advance(1);
  EXPECT_FALSE(saveSnapshot(*window(), "progress_hud").empty());

  wrapper()->hideLoadingWithOwner(first);
  // Hiding takes time; the wrapper is asked about the HUD only after that has passed.
  advance(2);
  EXPECT_FALSE(wrapper()->hudForOwner(first.get())) << "a hidden HUD is forgotten";
  EXPECT_TRUE(wrapper()->hudForOwner(second.get()));
  EXPECT_EQ(wrapper()->storedHUDCount(), 1u);

  // Hiding for an owner that never had a HUD must leave the second owner's entry alone.
  auto stranger = pf::make<QVViewController>();
  wrapper()->hideLoadingWithOwner(stranger);
  EXPECT_EQ(wrapper()->storedHUDCount(), 1u);
}

TEST_F(SpareShellTest, InformationShowsForAMomentAndIsNotKept) {
  auto screen = shownScreen();
  // The returned reference is the test's only way to this HUD, since the wrapper does not store
  // it; hudForOwner() could not find it later.
  auto hud = wrapper()->showInformation_withOwner("已收藏", screen);
  ASSERT_TRUE(hud);
  EXPECT_TRUE(hud->isVisible());
  EXPECT_EQ(hud->caption(), pf::String("已收藏"));
  EXPECT_EQ(wrapper()->storedHUDCount(), 0u);
  // One more than the display time, so that the HUD has also left its superview by the checks
  // below.
  advance(QVProgressWrapper::kInformationSeconds + 1);
  EXPECT_FALSE(hud->isVisible());
  EXPECT_EQ(hud->superview(), nullptr);
}

TEST_F(SpareShellTest, PageConfigsComeFromThePagesList) {
  // The first entry fills every key and the second leaves out Icon and NumberOfFiles, which must
  // read as no value and 0.
  const std::string listed = writeHomeFile("pages.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>Pages</key><array>
<dict><key>ClassName</key><string>QVBSViewController</string><key>Name</key><string>书架</string>
<key>Icon</key><string>shelf</string><key>NumberOfFiles</key><integer>3</integer></dict>
<dict><key>ClassName</key><string>QVBookStoreViewController</string><key>Name</key><string>书城</string></dict>
</array></dict></plist>)");
  auto configs = QVPageConfig::configsFromFile(listed);
  ASSERT_EQ(configs.size(), 2u);
  EXPECT_EQ(configs[0]->pageClassName(), std::optional<std::string>("QVBSViewController"));
  EXPECT_EQ(configs[0]->name(), std::optional<std::string>("书架"));
  EXPECT_EQ(configs[0]->iconName(), std::optional<std::string>("shelf"));
  EXPECT_EQ(configs[0]->numberOfFiles(), 3);
  EXPECT_EQ(configs[1]->iconName(), std::nullopt);
  EXPECT_EQ(configs[1]->numberOfFiles(), 0);

  const std::string empty = writeHomeFile("none.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>Other</key><array/></dict></plist>)");
  // A list without the Pages key and a file that does not exist both give an empty result.
  EXPECT_TRUE(QVPageConfig::configsFromFile(empty).empty());
  EXPECT_TRUE(QVPageConfig::configsFromFile(home() + "/missing.plist").empty());
}

// Records the order of the two callbacks, so that one vector comparison checks order, number and
// absence at once.
class LoaddingDelegate : public pf::Object, public QVLoaddingDelegate {
 public:
  void willLoaddingComplete(pf::ui::ViewController&) override { calls.push_back("will"); }
  void didLoaddingComplete(pf::ui::ViewController&) override { calls.push_back("did"); }
  std::vector<std::string> calls;
};

TEST_F(SpareShellTest, TheSplashSlidesAwayForItsDelegateOrClosesAsItWasShown) {
  auto splash = pf::make<QVLoaddingViewController>();
  auto delegate = pf::make<LoaddingDelegate>();
  splash->setDelegate(delegate);
  window()->setRootViewController(splash);
  advance(1);
  ASSERT_TRUE(findButton(QVLoaddingViewController::kCloseTitle));
  auto button = splash->closeButton();
  // Converting to a null view gives window coordinates, which tap() is given here; the tap then
  // lands in the middle of the button.
  const pf::Rect f = button->convertRect_toView(button->bounds(), nullptr);
  tap({f.minX() + f.width() / 2, f.minY() + f.height() / 2});
  EXPECT_EQ(delegate->calls, std::vector<std::string>{"will"}) << "did comes when the slide ends";
  // The frame already holds its final place, one 320-wide screen to the left, while the slide is
  // still running.
  EXPECT_EQ(splash->view()->frame().minX(), -320);
  advance(1);
  EXPECT_EQ(delegate->calls, (std::vector<std::string>{"will", "did"}));

  // Without a delegate: the only screen of a presented navigation controller
  // dismisses it; a pushed one pops.
  auto root = pf::make<QVViewController>();
  window()->setRootViewController(root);
  advance(1);
  auto alone = pf::make<QVLoaddingViewController>();
  auto navigation = pf::make<pf::ui::NavigationController>(
      &pf::ui::NavigationController::initWithRootViewController, pf::Ref<pf::ui::ViewController>(alone));
  root->presentViewController_animated_completion(navigation, false, nullptr);
  advance(1);
  auto pushed = pf::make<QVLoaddingViewController>();
  navigation->pushViewController_animated(pushed, false);
  advance(1);
  // The pushed screen has to finish first: only once it is popped is the other one alone in the
  // navigation controller, which is the case that dismisses.
  pushed->finished();
  advance(1);
  EXPECT_EQ(navigation->topViewController(), alone);
  alone->finished();
  advance(1);
  EXPECT_EQ(root->presentedViewController(), nullptr);

  // Presented by itself: dismissed; a child: removed from its parent.
  auto presented = pf::make<QVLoaddingViewController>();
  root->presentViewController_animated_completion(presented, false, nullptr);
  advance(1);
  presented->finished();
  advance(1);
  EXPECT_EQ(root->presentedViewController(), nullptr);
  auto child = pf::make<QVLoaddingViewController>();
  root->addChildViewController(child);
  // No time passes before the check, so a child must leave its parent within finished() itself.
  child->finished();
  EXPECT_EQ(child->parentViewController(), nullptr);
}

TEST_F(SpareShellTest, TheTabBarControllerTurnsOnlyOnATablet) {
  auto tabs = pf::make<QVTabBarViewController>();
  EXPECT_FALSE(tabs->shouldAutorotate());
  EXPECT_EQ(tabs->supportedInterfaceOrientations(), pf::ui::InterfaceOrientationMaskPortrait);
  // Asking for the view loads it; the tab bar's picture is checked only after that.
  tabs->view();
  EXPECT_TRUE(tabs->tabBar()->backgroundImage()) << "the shell's tab bar picture";
  // The same controller answers differently after the switch, so it must read the idiom at each
  // call and not keep it from construction. The phone checks come first because this setting
  // belongs to the device, not to the controller.
  pf::Device::setUserInterfaceIdiom(pf::UserInterfaceIdiom::Pad);
  EXPECT_TRUE(tabs->shouldAutorotate());
  EXPECT_EQ(tabs->supportedInterfaceOrientations(),
            pf::ui::InterfaceOrientationMaskLandscapeLeft | pf::ui::InterfaceOrientationMaskLandscapeRight);
}

}  // namespace
