// Pushes, opened URLs and files, the version check and the unread counts.
#include "foundation/qv_global.h"
#include "foundation/qv_sandbox.h"
#include "foundation/qv_sandbox_helper.h"
#include "app/launch/launch_test_support.h"
#include "app/services/qv_push_service.h"
#include "app/services/qv_shelf_services.h"
#include "platform/core/data.h"
#include "platform/system/file_manager.h"
#include "platform/ui/label.h"

#include <unistd.h>

#include <cstdint>

namespace launch_test {
namespace {

// A shelf screen that records what the opened-file handling asks of it.
class RecordingShelf : public pf::ui::ViewController, public QVBookShelfScreen {
 public:
  std::string className() const override { return "RecordingShelf"; }
  void refreshBookShelf() override { asked.push_back("refresh"); }
  void openBookFromThirdAppWithFilePath(const std::string& path) override { asked.push_back("open " + path); }
  std::vector<std::string> asked;
};

pf::Dictionary productPush(const pf::Value& productId) {
  return pf::Dictionary{
      {"aps", pf::Dictionary{{"alert", "新书上架"}, {"badge", 3}}},
      {"data", pf::Array{pf::Dictionary{{"type", "product"}, {"name", "论语"}, {"productId", productId}}}},
  };
}

class RemoteTest : public LaunchTest {
 protected:
  void SetUp() override {
    LaunchTest::SetUp();
    delegate_ = launch();
  }
  pf::Ref<QVAppDelegate> delegate_;
};

TEST_F(RemoteTest, TappedProductPushOpensTheDetailOnTheStoreTabOverAPresentedScreen) {
  auto reader = pf::make<pf::ui::ViewController>();
  tab(0)->topViewController()->presentViewController_animated_completion(reader, false, nullptr);
  settle();
  ASSERT_EQ(topController(), reader);

  ASSERT_TRUE(QVPushService::deliver(productPush("1024"), true));
  EXPECT_EQ(root()->selectedIndex(), QVAppDelegate::kStoreTabIndex);
  EXPECT_EQ(tab(0)->topViewController()->presentedViewController(), nullptr);
  EXPECT_EQ(pf::Application::sharedApplication()->applicationIconBadgeNumber(), 0);
  advance(0.4);
  EXPECT_EQ(std::dynamic_pointer_cast<DetailScreen>(topController()), nullptr);
  advance(0.1);
  settle();
  auto detail = std::dynamic_pointer_cast<DetailScreen>(topController());
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->productId, pf::String("1024"));
  EXPECT_EQ(detail->enterFromVCType, QVAppDelegate::kPushOrigin);
  EXPECT_TRUE(alerts().empty());
}

TEST_F(RemoteTest, PushWhileActiveAsksFirstAndRoutesOnlyAfterShow) {
  QVPushService::deliver(productPush(77));
  settle();
  auto shown = alerts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, pf::String("Quorvina读书"));
  EXPECT_EQ(shown[0].message, pf::String("新书上架"));
  EXPECT_EQ(shown[0].buttons, (std::vector<pf::String>{"关闭", "显示"}));
  EXPECT_EQ(pf::Application::sharedApplication()->applicationIconBadgeNumber(), 3);
  advance(1);
  EXPECT_EQ(root()->selectedIndex(), 0u);

  ASSERT_TRUE(tapAlertButton("显示"));
  advance(1);
  settle();
  auto detail = std::dynamic_pointer_cast<DetailScreen>(topController());
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->productId, pf::String("77"));

  // "关闭" routes nothing.
  QVPushService::deliver(productPush(78));
  settle();
  ASSERT_TRUE(tapAlertButton("关闭"));
  advance(1);
  settle();
  EXPECT_EQ(std::dynamic_pointer_cast<DetailScreen>(topController())->productId, pf::String("77"));
}

