// The personal tab against scripted replies on the virtual clock: layout
// figures, entries and count buttons logged in and out, the messages
// button, login and logout, the counts, the unread cycle with each of its
// failures, and the avatar from the menu to the upload. The same screen
// against the local bookstore is in tools/bookstore/actions_avatar_test.cpp.
#include "personal/qv_more_view_controller.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "app/services/qv_stand_in.h"
#include "app/shell/shell_test_support.h"
#include "foundation/qv_global.h"
#include "personal/personal_classes.h"
#include "platform/core/base64.h"
#include "platform/net/image_cache.h"
#include "platform/runtime/notification_center.h"
#include "platform/system/screen.h"
#include "service/qv_command.h"

namespace {

using More = QVMoreViewController;
constexpr const char* kPublic = "getPublicUnReadMessageCount";
constexpr const char* kPersonal = "getPersonalUnReadMessageCount";
constexpr const char* kInfo = "getPersonalInfo";
constexpr const char* kUpload = "uploadFile";

// A screen of another folder, under its class name.
template <size_t N>
struct Name {
  constexpr Name(const char (&text)[N]) { std::copy_n(text, N, value); }  // NOLINT
  char value[N];
};
template <Name name>
class StandIn : public QVBaseViewController {
 public:
  std::string className() const override { return name.value; }
  // Takes whatever parameters its opener gives.
  bool setValueForUndefinedKey(const pf::Value&, std::string_view) override { return true; }
};
template <Name name>
void registerStandIn() {
  pf::ClassBuilder<StandIn<name>, QVBaseViewController>(name.value).commit();
}

pf::Dictionary envelope(int code, const pf::Value& data = pf::Value(), const char* message = "") {
  pf::Dictionary reply{{"status", pf::Dictionary{{"code", code}, {"message", message}}}};
  if (!data.isNil()) reply.set("data", data);
  return reply;
}

// A picture that hardly compresses: its PNG is about side² × 4 bytes.
pf::Ref<pf::gfx::Image> noise(int side) {
  std::mt19937 random(7);
  std::vector<uint8_t> pixels(size_t(side) * side * 4);
  for (auto& p : pixels) p = static_cast<uint8_t>(random());
  return pf::gfx::Image::imageWithBGRXData(pf::Data(std::move(pixels)), side, side);
}

class MoreTest : public shell_test::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    registerPersonalClasses();
    registerStandIn<"QVBSCloudViewController">();
    registerStandIn<"QVStoreBookListViewController">();
    registerStandIn<"QVShareBookController">();
    registerStandIn<"QVBookReviewsPersonContainerViewController">();
    QVStandIn::clearCalls();
  }
  void TearDown() override {
    pf::Screen::setMainScreen({320, 568}, 2);
    ShellTest::TearDown();
  }
  void logIn(const char* token = "t-1") {
    QVGlobal::setIsLogin(true);
    QVGlobal::setToken(std::string(token));
    QVGlobal::setCustName(std::string("读者"));
  }
  void logOut() {
    QVGlobal::setIsLogin(false);
    QVGlobal::setToken(std::string());
    pf::NotificationCenter::defaultCenter()->postNotificationName(didLogoutNotification, nullptr);
  }
  // The tab on screen, with its first round of requests answered.
  pf::Ref<More> show() {
    auto more = pf::cast<More>(personalTab()->viewControllers().front());
    EXPECT_TRUE(more);
    settleRequests();
    return more;
  }
  void settleRequests() {
    for (int i = 0; i < 4; ++i) {
      settle();
      advance(0.05);
    }
    settle();
  }
  bool tabDot() {
    return installRoot()->tabBar()->buttons().at(More::kPersonalTabIndex)->superscripte()->iSuperscriptValue() > 0;
  }
  void clearTabDot() { installRoot()->tabBar()->setTabIndex_withTag(More::kPersonalTabIndex, false); }
  void tapTag(More& more, int64_t tag) {
    auto view = more.view()->viewWithTag(tag);
    ASSERT_TRUE(view) << tag;
    tapView(*view);
    advance(1);
  }
  std::string topName() {
    auto presented = presentedChain();  // from the root
    if (presented.size() > 1) return "presented " + presented.back()->className();
    return personalTab()->topViewController()->className();
  }
};

