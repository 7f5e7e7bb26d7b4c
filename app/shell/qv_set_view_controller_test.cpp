/*
 * Drives the settings screen through its rows, switches and logout button, with canned server
 * replies in place of a service. The fixture registers the helpers the screen reaches for, then
 * each test sets its replies and account state, opens the screen and taps. State has to be in
 * place before the screen opens, because loading it already sends the version request and builds
 * the rows. Results are read from several sides: the cells, the stored settings, the requests
 * sent, the notifications posted and the URLs opened. Tests that open several screens pop each one
 * before the next.
 */
#include "app/shell/qv_set_view_controller.h"

#include <gtest/gtest.h>

#include "foundation/qv_bs_user_defaults.h"
#include "foundation/qv_global.h"
#include "app/screens/qv_navigation.h"
#include "app/shell/qv_microblog_session.h"
#include "app/shell/shell_test_support.h"
#include "model/qv_book_mark_database_manager.h"
#include "model/qv_notification.h"
#include "platform/core/json.h"
#include "platform/runtime/notification_center.h"
#include "platform/system/user_defaults.h"
#include "service/qv_download_handler.h"
#include "service/qv_download_manager.h"
#include "service/qv_unbind_command.h"

namespace {

// An empty page that answers to the class name the share row pushes, so a tap can be checked by
// className alone.
class ShareStandIn : public pf::ui::ViewController {
 public:
  std::string className() const override { return "QVShareToFrendsViewController"; }
};

// Shared setup and lookups for the tests below. The default "update" reply reports no newer
// version, so a test that is not about versions gets a quiet version row; the others replace the
// reply before opening the screen.
class SettingsTest : public shell_test::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // Registered under the name as text, since the page is looked up by name when its row is
    // tapped.
    pf::ClassBuilder<ShareStandIn, pf::ui::ViewController>("QVShareToFrendsViewController").commit();
    // Resetting the guides stores a click record, and this table receives it.
    QVDatabaseManager::defaultManager()->createQVClickTable();
    microblog_ = std::make_shared<QVStandInMicroblogSession>();
    qvSetMicroblogSession(microblog_);
    replyJSON("update", pf::Value(pf::Dictionary{{"status", pf::Dictionary{{"code", 0}}},
                                                 {"data", pf::Dictionary{{"isNew", 0}}}}));
  }

  // Fills in the account values only. A test whose screen is already open posts
  // didLoginNotification itself afterwards, which is what makes the footer show its button again.
  static void logIn() {
    QVGlobal::setIsLogin(true);
    QVGlobal::setToken(std::string("t-1"));
    QVGlobal::setUserId(std::string("u-1"));
    QVGlobal::setUserName(std::string("reader"));
    QVGlobal::setCustName(std::string("阿書"));
    QVGlobal::setCustEmail(std::string("a@b.c"));
    QVGlobal::setCustPicUrl(std::string("http://127.0.0.1/p.png"));
  }

  // Pushes the screen, waits until the version request has gone out, then lets the reply be
  // handled. A failed push is recorded and returns null, so callers assert on the result before
  // using it.
  pf::Ref<QVSetViewController> openSettings() {
    auto screen = pushScreen<QVSetViewController>("QVSetViewController");
    EXPECT_TRUE(screen);
    if (screen) {
      EXPECT_TRUE(runUntil([&] { return !requestsWithAction("update").empty(); }));
    }
    // The wait above accepts any earlier "update" request too, so for a second screen in the same
    // test these two steps are what give its own check time to finish.
    settle();
    advance(1);
    return screen;
  }
  // Looks in section 0, where row 0 is the automatic sync switch and row 1 the Wi-Fi only switch.
  pf::Ref<QVSwichCell> switchCell(QVSetViewController& screen, int64_t row) {
    return pf::cast<QVSwichCell>(
        screen.iTableView()->cellForRowAtIndexPath(pf::ui::IndexPath::forRow_inSection(row, 0)));
  }
  // The version row is the last one of section 2, so its index is counted instead of fixed: 3 with
  // four rows, 4 when the microblog row is there too. Scrolling and laying out come first so that
  // the table holds a cell for the row.
  pf::Ref<QVNewVersionCell> versionCell(QVSetViewController& screen) {
    auto& table = *screen.iTableView();
    const auto path = pf::ui::IndexPath::forRow_inSection(table.numberOfRowsInSection(2) - 1, 2);
    table.scrollToRowAtIndexPath_atScrollPosition_animated(path, pf::ui::TableViewScrollPosition::None, false);
    table.layoutIfNeeded();
    return pf::cast<QVNewVersionCell>(table.cellForRowAtIndexPath(path));
  }

  std::shared_ptr<QVStandInMicroblogSession> microblog_;
};