TEST_F(RemoteTest, ColumnAndAnnouncePushesOpenTheirPages) {
  QVPushService::deliver(pf::Dictionary{{"data", pf::Array{pf::Dictionary{
                                                     {"type", "column"}, {"name", "新书"}, {"columnCode", "c9"}}}}},
                         true);
  advance(1);
  settle();
  auto list = std::dynamic_pointer_cast<ListScreen>(topController());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->columnCode, pf::String("c9"));

  QVPushService::deliver(pf::Dictionary{{"data", pf::Array{pf::Dictionary{
                                                     {"type", "announce"}, {"name", "公告"}, {"blockCode", "b1"}}}}},
                         true);
  // Pushed at once, or, while the store tab slides back to its root (it
  // showed the list), as soon as the slide is over.
  advance(pf::ui::kTransitionDuration);
  settle();
  auto announce = std::dynamic_pointer_cast<AnnounceScreen>(topController());
  ASSERT_NE(announce, nullptr);
  EXPECT_EQ(announce->annouceBlockCode, pf::String("b1"));
  EXPECT_EQ(announce->annouceTitle, pf::String("公告"));
  EXPECT_FALSE(announce->annouceTime.isEmpty());
}

TEST_F(RemoteTest, PushesWithAMissingPartOpenNothing) {
  const pf::Dictionary payloads[] = {
      pf::Dictionary{},
      pf::Dictionary{{"data", pf::Array{}}},
      pf::Dictionary{{"data", "product"}},
      pf::Dictionary{{"data", pf::Array{pf::Dictionary{{"name", "x"}, {"productId", 1}}}}},
      pf::Dictionary{{"data", pf::Array{pf::Dictionary{{"type", "product"}, {"productId", 1}}}}},
      pf::Dictionary{{"data", pf::Array{pf::Dictionary{{"type", "product"}, {"name", "x"}}}}},
      pf::Dictionary{{"data", pf::Array{pf::Dictionary{{"type", "column"}, {"name", "x"}}}}},
      pf::Dictionary{{"data", pf::Array{pf::Dictionary{{"type", "announce"}, {"name", "x"}}}}},
      pf::Dictionary{{"data", pf::Array{pf::Dictionary{{"type", "video"}, {"name", "x"}, {"productId", 1}}}}},
  };
  const auto before = topController();
  for (const auto& payload : payloads) {
    QVPushService::deliver(payload, true);
    advance(1);
    settle();
    EXPECT_EQ(topController(), before) << pf::Value(payload).description();
    EXPECT_EQ(root()->selectedIndex(), 0u) << pf::Value(payload).description();
  }
}

TEST_F(RemoteTest, AnOpenedTextFileLandsInItsImportFolderAndTheShelfOpensIt) {
  auto shelf = pf::make<RecordingShelf>();
  tab(0)->setViewControllers({shelf});
  tab(0)->pushViewController_animated(pf::make<pf::ui::ViewController>(), false);
  root()->setSelectedIndex(2);
  auto sheet = pf::make<pf::ui::ViewController>();
  root()->presentViewController_animated_completion(sheet, false, nullptr);
  settle();
  const std::string source = writeHomeFile("Documents/Inbox/论语.txt", "子曰：学而时习之");

  auto application = pf::Application::sharedApplication();
  EXPECT_TRUE(application->openURL_sourceApplication(QVSandboxHelper::fileURLWithPath(source), "com.example.mail"));
  const std::string moved = QVSandbox::importedTxtBooksDirectory() + "/论语.txt";
  EXPECT_TRUE(pf::FileManager::fileExists(moved));
  EXPECT_FALSE(pf::FileManager::fileExists(source));
  EXPECT_EQ(QVSandboxHelper::fileImportTypeAttributeWithPath(moved), 2);
  const auto import = QVStandIn::calls().back();
  EXPECT_EQ(import.name, "importBookSaveToDatabaseWithFilePath_importMode");
  EXPECT_EQ(import.arguments[0], pf::Value(moved));
  EXPECT_EQ(import.arguments[1], pf::Value(2));

  settle();
  EXPECT_EQ(root()->presentedViewController(), nullptr);
  EXPECT_EQ(root()->selectedIndex(), 0u);
  EXPECT_EQ(tab(0)->viewControllers().size(), 1u);
  EXPECT_EQ(shelf->asked, std::vector<std::string>{"refresh"});
  advance(0.1);
  EXPECT_EQ(shelf->asked, (std::vector<std::string>{"refresh", "open " + moved}));

  // A file that cannot be moved is neither imported nor opened.
  const size_t calls = QVStandIn::calls().size();
  EXPECT_TRUE(application->openURL_sourceApplication("file:///nowhere/missing.txt", "com.example.mail"));
  advance(1);
  EXPECT_EQ(QVStandIn::calls().size(), calls);
  EXPECT_EQ(shelf->asked.size(), 2u);

  // Only regular files are books: a folder named like one, or a link to a
  // book, is left where it is and never becomes a shelf row.
  const std::string folder = home() + "/Documents/Inbox/dir.txt";
  ASSERT_TRUE(pf::FileManager::createDirectory(folder + "/inner", true));
  const std::string target = writeHomeFile("Documents/Inbox/real.txt", "text");
  const std::string link = home() + "/Documents/Inbox/link.txt";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  for (const std::string& path : {folder, link}) {
    EXPECT_TRUE(application->openURL_sourceApplication(QVSandboxHelper::fileURLWithPath(path), "com.example.mail"));
    advance(1);
    EXPECT_EQ(QVStandIn::calls().size(), calls) << path;
    EXPECT_EQ(shelf->asked.size(), 2u) << path;
  }
  EXPECT_TRUE(pf::FileManager::fileExists(folder + "/inner"));
  EXPECT_FALSE(pf::FileManager::fileExists(QVSandbox::importedTxtBooksDirectory() + "/dir.txt"));
  EXPECT_FALSE(pf::FileManager::fileExists(QVSandbox::importedTxtBooksDirectory() + "/link.txt"));
}

