// The review search against a scripted server, where the order of replies
// can be chosen: only the latest text fills the suggestions, a second search
// drops the first, the clear button follows the text, and blanks are
// neither searched nor hidden from the suggestions.
#include "reviews/qv_book_reviews_search_view_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/frame/qv_controller_manager.h"
#include "platform/core/key_value.h"
#include "platform/ui/navigation_controller.h"
#include "reviews/qv_book_reviews_records.h"
#include "reviews/qv_book_reviews_screen_test_support.h"

namespace {

using pf::net::testing::Reply;
using Page = QVBookReviewsSearchViewController;

std::string words(const std::string& name) {
  return R"({"status":{"code":"0"},"data":{"searchwords":[{"name":")" + name + R"(","count":3}]}})";
}
std::string results(const std::string& book) {
  return R"({"status":{"code":"0"},"data":{"bookReviews":[{"bookName":")" + book +
         R"(","bookAuthor":"孔子","comment":"好书","subjectId":10001,"reviewId":100010,"isEbook":"98"}]}})";
}
// A delay that holds a reply until the test lets it go (releaseDelays()).
constexpr double kHeldSeconds = 30;

Reply json(const std::string& body, double delay = 0) {
  Reply reply = Reply::text(body);
  reply.contentType = "application/json; charset=utf-8";
  reply.delaySeconds = delay;
  return reply;
}

class BookReviewsSearchPageTest : public QVBookReviewsScreenTest {
 protected:
  void SetUp() override {
    QVBookReviewsScreenTest::SetUp();
    page_ = std::dynamic_pointer_cast<Page>(
        QVControllerManager::shareManager()->controllerWithClassName("QVBookReviewsSearchViewController"));
    ASSERT_TRUE(page_);
    nav_ = QVControllerManager::shareManager()->navControllerWithClassName_child("QVNavigationViewController", page_);
    window()->setRootViewController(nav_);
    settle();
  }
  void TearDown() override {
    window()->setRootViewController(nullptr);
    nav_.reset();
    page_.reset();
    QVBookReviewsScreenTest::TearDown();
  }
  size_t asked(const std::string& action) {
    size_t n = 0;
    for (const auto& request : server().requests()) n += request.formValue("action") == action ? 1 : 0;
    return n;
  }
  // The names of the list's records under `key`.
  std::string shown(int64_t type, const char* key, const char* field) {
    auto list = page_->controllers().count(type) ? page_->controllers().at(type) : nullptr;
    if (!list || !list->iDataManager()) return "";
    const pf::Dictionary* lists = list->iDataManager()->iData().dictionary();
    const pf::Value records = lists ? lists->get(key) : pf::Value();
    std::string out;
    if (const pf::Array* array = records.array()) {
      for (const pf::Value& item : *array) {
        pf::Error ignored;
        if (auto object = item.object()) out += pf::valueForKey(*object, field, &ignored).stringValue().utf8() + ";";
      }
    }
    return out;
  }
  std::string suggestions() { return shown(Page::kTypeWords, "searchwords", "name"); }
  std::string found() { return shown(Page::kTypeResults, "bookReviews", "bookName"); }

  pf::Ref<Page> page_;
  pf::Ref<pf::ui::NavigationController> nav_;
};

TEST_F(BookReviewsSearchPageTest, OnlyTheLatestTextFillsTheSuggestions) {
  ASSERT_TRUE(page_->textField()->isFirstResponder()) << "the page opens with the keyboard";
  // The first two texts are answered late: held until the third's reply is
  // shown.
  server().replyToAction("searchRelation", json(words("旧词"), kHeldSeconds));
  typeText(pf::String("论"));
  ASSERT_TRUE(runUntil([&] { return asked("searchRelation") == 1; }));
  typeText(pf::String("语"));
  ASSERT_TRUE(runUntil([&] { return asked("searchRelation") == 2; }));
  server().replyToAction("searchRelation", json(words("论语集注")));
  typeText(pf::String("集"));
  ASSERT_TRUE(runUntil([&] { return suggestions() == "论语集注;"; })) << suggestions();
  server().releaseDelays();
  EXPECT_FALSE(runUntil([&] { return suggestions() != "论语集注;"; }, 1.0)) << "a late reply came through";

  const auto requests = server().requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].formValue("key"), "论语集");
  EXPECT_EQ(requests[2].formValue("pageSize"), "10");
  EXPECT_FALSE(page_->clearButton()->isHidden());
}