// Row 3 of the last section changes its meaning with the microblog login: signed out it is the
// version row, signed in it is the sign-out row and the version row moves to 4.
TEST_F(SettingsTest, SectionTwoRowsFollowTheMicroblogLogin) {
  struct Case {
    bool microblog;
    int64_t rows;
    const char* rowThree;
  };
  for (const Case& c : {Case{false, 4, "QVNewVersionCell"}, Case{true, 5, "QVOtherCell"}}) {
    SCOPED_TRACE(c.microblog);
    microblog_->loggedIn = c.microblog;
    auto screen = openSettings();
    ASSERT_TRUE(screen);
    auto& table = *screen->iTableView();
    EXPECT_EQ(table.numberOfSections(), 3);
    EXPECT_EQ(table.numberOfRowsInSection(0), 2);
    EXPECT_EQ(table.numberOfRowsInSection(1), 1);
    EXPECT_EQ(table.numberOfRowsInSection(2), c.rows);
    // Asks the data source directly, so the row does not have to be on screen.
    auto cell = screen->tableView_cellForRowAtIndexPath(table, pf::ui::IndexPath::forRow_inSection(3, 2));
    EXPECT_EQ(cell->className(), c.rowThree);
    // The next case needs a fresh screen that loads with its own login state.
    personalTab()->popViewControllerAnimated(false);
    advance(1);
  }
}

// The Wi-Fi switch only matters while automatic sync is on, so it is greyed without it but keeps
// its own value.
TEST_F(SettingsTest, SwitchesPersistAndTheWifiSwitchFollowsAutoSync) {
  // Sync off with Wi-Fi only on is the pair that tells a greyed switch from one that was turned
  // off. The alert flag starts true so that clearing it later can be seen.
  QVGlobal::setIsAutoSyncOn(false);
  QVGlobal::setIsOnlySyncInWifi(true);
  QVGlobal::setDoNotShowSyncUse3GConfirmAlert(true);
  auto screen = openSettings();
  ASSERT_TRUE(screen);
  auto wifi = switchCell(*screen, 1);
  ASSERT_TRUE(wifi);
  EXPECT_FALSE(wifi->iSwitch()->isEnabled());
  EXPECT_DOUBLE_EQ(wifi->iSwitch()->alpha(), 0.9);
  EXPECT_TRUE(wifi->iSwitch()->isOn()) << "a greyed switch keeps its stored state";

  tapView(*switchCell(*screen, 0)->iSwitch());
  EXPECT_TRUE(QVGlobal::isAutoSyncOn());
  // Reads the stored default by its key as well, because the getter alone would not show that the
  // value was written through.
  EXPECT_TRUE(pf::UserDefaults::standardUserDefaults()->boolForKey("isAutoSyncOn"));
  // The cell is fetched again after the tap, so the check holds whether the table kept the old
  // cell or made a new one.
  wifi = switchCell(*screen, 1);
  EXPECT_TRUE(wifi->iSwitch()->isEnabled()) << "enabled at once";
  EXPECT_DOUBLE_EQ(wifi->iSwitch()->alpha(), 1);

  tapView(*wifi->iSwitch());
  EXPECT_FALSE(QVGlobal::isOnlySyncInWifi());
  EXPECT_TRUE(QVGlobal::doNotShowSyncUse3GConfirmAlert()) << "switching off leaves the flag";
  tapView(*switchCell(*screen, 1)->iSwitch());
  EXPECT_TRUE(QVGlobal::isOnlySyncInWifi());
  EXPECT_FALSE(QVGlobal::doNotShowSyncUse3GConfirmAlert()) << "switching on asks again";
  EXPECT_FALSE(pf::UserDefaults::standardUserDefaults()->boolForKey("doNotShowSyncUse3GConfirmAlert"));
}

