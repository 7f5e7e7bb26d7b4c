// The messages screen against the bookstore: the account's messages paged
// against the version of the list the first page came from, a pull that
// starts over, a failed page asked again, and a read mark that reaches the
// store after the screen went; what the store refuses; and the switch
// between the two lists as it shows which one is chosen.
#include <gtest/gtest.h>

#include <set>

#include "app/frame/qv_controller_manager.h"
#include "app/frame/qv_main_tab_bar_controller.h"
#include "app/placeholders/placeholder_classes.h"
#include "app/placeholders/placeholders_test_support.h"
#include "foundation/qv_global.h"
#include "model/model_classes.h"
#include "model/qv_database_manager.h"
#include "personal/personal_classes.h"
#include "personal/qv_notification_view_controller.h"
#include "platform/core/class_registry.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/render.h"
#include "service/qv_http_client.h"
#include "tools/bookstore/testing/bookstore_fixture.h"
#include "tools/bookstore/text_util.h"
#include "ui/qv_picture_checks.h"

namespace bookstore {
namespace {

// Registered under the real detail screen's class name, so a tapped message that opens a book
// pushes this empty controller and the test can recognise it by className().
class BookDetailStandIn : public QVBaseViewController {
 public:
  std::string className() const override { return "QVBookDetailViewController"; }
  // Reports an unknown key as handled and drops its value, so the product id and other parameters
  // passed by name need no property here.
  bool setValueForUndefinedKey(const pf::Value&, std::string_view) override { return true; }
};

// Runs the application's real tab bar in the test window over the bookstore. The helpers count
// requests in the store's own log, which grows through a test, so an index or count there refers
// to the whole test and not to the last step.
class PersonalMessagesTest : public testing::BookstoreTest {
 protected:
  static constexpr const char* kList = "getPersonalMessageInfoList";

  // The classes are registered and the notification table made before the root controllers load,
  // as screens are created by class name from then on. The selected tab, 3, has to stay the index
  // personalTab() reads.
  void SetUp() override {
    BookstoreTest::SetUp();
    registerModelClasses();
    registerPlaceholderClasses();
    placeholders_test::registerStoreStandIn();
    placeholders_test::registerReviewsStandIn();
    registerPersonalClasses();
    pf::ClassBuilder<BookDetailStandIn, QVBaseViewController>("QVBookDetailViewController").commit();
    ASSERT_TRUE(QVDatabaseManager::defaultManager()->createNotificationTable());
    auto manager = QVControllerManager::shareManager();
    manager->loaddingRootControllerAtWindow(window());
    settle();
    manager->rootViewController()->setSelectedIndex(3);
    advance(1);
  }

  pf::Ref<pf::ui::NavigationController> personalTab() {
    return pf::cast<pf::ui::NavigationController>(
        QVControllerManager::shareManager()->rootViewController()->viewControllers().at(3));
  }

  // `count` messages of the account, the newest first by id, a minute apart.
  std::vector<int64_t> addMessages(const Account& account, int count, int type = 0, const std::string& parameter = "") {
    // Ids come back in insertion order: ids[0] is the oldest message of this call and ids.back()
    // the newest, while the screen lists them the other way round.
    std::vector<int64_t> ids;
    // Starting an hour back keeps up to 60 messages in the past: with 45, the last one is stamped
    // 44 minutes after the start, 16 minutes before now.
    const double start = now().timeIntervalSince1970() - 3600;
    for (int i = 0; i < count; ++i) {
      Message message;
      message.accountId = account.id;
      message.title = "提醒" + std::to_string(i);
      message.content = message.title;
      message.time = start + 60 * i;
      message.type = type;
      message.parameter = parameter;
      ids.push_back(store().database().addMessage(message));
    }
    return ids;
  }

