// The messages screen against scripted replies: the public list's read state
// on the device, the counters, every failure of each list, cancels, the
// login tip and where each message type leads. The personal list's paging
// against the local bookstore is in tools/bookstore/actions_personal_test.cpp.
#include "personal/qv_notification_view_controller.h"

#include <gtest/gtest.h>

#include "app/shell/shell_test_support.h"
#include "foundation/qv_global.h"
#include "model/qv_database_manager.h"
#include "personal/personal_classes.h"
#include "platform/core/class_registry.h"

namespace {

// Records what the router hands it: every key-path parameter.
class StandInScreen : public QVBaseViewController {
 public:
  // Returns true so the key counts as taken. Keys that a base class already declares do not arrive
  // here, which is why the route test adds iFrom and title from their getters before it compares.
  bool setValueForUndefinedKey(const pf::Value& value, std::string_view key) override {
    parameters.set(std::string(key), value);
    return true;
  }
  pf::Dictionary parameters;
};
// The argument becomes both the type's name and, through #, the text className() returns, so the
// class name the route test expects and the one reported cannot drift apart. The anonymous
// namespace keeps these types local to this test.
#define QV_STAND_IN(Name)                                                \
  class Name : public StandInScreen {                                    \
   public:                                                               \
    std::string className() const override { return #Name; }            \
  }
QV_STAND_IN(QVBookDetailViewController);
QV_STAND_IN(QVStoreBookListViewController);
QV_STAND_IN(QVBookReviewsDetailViewController);
#undef QV_STAND_IN

// Counts the calls, so a test can tell a tap that changed something from one that did not.
class Delegate : public pf::Object, public QVNotificationDelegate {
 public:
  void updateNotificationNum() override { ++calls; }
  int calls = 0;
};

// One message entry of a list reply, as JSON text.
std::string entry(int64_t id, int status, int64_t time = 1394410000, int type = 0, const std::string& parameter = "") {
  // The text is joined without any escaping: a quote or backslash in `parameter` would break the
  // reply. The default type 0 opens no screen, so a plain entry can be tapped without leaving the
  // list.
  return "{\"id\":" + std::to_string(id) + ",\"title\":\"消息" + std::to_string(id) + "\",\"createdTime\":" +
         std::to_string(time) + ",\"type\":" + std::to_string(type) + ",\"status\":" + std::to_string(status) +
         ",\"parameter\":\"" + parameter + "\"}";
}

// `extra` goes in after the closing bracket of messageList but still inside data, so it has to
// bring its own leading comma, as in ,"versionTime":5.
std::string listReply(const std::vector<std::string>& entries, const std::string& extra = "") {
  std::string list;
  for (const auto& e : entries) list += (list.empty() ? "" : ",") + e;
  return "{\"status\":{\"code\":0},\"data\":{\"messageList\":[" + list + "]" + extra + "}}";
}

// The fixture for the tests that need a live screen. Its helpers come in pairs: a reply is
// scripted first, then open(), awaitList() or reload() makes the screen ask for it and waits until
// it has been handled.
class NotificationScreenTest : public shell_test::ShellTest {
 protected:
  // The base set-up comes first, since the steps after it work on what it prepares. When the table
  // cannot be created the assertion keeps the test body from running. A new delegate for each test
  // starts its count at 0.
  void SetUp() override {
    ShellTest::SetUp();
    registerPersonalClasses();
    ASSERT_TRUE(QVDatabaseManager::defaultManager()->createNotificationTable());
    delegate_ = pf::make<Delegate>();
  }

  // Sets the login state directly, without the login screen. Tests of the personal list call it
  // before open(), because a logged-out screen sends no personal request.
  static void logIn() {
    QVGlobal::setIsLogin(true);
    QVGlobal::setToken(std::string("t-1"));
  }