TEST_F(RemoteTest, CallbackURLsGoToTheirLibraries) {
  QVStandIn::setAnswers(pf::Dictionary{{"weixin", pf::Dictionary{{"handleOpenURL", false}}}});
  auto application = pf::Application::sharedApplication();
  QVStandIn::clearCalls();
  EXPECT_FALSE(application->openURL_sourceApplication("wx0a1b2c3d4e5f6071://pay", "COM.TENCENT.XIN"));
  EXPECT_TRUE(application->openURL_sourceApplication("wb100000001://auth", "com.tencent.weibo"));
  EXPECT_TRUE(application->openURL_sourceApplication("other://x", "com.example"));
  EXPECT_FALSE(delegate_->application_handleOpenURL(*application, "wx0a1b2c3d4e5f6071://pay").value());
  EXPECT_TRUE(delegate_->application_handleOpenURL(*application, "wb100000001://auth").value());
  EXPECT_TRUE(delegate_->application_handleOpenURL(*application, "wb9://auth").value());
  EXPECT_EQ(QVStandIn::callNames(),
            (std::vector<std::string>{"weixin.handleOpenURL_delegate", "tencentWeibo.handleOpenURL",
                                      "weixin.handleOpenURL_delegate", "tencentWeibo.handleOpenURL"}));
}

pf::Dictionary updateReply(int isCompatible) {
  return pf::Dictionary{
      {"status", pf::Dictionary{{"code", 0}}},
      {"data", pf::Dictionary{{"isNew", 1},
                              {"isCompatible", isCompatible},
                              {"version", pf::Dictionary{{"url", "https://store.example/quorvina"},
                                                         {"desc", "1. 新功能\n2. 修正"}}}}},
  };
}

TEST_F(RemoteTest, UpdateOffersAreOneOrTwoButtonAlertsThatOpenTheAddress) {
  replyJSON("update", pf::Value(updateReply(1)));
  advance(5);
  settle();
  auto shown = alerts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, pf::String("升级"));
  EXPECT_EQ(shown[0].message, pf::String("1. 新功能\n2. 修正"));
  EXPECT_EQ(shown[0].buttons, (std::vector<pf::String>{"立即更新", "稍后更新"}));
  auto update = requestsWithAction("update");
  ASSERT_EQ(update.size(), 1u);
  EXPECT_EQ(update[0].formValue("type"), std::optional<std::string>("1"));
  EXPECT_EQ(update[0].formValue("channelCode"), std::optional<std::string>(kChannel));
  // The description reads left-aligned under a centred title.
  auto message = pf::testing::findView(pf::ui::ModalPrompt::alertWindow(), [](const pf::ui::View& v) {
    auto label = dynamic_cast<const pf::ui::Label*>(&v);
    return label && label->text() == pf::String("1. 新功能\n2. 修正");
  });
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(std::dynamic_pointer_cast<pf::ui::Label>(message)->textAlignment(), pf::gfx::TextAlignment::Left);

  ASSERT_TRUE(tapAlertButton("稍后更新"));
  advance(1);
  EXPECT_TRUE(openedURLs().empty());

  replyJSON("update", pf::Value(updateReply(0)));
  delegate_->startUpdateConnect();
  settle();
  shown = alerts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].buttons, std::vector<pf::String>{"立即更新"});
  ASSERT_TRUE(tapAlertButton(int64_t{0}));
  advance(1);
  EXPECT_EQ(openedURLs(), std::vector<std::string>{"https://store.example/quorvina"});
}

