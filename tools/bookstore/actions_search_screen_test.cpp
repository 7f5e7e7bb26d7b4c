// The store search against the bookstore: the words suggested while typing
// (in the order the replies count, refused and failed replies), the return
// key, the result screen with and without books, and the hot-words page:
// its words, a tap on one, its fetch failing on and off line, and the store
// tab's hand-over of a keyword.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/frame/frame_classes.h"
#include "app/frame/qv_controller_manager.h"
#include "app/services/qv_stand_in.h"
#include "platform/core/key_value.h"
#include "platform/system/reachability.h"
#include "platform/ui/navigation_controller.h"
#include "store/web/qv_book_store_view_controller.h"
#include "store/web/qv_hot_word_view_controller.h"
#include "store/web/qv_search_history.h"
#include "store/web/qv_search_result_view_controller.h"
#include "store/web/store_web_classes.h"
#include "tools/bookstore/faults.h"
#include "tools/bookstore/testing/bookstore_fixture.h"

namespace bookstore {
namespace {

// Full path as the bookstore's request log records it. The page itself asks for the shorter
// "/store/hotwords", so this longer form is what faults and log checks have to use.
constexpr const char* kHotWordsPath = "/reader/h5/store/hotwords";

// Counts the recorded analytics calls named "event" whose first argument equals `event`. SetUp
// clears the recorded calls, so the count covers the current test from its start, and a later
// check expects the running total rather than an increase.
int searchEventsCounted(const std::string& event) {
  int n = 0;
  for (const auto& c : QVStandIn::calls()) {
    n += c.service == "analytics" && c.name == "event" && c.arguments.firstObject().stringValue().utf8() == event;
  }
  return n;
}

// Turns platform strings into std::string so that a whole list can be compared with one EXPECT_EQ,
// order included.
std::vector<std::string> searchTexts(const std::vector<pf::String>& words) {
  std::vector<std::string> out;
  for (const auto& w : words) out.push_back(w.utf8());
  return out;
}

// The first UTF-8 character of `text`, then the first two.
std::string leadingCharacters(const std::string& text, int count) {
  // `at` is a byte offset. Each round steps over a lead byte and then over its continuation bytes
  // (10xxxxxx), so the cut never splits a well-formed character. For "三国演义" with count 1, `at`
  // goes to 1 and then past two continuation bytes to 3, giving "三"; with count 2 it ends at 6,
  // giving "三国". A text with fewer characters comes back whole.
  size_t at = 0;
  for (int i = 0; i < count && at < text.size(); ++i) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return text.substr(0, at);
}

// Fixture that puts the real search screens in a window and lets them talk to the test bookstore.
// A test first sets `nav_` and `hot_`, mostly through openHotWords(), because js(), call(),
// topResult() and the waits read them without checking for null.
class StoreSearchTest : public testing::BookstoreTest {
 protected:
  void SetUp() override {
    BookstoreTest::SetUp();
    // The controller manager finds screens by class name, so both sets of classes are registered
    // before a test asks for one.
    registerFrameClasses();
    registerStoreWebClasses();
    QVStandIn::clearCalls();
    // Starts every test as if on Wi-Fi, whatever the machine's own network is. TearDown takes the
    // override back so that it does not reach later tests.
    pf::Reachability::setStatusForTesting(std::nullopt, pf::Reachability::Status::ReachableViaWiFi);
  }
  void TearDown() override {
    // The window lets go of the screens before the fixture drops its own references. Time is then
    // advanced and pending work settled while the bookstore of the base fixture is still there to
    // serve it.
    window()->setRootViewController(nullptr);
    nav_.reset();
    hot_.reset();
    advance(1);
    settle();
    pf::Reachability::setStatusForTesting(std::nullopt, std::nullopt);
    BookstoreTest::TearDown();
  }

