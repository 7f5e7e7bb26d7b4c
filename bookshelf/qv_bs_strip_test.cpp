// The strip's lists as the client reads them from the scripted test server
// (replies of every shape, refusals, broken pages, time-outs), the strip's
// panels and taps, and the shelf's strip when its requests fail. The
// requests themselves against the real protocol are checked with the local
// bookstore (tools/bookstore/actions_strips_test.cpp).
#include <gtest/gtest.h>

#include "bookshelf/bookshelf_classes.h"
#include "bookshelf/qv_bs_show_view.h"
#include "bookshelf/qv_http_client_bookshelf.h"
#include "bookshelf/shelf_screen_test_support.h"
#include "foundation/qv_version_manager.h"
#include "platform/core/format.h"
#include "platform/core/json.h"
#include "platform/system/user_defaults.h"

namespace {

namespace strip = QVHTTPClient_BookShelf;

// Text that does not parse gives a default Value instead of an error, so the literals below must
// be valid JSON for a case to exercise the shape it names.
pf::Value parseReply(std::string_view text) { return pf::jsonParse(text).value_or(pf::Value()); }

// "name/author/cover" a book.
std::vector<std::string> describeStripBooks(const strip::Books& books) {
  // A field the book lacks leaves nothing between its slashes: the entry with the number 12 as its
  // name, no author and a null cover reads "12//".
  std::vector<std::string> out;
  for (const auto& b : books) out.push_back(b->name().utf8() + "/" + b->author().utf8() + "/" + b->cover().utf8());
  return out;
}

// The shelf's fixture with the client pointed at the scripted server.
class StripServerTest : public shelf_test::ShelfScreenTest {
 protected:
  void SetUp() override {
    ShelfScreenTest::SetUp();
    client_ = shelf_test::useServiceAt(serverURL("/service"));
  }
  // The client is let go before the base fixture is torn down, the reverse of the order in SetUp.
  void TearDown() override {
    client_ = nullptr;
    ShelfScreenTest::TearDown();
  }
  pf::Ref<QVHTTPClient> client_;
};

using StripRequest = void (*)(QVHTTPClient&, strip::CompletionHandler, strip::FailedHandler);
// The three requests share one signature, so a single loop can drive them. The first asks the
// server for "guessulike", the other two both ask for "bookList".
const StripRequest kStripRequests[] = {
    strip::getRecommendBooksForBookShelfWithCompletionHandler_failedHandler,
    strip::getFreeBooksForBookShelfWithCompletionHandler_failedHandler,
    strip::getBorrowBooksForBookShelfWithCompletionHandler_failedHandler,
};

TEST_F(StripServerTest, RepliesOfEveryShapeBecomeBooks) {
  struct Case {
    const char* what;
    const char* reply;
    std::vector<std::string> books;
  } cases[] = {
      {"six books where four were asked for: the first four, in order",
       R"({"status":{"code":0},"data":{"ebookList":[
           {"bookName":"一","author":"甲","imgUrl":"http://c/1.png"},{"bookName":"二","author":"乙","imgUrl":"http://c/2.png"},
           {"bookName":"三","author":"丙","imgUrl":"http://c/3.png"},{"bookName":"四","author":"丁","imgUrl":"http://c/4.png"},
           {"bookName":"五","author":"戊","imgUrl":"http://c/5.png"},{"bookName":"六","author":"己","imgUrl":"http://c/6.png"}]}})",
       {"一/甲/http://c/1.png", "二/乙/http://c/2.png", "三/丙/http://c/3.png", "四/丁/http://c/4.png"}},
      {"no data", R"({"status":{"code":0}})", {}},
      {"no list", R"({"status":{"code":0},"data":{"total":3}})", {}},
      {"a list that is no list", R"({"status":{"code":0},"data":{"ebookList":"x"}})", {}},
      {"a book without a cover, a name that is a number, an entry that is no book",
       R"({"status":{"code":0},"data":{"ebookList":[{"bookName":"论语","author":"孔子"},{"bookName":12,"imgUrl":null},7]}})",
       {"论语/孔子/", "12//", "//"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both actions get the same reply because the requests in the table are split between them.
    replyJSON("guessulike", parseReply(c.reply));
    replyJSON("bookList", parseReply(c.reply));
    for (auto request : kStripRequests) {
      // The optional tells "not answered yet" from "answered with no books". Replies without a
      // usable list must still complete, with an empty list, so waiting for a non-empty one would
      // never end.
      std::optional<strip::Books> got;
      request(*client_, [&](const strip::Books& books) { got = books; },
              [](const pf::Dictionary&) { ADD_FAILURE() << "failed"; });
      ASSERT_TRUE(runUntil([&] { return got.has_value(); }));
      EXPECT_EQ(describeStripBooks(*got), c.books);
    }
  }
}