TEST_F(MoreTest, LayoutFollowsTheScreen) {
  struct Case {
    double height;
    double firstRow, rowStep, avatarTop;
  };
  for (const Case& c : {Case{568, 25, 110, 11}, Case{480, 13, 92, 5}}) {
    ASSERT_TRUE(pf::Screen::setMainScreen({320, c.height}, 2));
    auto more = pf::make<More>(&More::init);
    more->view()->setFrame(pf::makeRect(0, 0, 320, c.height - 64));
    more->viewDidLoad();
    const auto buttons = more->entryButtons();
    ASSERT_EQ(buttons.size(), 6u);
    const double xs[] = {30, 131.5, 233};
    for (size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(buttons[i]->frame(), pf::makeRect(xs[i % 3], c.firstRow + c.rowStep * (i / 3), 57, 57)) << i;
      EXPECT_EQ(buttons[i]->tag(), int64_t(100 + i));
    }
    EXPECT_EQ(more->iHeaderPhoto()->frame(), pf::makeRect(129, c.avatarTop, 62, 62));
    for (const auto& label : {more->iExperienceLabel(), more->iNoteLabel(), more->iCollectionLabel()}) {
      EXPECT_EQ(label->text(), pf::String(More::kNoCount));
    }
  }
}

TEST_F(MoreTest, EntriesAndCountButtonsOpenTheirScreensAndCountsAskForLogin) {
  struct Case {
    int64_t tag;
    const char* loggedIn;
    const char* loggedOut;
  };
  const Case cases[] = {
      {100, "QVBSCloudViewController", "QVBSCloudViewController"},
      {101, "QVBSCloudViewController", "QVBSCloudViewController"},
      {102, "QVBookReviewsPersonContainerViewController", "QVBookReviewsPersonContainerViewController"},
      {103, "QVShareBookController", "QVShareBookController"},
      {104, "QVStoreBookListViewController", "QVStoreBookListViewController"},
      {105, "QVSuggestionViewController", "QVSuggestionViewController"},
      {1000, "QVPersonHistoryViewController", "presented QVH5LoginViewController"},
      {1001, "QVMyNoteViewController", "presented QVH5LoginViewController"},
      {1002, "QVCollectionBookViewController", "presented QVH5LoginViewController"},
  };
  for (bool in : {true, false}) {
    if (in) logIn();
    auto more = show();
    ASSERT_TRUE(more);
    for (const Case& c : cases) {
      tapTag(*more, c.tag);
      EXPECT_EQ(topName(), in ? c.loggedIn : c.loggedOut) << c.tag << (in ? " in" : " out");
      if (presentedChain().size() > 1) {
        presentedChain().back()->dismissViewControllerAnimated_completion(false, nullptr);
      } else if (personalTab()->viewControllers().size() > 1) {
        auto top = personalTab()->topViewController();
        if (c.tag == 100 || c.tag == 101 || c.tag == 103) { EXPECT_TRUE(top->hidesBottomBarWhenPushed()) << c.tag; }
        if (c.tag == 104) { EXPECT_EQ(top->title(), pf::String("猜你喜欢")); }
        personalTab()->popToRootViewControllerAnimated(false);
      }
      advance(1);
      settleRequests();
    }
    if (in) logOut();
  }
}