TEST_F(RemoteTest, TwoChecksWhileAnOfferShowsStackNoSecondAlert) {
  replyJSON("update", pf::Value(updateReply(0)));
  delegate_->startUpdateConnect();
  delegate_->startUpdateConnect();
  settle();
  delegate_->startUpdateConnect();
  settle();
  EXPECT_EQ(requestsWithAction("update").size(), 3u);
  EXPECT_EQ(alerts().size(), 1u);
  // Once answered, the next check may offer again.
  ASSERT_TRUE(tapAlertButton(int64_t{0}));
  advance(1);
  delegate_->startUpdateConnect();
  settle();
  EXPECT_EQ(alerts().size(), 1u);
}

TEST_F(RemoteTest, UpdateRepliesWithoutAnOfferShowNothing) {
  const pf::Dictionary replies[] = {
      pf::Dictionary{{"status", pf::Dictionary{{"code", 51}}}},
      pf::Dictionary{{"status", pf::Dictionary{{"code", 0}}}},
      pf::Dictionary{{"status", pf::Dictionary{{"code", 0}}}, {"data", pf::Dictionary{{"isNew", 0}}}},
  };
  for (const auto& reply : replies) {
    replyJSON("update", pf::Value(reply));
    delegate_->startUpdateConnect();
    settle();
    EXPECT_TRUE(alerts().empty()) << pf::Value(reply).description();
  }
  EXPECT_TRUE(logsContain("没有这样的渠道"));
}

TEST_F(RemoteTest, UpdateFlagsAreReadStrictly) {
  // The flags as a reply may carry them, and the offer each makes: none, one
  // the user may put off, or the forced one.
  struct Case {
    const char* isNew;
    const char* isCompatible;
    std::vector<pf::String> buttons;  // empty: no offer
  };
  const std::vector<pf::String> optional{"立即更新", "稍后更新"};
  const std::vector<pf::String> forced{"立即更新"};
  const Case cases[] = {
      {"1", "0", forced},
      {"\"1\"", "\"0\"", forced},
      {"1.0", "1", optional},
      {"1", "\"1e999\"", optional},
      {"1", "1e300", optional},
      {"1", "-1e+300", optional},
      {"1", "\"0x\"", optional},
      {"\"1e999\"", "0", {}},
      {"1e300", "0", {}},
      {"\"1abc\"", "0", {}},
      {"1.5", "0", {}},
      {"true", "0", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.isNew) + " " + c.isCompatible);
    server().replyToAction(
        "update", pf::testing::Reply::text(std::string(R"({"status":{"code":0},"data":{"isNew":)") + c.isNew +
                                           R"(,"isCompatible":)" + c.isCompatible +
                                           R"(,"version":{"url":"https://store.example/q","desc":"新"}}})"));
    delegate_->startUpdateConnect();
    settle();
    const auto shown = alerts();
    if (c.buttons.empty()) {
      EXPECT_TRUE(shown.empty());
      continue;
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].buttons, c.buttons);
    ASSERT_TRUE(tapAlertButton(pf::String("立即更新")));
    advance(1);
  }
}