  // Opens the screen on segment 1, the reminders, and returns once the first page is in. The wait
  // is for one list request in total, so it holds for the first opening in a test; a later one
  // would be satisfied by the earlier request. Returns null when the controller could not be made.
  pf::Ref<QVNotificationViewController> openReminders() {
    auto screen = pf::cast<QVNotificationViewController>(QVControllerManager::shareManager()->controllerWithClassName_parameter(
        "QVNotificationViewController", pf::Value(pf::Dictionary{{"iCurSegIndex", 1}, {"referType", "personal"}})));
    // EXPECT and an explicit return, because a fatal ASSERT cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(screen);
    if (!screen) return nullptr;
    personalTab()->pushViewController_animated(screen, false);
    advance(QVNotificationViewController::kRequestDelay);
    awaitRequests(kList, 1);
    return screen;
  }
  // Waits until the store answered `count` requests of `action` and the
  // screen took the last one.
  void awaitRequests(const std::string& action, size_t count) {
    // `count` is the total since the store started, not the number of new requests; callers that
    // want one more pass the earlier size plus one.
    EXPECT_TRUE(runUntil([&] { return store().requestsWithAction(action).size() >= count; })) << failureContext();
    settle();
    advance(0.1);
    settle();
  }
  // Calls the delegate method the footer would call, then waits for one more request. It suits
  // steps where the screen does ask; where no request is expected the delegate is called directly,
  // as this wait would fail.
  void loadMore(QVNotificationViewController& screen) {
    const size_t before = store().requestsWithAction(kList).size();
    screen.loadMoreControlDidLoadding(*screen.iPersonLoadMoreControl());
    awaitRequests(kList, before + 1);
  }
  // `index` counts list requests from 0 in the order they reached the store, failed ones included.
  // An index past the end gives two empty strings, so a comparison fails instead of reading out of
  // range.
  std::pair<std::string, std::string> pageAsked(size_t index) {
    const auto asked = store().requestsWithAction(kList);
    if (index >= asked.size()) return {};
    return {asked[index].param("pageNo"), asked[index].param("versionTime")};
  }
  // The envelope code of one request the test sends itself.
  int post(const pf::Dictionary& params) {
    // Three outcomes stay apart: the envelope's own code, -1 for a reply with no status
    // dictionary, and -100 when the request failed and no reply came.
    int code = -100;
    bool done = false;
    QVHTTPClient::defaultClient()->POST_userInfo_params_completed_failed(
        "", pf::Value(), params,
        [&](pf::net::Request&, const pf::Value& result, const pf::Value&) {
          const pf::Dictionary* reply = result.dictionary();
          const pf::Value status = reply ? reply->get("status") : pf::Value();
          code = status.dictionary() ? int(status.dictionary()->get("code").integerValue()) : -1;
          done = true;
        },
        [&](pf::net::Request&, const pf::Dictionary&) { done = true; });
    EXPECT_TRUE(runUntil([&] { return done; }));
    return code;
  }
};

// At 20 a page, 45 messages make pages of 20, 20 and 5. Page 1 is asked with version 0; its reply
// brings the version that pages 2 and 3 must repeat.
TEST_F(PersonalMessagesTest, PagesComeFromTheListAsItStoodAtTheFirstPage) {
  const Account reader = loginAs("pages@example.com");
  addMessages(reader, 45);
  auto screen = openReminders();
  ASSERT_TRUE(screen);
  ASSERT_EQ(screen->iPersonalData().size(), 20u);
  EXPECT_EQ(screen->iPersonNotificationTotalCount(), 45);
  EXPECT_EQ(pageAsked(0), std::make_pair(std::string("1"), std::string("0")));
  // Has to be above 0, since 0 in a request stands for the list as it is now and would not pin the
  // later pages.
  const int64_t version = screen->iVersionTime();
  ASSERT_GT(version, 0);
  EXPECT_EQ(screen->iPersonalData()[0]->iTitle().utf8(), "提醒44") << "newest first";

  // A message that arrives meanwhile stays out of the later pages. It
  // arrives just after the first page's version, on the store's own clock;
  // the pull below asks once that clock has passed it.
  Message late;
  late.accountId = reader.id;
  late.title = "后来的提醒";
  late.time = now().timeIntervalSince1970();
  // One millisecond past the version is enough to fall outside it. Were the message let in, it
  // would push the rows down by one and page 2 would begin with 提醒25, already the last row of page
  // 1.
  late.addedMs = version + 1;
  store().database().addMessage(late);

  loadMore(*screen);
  loadMore(*screen);
  EXPECT_EQ(screen->iPersonalData().size(), 45u);
  EXPECT_EQ(screen->iPersonalData().back()->iTitle().utf8(), "提醒0");
  EXPECT_EQ(pageAsked(1), std::make_pair(std::string("2"), std::to_string(version)));
  EXPECT_EQ(pageAsked(2), std::make_pair(std::string("3"), std::to_string(version)));
  EXPECT_EQ(screen->iPersonNotificationTotalCount(), 45);
  EXPECT_EQ(screen->iPersonLoadMoreControl()->loadMoreState(), QVLoadMoreControl::Complete);

  // Everything is there: a further load-more asks nothing.
  screen->loadMoreControlDidLoadding(*screen->iPersonLoadMoreControl());
  // The count must stay at 3, so a second passes to give a delayed request the time to show up
  // before it is checked.
  advance(1);
  settle();
  EXPECT_EQ(store().requestsWithAction(kList).size(), 3u);

  // A pull starts over from the list as it stands now.
  ASSERT_TRUE(runUntil([&] { return int64_t(nowSeconds() * 1000) > late.addedMs; }));
  screen->refreshControlDidLoadding(*screen->iPersonRefreshControl());
  awaitRequests(kList, 4);
  EXPECT_EQ(pageAsked(3), std::make_pair(std::string("1"), std::string("0")));
  // The first page replaces the 45 rows instead of being added to them, and the total now includes
  // the late message.
  ASSERT_EQ(screen->iPersonalData().size(), 20u);
  EXPECT_EQ(screen->iPersonalData()[0]->iTitle().utf8(), "后来的提醒");
  EXPECT_EQ(screen->iPersonNotificationTotalCount(), 46);
  EXPECT_EQ(screen->iPageNum(), 1);
}

// Page 2 holds the last 5 of 25 messages and is asked three times: refused with a code, dropped,
// then answered.
TEST_F(PersonalMessagesTest, AFailedPageIsAskedAgain) {
  const Account reader = loginAs("again@example.com");
  addMessages(reader, 25);
  auto screen = openReminders();
  ASSERT_TRUE(screen);
  ASSERT_EQ(screen->iPersonalData().size(), 20u);

  // With `true` as its last field the fault is spent on one request, which is why the final
  // loadMore succeeds although nothing clears the faults.
  store().setFault(kList, Fault{Fault::Kind::kCode, 1011, true});
  loadMore(*screen);
  EXPECT_EQ(screen->iPersonalData().size(), 20u);
  // If the number stayed at 2 after a failure, the next load-more would ask for page 3 and the
  // last 5 messages would never be shown.
  EXPECT_EQ(screen->iPageNum(), 1) << "the page steps back";
  EXPECT_FALSE(screen->iPersonLoadMoreControl()->loadMoring()) << "the footer is ready again";
  EXPECT_TRUE(findLabel(QVNotificationViewController::kServerFailureText));

  store().setFault(kList, Fault{Fault::Kind::kDrop, 0, true});
  loadMore(*screen);
  EXPECT_EQ(screen->iPageNum(), 1);
  EXPECT_TRUE(findLabel(QVNotificationViewController::kNetworkFailureText));

  loadMore(*screen);
  EXPECT_EQ(pageAsked(1).first, "2");
  EXPECT_EQ(pageAsked(2).first, "2");
  // Compares page and version together: a failure must not lose the version of the first page
  // either.
  EXPECT_EQ(pageAsked(3), pageAsked(1));
  EXPECT_EQ(screen->iPersonalData().size(), 25u);
  EXPECT_EQ(screen->iPageNum(), 2);
}

TEST_F(PersonalMessagesTest, AReadMarkReachesTheStoreAfterTheScreenWent) {
  const Account reader = loginAs("mark@example.com");
  addMessages(reader, 1);
  // The part after '~' is the book to open. Both calls start their times an hour back, so the two
  // messages are stamped almost alike; the check of row 0 below makes sure the tap hits this one.
  const auto ids = addMessages(reader, 1, 2, "productId~10001");
  QVGlobal::setPersonNotificationUnReadNum(2);
  auto screen = openReminders();
  ASSERT_TRUE(screen);
  ASSERT_EQ(screen->iPersonalData().size(), 2u);
  ASSERT_EQ(screen->iPersonalData()[0]->iNotificationId().utf8(), std::to_string(ids[0]));
  // The store's answer takes a while: the screen is gone by then.
  store().setFault("updatePersonalMessageStatus", Fault{Fault::Kind::kDelay, 1, true});

  auto& table = *screen->iPersonNotificationTableView();
  const auto path = pf::ui::IndexPath::forRow_inSection(0, 0);
  // The row is converted to window coordinates, which is what tap() takes.
  const pf::Rect row = table.convertRect_toView(table.rectForRowAtIndexPath(path), nullptr);
  tap(pf::Point{row.minX() + row.width() / 2, row.minY() + row.height() / 2});
  advance(0.5);
  EXPECT_EQ(personalTab()->topViewController()->className(), "QVBookDetailViewController");
  // The badge and the row's status change at the tap itself, without waiting for the store's
  // delayed answer.
  EXPECT_EQ(QVGlobal::getPersonNotificationUnReadNum(), 1);
  EXPECT_EQ(screen->iPersonalData()[0]->iStatus(), 1);

  // With the screen covered there is nothing visible to wait for, so the success line in the log
  // marks the moment the store's state can be read.
  ASSERT_TRUE(runUntil([&] { return logsContain("消息状态更新成功"); })) << failureContext();
  const auto marked = store().database().message(ids[0]);
  ASSERT_TRUE(marked);
  EXPECT_TRUE(marked->read);
  const auto asked = store().requestsWithAction("updatePersonalMessageStatus");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].param("id"), std::to_string(ids[0]));
  EXPECT_EQ(asked[0].param("type"), "2");
  // The trailing blank belongs to the parameter's name; the store refuses the request when the key
  // comes without it.
  EXPECT_EQ(asked[0].param("ascription "), "2");
  EXPECT_EQ(store().database().unreadPersonalMessages(reader.id), 1);
}