// Walks each row that pushes a page there and back: the tab bar has to go on the way in and return
// on the way out.
TEST_F(SettingsTest, RowTapsPushPagesWithoutTheTabBar) {
  struct Case {
    int64_t section;
    int64_t row;
    const char* page;
  };
  // The tab bar belongs to the root, which therefore has to be installed before any screen is
  // pushed.
  auto root = installRoot();
  for (const Case& c : {Case{1, 0, "QVShareToFrendsViewController"}, Case{2, 0, "QVPersonHelpViewController"},
                        Case{2, 1, "QVAboutViewController"}}) {
    SCOPED_TRACE(c.page);
    auto screen = openSettings();
    ASSERT_TRUE(screen);
    EXPECT_FALSE(root->tabBarHidden());
    tapRow(*screen->iTableView(), c.section, c.row);
    ASSERT_TRUE(topController());
    EXPECT_EQ(topController()->className(), c.page);
    EXPECT_TRUE(topController()->hidesBottomBarWhenPushed());
    EXPECT_TRUE(root->tabBarHidden());
    personalTab()->popViewControllerAnimated(false);
    advance(1);
    // Compares the object, not the class: going back must uncover the same settings screen.
    EXPECT_EQ(topController(), screen);
    EXPECT_FALSE(root->tabBarHidden()) << "the settings screen shows the tab bar again";
    personalTab()->popViewControllerAnimated(false);
    advance(1);
  }
}

// One tap has three effects to check: the guide flags are cleared, a tip appears and a click
// record is stored.
TEST_F(SettingsTest, ResettingTheGuidesTipsAndStoresItsClickRecord) {
  // Both flags start true, otherwise the checks for false would pass without any reset.
  QVGlobal::setHasOpenNewReader(true);
  QVGlobal::setIsAlreadyShowCategoryTip(true);
  auto screen = openSettings();
  ASSERT_TRUE(screen);
  // Taken before the tap and cut to whole seconds, as the record's operateTime is compared with it
  // as text.
  const auto seconds = static_cast<long long>(now().timeIntervalSince1970());
  tapRow(*screen->iTableView(), 2, 2);
  EXPECT_FALSE(QVGlobal::hasOpenNewReader());
  EXPECT_FALSE(QVGlobal::isAlreadyShowCategoryTip());
  ASSERT_TRUE(screen->hud());
  EXPECT_EQ(screen->hud()->caption(), pf::String(QVSetViewController::kResetGuideTip));
  // The confirmation is on screen: its text shows inside the window, above
  // the list.
  auto tip = findLabel(pf::String(QVSetViewController::kResetGuideTip));
  ASSERT_TRUE(tip);
  // A null target view converts to window coordinates, which the bounds check below is written in.
  const pf::Rect shown = tip->convertRect_toView(tip->bounds(), nullptr);
  EXPECT_TRUE(tip->window() != nullptr && !tip->isHidden() && tip->alpha() > 0.5);
  EXPECT_TRUE(shown.minY() >= 64 && shown.maxY() <= window()->bounds().height() && shown.width() > 0)
      << shown.minY() << " " << shown.maxY();
  EXPECT_FALSE(saveSnapshot(*window(), "settings_reset_guide").empty());
  auto clicks = QVNavigation::getAllClickRecords();
  // Exactly one record: opening the screen must not store a click of its own.
  ASSERT_EQ(clicks.size(), 1u);
  auto record = pf::jsonParse(clicks[0]->QVClickContent().utf8());
  ASSERT_TRUE(record && record->dictionary());
  EXPECT_EQ(record->dictionary()->get("action").description(), "resetGuide");
  EXPECT_EQ(record->dictionary()->get("operateTime").description(), std::to_string(seconds));
}