TEST_F(RemoteTest, UnreadCountsStoreTheVersionTimeAndSetTheDot) {
  // Logged out: only the public count.
  replyJSON("getPublicUnReadMessageCount",
            pf::Value(reply(0, pf::Dictionary{{"count", 2}, {"versionTime", int64_t{1394415000}}})));
  delegate_->updateNotificationNum(0);
  settle();
  EXPECT_EQ(QVGlobal::getPublicNotificationUpdateTime(), std::optional<std::string>("1394415000000"));
  EXPECT_GE(QVGlobal::getPublicNotificationUnReadNum(), 2);
  EXPECT_TRUE(unreadDot());
  EXPECT_TRUE(requestsWithAction("getPersonalUnReadMessageCount").empty());
  // The launch's own request sent 0; the next one sends the stored time back.
  auto sent = requestsWithAction("getPublicUnReadMessageCount");
  EXPECT_EQ(sent.front().formValue("versionTime"), std::optional<std::string>("0"));
  delegate_->updateNotificationNum(0);
  settle();
  EXPECT_EQ(requestsWithAction("getPublicUnReadMessageCount").back().formValue("versionTime"),
            std::optional<std::string>("1394415000000"));

  // Logged in with an empty token: still only the public count.
  QVGlobal::setIsLogin(true);
  QVGlobal::setToken("");
  delegate_->updateNotificationNum(0);
  settle();
  EXPECT_TRUE(requestsWithAction("getPersonalUnReadMessageCount").empty());

  // With a token: the personal count too; nothing unread anywhere turns the dot off.
  QVGlobal::setToken("t0k3n");
  QVGlobal::setPublicNotificationUnReadNum(0);
  replyJSON("getPublicUnReadMessageCount",
            pf::Value(reply(0, pf::Dictionary{{"count", 0}, {"versionTime", 5}})));
  replyJSON("getPersonalUnReadMessageCount", pf::Value(reply(0, pf::Dictionary{{"count", 0}})));
  delegate_->updateNotificationNum(0);
  settle();
  EXPECT_EQ(requestsWithAction("getPersonalUnReadMessageCount").size(), 1u);
  EXPECT_FALSE(unreadDot());
  replyJSON("getPersonalUnReadMessageCount", pf::Value(reply(0, pf::Dictionary{{"count", 4}})));
  delegate_->updateNotificationNum(0);
  settle();
  EXPECT_TRUE(unreadDot());
  EXPECT_EQ(QVGlobal::getPublicNotificationUnReadNum(), 0);  // the personal count is not stored

  // A failed request falls back to the stored count.
  failWith("getPublicUnReadMessageCount", pf::testing::FailKind::ConnectionDropped);
  delegate_->updateNotificationNum(0);
  settle();
  EXPECT_FALSE(unreadDot());
}