  // The screen on the personal tab showing `segment`, its first list
  // request answered.
  pf::Ref<QVNotificationViewController> open(int segment, bool waitForList = true) {
    // The segment goes in as a parameter of the push, so the screen starts on that list rather
    // than being switched to it. With waitForList false the caller has to move the clock itself
    // before any request goes out.
    auto screen = pushScreen<QVNotificationViewController>(
        "QVNotificationViewController", pf::Dictionary{{"iCurSegIndex", segment}, {"referType", "personal"}}, 0);
    EXPECT_TRUE(screen);
    if (!screen) return nullptr;
    screen->setINotDelegate(delegate_);
    if (waitForList) awaitList(segment == 0 ? "getPublicMessageInfoList" : "getPersonalMessageInfoList");
    return screen;
  }
  // Lets the delayed request go out and waits for its answer.
  void awaitList(const std::string& action) {
    // Counted before the clock moves, so a request from earlier in the test is not taken for the
    // new one: with one already recorded, the wait ends at two.
    const size_t before = requestsWithAction(action).size();
    advance(QVNotificationViewController::kRequestDelay);
    EXPECT_TRUE(runUntil([&] { return requestsWithAction(action).size() > before; })) << failureContext();
    // The count above proves only that the request went out. These rounds give the reply time to
    // reach the screen before the caller looks at its lists.
    settle();
    advance(0.1);
    settle();
  }
  void reload(QVNotificationViewController& screen, int segment) {
    const std::string action = segment == 0 ? "getPublicMessageInfoList" : "getPersonalMessageInfoList";
    const size_t before = requestsWithAction(action).size();
    // Stands for a pull on the list of this segment. The delegate method is called directly with
    // that list's own control, and the clock is not moved by kRequestDelay first, unlike in
    // awaitList().
    screen.refreshControlDidLoadding(segment == 0 ? *screen.iRefreshControl() : *screen.iPersonRefreshControl());
    EXPECT_TRUE(runUntil([&] { return requestsWithAction(action).size() > before; })) << failureContext();
    settle();
    advance(0.1);
    settle();
  }
  // Keeps the order of the list, so a comparison with the result checks the order as well as the
  // members.
  static std::vector<std::string> ids(const std::vector<pf::Ref<QVNotification>>& list) {
    std::vector<std::string> out;
    for (const auto& m : list) out.push_back(m->iNotificationId().utf8());
    return out;
  }
  // Puts a read row into the device's table before the screen opens, as if the message had been
  // opened here earlier. A failed assertion leaves only this helper; the calling test goes on.
  static void storeRead(const std::string& id) {
    auto row = QVNotification::notificationWithInfo(pf::Dictionary{{"id", pf::String(id)}, {"status", 1}});
    ASSERT_TRUE(QVDatabaseManager::defaultManager()->insertNotificationToTable(row));
  }
  // Taps the row of the message with `id` in the list shown.
  void tapMessage(QVNotificationViewController& screen, int segment, const std::string& id) {
    auto& table = segment == 0 ? *screen.iTableView() : *screen.iPersonNotificationTableView();
    // The table shows the messages grouped in sections, so the index path has to come from the
    // sorted sections; the position in the flat data list would hit another row.
    const auto sections = segment == 0 ? screen.sortedDataFromArray() : screen.sortedDataFromPersonArray();
    for (size_t s = 0; s < sections.size(); ++s) {
      for (size_t r = 0; r < sections[s].messages.size(); ++r) {
        if (sections[s].messages[r]->iNotificationId().utf8() == id) {
          tapRow(table, int64_t(s), int64_t(r));
          return;
        }
      }
    }
    // Not fatal: the caller carries on, and its next checks then fail as well because nothing was
    // tapped.
    ADD_FAILURE() << "no message " << id;
  }
  pf::Ref<pf::ui::ViewController> top() { return personalTab()->topViewController(); }

  enum class Failure { kServerCode, kTransport, kNotADictionary };
  // The three ways a list can fail: a well-formed reply whose code is 7 instead of 0, a connection
  // that drops before any reply, and valid JSON whose root is an array, so that there is no status
  // to read.
  void script(Failure failure, const std::string& action) {
    switch (failure) {
      case Failure::kServerCode:
        replyJSONText(action, "{\"status\":{\"code\":7,\"message\":\"坏了\"},\"data\":{}}");
        break;
      case Failure::kTransport: failWith(action, pf::testing::FailKind::ConnectionDropped); break;
      case Failure::kNotADictionary: replyJSONText(action, "[1,2,3]"); break;
    }
  }