// Signing out removes the row that was tapped, so the second tap on the same index path lands on
// the version row.
TEST_F(SettingsTest, MicroblogSignOutRowLogsOutAndDisappears) {
  microblog_->loggedIn = true;
  auto screen = openSettings();
  ASSERT_TRUE(screen);
  tapRow(*screen->iTableView(), 2, 3);
  // Compares the whole list, so both the order and the absence of repeated calls are checked: the
  // log out comes first, then the delegate is cleared.
  EXPECT_EQ(microblog_->calls, (std::vector<std::string>{"logOut", "clearDelegate"}));
  EXPECT_EQ(screen->hud()->caption(), pf::String(QVSetViewController::kMicroblogLogoutTip));
  EXPECT_EQ(screen->iTableView()->numberOfRowsInSection(2), 4);
  tapRow(*screen->iTableView(), 2, 3);
  EXPECT_TRUE(openedURLs().empty()) << "the version row opens nothing without a newer version";
}

// Runs each kind of answer through a load and then a tap on the version row. A newer client counts
// only if it is also compatible; numbers may arrive as text; a status code other than 0 is a
// failure even when the data announces a newer version.
TEST_F(SettingsTest, VersionCheckShowsTheBadgeOnlyForANewerCompatibleClient) {
  using Check = QVSetViewController::VersionCheck;
  struct Case {
    const char* name;
    std::optional<pf::Dictionary> reply;  // nullopt: the connection drops
    bool isNew;
    Check check;
    const char* row;  // the version row's text
  };
  // The text of kVersionText with the client's version, 4.0.0 here, in place of %@.
  const std::string upToDate = "已是最新版本(V4.0.0)";
  // The URL is present in each reply built here, so the incompatible and refused cases show that a
  // URL alone does not lead to a badge or an opened link.
  auto data = [](int isNew, int compatible) {
    return pf::Dictionary{{"isNew", isNew},
                          {"isCompatible", compatible},
                          {"version", pf::Dictionary{{"url", "http://127.0.0.1/quorvina-4.1.ipa"}}}};
  };
  const Case cases[] = {
      {"newer", pf::Dictionary{{"status", pf::Dictionary{{"code", 0}}}, {"data", data(1, 1)}}, true,
       Check::NewVersion, ""},
      {"newer as text", pf::Dictionary{{"status", pf::Dictionary{{"code", "0"}}},
                                       {"data", pf::Dictionary{{"isNew", "1"}, {"isCompatible", "1"},
                                                               {"version", pf::Dictionary{{"url", "http://127.0.0.1/quorvina-4.1.ipa"}}}}}},
       true, Check::NewVersion, ""},
      {"incompatible", pf::Dictionary{{"status", pf::Dictionary{{"code", 0}}}, {"data", data(1, 0)}}, false,
       Check::UpToDate, upToDate.c_str()},
      // A refusal or no answer says nothing about the version: the row says
      // the check failed instead of claiming the client is the newest.
      {"refused", pf::Dictionary{{"status", pf::Dictionary{{"code", 3}}}, {"data", data(1, 1)}}, false,
       Check::Failed, QVSetViewController::kCheckFailedText},
      {"transport failure", std::nullopt, false, Check::Failed, QVSetViewController::kCheckFailedText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.reply) {
      replyJSON("update", pf::Value(*c.reply));
    } else {
      // Replaces the reply left by the case before, which would otherwise still answer.
      failWith("update", pf::testing::FailKind::ConnectionDropped);
    }
    // Opened URLs add up over the cases, so each case compares with its own starting count.
    const size_t opened = openedURLs().size();
    auto screen = openSettings();
    ASSERT_TRUE(screen);
    auto request = requestsWithAction("update").back();
    EXPECT_EQ(request.formValue("type").value_or(""), "1");
    // The fallback "-" keeps a missing field apart from one that was sent empty.
    EXPECT_EQ(request.formValue("channelCode").value_or("-"), "1000");
    auto cell = versionCell(*screen);
    ASSERT_TRUE(cell);
    EXPECT_EQ(screen->isNew(), c.isNew);
    EXPECT_EQ(screen->versionCheck(), c.check);
    // The badge and the text exclude each other: with a newer version the badge shows and the
    // label is empty.
    EXPECT_EQ(cell->iNewImageView()->isHidden(), !c.isNew);
    EXPECT_EQ(cell->iVersionLabel()->text(), pf::String(c.row));
    // Counted after the check made at load, so the tap has to add exactly one request.
    const size_t asked = requestsWithAction("update").size();
    // The microblog account is signed out in this test, which puts the version row at index 3.
    tapRow(*screen->iTableView(), 2, 3);
    if (c.isNew) {
      ASSERT_EQ(openedURLs().size(), opened + 1);
      EXPECT_EQ(openedURLs().back(), "http://127.0.0.1/quorvina-4.1.ipa");
      EXPECT_FALSE(saveSnapshot(*window(), std::string("settings_badge")).empty());
    } else {
      // Without a newer version a tap asks the server again and says what
      // it answered.
      EXPECT_EQ(openedURLs().size(), opened);
      // The state already equalled c.check before the tap, so the new request is awaited first and
      // only then the result that belongs to it.
      EXPECT_TRUE(runUntil([&] { return requestsWithAction("update").size() == asked + 1; }));
      EXPECT_TRUE(runUntil([&] { return screen->versionCheck() == c.check; }));
      advance(0.2);
      // Only a check asked for by a tap ends with a tip, and its wording follows the result.
      EXPECT_EQ(screen->hud()->caption(), pf::String(c.check == Check::Failed ? QVSetViewController::kCheckFailedTip
                                                                              : QVSetViewController::kUpToDateTip));
      if (c.check == Check::Failed) {
        EXPECT_FALSE(saveSnapshot(*window(), std::string("settings_check_failed")).empty());
      }
    }
    personalTab()->popViewControllerAnimated(false);
    advance(1);
  }
}