TEST_F(BookReviewsSearchPageTest, AReplyOfAHundredWordsKeepsTheTenAskedFor) {
  std::string list;
  for (int i = 0; i < 100; ++i) list += std::string(i ? "," : "") + R"({"name":"词)" + std::to_string(i) + R"(","count":1})";
  server().replyToAction("searchRelation", json(R"({"status":{"code":"0"},"data":{"searchwords":[)" + list + "]}}"));
  typeText(pf::String("词"));
  std::string first;
  for (int i = 0; i < 10; ++i) first += "词" + std::to_string(i) + ";";
  ASSERT_TRUE(runUntil([&] { return !suggestions().empty(); })) << failureContext();
  EXPECT_EQ(suggestions(), first);
  auto words = page_->controllers().at(Page::kTypeWords);
  EXPECT_EQ(words->tableView()->numberOfRowsInSection(0), 10);
}

TEST_F(BookReviewsSearchPageTest, ClearingAndBlanks) {
  server().replyToAction("searchRelation", json(words("论语")));
  typeText(pf::String("论"));
  ASSERT_TRUE(runUntil([&] { return suggestions() == "论语;"; }));
  EXPECT_FALSE(page_->clearButton()->isHidden());

  // Deleting the last character empties the list without asking.
  page_->textField()->deleteBackward();
  settle();
  EXPECT_EQ(suggestions(), "");
  EXPECT_TRUE(page_->clearButton()->isHidden());
  EXPECT_EQ(asked("searchRelation"), 1u);

  // Blanks are asked for as typed (a keystroke's request may be cancelled
  // by the next before it leaves, or reach the server after it), never
  // searched, and show no clear button.
  typeText(pf::String("  "));
  ASSERT_TRUE(runUntil([&] {
    const auto requests = server().requests();
    return std::any_of(requests.begin(), requests.end(), [](const auto& r) { return r.formValue("key") == "  "; });
  }));
  EXPECT_TRUE(page_->clearButton()->isHidden());
  pressReturn();
  EXPECT_EQ(takeAlert(), "输入不能为空");
  EXPECT_EQ(asked("bookReviewSearch"), 0u);

  // The page's own clear button: empty text, empty list, the keyboard stays.
  typeText(pf::String("论"));
  ASSERT_TRUE(runUntil([&] { return server().requests().back().formValue("key") == "  论" && suggestions() == "论语;"; }));
  settle();
  const size_t sent = server().requests().size();
  ASSERT_TRUE(page_->textField()->isFirstResponder());
  page_->clearButton()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  settle();
  EXPECT_EQ(page_->textField()->text(), pf::String());
  EXPECT_EQ(suggestions(), "");
  EXPECT_TRUE(page_->clearButton()->isHidden());
  EXPECT_TRUE(page_->textField()->isFirstResponder());
  EXPECT_EQ(server().requests().size(), sent);
}

TEST_F(BookReviewsSearchPageTest, ASecondSearchDropsTheFirst) {
  server().replyToAction("searchRelation", json(words("论语")));
  // The first search's reply is held until the second's is shown.
  server().replyToAction("bookReviewSearch", json(results("旧书"), kHeldSeconds));
  typeText(pf::String(" 论语 "));
  pressReturn();
  ASSERT_TRUE(runUntil([&] { return asked("bookReviewSearch") == 1; }));
  EXPECT_FALSE(page_->textField()->isFirstResponder()) << "results take the keyboard away";
  server().replyToAction("bookReviewSearch", json(results("论语")));
  page_->inner_ShowSearchResultControllerWithKeyword(pf::String("论语"));
  ASSERT_TRUE(runUntil([&] { return found() == "论语;"; })) << found();
  server().releaseDelays();
  EXPECT_FALSE(runUntil([&] { return found() != "论语;"; }, 1.0)) << "the first search's reply came through";

  std::vector<pf::net::testing::RecordedRequest> searches;
  for (const auto& request : server().requests()) {
    if (request.formValue("action") == "bookReviewSearch") searches.push_back(request);
  }
  ASSERT_EQ(searches.size(), 2u);
  EXPECT_EQ(searches[0].formValue("key"), "论语") << "searched trimmed";
  EXPECT_EQ(searches[0].formValue("textFieldType"), "txt");
  EXPECT_FALSE(searches[0].formValue("sortType"));
  EXPECT_FALSE(searches[0].formValue("pageIndex"));
  EXPECT_EQ(page_->textField()->text(), pf::String(" 论语 "));
}

}  // namespace