TEST_F(StripServerTest, RefusalsAndBrokenPagesCallNoHandlerAndTimeOutsFail) {
  struct Case {
    const char* what;
    // Kept as a function and run only when its turn comes: all the cases script the same action,
    // so they can't be set up together.
    std::function<void()> script;
  } refusals[] = {
      {"status code 1", [this] { replyJSON("bookList", parseReply(R"({"status":{"code":1}})")); }},
      {"a page that is not JSON", [this] { replyStatus("bookList", 200, "<html>busy</html>"); }},
      {"HTTP 500", [this] { replyStatus("bookList", 500, "oops"); }},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.what);
    c.script();
    // Requests of the earlier cases stay in the count, so the wait below looks for one more than
    // there were before this call.
    const size_t before = requestsWithAction("bookList").size();
    int handled = 0;
    strip::getFreeBooksForBookShelfWithCompletionHandler_failedHandler(
        *client_, [&](const strip::Books&) { ++handled; }, [&](const pf::Dictionary&) { ++handled; });
    // The refusal is logged once the reply is in; nothing runs after it.
    ASSERT_TRUE(runUntil([&] { return requestsWithAction("bookList").size() > before && logsContain("refused"); }));
    // Gives a handler that was wrongly queued the chance to run before the count is read.
    ASSERT_TRUE(settle());
    // Both handlers raise the same counter, so zero rules out completion as well as failure.
    EXPECT_EQ(handled, 0);
  }

  // Set before the request is made, and short so that the stalled reply ends the wait after about
  // half a second.
  client_->setPostTimeOutSeconds(0.5);
  failWith("guessulike", pf::testing::FailKind::Timeout);
  std::optional<pf::Dictionary> failure;
  strip::getRecommendBooksForBookShelfWithCompletionHandler_failedHandler(
      *client_, [](const strip::Books&) { ADD_FAILURE() << "completed"; },
      [&](const pf::Dictionary& error) { failure = error; });
  ASSERT_TRUE(runUntil([&] { return failure.has_value(); }));
  EXPECT_TRUE(failure->get("code").isNumber()) << pf::jsonString(pf::Value(*failure)).value_or("?");
}

TEST_F(StripServerTest, TheShelfsPanelsKeepWhatTheyShowOrFallBackToTheirRememberedCovers) {
  // Covers remembered from an earlier start, for every panel.
  auto defaults = pf::UserDefaults::standardUserDefaults();
  // Twelve covers in all, four for each of the three panels; type 1 with index 2, for example, is
  // stored as "/covers/1-2.png".
  for (int type = 0; type < 3; ++type) {
    for (size_t i = 0; i < 4; ++i) {
      defaults->setObject(pf::Value(serverURL(pf::format("/covers/%d-%d.png", type, int(i)))),
                                 QVBSGroupView::coverKey(type, i));
    }
  }
  // Long enough for the refusals to come in on a busy machine before the
  // stalled panel gives up.
  client_->setPostTimeOutSeconds(2);
  // The recommended panel stalls until its time-out while the free and borrowed ones are refused
  // with HTTP 500, so one showing covers both ways to fail. The script has to stand before
  // showShelf, since the shelf sends the strip's requests as its view loads.
  failWith("guessulike", pf::testing::FailKind::Timeout);
  replyStatus("bookList", 500, "oops");
  ASSERT_NE(showShelf(), nullptr);
  auto strip = shelf_->showView();
  ASSERT_NE(strip, nullptr);
  // Two "bookList" requests are expected, one for the free panel and one for the borrowed panel.
  ASSERT_TRUE(runUntil([&] { return requestsWithAction("bookList").size() == 2 && logsContain("refused"); }));
  advance(1);
  ASSERT_TRUE(settle());
  // The lists are set to empty when the shelf builds its strip, before any reply. A value that is
  // present but empty therefore shows that the failures left them alone.
  for (const auto& panel : {strip->left(), strip->middle(), strip->right()}) {
    ASSERT_TRUE(panel->booksArray().has_value()) << "every panel starts with an empty list";
    EXPECT_TRUE(panel->booksArray()->empty());
  }
  for (int type = 0; type < 3; ++type) {
    EXPECT_EQ(pf::UserDefaults::standardUserDefaults()->stringForKey(QVBSGroupView::coverKey(type, 0)).value_or(""),
              serverURL(pf::format("/covers/%d-0.png", type)))
        << "the remembered covers stay for the next start";
  }
  // A failed request is not sent again while the shelf stays up.
  EXPECT_EQ(requestsWithAction("guessulike").size(), 1u);
}