  // Builds the hot-words screen inside a navigation controller and shows it. It returns void
  // because ASSERT_TRUE needs that; a failed assertion leaves this helper but not the test that
  // called it.
  void openHotWords() {
    auto manager = QVControllerManager::shareManager();
    hot_ = std::dynamic_pointer_cast<QVHotWordViewController>(manager->controllerWithClassName("QVHotWordViewController"));
    ASSERT_TRUE(hot_);
    nav_ = manager->navControllerWithClassName_child("QVNavigationViewController", hot_);
    window()->setRootViewController(nav_);
    settle();
  }
  // Results come back as text, which is why callers compare with "0" or "false" rather than with
  // numbers or booleans.
  std::string js(const std::string& script) { return hot_->webView()->stringByEvaluatingJavaScriptFromString(script); }
  // The words are drawn by script after the page has loaded, so the end of loading is not enough:
  // at least one .hot-word element must exist too.
  bool wordsShown() {
    return runUntil([&] { return !hot_->webView()->isLoading() && js("document.querySelectorAll('.hot-word').length") != "0"; });
  }
  // What the page's callback got for `name` with `data` (JSON).
  std::string call(const std::string& name, const std::string& data) {
    // `__answer` is reset first so that an earlier call's answer is not taken for this one.
    // String(a) keeps an empty answer ("") distinct from undefined, meaning no answer yet. `data`
    // is pasted into the script as it stands, so it must be a valid JavaScript expression such as
    // 12, null or {url: '...'}.
    js("window.__answer = undefined; QVBridge.callHandler('" + name + "', " + data +
       ", function (a) { window.__answer = String(a); });");
    runUntil([&] { return js("window.__answer === undefined") == "false"; });
    return js("window.__answer");
  }
  // Asks the screen's own data source, so the number is what the screen holds now and does not
  // depend on the table having redrawn.
  int64_t tipRows(QVSearchBaseViewController& screen) {
    return screen.tableView_numberOfRowsInSection(*screen.tableView(), 0);
  }
  // Null while any other kind of screen is on top, which lets a test use it as the condition to
  // wait for after a tap.
  pf::Ref<QVSearchResultViewController> topResult() {
    return std::dynamic_pointer_cast<QVSearchResultViewController>(nav_->topViewController());
  }
  size_t searches() { return store().requestsWithAction("searchBooks").size(); }
  // The result screen's list has its answer.
  bool resultsIn(const pf::Ref<QVSearchResultViewController>& result, size_t before) {
    // `before` is the number of searches already logged. Without that part the wait could end at
    // once, since the list also has no request in progress before the new one starts. Pass 0 for a
    // test's first search, 1 for its second, and so on.
    return runUntil([&] { return searches() > before && !result->resultList()->bookListRequest(); }) && settle();
  }

