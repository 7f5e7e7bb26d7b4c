// Launch, life cycle and the favourites set.
#include <thread>

#include "foundation/qv_font.h"
#include "foundation/qv_global.h"
#include "foundation/qv_images_manager.h"
#include "foundation/qv_sandbox.h"
#include "foundation/qv_utility.h"
#include "app/launch/launch_test_support.h"
#include "app/screens/qv_navigation.h"
#include "model/qv_database_manager.h"
#include "platform/core/data.h"
#include "platform/core/path.h"
#include "platform/core/plist.h"
#include "platform/core/singleton.h"
#include "platform/gfx/color.h"
#include "platform/gfx/font.h"
#include "platform/gfx/image.h"
#include "platform/gfx/font_lookups.h"
#include "platform/gfx/font_substitutions_for_testing.h"
#include "platform/gfx/text_layout.h"
#include "platform/net/network_start.h"
#include "platform/net/testing/own_process.h"
#include "platform/runtime/main_loop.h"
#include "platform/system/bundle.h"
#include "platform/runtime/notification_center.h"
#include "platform/system/file_manager.h"
#include "platform/system/user_defaults.h"
#include "service/qv_command.h"

namespace launch_test {
namespace {

TEST_F(LaunchTest, FirstLaunchCallsTheServicesInOrderSendsTheTokenAndShowsTheGuide) {
  QVStandIn::setAnswers(pf::Dictionary{{"push", pf::Dictionary{{"deviceToken", "<0a1b2c3d 4e5f6071>"}}}});
  auto delegate = launch();

  EXPECT_EQ(QVStandIn::callNames(),
            (std::vector<std::string>{"analytics.setCrashReportEnabled",
                                      "analytics.startWithAppkey_reportPolicy_channelId",
                                      "analytics.checkUpdate", "analytics.updateOnlineConfig",
                                      "push.registerForRemoteNotificationTypes", "weixin.registerApp",
                                      "shelf.parsePresetBooks"}));
  const auto calls = QVStandIn::calls();
  EXPECT_EQ(calls[0].arguments[0], pf::Value(true));
  EXPECT_EQ(calls[1].arguments[0], pf::Value(QVAppDelegate::kAnalyticsAppKey));
  EXPECT_EQ(calls[1].arguments[1], pf::Value(1));
  EXPECT_EQ(calls[1].arguments[2], pf::Value(kChannel));
  EXPECT_EQ(calls[4].arguments[0], pf::Value(7));
  EXPECT_EQ(calls[5].arguments[0], pf::Value("wx0a1b2c3d4e5f6071"));

  // The database was brought up before anything else.
  EXPECT_EQ(QVGlobal::getInstalledDatabaseVersion(), std::optional<std::string>("4.0.0"));
  auto token = requestsWithAction("submitPushDeviceToken");
  ASSERT_EQ(token.size(), 1u);
  EXPECT_EQ(token[0].formValue("deviceToken"), std::optional<std::string>("0a1b2c3d4e5f6071"));
  EXPECT_EQ(delegate->iDeviceToken(), "0a1b2c3d4e5f6071");

  // The switches are written, not just read as their fresh values.
  auto defaults = pf::UserDefaults::standardUserDefaults();
  for (const char* key : {"isAutoSyncOn", "isOnlySyncInWifi", "isReceiveNotification"}) {
    EXPECT_EQ(defaults->objectForKey(key), pf::Value(true)) << key;
  }
  ASSERT_EQ(pf::ui::keyWindow(), delegate->window());
  auto guide = std::dynamic_pointer_cast<GuideView>(delegate->window()->subviews().back());
  ASSERT_NE(guide, nullptr);
  EXPECT_EQ(guide->frame(), delegate->window()->bounds());
  ASSERT_NE(guide->screenShot, nullptr);  // the real screen, for its last page
  EXPECT_EQ(guide->screenShot->size().width, 320);
  EXPECT_EQ(root()->selectedIndex(), 0u);
}

// A window's launch upgrades the database on another thread while the
// display starts: the upgrade is done there, and the launch after it comes
// out as a first launch does, the guide over the shelf.
TEST_F(LaunchTest, ALaunchPreparedOnAnotherThreadFindsTheDatabaseUpToDate) {
  const std::string database = QVDatabaseManager::defaultManager()->currentDatabasePath();
  ASSERT_FALSE(pf::FileManager::fileExists(database));
  std::thread([] { QVAppDelegate::prepareLaunch(); }).join();
  EXPECT_TRUE(pf::FileManager::fileExists(database));
  EXPECT_EQ(QVGlobal::getInstalledDatabaseVersion(), std::optional<std::string>("4.0.0"));

  auto delegate = launch();
  EXPECT_EQ(QVGlobal::getInstalledDatabaseVersion(), std::optional<std::string>("4.0.0"));
  EXPECT_EQ(QVStandIn::callNames().back(), "shelf.parsePresetBooks");
  ASSERT_EQ(pf::ui::keyWindow(), delegate->window());
  EXPECT_NE(std::dynamic_pointer_cast<GuideView>(delegate->window()->subviews().back()), nullptr);
  EXPECT_EQ(root()->selectedIndex(), 0u);
}

// The faces the first screens are set in are found on the preparing thread,
// and the pictures' names read there, so the main thread, between the window
// and its first frame, looks no face up in the system's list of fonts and
// reads no list.
TEST_F(LaunchTest, ALaunchPreparedOnAnotherThreadFindsFacesAndPictureNamesBeforeTheMainThread) {
  pf::gfx::FontManager::forgetFoundFaces();
  // Two of the first screen's pictures in the package: the tab bar's and
  // one of the shelf's.
  const auto png = pf::gfx::Image::imageWithColor_size(pf::gfx::Color::whiteColor(), {4, 4})->pngData().value();
  bundleFile("Quorvina.bundle/Images/tab.png", png);
  bundleFile("Quorvina.bundle/Images/shelf.png", png);
  bundlePlist(QVImagesManager::kListName,
              pf::Value(pf::Dictionary{{"QV_TAB_BG", "tab.png"}, {"IPHONE_BOOKSHELF_SHOWVIEW_0-0", "shelf.png"}}));
  std::thread([] { QVAppDelegate::prepareLaunch(); }).join();
  const uint64_t prepared = pf::gfx::systemFaceLookupsForTesting();

  // The list of the pictures' names is read there as well, as the main
  // bundle holds it.
  auto images = std::static_pointer_cast<QVImagesManager>(pf::Singleton::find("QVImagesManager"));
  ASSERT_NE(images, nullptr);
  EXPECT_EQ(images->iImageDic(),
            pf::plist::readFile(pf::path::appendingComponent(pf::Bundle::mainBundle()->resourcePath(),
                                                             QVImagesManager::kListName)));

  // The first screen's pictures are decoded there too, and held for the
  // launch.
  const std::weak_ptr<pf::gfx::Image> tabBar = QVUtility::getImage("QV_TAB_BG");
  const std::weak_ptr<pf::gfx::Image> shelfOnly = QVUtility::getImage("IPHONE_BOOKSHELF_SHOWVIEW_0-0");
  EXPECT_FALSE(tabBar.expired());
  EXPECT_FALSE(shelfOnly.expired());

  auto delegate = launch();
  ASSERT_EQ(pf::ui::keyWindow(), delegate->window());
  EXPECT_EQ(QVImagesManager::defaultImageManager(), images);
  EXPECT_EQ(pf::gfx::systemFaceLookupsForTesting(), prepared);
  // Whether the system has the face or not: the answer is kept.
  QVFont::systemFontOfSize(15);
  EXPECT_EQ(pf::gfx::systemFaceLookupsForTesting(), prepared);
  // The tab bar shows the picture decoded then; one that no view here shows
  // (the shelf is a stand-in) is let go a little after the launch.
  advance(QVAppDelegate::kPreparedPicturesHeld);
  EXPECT_FALSE(tabBar.expired());
  EXPECT_TRUE(shelfOnly.expired());
}

// A first launch's guide shows full-screen pictures over the first screen:
// those of its first page are decoded while the launch is prepared, on
// threads of their own, and held until the guide's views hold them. Once a
// launch has been made (the home has had its first use), the next one
// decodes none of them.
TEST_F(LaunchTest, APreparedFirstLaunchHasTheGuidesFirstPictures) {
  const auto png = pf::gfx::Image::imageWithColor_size(pf::gfx::Color::whiteColor(), {4, 4})->pngData().value();
  pf::Dictionary names;
  for (const char* key : {"GUIDE_1_BG", "GUIDE_1_TREE", "GUIDE_1_BOOK", "GUIDE_1_QUOR", "GUIDE_2_TREE", "GUIDE_2_BG"}) {
    const std::string file = std::string(key) + ".png";
    bundleFile("Quorvina.bundle/Images/" + file, png);
    names.set(key, file);
  }
  bundlePlist(QVImagesManager::kListName, pf::Value(names));
  // Whether each picture outlives a look-up: a look-up decodes what nothing
  // holds, and lets it go again.
  auto held = [] {
    std::vector<bool> kept;
    for (const char* key : {"GUIDE_1_BG", "GUIDE_2_TREE", "GUIDE_2_BG"}) {
      const std::weak_ptr<pf::gfx::Image> picture = QVUtility::getImage(key);
      kept.push_back(!picture.expired());
    }
    return kept;
  };

  // A new home: the first page's pictures (the second page's tree reaches
  // into it) are held; the second page's are left to the guide.
  std::thread([] { QVAppDelegate::prepareLaunch(); }).join();
  EXPECT_EQ(held(), (std::vector<bool>{true, true, false}));

  // The first launch marks the home's first use; the guide here is a
  // stand-in that holds no picture, so none is held once the launch lets go.
  launch();
  advance(QVAppDelegate::kPreparedPicturesHeld);
  EXPECT_EQ(held(), (std::vector<bool>{false, false, false}));
  std::thread([] { QVAppDelegate::prepareLaunch(); }).join();
  EXPECT_EQ(held(), (std::vector<bool>{false, false, false}));
  // The second launch takes its preparation up, as every prepared launch
  // does (the next launch of this process then prepares its own).
  launch();
}

// A moment after the launch, with the first screen up, the main thread sets
// text in the reading screen's sizes: its faces are found then, and text set
// in those sizes afterwards finds them found. In a process of its own (a
// death test runs the binary again), whose main thread has set no text yet.
TEST_F(LaunchTest, TheReadingScreensTextSizesArePreparedAMomentAfterTheLaunch) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        pf::gfx::TextLayout::setUsesFixedMetrics(false);  // the system's text, as the app sets it
        launch();
        const int launched = pf::gfx::fontSubstitutionsOnThisThread;
        advance(QVAppDelegate::kReadingTextPrepared);
        const int prepared = pf::gfx::fontSubstitutionsOnThisThread;
        for (double size : {12.0, 16.0}) {
          pf::gfx::TextLayout::layoutWithString_font_size_maximumLines("第一章 1/120", QVFont::systemFontOfSize(size),
                                                                       pf::Size{0, 0}, 0);
        }
        std::_Exit(prepared == launched ? 2 : pf::gfx::fontSubstitutionsOnThisThread != prepared ? 3 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

// The launch's preparation starts the network (after its own threads):
// libcurl is opened beside the upgrade, before the launch makes its first
// request, and that request goes out through it and is answered. In a
// process of its own, where nothing has opened libcurl yet.
TEST_F(LaunchTest, APreparedLaunchHasLibcurlOpenedBeforeItsFirstRequest) {
  if (!pf::net::testing::inOwnProcess("QV_CURL_LIBRARY")) {
    EXPECT_TRUE(pf::net::testing::passesInOwnProcess("QV_CURL_LIBRARY", "libcurl.so.4"));
    return;
  }
  ASSERT_FALSE(pf::net::networkLibraryOpened());
  std::thread([] { QVAppDelegate::prepareLaunch(); }).join();
  EXPECT_TRUE(pf::MainLoop::main().runUntil([] { return pf::net::networkLibraryOpened(); }, 30));
  EXPECT_TRUE(requestsWithAction("block").empty());

  QVGlobal::setIsShowUMRecommand(false);  // the stored flag is the negation
  ASSERT_TRUE(QVGlobal::isShowUMRecommand());
  replyJSON("block", pf::Value(pf::Dictionary{{"status", pf::Dictionary{{"code", 0}}}, {"umengStart", "false"}}));
  launch();
  EXPECT_EQ(requestsWithAction("block").size(), 1u);
  EXPECT_FALSE(QVGlobal::isShowUMRecommand());
}

TEST_F(LaunchTest, ARegisteredGuidePresenterShowsTheGuideOnTheLaunchWindow) {
  std::vector<pf::ui::Window*> shownOn;
  QVAppDelegate::setGuidePresenter([&](const pf::Ref<pf::ui::Window>& window) { shownOn.push_back(window.get()); });
  auto delegate = launch();
  EXPECT_EQ(shownOn, std::vector<pf::ui::Window*>{delegate->window().get()});
  for (const auto& view : delegate->window()->subviews()) {
    EXPECT_EQ(std::dynamic_pointer_cast<GuideView>(view), nullptr);  // not both
  }
}

TEST_F(LaunchTest, SecondLaunchShowsNoGuideAndKeepsTheSwitches) {
  launch();
  QVGlobal::setIsAutoSyncOn(false);
  QVGlobal::setShouldAutoDownloadFont(true);
  QVStandIn::clearCalls();
  auto second = launch();
  EXPECT_FALSE(QVGlobal::isAutoSyncOn());
  const auto names = QVStandIn::callNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "fonts.startAutoDownloadTask"), names.end());
  for (const auto& view : second->window()->subviews()) {
    EXPECT_EQ(std::dynamic_pointer_cast<GuideView>(view), nullptr);
  }
  EXPECT_TRUE(logsContain("not first use"));
}

TEST_F(LaunchTest, FavouritesWaitForALoginAndAnEmptyListKeepsThem) {
  auto delegate = launch();
  EXPECT_TRUE(requestsWithAction("getPersonalInfo").empty());
  ASSERT_TRUE(delegate->iCollectionData().has_value());
  EXPECT_EQ(delegate->iCollectionData()->count(), 0u);

  replyJSON("getPersonalInfo", pf::Value(reply(0, pf::Dictionary{{"favProductIds", pf::Array{12, 34}}})));
  QVGlobal::setIsLogin(true);
  QVGlobal::setToken("t0k3n");
  pf::NotificationCenter::defaultCenter()->postNotificationName(didLoginNotification);
  settle();
  EXPECT_TRUE(QVNavigation::isCollectionExit("12"));
  EXPECT_TRUE(QVNavigation::isCollectionExit("34"));

  replyJSON("getPersonalInfo", pf::Value(reply(0, pf::Dictionary{{"favProductIds", pf::Array{}}})));
  pf::NotificationCenter::defaultCenter()->postNotificationName(didLoginNotification);
  settle();
  EXPECT_EQ(requestsWithAction("getPersonalInfo").size(), 2u);
  EXPECT_TRUE(QVNavigation::isCollectionExit("12"));

  pf::NotificationCenter::defaultCenter()->postNotificationName(didLogoutNotification);
  EXPECT_FALSE(QVNavigation::isCollectionExit("12"));
  expectNoSecretInLogs({"t0k3n"});
}

TEST_F(LaunchTest, ALoggedInLaunchLoadsTheFavourites) {
  QVGlobal::setIsLogin(true);
  QVGlobal::setToken("t0k3n");
  replyJSON("getPersonalInfo", pf::Value(reply(0, pf::Dictionary{{"favProductIds", pf::Array{7}}})));
  launch();
  EXPECT_TRUE(QVNavigation::isCollectionExit("7"));
}

TEST_F(LaunchTest, RecommendationSwitchFollowsTheServer) {
  struct Case {
    const char* umengStart;
    bool shownBefore;
    bool shownAfter;
  } cases[] = {{"true", false, true}, {"false", true, false}, {"maybe", true, true}, {"maybe", false, false}};
  for (const auto& c : cases) {
    QVGlobal::setIsShowUMRecommand(!c.shownBefore);  // the stored flag is the negation
    ASSERT_EQ(QVGlobal::isShowUMRecommand(), c.shownBefore);
    replyJSON("block", pf::Value(pf::Dictionary{{"status", pf::Dictionary{{"code", 0}}},
                                                {"umengStart", c.umengStart}}));
    launch();
    EXPECT_EQ(QVGlobal::isShowUMRecommand(), c.shownAfter) << c.umengStart;
  }
  auto block = requestsWithAction("block");
  ASSERT_FALSE(block.empty());
  EXPECT_EQ(block[0].formValue("code"), std::optional<std::string>("ios40_umeng_check"));
}

TEST_F(LaunchTest, EngineResourcesAreUnpackedIntoTheLibraryAtEveryLaunch) {
  auto zip = pf::Data::contentsOfFile(QV_KERN_RES_ZIP);
  ASSERT_TRUE(zip.has_value()) << QV_KERN_RES_ZIP;
  bundleFile("kern-res.zip", *zip);
  launch();
  const std::string version = QVSandbox::libraryPath() + "/resources/VERSION";
  EXPECT_TRUE(pf::FileManager::fileExists(version));
  // Overwritten at the next launch.
  ASSERT_TRUE(pf::Data::fromString("old").writeToFile(version));
  launch();
  EXPECT_NE(pf::Data::contentsOfFile(version).value_or(pf::Data()).view(), "old");

  // A damaged archive is logged and the launch goes on.
  bundleFile("kern-res.zip", "PK not really");
  auto delegate = launch();
  EXPECT_TRUE(logsContain("engine resources not unpacked"));
  EXPECT_NE(delegate->window(), nullptr);
}

TEST_F(LaunchTest, BackgroundPausesAndForegroundChecksTheVersionFiveSecondsAfterEachReturn) {
  launch();
  auto application = pf::Application::sharedApplication();
  application->setApplicationIconBadgeNumber(4);
  advance(5);
  settle();
  EXPECT_EQ(requestsWithAction("update").size(), 1u);
  for (int trip = 1; trip <= 2; ++trip) {
    application->enterBackground();
    EXPECT_EQ(application->applicationIconBadgeNumber(), 0);
    advance(2);
    application->enterForeground();
    advance(4.9);
    settle();
    EXPECT_EQ(requestsWithAction("update").size(), static_cast<size_t>(trip)) << trip;
    advance(0.1);
    settle();
    EXPECT_EQ(requestsWithAction("update").size(), static_cast<size_t>(trip + 1)) << trip;
  }
  EXPECT_EQ(QVStandIn::callNames().back(), "push.cancelAllLocalNotifications");
}

}  // namespace
}  // namespace launch_test