TEST_F(StripServerTest, ThePanelsLayoutTheirListsAndTaps) {
  // Derives from pf::Object so that the view can hold it through a pf::Weak reference.
  class PanelRecorder : public pf::Object, public QVBSShowViewDelegate {
   public:
    void showViewClickWithIndex(int index) override { taps.push_back(index); }
    std::vector<int> taps;
  };
  auto view = QVBSShowView::viewWithFrame(pf::makeRect(0, 64, 320, 170));
  window()->addSubview(view);
  ASSERT_NE(view->backgroundColor(), nullptr);
  EXPECT_NE(view->backgroundColor()->patternImage(), nullptr) << "the strip's ground is its picture";
  // Panels are 84 wide with gaps of 24: 12 + 84 + 24 = 120, and 120 + 84 + 24 = 228. Labels start
  // 8 below the panels, at 12.5 + 120 + 8 = 140.5.
  const struct {
    pf::Ref<QVBSGroupView> panel;
    pf::Ref<pf::ui::Label> label;
    double x;
    const char* caption;
  } panels[] = {{view->left(), view->leftLabel(), 12, " 为你推荐"},
                {view->middle(), view->middleLabel(), 120, "今日免费"},
                {view->right(), view->rightLabel(), 228, "限时借阅"}};
  for (int i = 0; i < 3; ++i) {
    const auto& p = panels[i];
    EXPECT_EQ(p.panel->frame(), pf::makeRect(p.x, 12.5, 84, 120));
    EXPECT_EQ(p.label->frame(), pf::makeRect(p.x, 140.5, 84, 20));
    EXPECT_EQ(p.label->text().utf8(), p.caption);
    // Buttons are numbered from 1, as are the indexes the delegate hears, while this loop counts
    // from 0.
    ASSERT_NE(view->panelButton(i + 1), nullptr);
    EXPECT_EQ(view->panelButton(i + 1)->frame(), p.panel->frame());
  }
  QVBSBook::Books books;
  for (int i = 0; i < 6; ++i) books.push_back(strip::dictionaryToEBook(pf::Dictionary{{"bookName", i}}));
  // Besides storing the books, each setter gives its panel the matching type, which is checked
  // below.
  view->setFreeArray(books);
  view->setBorrowArray({});
  EXPECT_EQ(view->middle()->type(), QVBSGroupView::kFreeToday);
  EXPECT_EQ(view->middle()->booksArray()->size(), 6u) << "the panel holds all and shows the first four";
  EXPECT_EQ(view->right()->type(), QVBSGroupView::kBorrowing);

  // Without a delegate a tap does nothing; with one, it hears the panel.
  tap({12 + 42, 64 + 70});
  // The view keeps only a weak reference, so this local one must live until the last tap.
  auto recorder = pf::make<PanelRecorder>();
  view->setDelegate(pf::Weak<QVBSShowViewDelegate>(recorder));
  // The x values are the panels' centres, 12 + 42, 120 + 42 and 228 + 42. The y is 70 below the
  // strip's top at 64, within the panels' 12.5 to 132.5.
  for (double x : {54.0, 162.0, 270.0}) tap({x, 64 + 70});
  tap({110, 64 + 70});  // between two panels
  // Exactly three entries: the tap made before the delegate was set is not delivered later, and
  // the one at x = 110, in the gap from 96 to 120, reports nothing.
  EXPECT_EQ(recorder->taps, (std::vector<int>{1, 2, 3}));
}

}  // namespace