  // Held by the fixture for the whole test, so the delegate stays alive whatever kind of reference
  // the screen keeps to it.
  pf::Ref<Delegate> delegate_;
};

TEST(NotificationRoutesWithoutScreens, NothingIsPushedWhenTheRouterGivesNoScreen) {
  // No book detail, list or review screen is registered in this process.
  for (unsigned type : {1u, 2u, 8u, 9u, 10u}) {
    EXPECT_EQ(QVNotificationViewController::controllerForMessage(
                  pf::Dictionary{{"productId", "1"}, {"bookReviewId", "2"}}, type),
              nullptr)
        << type;
  }
}

TEST_F(NotificationScreenTest, PublicReadStateLivesOnTheDevice) {
  storeRead("1");
  storeRead("2");
  // A start value this reply cannot produce. Reading 3 afterwards shows that the reply sets the
  // counter and does not adjust the old one.
  QVGlobal::setPublicNotificationUnReadNum(9);
  // Five messages: two read here, one the server calls read but new here.
  replyJSONText("getPublicMessageInfoList",
                listReply({entry(1, 0), entry(2, 0), entry(3, 0), entry(4, 0), entry(5, 1)}));
  auto screen = open(0);
  ASSERT_TRUE(screen);
  EXPECT_EQ(requestsWithAction("getPublicMessageInfoList").back().formValue("referType"), "personal");
  EXPECT_EQ(ids(screen->iPublicData()), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  // Five messages less the two stored as read. Message 5 is among the three although its row is
  // then stored as read, so the count goes by what the device knew before the reply.
  EXPECT_EQ(QVGlobal::getPublicNotificationUnReadNum(), 3);
  EXPECT_FALSE(screen->iTableView()->isHidden());
  auto manager = QVDatabaseManager::defaultManager();
  EXPECT_TRUE(manager->isNotificationRead("5")) << "inserted with the reply's status";
  EXPECT_FALSE(manager->isNotificationRead("3"));

  tapMessage(*screen, 0, "3");
  EXPECT_TRUE(manager->isNotificationRead("3"));
  EXPECT_EQ(QVGlobal::getPublicNotificationUnReadNum(), 2);
  EXPECT_EQ(delegate_->calls, 1);
  // Type 0 leads nowhere: the screen stays on top.
  EXPECT_EQ(top(), screen);

  // An opened message changes nothing more.
  tapMessage(*screen, 0, "3");
  EXPECT_EQ(QVGlobal::getPublicNotificationUnReadNum(), 2);
  EXPECT_EQ(delegate_->calls, 1);

  // At 0 the counter stays there; the delegate still hears of the change.
  QVGlobal::setPublicNotificationUnReadNum(0);
  // Message 4 is still unread while the counter is already 0, so taking one off without a floor
  // would give -1.
  tapMessage(*screen, 0, "4");
  EXPECT_EQ(QVGlobal::getPublicNotificationUnReadNum(), 0);
  EXPECT_EQ(delegate_->calls, 2);

  // The server still says unread: the device's read state wins.
  reload(*screen, 0);
  // By now all five are read on the device: 1 and 2 were stored so, 3 and 4 were tapped, and 5 was
  // inserted with status 1.
  for (const auto& m : screen->iPublicData()) {
    EXPECT_EQ(m->iStatus(), 1) << m->iNotificationId().utf8();
  }
  EXPECT_EQ(QVGlobal::getPublicNotificationUnReadNum(), 0);
  // Opening a public message is noted on the device alone; the server is not told.
  EXPECT_TRUE(requestsWithAction("updatePersonalMessageStatus").empty());
}

TEST_F(NotificationScreenTest, BadEntriesAreLeftOutAndOddValuesRead) {
  logIn();
  // Six elements, of which the text, the number, the null and the array are dropped. The two
  // dictionaries stay, and their ids, the text "12" and the number 13.0, both come out as plain
  // digits.
  replyJSONText("getPersonalMessageInfoList",
                "{\"status\":{\"code\":0},\"data\":{\"versionTime\":77,\"count\":3,\"messageList\":["
                "\"text\",7,null,[1],{\"id\":\"12\",\"title\":\"文字编号\"},{\"id\":13.0,\"createdTime\":1394410000,"
                "\"info\":\"i\"}]}}");
  auto screen = open(1);
  ASSERT_TRUE(screen);
  EXPECT_EQ(ids(screen->iPersonalData()), (std::vector<std::string>{"12", "13"}));
  EXPECT_EQ(screen->iPersonalData()[0]->iTime(), 0) << "no createdTime";
  EXPECT_EQ(screen->iVersionTime(), 77);
  // The server's count is kept as it came, although only two messages survived; it is not worked
  // out from the list.
  EXPECT_EQ(screen->iPersonNotificationTotalCount(), 3);
  const auto sent = requestsWithAction("getPersonalMessageInfoList").back();
  EXPECT_EQ(sent.formValue("pageNo"), "1");
  EXPECT_EQ(sent.formValue("pageSize"), "20");
  // The first request sends 0, as no reply has set a version time yet; the 77 checked above came
  // with its answer.
  EXPECT_EQ(sent.formValue("versionTime"), "0");

  // A list that is no array is a successful empty list.
  replyJSONText("getPublicMessageInfoList", "{\"status\":{\"code\":0},\"data\":{\"messageList\":{\"id\":1}}}");
  // The index is set and the handler then called by hand, the two steps a user's touch on the
  // switch would cause.
  screen->iSegmentSwitch()->setSelectedSegmentIndex(0);
  screen->segmentedControlValueChanged(screen->iSegmentSwitch().get());
  awaitList("getPublicMessageInfoList");
  EXPECT_TRUE(screen->iPublicData().empty());
  ASSERT_TRUE(screen->iErrorTipView());
  // A logged-in user with an empty list gets the text without a button; the login button belongs
  // to the logged-out reminders tested further down.
  EXPECT_TRUE(screen->iErrorTipView()->iButton()->isHidden());
  EXPECT_TRUE(findLabel(QVNotificationViewController::kEmptyText));
}

TEST_F(NotificationScreenTest, FailuresOfEachList) {
  logIn();
  // One row of the table below. `rows` says whether two messages were loaded before the failure,
  // and an informationKind of 0 means that no full-page notice may be shown.
  struct Case {
    const char* what;
    int segment;
    bool rows;
    Failure fail;
    const char* text;  // nullptr: nothing shown
    unsigned informationKind;
  };
  constexpr Failure serverCode = Failure::kServerCode, transport = Failure::kTransport,
                    notADictionary = Failure::kNotADictionary;
  // The pattern: with rows on screen a failure shows its text and leaves the table in view.
  // Without rows a notice replaces the table, of the load-failed kind for a bad code or a
  // non-dictionary and of the no-network kind for a dropped connection.
  const Case cases[] = {
      {"public code, rows", 0, true, serverCode, QVNotificationViewController::kServerFailureText, 0},
      {"public code, empty", 0, false, serverCode, QVNotificationViewController::kServerFailureText,
       QVInformationTypeLoadFailed},
      {"public transport, rows", 0, true, transport, QVNotificationViewController::kNetworkFailureText, 0},
      {"public transport, empty", 0, false, transport, QVNotificationViewController::kNetworkFailureText,
       QVInformationTypeNoNetworkRefresh},
      {"public not a dictionary", 0, true, notADictionary, QVNotificationViewController::kServerFailureText, 0},
      {"personal code, rows", 1, true, serverCode, QVNotificationViewController::kServerFailureText, 0},
      {"personal code, empty", 1, false, serverCode, QVNotificationViewController::kServerFailureText,
       QVInformationTypeLoadFailed},
      {"personal transport, rows", 1, true, transport, QVNotificationViewController::kNetworkFailureText, 0},
      {"personal transport, empty", 1, false, transport, QVNotificationViewController::kNetworkFailureText,
       QVInformationTypeNoNetworkRefresh},
      {"personal not a dictionary", 1, false, notADictionary, QVNotificationViewController::kServerFailureText,
       QVInformationTypeLoadFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string action = c.segment == 0 ? "getPublicMessageInfoList" : "getPersonalMessageInfoList";
    // With rows wanted, a good reply answers the first request and the failure is scripted after
    // open(), so it meets the reload. Otherwise the failure answers the first request itself.
    if (c.rows) {
      replyJSONText(action, listReply({entry(1, 0), entry(2, 1)}, ",\"versionTime\":5,\"count\":2"));
    } else {
      script(c.fail, action);
    }
    auto screen = open(c.segment);
    ASSERT_TRUE(screen);
    auto& table = c.segment == 0 ? *screen->iTableView() : *screen->iPersonNotificationTableView();
    if (c.rows) {
      script(c.fail, action);
      reload(*screen, c.segment);
    }
    const size_t rows = c.segment == 0 ? screen->iPublicData().size() : screen->iPersonalData().size();
    EXPECT_EQ(rows, c.rows ? 2u : 0u) << "the list stays as it was";
    if (c.text) {
      EXPECT_TRUE(findLabel(c.text)) << failureContext();
    } else {
      EXPECT_FALSE(findLabel(QVNotificationViewController::kServerFailureText));
      EXPECT_FALSE(findLabel(QVNotificationViewController::kNetworkFailureText));
    }
    // The view can still exist after it was taken off the screen, so it counts as shown only while
    // it has a superview.
    const bool informationShown = screen->informationView() && screen->informationView()->superview();
    EXPECT_EQ(informationShown, c.informationKind != 0);
    if (c.informationKind != 0) {
      EXPECT_EQ(screen->informationView()->informationType(), c.informationKind);
      EXPECT_TRUE(table.isHidden());
    }
    EXPECT_EQ(table.isHidden(), !c.rows);
    EXPECT_FALSE(screen->isLoadding());
    // Takes this case's screen away and moves the clock on, so that the next case starts from the
    // tab's root.
    personalTab()->popToRootViewControllerAnimated(false);
    advance(2);
  }
}

TEST_F(NotificationScreenTest, CancelledAndLateRepliesChangeNothing) {
  logIn();
  QVGlobal::setPublicNotificationUnReadNum(4);
  pf::testing::Reply late;
  late.contentType = "application/json";
  late.body = pf::Data::fromString(listReply({entry(1, 0)}));
  // Long enough to keep the public reply on its way while the segment is switched, so that the
  // cancel meets a running request.
  late.delaySeconds = 30;
  server().replyToAction("getPublicMessageInfoList", late);
  replyJSONText("getPersonalMessageInfoList", listReply({entry(8, 0)}, ",\"versionTime\":5,\"count\":1"));

  // A switch while the public list is on its way cancels it quietly.
  auto screen = open(0, false);
  ASSERT_TRUE(screen);
  advance(QVNotificationViewController::kRequestDelay);
  // The request must really be out; a switch during the delay before it would leave no request to
  // cancel.
  ASSERT_TRUE(runUntil([&] { return !requestsWithAction("getPublicMessageInfoList").empty(); }));
  screen->iSegmentSwitch()->setSelectedSegmentIndex(1);
  screen->segmentedControlValueChanged(screen->iSegmentSwitch().get());
  awaitList("getPersonalMessageInfoList");
  EXPECT_EQ(ids(screen->iPersonalData()), std::vector<std::string>{"8"});
  // A cancelled request also ends without an answer, but it must not be reported as a network
  // failure.
  EXPECT_FALSE(findLabel(QVNotificationViewController::kNetworkFailureText));
  EXPECT_FALSE(screen->informationView() && screen->informationView()->superview());
  EXPECT_TRUE(screen->iPublicData().empty());

  // Leaving while the public list is asked: no counter moves afterwards.
  screen->iSegmentSwitch()->setSelectedSegmentIndex(0);
  screen->segmentedControlValueChanged(screen->iSegmentSwitch().get());
  advance(QVNotificationViewController::kRequestDelay);
  // The cancelled request stays in the record, so the one now running is the second.
  ASSERT_TRUE(runUntil([&] { return requestsWithAction("getPublicMessageInfoList").size() == 2; }));
  // `screen` still holds a reference after the pop, so the object lives on and a late reply could
  // still reach it. That is what the checks below rule out.
  personalTab()->popToRootViewControllerAnimated(false);
  advance(1);
  settle();
  advance(1);
  // The reply carries one unread message, so taking it in would have turned the 4 into 1.
  EXPECT_EQ(QVGlobal::getPublicNotificationUnReadNum(), 4);
  EXPECT_TRUE(screen->iPublicData().empty());
  EXPECT_EQ(delegate_->calls, 0);
}

TEST_F(NotificationScreenTest, LoggedOutRemindersOfferTheLoginAndLoadAfterIt) {
  QVGlobal::setIsLogin(false);
  auto root = installRoot();
  // The mark is set before the screen opens, so that the 0 read further down is the screen's
  // doing.
  root->tabBar()->setTabIndex_withTag(3, true);
  auto screen = open(1, false);
  ASSERT_TRUE(screen);
  advance(1);
  EXPECT_EQ(root->tabBar()->buttons().at(3)->superscripte()->iSuperscriptValue(), 0u) << "the dot goes";
  ASSERT_TRUE(screen->iErrorTipView());
  EXPECT_FALSE(screen->iErrorTipView()->iButton()->isHidden());
  EXPECT_TRUE(findLabel(QVNotificationViewController::kEmptyText));
  auto login = findButton(QVNotificationViewController::kLoginTitle);
  ASSERT_TRUE(login);
  // A second has passed and still nothing was asked: without a login the personal list is not
  // requested at all.
  EXPECT_TRUE(requestsWithAction("getPersonalMessageInfoList").empty());

  tapView(*login);
  advance(1);
  auto presented = pf::cast<QVH5LoginViewController>(presentedChain().empty() ? nullptr : presentedChain().back());
  ASSERT_TRUE(presented) << "the login screen";
  // The cast picks the screen's delegate base, since with several bases its address may differ
  // from that of the screen object.
  EXPECT_EQ(presented->iDelegate().lock().get(), static_cast<QVLoginViewControllerDelegate*>(screen.get()));

  // Scripted before the login is reported, so the reply is ready when the delayed request goes
  // out.
  replyJSONText("getPersonalMessageInfoList", listReply({entry(3, 0)}, ",\"versionTime\":5,\"count\":1"));
  logIn();
  screen->loginViewControllerDidSuccessLogin(*presented);
  EXPECT_FALSE(screen->iErrorTipView());
  // Just short of the half second the screen waits after a login. awaitList() then moves the clock
  // past it and sees the first personal request.
  advance(0.4);
  settle();
  EXPECT_TRUE(requestsWithAction("getPersonalMessageInfoList").empty()) << "not before half a second";
  awaitList("getPersonalMessageInfoList");
  EXPECT_EQ(ids(screen->iPersonalData()), std::vector<std::string>{"3"});
}

class NotificationRoutesTest : public NotificationScreenTest {
 protected:
  void SetUp() override {
    NotificationScreenTest::SetUp();
    pf::ClassBuilder<QVBookDetailViewController, QVBaseViewController>("QVBookDetailViewController").commit();
    pf::ClassBuilder<QVStoreBookListViewController, QVBaseViewController>("QVStoreBookListViewController").commit();
    pf::ClassBuilder<QVBookReviewsDetailViewController, QVBaseViewController>("QVBookReviewsDetailViewController")
        .commit();
  }
};

TEST_F(NotificationRoutesTest, EachTypeOpensItsScreen) {
  // `parameter` holds key~value pairs joined by commas, as the server sends them. `expected` is
  // compared as a whole, so a key too many fails the case just as a missing one does.
  struct Case {
    int type;
    std::string parameter;
    std::string screenClass;  // "": nothing pushed
    pf::Dictionary expected;
  };
  // The pairs of cases show the edges: type 2 without a productId sends "0"; replyId~ gives an
  // empty iReplyId, while leaving replyId out sends no such key. Types 4, 0 and 11 carry a product
  // id and still open nothing.
  const Case cases[] = {
      {1, "columnCode~iphone40_newBooks,name~新书", "QVStoreBookListViewController",
       pf::Dictionary{{"bookListStyle", 5}, {"columnCode", "iphone40_newBooks"}, {"noSearchBtn", false}, {"title", "新书"}}},
      {2, "productId~10001", "QVBookDetailViewController",
       pf::Dictionary{{"productId", "10001"}, {"enterFromVCType", 25}}},
      {2, "", "QVBookDetailViewController", pf::Dictionary{{"productId", "0"}, {"enterFromVCType", 25}}},
      {5, "blockCode~announce_free,name~今日免费", "QVPushAnnounceController", pf::Dictionary{}},
      {8, "productId~10003", "QVBookDetailViewController",
       pf::Dictionary{{"productId", "10003"}, {"enterFromVCType", 0}}},
      {9, "bookReviewId~100020,replyId~7", "QVBookReviewsDetailViewController",
       pf::Dictionary{{"iReviewId", 100020}, {"iReplyId", "7"}, {"iFrom", 13}}},
      {9, "bookReviewId~100021,replyId~", "QVBookReviewsDetailViewController",
       pf::Dictionary{{"iReviewId", 100021}, {"iReplyId", ""}, {"iFrom", 13}}},
      {9, "bookReviewId~100022", "QVBookReviewsDetailViewController",
       pf::Dictionary{{"iReviewId", 100022}, {"iFrom", 13}}},
      {10, "bookReviewId~100040", "QVBookReviewsDetailViewController",
       pf::Dictionary{{"iReviewId", 100040}, {"iFrom", 14}}},
      {4, "productId~10001", "", pf::Dictionary{}},
      {0, "productId~10001", "", pf::Dictionary{}},
      {11, "productId~10001", "", pf::Dictionary{}},
  };
  std::vector<std::string> entries;
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Case i gets the id i + 1 and a time i seconds older, so the first case is message "1" and no
    // two messages share a creation time.
    entries.push_back(entry(int64_t(i + 1), 0, 1394410000 - int64_t(i), cases[i].type, cases[i].parameter));
  }
  replyJSONText("getPublicMessageInfoList", listReply(entries));
  auto screen = open(0);
  ASSERT_TRUE(screen);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::to_string(c.type) + " " + c.parameter);
    tapMessage(*screen, 0, std::to_string(i + 1));
    auto shown = top();
    // Nothing was pushed, so there is nothing to pop either; the next tap finds the list still on
    // top.
    if (c.screenClass.empty()) {
      EXPECT_EQ(shown, screen);
      continue;
    }
    ASSERT_NE(shown, screen);
    EXPECT_EQ(shown->className(), c.screenClass);
    if (auto standIn = pf::cast<StandInScreen>(shown)) {
      // What the screen took, with the two keys its base classes keep.
      pf::Dictionary taken = standIn->parameters.mutableCopy();
      // Added only when set: for a book detail an empty iFrom would be one key more than expected
      // and fail the comparison.
      if (!standIn->iFrom().isNil()) taken.set("iFrom", standIn->iFrom());
      if (!standIn->title().isEmpty()) taken.set("title", standIn->title());
      EXPECT_TRUE(pf::Value(taken) == pf::Value(c.expected))
          << pf::Value(taken).description() << " against " << pf::Value(c.expected).description();
    }
    // Back to the messages before the next tap, which needs their table on top.
    personalTab()->popToViewController_animated(screen, false);
    advance(1);
  }
  // All twelve messages were unread and each was tapped once. Those that open no screen count as
  // opened too.
  EXPECT_EQ(QVGlobal::getPublicNotificationUnReadNum(), 0) << "every message opened";
}

}  // namespace