TEST_F(MoreTest, CountsShowTheServersFiguresAndLogoutClearsThem) {
  logIn();
  replyJSON(kInfo, pf::Value(envelope(0, pf::Dictionary{{"bookNoteCount", 12}, {"favTotalNum", "3"}})));
  auto more = show();
  ASSERT_TRUE(more);
  EXPECT_EQ(more->iExperienceLabel()->text(), pf::String("0.0%")) << "no beatOthers";
  EXPECT_EQ(more->iNoteLabel()->text(), pf::String("12"));
  EXPECT_EQ(more->iCollectionLabel()->text(), pf::String("3"));
  EXPECT_TRUE(more->iLoginButton()->isHidden());
  EXPECT_FALSE(more->iNicNameLabel()->isHidden());
  EXPECT_EQ(more->iNicNameLabel()->text(), pf::String("读者"));

  // A refusal tells its message and keeps the figures.
  replyJSON(kInfo, pf::Value(envelope(20001, pf::Value(), "请重新登录")));
  more->requestData();
  settleRequests();
  EXPECT_TRUE(findLabel("请重新登录"));
  EXPECT_EQ(more->iNoteLabel()->text(), pf::String("12"));

  replyJSON(kInfo, pf::Value(envelope(0, pf::Dictionary{{"beatOthers", "37.5%"}})));
  more->requestData();
  settleRequests();
  EXPECT_EQ(more->iExperienceLabel()->text(), pf::String("37.5%"));

  QVGlobal::setPersonNotificationUnReadNum(4);
  logOut();
  EXPECT_TRUE(more->iNicNameLabel()->isHidden());
  EXPECT_FALSE(more->iLoginButton()->isHidden());
  EXPECT_EQ(more->iNoteLabel()->text(), pf::String(More::kNoCount));
  EXPECT_EQ(more->iExperienceLabel()->text(), pf::String(More::kNoCount));
  EXPECT_EQ(QVGlobal::getPersonNotificationUnReadNum(), 0);

  // Logging in again shows the account and asks for the counts.
  const size_t asked = requestsWithAction(kInfo).size();
  logIn("t-2");
  pf::NotificationCenter::defaultCenter()->postNotificationName(didLoginNotification, nullptr);
  settleRequests();
  EXPECT_EQ(requestsWithAction(kInfo).size(), asked + 1);
  EXPECT_FALSE(more->iNicNameLabel()->isHidden());
}

TEST_F(MoreTest, AReplyToAnEndedLoginChangesNothing) {
  logIn();
  // Both replies are held until the logout.
  server().replyToAction(kInfo, lateJSON(R"({"status":{"code":0},"data":{"bookNoteCount":9,"favTotalNum":9}})",
                                         kHeldReplySeconds));
  server().replyToAction(kPersonal, lateJSON(R"({"status":{"code":0},"data":{"count":5}})", kHeldReplySeconds));
  replyJSON(kPublic, pf::Value(envelope(0, pf::Dictionary{{"count", 0}, {"versionTime", 10}})));
  auto more = pf::cast<More>(personalTab()->viewControllers().front());
  ASSERT_TRUE(runUntil([&] { return !requestsWithAction(kPersonal).empty(); })) << failureContext();
  logOut();
  ASSERT_TRUE(runUntil([&] { return requestsWithAction(kInfo).size() >= 1; }));
  // Both late replies come in now, under no login.
  server().releaseDelays();
  pf::MainLoop::main().runUntil([] { return false; }, 1.5);
  settleRequests();
  EXPECT_EQ(more->iNoteLabel()->text(), pf::String(More::kNoCount));
  EXPECT_EQ(QVGlobal::getPersonNotificationUnReadNum(), 0);
  EXPECT_EQ(more->badgeText(), "");
}

TEST_F(MoreTest, UnreadCycleAddsThePublicCountAndStoresTheVersionTime) {
  QVGlobal::setPublicNotificationUnReadNum(2);
  QVGlobal::setPublicNotificationUpdateTime(std::string("5000"));
  replyJSON(kPublic, pf::Value(envelope(0, pf::Dictionary{{"count", 3}, {"versionTime", 1400000000}})));
  auto more = show();
  ASSERT_TRUE(more);
  const auto sent = requestsWithAction(kPublic);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].formValue("versionTime").value_or(""), "5000");
  EXPECT_EQ(QVGlobal::getPublicNotificationUnReadNum(), 5) << "added, not replaced";
  EXPECT_EQ(QVGlobal::getPublicNotificationUpdateTime().value_or(""), "1400000000000");
  EXPECT_TRUE(requestsWithAction(kPersonal).empty()) << "logged out";
  EXPECT_EQ(more->badgeText(), "5");
  EXPECT_TRUE(tabDot());

  // Nothing new: no dot; the next tick comes 600 s later and not before.
  clearTabDot();
  replyJSON(kPublic, pf::Value(envelope(0, pf::Dictionary{{"count", 0}, {"versionTime", 1400000100}})));
  advance(More::kUnreadInterval - 2);  // the tab appeared a little over a second ago
  settleRequests();
  EXPECT_EQ(requestsWithAction(kPublic).size(), 1u);
  advance(2);
  settleRequests();
  EXPECT_EQ(requestsWithAction(kPublic).size(), 2u);
  EXPECT_EQ(requestsWithAction(kPublic).back().formValue("versionTime").value_or(""), "1400000000000");
  EXPECT_FALSE(tabDot());
  EXPECT_EQ(more->badgeText(), "5");

  // Hidden behind another screen: no ticks. Back: one at once.
  more->buttonClicked(pf::cast<pf::ui::Button>(more->view()->viewWithTag(105)).get());
  advance(1);
  advance(3 * More::kUnreadInterval);
  settleRequests();
  EXPECT_EQ(requestsWithAction(kPublic).size(), 2u);
  EXPECT_FALSE(more->iNotificationUpdateTimer());
  personalTab()->popViewControllerAnimated(false);
  advance(1);
  settleRequests();
  EXPECT_EQ(requestsWithAction(kPublic).size(), 3u);
}