// Replies a hostile server might send: notes and alerts far longer than any
// screen, numbers that do not fit, negative counts. The alerts keep their
// buttons on the screen and answering, the stored values stay sane, and
// UBSan (in the sanitised build) sees no overflow.
TEST_F(RemoteTest, HostileRepliesNeverLockTheApp) {
  const pf::Rect screen = window()->bounds();
  auto buttonsOnScreenAndAnswering = [&](const char* tapped) {
    auto prompts = pf::ui::ModalPrompt::queue();
    ASSERT_FALSE(prompts.empty());
    auto alert = prompts.front();
    ASSERT_TRUE(alert->isVisible());
    pf::ui::ModalPrompt::alertWindow()->layoutIfNeeded();
    for (const auto& button : alert->buttons()) {
      const pf::Rect r = button->convertRect_toView(button->bounds(), nullptr);
      EXPECT_GE(r.minY(), screen.minY()) << button->currentTitle().utf8();
      EXPECT_LE(r.maxY(), screen.maxY()) << button->currentTitle().utf8();
    }
    ASSERT_TRUE(tapAlertButton(pf::String(tapped)));
    advance(1);
    settle();
    EXPECT_TRUE(alerts().empty()) << "the alert answered " << tapped;
  };

  struct Note {
    const char* name;
    size_t length;
    int compatible;
    const char* tapped;
  };
  const Note notes[] = {
      {"a note of 400 characters", 400, 1, "稍后更新"},
      {"a note of 5,000 characters", 5000, 1, "稍后更新"},
      {"a note of 2,000,000 characters", 2000000, 1, "稍后更新"},
      {"a forced update with a long note", 5000, 0, "立即更新"},
  };
  for (const Note& note : notes) {
    SCOPED_TRACE(note.name);
    std::string desc;
    while (desc.size() < note.length * 3) desc += "本次更新修正了若干问题，提升了阅读体验。\n";
    const pf::Dictionary reply{
        {"status", pf::Dictionary{{"code", 0}}},
        {"data", pf::Dictionary{{"isNew", 1},
                                {"isCompatible", note.compatible},
                                {"version", pf::Dictionary{{"url", "https://store.example/quorvina"}, {"desc", desc}}}}},
    };
    replyJSON("update", pf::Value(reply));
    delegate_->startUpdateConnect();
    settle();
    buttonsOnScreenAndAnswering(note.tapped);
  }

  // The check the launch scheduled comes due as the clock reaches 5 s, in
  // the push below: by then the server has no version to offer, so the
  // alert left to answer is the push's alone.
  replyJSON("update", pf::Value(pf::Dictionary{{"status", pf::Dictionary{{"code", 52}}}}));
  {
    SCOPED_TRACE("a push with a 5,000-character alert");
    std::string text;
    while (text.size() < 15000) text += "新书上架，限时免费。";
    const pf::Dictionary push{
        {"aps", pf::Dictionary{{"alert", text}, {"badge", 1}}},
        {"data", pf::Array{pf::Dictionary{{"type", "product"}, {"name", "论语"}, {"productId", 77}}}},
    };
    QVPushService::deliver(push);
    settle();
    buttonsOnScreenAndAnswering("关闭");
  }

  struct Numbers {
    const char* name;
    pf::Value count;
    pf::Value versionTime;
    std::optional<std::string> storedTime;  // nullopt: the time stored before stays
    int64_t storedCount;
  };
  constexpr int64_t kMax = INT64_MAX;
  QVGlobal::setPublicNotificationUpdateTime("1000");
  QVGlobal::setPublicNotificationUnReadNum(0);
  const Numbers numbers[] = {
      {"a time milliseconds cannot hold", pf::Value(2), pf::Value(kMax), std::nullopt, 2},
      {"a time far below zero", pf::Value(1), pf::Value(INT64_MIN), std::nullopt, 3},
      {"a time as a huge double", pf::Value(0), pf::Value(1e300), std::nullopt, 3},
      {"a count that overflows the sum", pf::Value(kMax), pf::Value(int64_t{7}), "7000", kMax},
      {"and overflows it again", pf::Value(kMax), pf::Value(int64_t{8}), "8000", kMax},
      {"a negative time and a count far below zero", pf::Value(INT64_MIN), pf::Value(int64_t{-5}), "-5000", -1},
      {"and below again", pf::Value(INT64_MIN), pf::Value(int64_t{9}), "9000", INT64_MIN},
  };
  ASSERT_EQ(pf::ui::keyWindow(), delegate_->window()) << "the app's window is key again after the alerts";
  for (const Numbers& n : numbers) {
    SCOPED_TRACE(n.name);
    const auto before = QVGlobal::getPublicNotificationUpdateTime();
    replyJSON("getPublicUnReadMessageCount",
              pf::Value(reply(0, pf::Dictionary{{"count", n.count}, {"versionTime", n.versionTime}})));
    delegate_->updatePublicNotificationNum();
    settle();
    EXPECT_EQ(QVGlobal::getPublicNotificationUpdateTime(), n.storedTime ? n.storedTime : before);
    EXPECT_EQ(QVGlobal::getPublicNotificationUnReadNum(), n.storedCount);
  }

  // The personal count added to a stored count at the top of the range.
  QVGlobal::setIsLogin(true);
  QVGlobal::setToken("t0k3n");
  QVGlobal::setPublicNotificationUnReadNum(kMax);
  replyJSON("getPublicUnReadMessageCount", pf::Value(reply(0, pf::Dictionary{{"count", 0}, {"versionTime", 1}})));
  replyJSON("getPersonalUnReadMessageCount", pf::Value(reply(0, pf::Dictionary{{"count", kMax}})));
  delegate_->updateNotificationNum(0);
  settle();
  EXPECT_EQ(requestsWithAction("getPersonalUnReadMessageCount").size(), 1u);
  EXPECT_EQ(QVGlobal::getPublicNotificationUnReadNum(), kMax);
}

}  // namespace
}  // namespace launch_test