// Sends requests directly, without the screen, and compares envelope codes. Another account's
// message is answered as not found, and "1e3" is not taken as an integer id.
TEST_F(PersonalMessagesTest, WhatTheStoreRefuses) {
  const Account reader = loginAs("refused@example.com");
  const Account other = *store().createAccount("other@example.com", kPassword);
  const int64_t mine = addMessages(reader, 1)[0];
  const int64_t theirs = addMessages(other, 1)[0];
  const std::string id = std::to_string(mine);
  struct Case {
    const char* what;
    pf::Dictionary params;
    int code;
  };
  const Case cases[] = {
      {"a page", {{"action", kList}, {"pageNo", 1}, {"pageSize", 20}, {"versionTime", 0}}, kOk},
      {"page 0", {{"action", kList}, {"pageNo", 0}, {"pageSize", 20}}, kBadParameter},
      {"no page size", {{"action", kList}, {"pageNo", 1}}, kBadParameter},
      {"page size too large", {{"action", kList}, {"pageNo", 1}, {"pageSize", 1000}}, kBadParameter},
      {"version no number", {{"action", kList}, {"pageNo", 1}, {"pageSize", 5}, {"versionTime", "x"}}, kBadParameter},
      {"another's message",
       {{"action", "updatePersonalMessageStatus"}, {"id", theirs}, {"type", 0}, {"ascription ", 2}}, kNotFound},
      {"no blank in the key",
       {{"action", "updatePersonalMessageStatus"}, {"id", id}, {"type", 0}, {"ascription", 2}}, kBadParameter},
      {"type no number",
       {{"action", "updatePersonalMessageStatus"}, {"id", id}, {"type", "x"}, {"ascription ", 2}}, kBadParameter},
      {"id no number",
       {{"action", "updatePersonalMessageStatus"}, {"id", "1e3"}, {"type", 0}, {"ascription ", 2}}, kBadParameter},
      {"the mark", {{"action", "updatePersonalMessageStatus"}, {"id", id}, {"type", 0}, {"ascription ", 2}}, kOk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(post(c.params), c.code);
  }
  // The last case marks the reader's own message; the refused attempt on the other account's
  // message must have left it unread.
  EXPECT_TRUE(store().database().message(mine)->read);
  EXPECT_FALSE(store().database().message(theirs)->read);

  QVGlobal::setToken(std::string(""));
  // Well-formed requests again, now without a login, so the missing account is what decides the
  // code.
  EXPECT_EQ(post({{"action", kList}, {"pageNo", 1}, {"pageSize", 20}}), kNotLoggedIn);
  EXPECT_EQ(post({{"action", "updatePersonalMessageStatus"}, {"id", id}, {"type", 0}, {"ascription ", 2}}),
            kNotLoggedIn);
  // The public list is everyone's, and unread for every device.
  EXPECT_EQ(post({{"action", "getPublicMessageInfoList"}}), kOk);
}

// The switch on the personal tab's green bar shows which list is on screen:
// the chosen segment filled white, the other left clear over the bar,
// whichever is chosen.
TEST_F(PersonalMessagesTest, TheSwitchFillsTheChosenSegmentWhiteAndLeavesTheOtherClear) {
  loginAs("switch@example.com");
  auto screen = openReminders();
  ASSERT_TRUE(screen);
  const auto control = screen->iSegmentSwitch();
  ASSERT_TRUE(control);
  // Segment 1 comes first because the screen opens on it and needs no switching; the second pass
  // then tests the change to 0.
  for (int chosen : {1, 0}) {
    SCOPED_TRACE(chosen == 1 ? "提醒" : "消息");
    if (control->selectedSegmentIndex() != chosen) {
      control->setSelectedSegmentIndex(chosen);
      // The handler is called by hand after the index is set, so the screen switches lists as it
      // would after a user's choice.
      screen->segmentedControlValueChanged(control.get());
      advance(QVNotificationViewController::kRequestDelay);
      settle();
    }
    window()->layoutIfNeeded();
    const auto picture = pf::ui::snapshot(*window());
    ASSERT_TRUE(picture);
    // The share of white inside a segment, its rim and title left out.
    auto white = [&](int segment) {
      const pf::Rect r = control->rectForSegmentAtIndex(size_t(segment));
      // A strip 8 points wide along the segment's left edge, 3 points in from the rim, stays clear
      // of the centred title. It is converted to window coordinates because the picture is of the
      // window.
      const pf::Rect inner = control->convertRect_toView(pf::makeRect(r.minX() + 3, r.minY() + 3, 8, r.height() - 6), nullptr);
      // Points become pixels by the scale squared: a strip of 8 by 20 points at scale 2 holds 640
      // pixels.
      const double pixels = inner.width() * inner.height() * picture->scale() * picture->scale();
      return double(qv_picture::pixelsNear(picture, inner, 0xffffff, 16)) / pixels;
    };
    EXPECT_GT(white(chosen), 0.9) << "the chosen segment is white";
    EXPECT_LT(white(1 - chosen), 0.1) << "the other shows the bar through";
  }
}

// Registers through the store's own action, as the reminders under test are those a new account
// receives on registering.
TEST_F(PersonalMessagesTest, ANewReaderFindsRemindersThatLeadSomewhere) {
  EXPECT_EQ(post({{"action", "register"}, {"userName", "newcomer"}, {"passWord", kPassword}}), kOk);
  const auto account = store().database().accountNamed("newcomer");
  ASSERT_TRUE(account);
  int64_t total = 0;
  const auto messages = store().database().personalMessages(account->id, 0, 0, 100, &total);
  EXPECT_GE(total, 8);
  std::set<int> types;
  for (const auto& m : messages) {
    types.insert(m.type);
    if (m.type == 2 || m.type == 8) {
      // "productId~10001" yields "10001". Without a '~', find() returns npos, adding 1 wraps to 0,
      // and the whole parameter is parsed.
      const auto productId = parseInteger(m.parameter.substr(m.parameter.find('~') + 1));
      ASSERT_TRUE(productId) << m.parameter;
      EXPECT_TRUE(store().catalog().book(*productId)) << m.parameter;
    }
  }
  // An exact set: adding or dropping a type among a newcomer's reminders means changing this line
  // too.
  EXPECT_EQ(types, (std::set<int>{1, 2, 3, 5, 8, 9, 10}));
  EXPECT_GE(store().database().publicMessages().size(), 7u);
}

}  // namespace
}  // namespace bookstore