TEST_F(MoreTest, UnreadCycleLoggedInWithEachFailure) {
  logIn();
  QVGlobal::setPublicNotificationUnReadNum(1);
  QVGlobal::setPersonNotificationUnReadNum(2);
  enum class Kind { Ok, Refused, Dropped, NotJSON };
  struct Case {
    const char* name;
    Kind publicReply;
    Kind personalReply;
    int64_t personalCount;
    // after the round
    bool personalAsked;
    int64_t storedPersonal;
    const char* badge;
    bool dot;
  };
  const Case cases[] = {
      {"public refused", Kind::Refused, Kind::Ok, 7, false, 2, "1", false},
      {"public dropped", Kind::Dropped, Kind::Ok, 7, false, 2, "1", false},
      {"public not JSON", Kind::NotJSON, Kind::Ok, 7, false, 2, "1", false},
      {"same personal count", Kind::Ok, Kind::Ok, 2, true, 2, "3", false},
      {"more personal", Kind::Ok, Kind::Ok, 4, true, 4, "5", true},
      {"fewer personal", Kind::Ok, Kind::Ok, 1, true, 1, "2", false},
      {"personal refused", Kind::Ok, Kind::Refused, 9, true, 1, "2", false},
      {"personal dropped", Kind::Ok, Kind::Dropped, 9, true, 1, "2", false},
      {"personal not JSON", Kind::Ok, Kind::NotJSON, 9, true, 1, "2", false},
      {"nothing anywhere", Kind::Ok, Kind::Ok, 0, true, 0, "1", false},
  };
  auto answer = [&](const char* action, Kind kind, const pf::Dictionary& data) {
    switch (kind) {
      case Kind::Ok: replyJSON(action, pf::Value(envelope(0, data))); break;
      case Kind::Refused: replyJSON(action, pf::Value(envelope(30001))); break;
      case Kind::Dropped: failWith(action, pf::testing::FailKind::ConnectionDropped); break;
      case Kind::NotJSON: replyStatus(action, 502, "bad gateway"); break;
    }
  };
  answer(kPublic, Kind::Ok, pf::Dictionary{{"count", 0}, {"versionTime", 1}});
  answer(kPersonal, Kind::Ok, pf::Dictionary{{"count", 2}});
  auto more = show();
  ASSERT_TRUE(more);
  for (const Case& c : cases) {
    clearTabDot();
    answer(kPublic, c.publicReply, pf::Dictionary{{"count", 0}, {"versionTime", 1}});
    answer(kPersonal, c.personalReply, pf::Dictionary{{"count", c.personalCount}});
    const size_t personalBefore = requestsWithAction(kPersonal).size();
    advance(More::kUnreadInterval);
    settleRequests();
    EXPECT_EQ(requestsWithAction(kPersonal).size() > personalBefore, c.personalAsked) << c.name;
    EXPECT_EQ(QVGlobal::getPersonNotificationUnReadNum(), c.storedPersonal) << c.name;
    EXPECT_EQ(QVGlobal::getPublicNotificationUnReadNum(), 1) << c.name;
    EXPECT_EQ(more->badgeText(), c.badge) << c.name;
    EXPECT_EQ(tabDot(), c.dot) << c.name;
  }
}