  pf::Ref<QVHotWordViewController> hot_;
  pf::Ref<pf::ui::NavigationController> nav_;
};

// Holds back the reply to the first text until the second text's words are in, then checks that
// the late reply does not replace them. The two texts must suggest different words, or a wrongly
// accepted reply would look the same.
TEST_F(StoreSearchTest, TypingAsksForEachTextAndOnlyTheFieldsTextCounts) {
  // A title whose first character suggests other words than its first two.
  auto namesFor = [&](const std::string& key) {
    std::vector<std::string> names;
    // Asks the bookstore directly, with the page size the screen uses, to get the expected names
    // in reply order. A reply without the expected parts gives an empty list.
    const pf::Value reply = post({{"action", "searchRelation"}, {"key", key}, {"pageSize", "10"}});
    const pf::Value data = reply.dictionary() ? reply.dictionary()->get("data") : pf::Value();
    const pf::Value words = data.dictionary() ? data.dictionary()->get("searchwords") : pf::Value();
    if (const pf::Array* list = words.array()) {
      for (const auto& w : *list) names.push_back(w.dictionary()->get("name").stringValue().utf8());
    }
    return names;
  };
  // Both are declared outside the loop because the pair that ended it is used below. If no title
  // gives differing suggestions, they hold the last pair tried and the ASSERT_NE stops the test.
  std::string one, two;
  for (const Book& book : store().catalog().books()) {
    one = leadingCharacters(book.bookName, 1);
    two = leadingCharacters(book.bookName, 2);
    if (namesFor(one) != namesFor(two)) break;
  }
  const std::vector<std::string> forTwo = namesFor(two);
  ASSERT_NE(namesFor(one), forTwo);
  // The probes above used the same action as the screen, so they are dropped from the log before
  // the screen's two requests are counted.
  store().clearRequests();

  openHotWords();
  hot_->searchTextField()->becomeFirstResponder();
  // The first text's reply is held until the second's is in: it is dropped.
  store().setFault("searchRelation", Fault{Fault::Kind::kDelay, kHeldReplySeconds, true});
  typeText(pf::String(one));
  // The second text is typed only once the delay has been taken up by the first request; otherwise
  // it could fall on the second one.
  ASSERT_TRUE(runUntil([&] { return !store().faultPending("searchRelation"); }));
  // Types just the second character, since the first is already in the field: with "三" and "三国",
  // substr(3) is "国".
  typeText(pf::String(two.substr(one.size())));
  ASSERT_TRUE(runUntil([&] { return tipRows(*hot_) > 0; })) << failureContext();
  store().clearFaults();
  ASSERT_TRUE(runUntil([&] { return store().requestsWithAction("searchRelation").size() == 2; }))
      << failureContext();
  ASSERT_TRUE(settle());  // the late reply has come and gone
  std::vector<std::string> shown;
  for (const auto& word : hot_->relationWordsArray()) shown.push_back(word.get("name").stringValue().utf8());
  EXPECT_EQ(shown, forTwo);
  std::vector<std::string> keys;
  for (const auto& r : store().requestsWithAction("searchRelation")) {
    keys.push_back(r.param("key"));
    EXPECT_EQ(r.param("pageSize"), "10");
  }
  // The two requests may be logged in either order, so the keys are sorted. `one` is a prefix of
  // `two` and therefore sorts first.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{one, two}));
  EXPECT_FALSE(hot_->isHistoryNotRalationWord());
  EXPECT_TRUE(hot_->tipsInFront());
  EXPECT_FALSE(hot_->clearButton()->isHidden());

  // A row shows the count; a tap searches the name.
  auto cell = std::dynamic_pointer_cast<QVSearchTipWordTableViewCell>(
      hot_->tableView_cellForRowAtIndexPath(*hot_->tableView(), pf::ui::IndexPath{0, 0}));
  ASSERT_TRUE(cell);
  // Taken as a separate value because it is still compared after the tap has moved on to the
  // results.
  const pf::Dictionary first = hot_->relationWordsArray()[0];
  EXPECT_EQ(cell->wordLabel()->text(), first.get("name").stringValue());
  // A count of 12 reads "约 12 个结果".
  EXPECT_EQ(cell->countLabel()->text().utf8(), "约 " + first.get("count").stringValue().utf8() + " 个结果");
  EXPECT_FALSE(cell->countLabel()->isHidden());
  hot_->tableView_didSelectRowAtIndexPath(*hot_->tableView(), pf::ui::IndexPath{0, 0});
  auto result = topResult();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->keyWordSearch(), first.get("name").stringValue());
  EXPECT_EQ(searchEventsCounted("search"), 1);
  // The history holds the tapped name alone: the characters typed on the way to it were never
  // searched and leave no entry.
  EXPECT_EQ(searchTexts(qv_search_history::load()), std::vector<std::string>{first.get("name").stringValue().utf8()});
}

// A reply that arrives but is unusable clears the rows, while a connection that drops leaves the
// earlier rows standing.
TEST_F(StoreSearchTest, ARefusedReplyEmptiesTheSuggestionsAndAFailedOneKeepsThem) {
  const std::string name = store().catalog().books()[0].bookName;
  openHotWords();
  hot_->searchTextField()->becomeFirstResponder();
  struct Case {
    const char* name;
    Fault fault;
    bool kept;
  } const cases[] = {
      {"refused", {Fault::Kind::kCode, 3, true}, false},
      {"not JSON", {Fault::Kind::kNotJson, 0, true}, false},
      {"dropped", {Fault::Kind::kDrop, 0, true}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round starts from an empty field, so the first character brings fresh rows whatever the
    // previous fault left behind.
    hot_->clearButtonClicked(nullptr);
    typeText(pf::String(leadingCharacters(name, 1)));
    ASSERT_TRUE(runUntil([&] { return tipRows(*hot_) > 0; })) << failureContext();
    // Above zero because of the wait before it, so kept rows and emptied rows cannot give the same
    // number.
    const int64_t before = tipRows(*hot_);
    store().setFault("searchRelation", c.fault);
    typeText(pf::String(leadingCharacters(name, 2).substr(leadingCharacters(name, 1).size())));
    // Settles instead of waiting for a row count, because in the kept case the count does not
    // change.
    ASSERT_TRUE(settle());
    EXPECT_EQ(tipRows(*hot_), c.kept ? before : 0);
  }
  // Clearing the field brings the (empty) history back; a reply still on its
  // way lays no words over it.
  store().setFault("searchRelation", Fault{Fault::Kind::kDelay, kHeldReplySeconds, true});
  const size_t answered = store().requestsWithAction("searchRelation").size();
  typeText(pf::String(leadingCharacters(name, 1)));
  // The field is cleared only after the request has reached the bookstore, so that a reply really
  // is on its way at that moment.
  ASSERT_TRUE(runUntil([&] { return !store().faultPending("searchRelation"); }));
  hot_->clearButtonClicked(nullptr);
  store().clearFaults();
  ASSERT_TRUE(runUntil([&] { return store().requestsWithAction("searchRelation").size() == answered + 1; }))
      << failureContext();
  // Gives the late reply time to be handled; checking earlier would pass before it had a chance to
  // do harm.
  ASSERT_TRUE(settle());
  EXPECT_TRUE(hot_->isHistoryNotRalationWord());
  EXPECT_TRUE(hot_->clearButton()->isHidden());
  EXPECT_EQ(tipRows(*hot_), 0);
}

TEST_F(StoreSearchTest, TheReturnKeyRefusesBlanksPushesResultsAndSearchesThemInPlace) {
  openHotWords();
  hot_->searchTextField()->becomeFirstResponder();
  typeText(pf::String("   "));
  pressReturn();
  ASSERT_FALSE(alerts().empty());
  EXPECT_EQ(alerts()[0].message.utf8(), QVSearchBaseViewController::kEmptyAlert);
  // The refusal leaves the hot-words screen alone on the stack and sends no search.
  EXPECT_EQ(nav_->viewControllers().size(), 1u);
  EXPECT_EQ(searches(), 0u);
  tapAlertButton(0);
  advance(1);

  const Book& book = store().catalog().books()[0];
  // Removes the blanks typed above, so that the key sent is exactly the author's name.
  hot_->searchTextField()->setText(pf::String());
  hot_->searchTextField()->becomeFirstResponder();
  typeText(pf::String(book.author));
  pressReturn();
  auto result = topResult();
  ASSERT_TRUE(result);
  ASSERT_TRUE(resultsIn(result, 0)) << failureContext();
  EXPECT_EQ(store().requestsWithAction("searchBooks").back().param("key"), book.author);
  EXPECT_FALSE(result->resultList()->bookModelArray().empty());
  EXPECT_EQ(result->searchTextField()->text().utf8(), book.author);
  // Still 1, so the refused blank search was not counted as an event.
  EXPECT_EQ(searchEventsCounted("search"), 1);

  // On the results, the return key searches in place.
  result->searchTextField()->becomeFirstResponder();
  result->searchTextField()->setText(pf::String(book.bookName));
  pressReturn();
  ASSERT_TRUE(resultsIn(result, 1)) << failureContext();
  // The same screen object is on top: the second search reused it rather than pushing another.
  EXPECT_EQ(topResult(), result);
  EXPECT_EQ(store().requestsWithAction("searchBooks").back().param("key"), book.bookName);
  EXPECT_EQ(searchEventsCounted("search"), 2);
  // The latest search comes first.
  EXPECT_EQ(searchTexts(result->historyWordsArray()), (std::vector<std::string>{book.bookName, book.author}));
}

TEST_F(StoreSearchTest, NothingFoundShowsGuessYouLikeAgainAfterADetail) {
  openHotWords();
  hot_->gotoSearchResultVC(pf::Value(pf::String("没有这样的书")));
  advance(1);
  auto result = topResult();
  ASSERT_TRUE(result);
  ASSERT_TRUE(resultsIn(result, 0)) << failureContext();
  // The recommendations appear after the empty result and load their own books, so they need a
  // wait beyond resultsIn().
  ASSERT_TRUE(runUntil([&] { return result->showsGuessYouLike() && result->guessYouLike()->booksArray().size() == 4; }))
      << failureContext();
  EXPECT_EQ(result->guessYouLike()->guessUlikeType(), QVGuessYouLikeViewController::kTypeSearch);

  // A search that finds books brings the list back over it.
  const Book& book = store().catalog().books()[0];
  result->doSearch(pf::String(book.bookName));
  // Checked before the answer is in: starting a search already takes the recommendations away. The
  // check after resultsIn() shows that they stay away once books are found.
  EXPECT_FALSE(result->showsGuessYouLike());
  ASSERT_TRUE(resultsIn(result, 1)) << failureContext();
  EXPECT_FALSE(result->showsGuessYouLike());
  EXPECT_FALSE(result->resultList()->bookModelArray().empty());

  // After a book's detail (any screen pushed over it and popped), an empty
  // search still shows the recommendations.
  nav_->pushViewController_animated(pf::make<QVBaseViewController>(), false);
  advance(1);
  nav_->popViewControllerAnimated(false);
  advance(1);
  result->doSearch(pf::String("仍然没有这样的书"));
  ASSERT_TRUE(resultsIn(result, 2)) << failureContext();
  EXPECT_TRUE(result->showsGuessYouLike());
}

TEST_F(StoreSearchTest, HotWordsShowAndATapOpensTheirResults) {
  openHotWords();
  ASSERT_TRUE(wordsShown()) << failureContext();
  const std::string word = js("document.querySelector('.hot-word').getAttribute('data-word')");
  ASSERT_FALSE(word.empty());
  // rfind with position 0 yields 0 exactly when the path starts with the prefix, so a query string
  // after it does no harm.
  EXPECT_EQ(store().requests().back().path.rfind(kHotWordsPath, 0), 0u);
  js("document.querySelector('.hot-word').click()");
  ASSERT_TRUE(runUntil([&] { return topResult() != nullptr; })) << failureContext();
  EXPECT_EQ(topResult()->keyWordSearch().utf8(), word);
  // A tapped hot word is counted under its own event and not as a typed search as well.
  EXPECT_EQ(searchEventsCounted("search_hotword"), 1);
  EXPECT_EQ(searchEventsCounted("search"), 0);
  // The results' own search reaches the bookstore before they go, so it is
  // not counted against the refused path below.
  ASSERT_TRUE(runUntil([&] { return !store().requestsWithAction("searchBooks").empty(); })) << failureContext();
  advance(1);  // the push's animation
  nav_->popViewControllerAnimated(false);
  advance(1);

  // Data that is no text opens nothing, and is still answered.
  EXPECT_EQ(call("hotKeySearch", "12"), QVHotWordViewController::kHotKeySearchAnswer);
  EXPECT_EQ(nav_->viewControllers().size(), 1u);
  EXPECT_TRUE(logsContain("error parameter type error"));
  EXPECT_EQ(call("getServerFont", "null"), QVHotWordViewController::getServerFont());
  // A path off the page host is refused unsent, as on every store page.
  const size_t before = store().requests().size();
  // A URL starting with // names its own host, so following it would leave the page host. The
  // empty answer and the unchanged request count together show that nothing was sent.
  EXPECT_EQ(call("hotWords", "{url: '//elsewhere.example/x'}"), "");
  EXPECT_EQ(store().requests().size(), before);
}

// Covers two failures, each with its own information type and text: no answer at all, and an
// answer with status 500. Each round ends with the page loaded well again, which is the state the
// next one starts from.
TEST_F(StoreSearchTest, AFailedFetchShowsItsStateWhoseButtonLoadsThePageAgain) {
  openHotWords();
  ASSERT_TRUE(wordsShown()) << failureContext();
  const std::string url = "{url: '/store/hotwords?size=10'}";
  const struct {
    const char* name;
    Fault fault;
    unsigned kind;
    const char* text;
  } cases[] = {
      {"a dropped connection", Fault{Fault::Kind::kDrop, 0, true}, QVInformationTypeNoNetworkRefresh,
       QVHotWordViewController::kOfflineTip},
      {"an error page", Fault{Fault::Kind::kStatus, 500, true}, QVInformationTypeLoadFailed, "呜呜，数据加载失败啦～"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store().setFault(kHotWordsPath, c.fault);
    // The page gets what came, nothing when nothing did, and draws no words.
    const std::string answer = call("hotWords", url);
    // The answer is empty exactly in the dropped case; for the status 500 the page is handed the
    // body that came with it.
    EXPECT_EQ(answer.empty(), c.fault.kind == Fault::Kind::kDrop) << answer;
    auto info = hot_->informationView();
    ASSERT_TRUE(info && info->superview());
    EXPECT_EQ(info->informationType(), c.kind);
    EXPECT_TRUE(findLabel(pf::String(c.text)));

    // Its button loads the page again, and the fetch that succeeds takes it away.
    const size_t fetches = store().requests().size();
    // Calls the information view's callback directly, as its button would.
    hot_->informationView_informationType(*info, info->informationType());
    // A new request must be seen first, because isLoading() is also false before the reload has
    // begun.
    ASSERT_TRUE(runUntil([&] { return store().requests().size() > fetches && !hot_->webView()->isLoading(); }));
    ASSERT_TRUE(wordsShown());
    settle();
    EXPECT_FALSE(hot_->informationView() && hot_->informationView()->superview());
  }
}

// Setting the keyword on the store tab must pass through the hot-words screen to the results, and
// going back must not start the same search again.
TEST_F(StoreSearchTest, TheStoreTabsKeywordEndsOnItsResultsAndBackSearchesNothingMore) {
  auto manager = QVControllerManager::shareManager();
  auto tab = pf::make<QVBookStoreViewController>();
  nav_ = manager->navControllerWithClassName_child("QVNavigationViewController", tab);
  window()->setRootViewController(nav_);
  settle();
  // Set by key name instead of through a setter, so the test also depends on "searchKeyword" being
  // a settable key of the tab.
  ASSERT_TRUE(pf::setValueForKey(*tab, pf::Value(pf::String("三国")), "searchKeyword"));
  advance(1);
  // The stack is the store tab, the hot-words screen and the results, in that order.
  ASSERT_EQ(nav_->viewControllers().size(), 3u) << failureContext();
  hot_ = std::dynamic_pointer_cast<QVHotWordViewController>(nav_->viewControllers()[1]);
  ASSERT_TRUE(hot_);
  // The request to go on to the results is already used up; were it still set, returning to this
  // screen could search again.
  EXPECT_FALSE(hot_->isNeedGoSearchResultPage());
  auto result = topResult();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->keyWordSearch().utf8(), "三国");
  EXPECT_EQ(searchEventsCounted("search_hotword"), 1);
  ASSERT_TRUE(resultsIn(result, 0));

  nav_->popViewControllerAnimated(false);
  advance(1);
  EXPECT_EQ(nav_->topViewController(), hot_);
  EXPECT_TRUE(hot_->searchTextField()->text().isEmpty());
  EXPECT_EQ(nav_->viewControllers().size(), 2u);
  // Both totals are the same as before the pop, so coming back sent no search and counted no
  // event.
  EXPECT_EQ(searches(), 1u);
  EXPECT_EQ(searchEventsCounted("search_hotword"), 1);
}

}  // namespace
}  // namespace bookstore