// Holds the server's answer back to look at the row in between, then releases it and expects the
// ordinary text.
TEST_F(SettingsTest, TheVersionRowSaysItIsCheckingUntilTheServerAnswers) {
  // Held until the screen is seen asking.
  server().replyToAction("update", lateJSON(R"({"status": {"code": 0}, "data": {"isNew": 0}})", kHeldReplySeconds));
  // Pushed directly with a short wait, as openSettings would go on to settle the screen.
  auto screen = pushScreen<QVSetViewController>("QVSetViewController", {}, 0.05);
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->versionCheck(), QVSetViewController::VersionCheck::Checking);
  auto cell = versionCell(*screen);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->iVersionLabel()->text(), pf::String(QVSetViewController::kCheckingText));
  // The request has to reach the server before the release, or there would be no held reply to let
  // go.
  ASSERT_TRUE(runUntil([&] { return !requestsWithAction("update").empty(); })) << failureContext();
  server().releaseDelays();
  ASSERT_TRUE(runUntil([&] { return screen->versionCheck() != QVSetViewController::VersionCheck::Checking; }));
  EXPECT_EQ(screen->versionCheck(), QVSetViewController::VersionCheck::UpToDate);
  EXPECT_EQ(versionCell(*screen)->iVersionLabel()->text(), pf::String("已是最新版本(V4.0.0)"));
  EXPECT_FALSE(screen->isShowingTip()) << "no tip for the check made at load";
}

// The configuration here has no channel entry. Comparing with an optional that holds "" demands
// that the field is still sent, only empty.
TEST_F(SettingsTest, AMissingChannelSendsAnEmptyChannelCode) {
  configure(pf::Dictionary{{IS_ONLINE_FLAG, "0"}, {HTTP_TEST_URL, serverURL("/service")}});
  ASSERT_TRUE(openSettings());
  ASSERT_FALSE(requestsWithAction("update").empty());
  EXPECT_EQ(requestsWithAction("update").back().formValue("channelCode"), std::optional<std::string>(""));
}