TEST_F(MoreTest, MessagesButtonOpensTheRightSegmentAndHearsBackFromIt) {
  replyJSON(kPublic, pf::Value(envelope(0, pf::Dictionary{{"count", 0}, {"versionTime", 1}})));
  replyJSON(kPersonal, pf::Value(envelope(0, pf::Dictionary{{"count", 3}})));
  logIn();
  auto more = show();
  ASSERT_TRUE(more);
  EXPECT_EQ(more->badgeText(), "3");
  struct Case {
    int64_t personal;
    bool loggedIn;
    int64_t segment;
  };
  for (const Case& c : {Case{3, true, 1}, Case{0, true, 0}, Case{3, false, 0}}) {
    if (!c.loggedIn) QVGlobal::setIsLogin(false);
    QVGlobal::setPersonNotificationUnReadNum(c.personal);
    more->iButton()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
    advance(1);
    auto messages = pf::cast<QVNotificationViewController>(personalTab()->topViewController());
    ASSERT_TRUE(messages);
    EXPECT_EQ(messages->iCurSegIndex(), c.segment);
    EXPECT_EQ(messages->referType(), pf::String("personal"));
    EXPECT_EQ(messages->iNotDelegate().lock().get(), static_cast<QVNotificationDelegate*>(more.get()));
    personalTab()->popToRootViewControllerAnimated(false);
    advance(1);
    settleRequests();
  }
  // The messages screen lowered the counters and tells the tab.
  QVGlobal::setPublicNotificationUnReadNum(0);
  QVGlobal::setPersonNotificationUnReadNum(1);
  more->updateNotificationNum();
  EXPECT_EQ(more->badgeText(), "1");
  QVGlobal::setPersonNotificationUnReadNum(0);
  more->updateNotificationNum();
  EXPECT_EQ(more->badgeText(), "");
  // The badge, reaching out of the button, takes touches too.
  ASSERT_TRUE(more->iButton()->iBadgeView());
}

TEST_F(MoreTest, LoginButtonPresentsTheLoginPage) {
  auto more = show();
  ASSERT_TRUE(more);
  EXPECT_FALSE(more->iLoginButton()->isHidden());
  EXPECT_TRUE(more->iNicNameLabel()->isHidden());
  tapView(*more->iLoginButton());
  advance(1);
  EXPECT_EQ(topName(), "presented QVH5LoginViewController");
  // Logged out, the avatar offers nothing.
  presentedChain().back()->dismissViewControllerAnimated_completion(false, nullptr);
  advance(1);
  more->headerPhotoTapped(nullptr);
  EXPECT_FALSE(more->actionSheet());
}

TEST_F(MoreTest, TheMenuOffersTheSourcesThereAre) {
  logIn();
  auto more = show();
  ASSERT_TRUE(more);
  struct Case {
    pf::Array sources;
    std::vector<std::string> titles;
  };
  const Case cases[] = {{pf::Array{"camera", "photoLibrary"}, {More::kCameraTitle, More::kLibraryTitle}},
                        {pf::Array{"camera"}, {More::kCameraTitle}},
                        {pf::Array{"photoLibrary"}, {More::kLibraryTitle}}};
  for (const Case& c : cases) {
    QVStandIn::setServiceAnswers(QVImagePickerController::kService, pf::Dictionary{{"sources", c.sources}});
    more->headerPhotoTapped(nullptr);
    ASSERT_TRUE(more->actionSheet());
    std::vector<std::string> titles;
    for (const auto& button : more->actionSheet()->buttons()) {
      titles.push_back(button->titleForState(pf::ui::ControlStateNormal).utf8());
    }
    EXPECT_EQ(titles, c.titles);
    // The first option opens the first source, for editing.
    QVStandIn::clearCalls();
    more->didClickOnButtonIndex(0);
    advance(1);
    settleRequests();
    std::vector<std::string> presented;
    for (const auto& call : QVStandIn::calls()) {
      if (call.name != "present") continue;
      presented.push_back(call.arguments.at(0).stringValue().utf8());
      EXPECT_TRUE(call.arguments.at(1).boolValue());
    }
    EXPECT_EQ(presented, std::vector<std::string>{c.titles.front() == More::kCameraTitle ? "camera" : "photoLibrary"});
    EXPECT_EQ(presentedChain().size(), 1u) << "a cancel only dismisses";
    more->actionSheet()->removeFromSuperview();
  }
  // No source at all: no new menu.
  const auto kept = more->actionSheet();
  QVStandIn::setServiceAnswers(QVImagePickerController::kService, pf::Dictionary{{"sources", pf::Array{}}});
  more->headerPhotoTapped(nullptr);
  EXPECT_EQ(more->actionSheet(), kept);
}

TEST_F(MoreTest, UploadHalvesOnceAboveTheLimit) {
  const pf::Data png = noise(250)->pngData().value();
  ASSERT_LT(png.length(), More::kMaxUploadBytes);
  auto padded = [&](size_t size) {
    std::vector<uint8_t> bytes(png.bytes(), png.bytes() + png.length());
    bytes.resize(size, 0);
    return pf::Data(std::move(bytes));
  };
  struct Case {
    const char* name;
    pf::Data data;
    int side;  // of the picture sent; 0: the very bytes given
    bool png;
  };
  const Case cases[] = {
      {"head.png", padded(More::kMaxUploadBytes), 0, true},
      {"head.png", padded(More::kMaxUploadBytes + 1), 125, true},
      {"head.jpg", padded(More::kMaxUploadBytes + 1), 125, false},
      {"head.png", noise(700)->pngData().value(), 350, true},  // still larger once halved
  };
  for (const Case& c : cases) {
    const pf::Data sent = More::uploadData(c.data, c.name);
    if (c.side == 0) {
      EXPECT_EQ(sent, c.data);
      continue;
    }
    auto image = pf::gfx::Image::imageWithData(sent);
    ASSERT_TRUE(image) << c.name;
    EXPECT_EQ(image->pixelWidth(), c.side);
    ASSERT_GE(sent.length(), 4u);
    EXPECT_EQ(sent.bytes()[0], c.png ? 0x89 : 0xff) << c.name;
    if (c.side == 350) { EXPECT_GT(sent.length(), More::kMaxUploadBytes); }
  }
}

TEST_F(MoreTest, TheAccountsFiguresBringBackThePictureAnEarlierRunSent) {
  // The picture went up and the bookstore kept it, but the run that sent it
  // was ended before the answer: the device still names the old one.
  logIn();
  const std::string old = serverURL("/files/avatars/default.png");
  const std::string sent = serverURL("/uploads/avatars/8801.png");
  QVGlobal::setCustPicUrl(old);
  struct Case {
    const char* what;
    pf::Value headportrait;
    std::string kept;
  };
  const Case cases[] = {
      {"no address", pf::Value(), old},
      {"not a text", pf::Value(12), old},
      {"a local file", pf::Value("file:///etc/passwd"), old},
      {"empty", pf::Value(""), old},
      {"the account's own", pf::Value(sent), sent},
  };
  pf::Ref<More> more;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pf::Dictionary data{{"bookNoteCount", 1}};
    if (!c.headportrait.isNil()) data.set("headportrait", c.headportrait);
    replyJSON(kInfo, pf::Value(envelope(0, data)));
    if (!more) {
      more = show();
      ASSERT_TRUE(more);
    } else {
      more->requestData();
      settleRequests();
    }
    EXPECT_EQ(QVGlobal::getCustPicUrl().value_or(""), c.kept);
  }
  // Figures asked for before an upload name the picture it replaces: they
  // do not take the new one back.
  replyJSON(kUpload, pf::Value(envelope(0, pf::Dictionary{{"headportrait", serverURL("/uploads/avatars/8802.png")}})));
  // Held until the upload is taken.
  server().replyToAction(kInfo, lateJSON(R"({"status":{"code":0},"data":{"headportrait":")" + sent + R"("}})",
                                         kHeldReplySeconds));
  const size_t figuresAsked = requestsWithAction(kInfo).size();
  more->requestData();
  const std::string picture = writeHomeFile("pick.png", noise(16)->pngData().value());
  QVStandIn::setServiceAnswers(QVImagePickerController::kService, pf::Dictionary{{"picture", picture}});
  more->headerPhotoTapped(nullptr);
  ASSERT_TRUE(more->actionSheet());
  more->didClickOnButtonIndex(0);
  advance(1);
  ASSERT_TRUE(runUntil([&] { return !requestsWithAction(kUpload).empty(); })) << failureContext();
  ASSERT_TRUE(runUntil([&] { return QVGlobal::getCustPicUrl() == serverURL("/uploads/avatars/8802.png"); }))
      << failureContext();
  // The figures' late answer.
  ASSERT_TRUE(runUntil([&] { return requestsWithAction(kInfo).size() > figuresAsked; })) << failureContext();
  server().releaseDelays();
  pf::MainLoop::main().runUntil([] { return false; }, 2.5);
  settleRequests();
  EXPECT_EQ(QVGlobal::getCustPicUrl().value_or(""), serverURL("/uploads/avatars/8802.png"));
  more->actionSheet()->removeFromSuperview();
}