// Follows a whole logout: the tap sends "unbind", then "logout", and the account values, the
// running download and the footer all have to follow. A login notification then brings the button
// back.
TEST_F(SettingsTest, AcceptedUnbindClearsTheLoginPausesDownloadsAndRebuildsTheFooter) {
  logIn();
  replyJSON("unbind", pf::Value(pf::Dictionary{{"status", pf::Dictionary{{"code", 0}}}}));
  replyJSON("logout", pf::Value(pf::Dictionary{{"status", pf::Dictionary{{"code", 0}}}}));
  auto screen = openSettings();
  ASSERT_TRUE(screen);
  QVDatabaseManager::defaultManager()->createAllBookShelfTables();
  QVDatabaseManager::defaultManager()->createAllBookShelfTriggers();
  // The body has 4096 bytes but stalls after 100, so the download is still running at logout and
  // there is something to pause.
  pf::testing::Reply stalled;
  stalled.contentType = "application/epub+zip";
  stalled.body = pf::Data::fromString(std::string(4096, 'x'));
  stalled.chunkBytes = 1024;
  stalled.stallAfterBytes = 100;
  server().replyToAction("getReadBookFile", stalled);
  auto book = QVEBook::buildEbook();
  book->setBookId("81");
  book->setType(0);
  QVNavigation::downloadBookWithReadBook(book);
  // Without this wait the logout could come before the download has started.
  ASSERT_TRUE(runUntil([&] { return !requestsWithAction("getReadBookFile").empty(); }));

  auto button = screen->logoutButton();
  ASSERT_TRUE(button);
  EXPECT_FALSE(button->isHidden());
  EXPECT_FALSE(saveSnapshot(*window(), "settings_logged_in").empty());
  // Nobody else can hang an action on the logout button.
  button->addTarget_action_forControlEvents(screen, pf::ui::Action(&QVSetViewController::checkForNewVersion),
                                            pf::ui::ControlEventTouchUpInside);
  EXPECT_TRUE(button->actionsForTarget_forControlEvent(screen, pf::ui::ControlEventTouchUpInside).empty());

  // Drops what was posted while opening the screen and starting the download, so the counts below
  // cover the logout alone.
  clearNotifications();
  tapView(*button);
  ASSERT_TRUE(runUntil([&] { return !requestsWithAction("logout").empty(); }));
  ASSERT_TRUE(runUntil([&] {
    auto names = notificationNames();
    return std::find(names.begin(), names.end(), didLogoutNotification) != names.end();
  }));
  settle();
  EXPECT_EQ(requestsWithAction("unbind").back().formValue("action").value_or(""), "unbind");
  EXPECT_FALSE(QVGlobal::isLogin());
  EXPECT_FALSE(QVGlobal::getToken());
  EXPECT_FALSE(QVGlobal::getUserId());
  EXPECT_FALSE(QVGlobal::getUserName());
  EXPECT_FALSE(QVGlobal::getCustName());
  EXPECT_FALSE(QVGlobal::getCustEmail());
  EXPECT_FALSE(QVGlobal::getCustPicUrl());
  auto names = notificationNames();
  // One book was loading, so one paused notification is expected, and the queue must end up empty.
  EXPECT_EQ(std::count(names.begin(), names.end(), DownloadBookFilePausedNotification), 1);
  EXPECT_TRUE(QVDownloadManager::defaultManager()->queue()->requests().empty());
  auto rebuilt = screen->logoutButton();
  ASSERT_TRUE(rebuilt);
  // The test still holds the old button, so a new one cannot share its address and the comparison
  // is meaningful.
  EXPECT_NE(rebuilt, button) << "the footer is built anew after the logout";
  EXPECT_TRUE(rebuilt->isHidden());
  EXPECT_FALSE(screen->isShowingTip()) << "an accepted unbind needs no tip";
  advance(2);
  EXPECT_FALSE(saveSnapshot(*window(), "settings_logged_out").empty());

  logIn();
  // The open screen learns of the login from this notification and shows the button again.
  pf::NotificationCenter::defaultCenter()->postNotificationName(didLoginNotification);
  EXPECT_FALSE(screen->logoutButton()->isHidden());
}