TEST_F(MoreTest, APickedPictureGoesUpAndShowsOnceAccepted) {
  logIn();
  const std::string avatarURL = serverURL("/files/avatars/8801.png");
  QVGlobal::setCustPicUrl(avatarURL);
  auto more = show();
  ASSERT_TRUE(more);
  const std::string picture = writeHomeFile("pick.png", noise(64)->pngData().value());
  QVStandIn::setServiceAnswers(QVImagePickerController::kService, pf::Dictionary{{"picture", picture}});
  // An old avatar in the image cache, on disk.
  auto cache = pf::net::ImageCache::shared();
  const std::string cached = cache->pathForURL(avatarURL);
  ASSERT_FALSE(cached.empty());
  std::filesystem::create_directories(std::filesystem::path(cached).parent_path());
  writeHomeFile(std::filesystem::relative(cached, home()).string(), noise(8)->pngData().value());

  struct Case {
    const char* name;
    int reply;  // code, or -1 dropped, -2 not JSON, -3 accepted after logout
    bool shown;
    bool tip;
  };
  const Case cases[] = {{"refused", 40001, false, true},
                        {"dropped", -1, false, true},
                        {"not JSON", -2, false, true},
                        {"after logout", -3, false, false},
                        {"accepted", 0, true, false}};
  for (const Case& c : cases) {
    if (c.reply >= 0) replyJSON(kUpload, pf::Value(envelope(c.reply)));
    if (c.reply == -1) failWith(kUpload, pf::testing::FailKind::ConnectionDropped);
    if (c.reply == -2) replyStatus(kUpload, 500, "down");
    // Held until the logout.
    if (c.reply == -3) server().replyToAction(kUpload, lateJSON(R"({"status":{"code":0}})", kHeldReplySeconds));
    const size_t before = requestsWithAction(kUpload).size();
    more->iHeaderPhoto()->setImage(nullptr);
    more->headerPhotoTapped(nullptr);
    ASSERT_TRUE(more->actionSheet()) << c.name;
    more->didClickOnButtonIndex(0);
    advance(1);
    ASSERT_TRUE(runUntil([&] { return requestsWithAction(kUpload).size() > before; })) << failureContext();
    if (c.reply == -3) logOut();
    if (c.reply == -3) server().releaseDelays();
    if (c.reply == -3) pf::MainLoop::main().runUntil([] { return false; }, 1.5);
    settleRequests();
    const auto sent = requestsWithAction(kUpload).back();
    EXPECT_EQ(sent.formValue("fileName").value_or(""), "head.png");
    EXPECT_EQ(sent.formValue("fileType").value_or(""), "imghead");
    EXPECT_EQ(sent.formValue("referType").value_or(""), "personal");
    auto decoded = pf::base64Decode(sent.formValue("fileStr").value_or(""));
    ASSERT_TRUE(decoded) << c.name;
    auto image = pf::gfx::Image::imageWithData(*decoded);
    ASSERT_TRUE(image) << c.name;
    EXPECT_EQ(image->pixelWidth(), 64);
    auto shown = more->iHeaderPhoto()->image();
    EXPECT_EQ(shown && shown->pixelWidth() == 64, c.shown) << c.name;
    EXPECT_EQ(more->isShowingTip(), c.tip) << c.name;
    if (c.tip) { EXPECT_TRUE(findLabel(More::kUploadFailedTip)) << c.name; }
    EXPECT_EQ(std::filesystem::exists(cached), !c.shown) << c.name << ": the old avatar is forgotten once replaced";
    advance(2);
    if (c.reply == -3) logIn();
    more->actionSheet()->removeFromSuperview();
  }
}

}  // namespace