// The logout itself sets the account's marks aside, an unsent note among
// them: the logged-out screens and the next account see none, and the
// account finds them all when it logs in again.
TEST_F(SettingsTest, LogoutKeepsTheAccountsUnsentMarksForItsReturn) {
  logIn();
  replyJSON("unbind", pf::Value(pf::Dictionary{{"status", pf::Dictionary{{"code", 0}}}}));
  ASSERT_TRUE(QVBookMarkDatabaseManager::createBookmarkTable());
  // A note that was saved locally and never sent, the kind of mark that would be lost if logging
  // out simply emptied the table.
  auto note = pf::make<QVBookMark>();
  note->setBookId("81");
  note->setType(QVBookMark::kTypeNote);
  note->setElementEndIndex(5);
  note->setNoteText("not sent yet");
  note->setModifyTime(pf::Date::now().timeIntervalSince1970());
  ASSERT_TRUE(note->saveToDatabase());
  auto screen = openSettings();
  ASSERT_TRUE(screen);
  tapView(*screen->logoutButton());
  ASSERT_TRUE(runUntil([&] { return !QVGlobal::isLogin(); }));
  settle();
  // The marks are filed under the user id that logIn set, "u-1".
  EXPECT_EQ(QVBookMarkDatabaseManager::marksAsideCount("id:u-1"), 1) << "set aside by the logout itself";
  // Deleted marks are included, so an empty result means the note is out of the table's reach and
  // not merely marked as deleted.
  auto notes = [] {
    return QVBookMarkDatabaseManager::notesForBook_orderBy_includeDeleted("81", 0, true)
        .value_or(std::vector<pf::Ref<QVBookMark>>{});
  };
  EXPECT_TRUE(notes().empty());
  // Setting the same account again is enough for the next query to find the note; the test posts
  // no login notification.
  logIn();
  ASSERT_EQ(notes().size(), 1u);
  EXPECT_EQ(notes()[0]->noteText().utf8(), "not sent yet");
  EXPECT_TRUE(notes()[0]->isUnsent());
}

// Covers both ways the logout command can report trouble: a refusal from the service, whose own
// message becomes the tip, and an error passed to the failure report.
TEST_F(SettingsTest, RefusedUnbindAndFailuresAreTipped) {
  logIn();
  replyJSON("unbind", pf::Value(pf::Dictionary{{"status", pf::Dictionary{{"code", 7}, {"message", "账号已在别处解绑"}}}}));
  auto screen = openSettings();
  ASSERT_TRUE(screen);
  tapView(*screen->logoutButton());
  ASSERT_TRUE(runUntil([&] { return screen->isShowingTip(); }));
  EXPECT_EQ(screen->hud()->caption(), pf::String("账号已在别处解绑"));
  EXPECT_FALSE(QVGlobal::isLogin()) << "the device logs out whatever the service said";
  advance(3);

  // Calls the report directly with a made-up error. The tip has to carry the first text, not the
  // "timed out" detail.
  pf::Error error{"网络不给力", 5, "timed out"};
  screen->command_didExecuteFailedWithError(*screen->logoutCommand(), &error);
  EXPECT_EQ(screen->hud()->caption(), pf::String("网络不给力"));
}

// Without a login the footer is still built; only its button is hidden.
TEST_F(SettingsTest, NobodyLoggedInShowsTheFooterWithAHiddenButton) {
  auto screen = openSettings();
  ASSERT_TRUE(screen);
  ASSERT_TRUE(screen->iTableView()->tableFooterView());
  ASSERT_TRUE(screen->logoutButton());
  EXPECT_TRUE(screen->logoutButton()->isHidden());
}

}  // namespace
