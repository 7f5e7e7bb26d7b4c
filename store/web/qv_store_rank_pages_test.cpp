// The rankings and special-price pages given answers the bookstore never
// sends (nothing, a text that is not JSON, an error, empty lists, books and
// banners lacking fields or not objects at all): each section draws what it
// has, no waiting line stays and no script fails.
#include <gtest/gtest.h>

#include "platform/system/reachability.h"
#include "platform/testing/ui_test.h"
#include "store/web/qv_band_list_view_controller.h"
#include "store/web/qv_special_price_view_controller.h"
#include "store/web/store_web_classes.h"

namespace {

using pf::Ref;
namespace web = pf::ui::web;

class StoreRankPagesAnswersTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerStoreWebClasses();
    pf::Reachability::setStatusForTesting(std::nullopt, pf::Reachability::Status::ReachableViaWiFi);
  }
  void TearDown() override {
    pf::Reachability::setStatusForTesting(std::nullopt, std::nullopt);
    UiTest::TearDown();
  }

  // `page` shown, its data handlers all answering `answer` before its
  // scripts first ask.
  template <class P>
  Ref<P> shownAnswering(const std::string& answer) {
    auto page = pf::make<P>();
    page->view()->setFrame(window()->bounds());
    for (const char* name : P::kDataHandlers) {
      page->javascriptBridge()->registerHandler(
          name, [answer](const pf::Value&, const web::ScriptBridge::ResponseCallback& respond) {
            if (respond) respond(pf::Value(answer));
          });
    }
    window()->addSubview(page->view());
    EXPECT_TRUE(runUntil([&] { return !page->webView()->isLoading(); }));
    advance(1);
    return page;
  }
  static std::string js(const Ref<QVBookStoreWebViewController>& page, const std::string& script) {
    return page->webView()->stringByEvaluatingJavaScriptFromString(script);
  }
};

TEST_F(StoreRankPagesAnswersTest, EachPageDrawsWhatItHasFromAnyAnswer) {
  const struct {
    const char* answer;
    int books;       // drawn on the rankings page (three at most a ranking)
    int offerBooks;  // drawn on the special-price page (four at most a section)
    int banners;
  } cases[] = {
      {"", 0, 0, 0},
      {"{not json", 0, 0, 0},
      {"null", 0, 0, 0},
      {"17", 0, 0, 0},
      {R"({"error":"no ranking"})", 0, 0, 0},
      {R"({"books":[],"banners":[]})", 0, 0, 0},
      {R"({"books":"abc","banners":"abc"})", 0, 0, 0},
      {R"({"books":[null,7,"x",{}],"banners":[null,7,{}]})", 1, 1, 1},
      {R"({"books":[{"bookName":"只有书名","saleQutity":"12","commentQutity":null,"riseNum":"x","honor":9},)"
       R"({"productId":3,"freeBook":"1"},{"iosPrice":250},{"author":"甲"},{"author":"乙"}],)"
       R"("banners":[{"title":"只有标题"},{"productId":5}]})",
       3, 4, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    auto rankings = shownAnswering<QVBandListViewController>(c.answer);
    auto offers = shownAnswering<QVSpecialPriceViewController>(c.answer);
    for (const auto& page : {Ref<QVBookStoreWebViewController>(rankings), Ref<QVBookStoreWebViewController>(offers)}) {
      EXPECT_EQ(page->webView()->scriptErrorCount(), 0u);
      EXPECT_EQ(js(page, "document.querySelectorAll('.waiting').length"), "0");
      // The headings and their "更多" stay whatever came.
      EXPECT_EQ(js(page, "document.querySelectorAll('.more').length"), page.get() == offers.get() ? "5" : "6");
    }
    EXPECT_EQ(js(rankings, "document.querySelectorAll('.book').length"), std::to_string(6 * c.books));
    EXPECT_EQ(js(offers, "document.querySelectorAll('.book').length"), std::to_string(5 * c.offerBooks));
    EXPECT_EQ(js(offers, "document.querySelectorAll('.promotion').length"), std::to_string(c.banners));
    rankings->view()->removeFromSuperview();
    offers->view()->removeFromSuperview();
  }
}

TEST_F(StoreRankPagesAnswersTest, BooksLackingFieldsShowTheFieldsTheyHave) {
  // The third book's author line names 5,000 people: a tile shows its first
  // 60 characters and an ellipsis.
  std::string crowd;
  for (int i = 0; i < 5000; ++i) crowd.append(i ? "," : "").append("作者").append(std::to_string(i));
  auto rankings = shownAnswering<QVBandListViewController>(
      R"({"books":[{"bookName":"只有书名","saleQutity":"12","commentQutity":null,"riseNum":"x","honor":9},)"
      R"({"productId":3,"author":"甲","saleQutity":0,"honor":0},)"
      R"({"productId":4,"author":")" + crowd + R"("}]})");
  const std::string clipped = pf::String(crowd).substringToIndex(60).utf8() + "\u2026";
  auto first = [&](const std::string& section, int index, const char* part) {
    return js(rankings, "document.querySelectorAll('[data-handler=" + section + "] .book')[" +
                            std::to_string(index) + "].querySelector('" + part + "').textContent");
  };
  const struct {
    const char* section;
    int index;
    const char* part;
    const char* text;
  } cases[] = {{"bestsellRank", 0, ".book-name", "只有书名"},
               {"bestsellRank", 0, ".book-author", ""},
               {"bestsellRank", 0, ".book-figure", "已售 12 本"},  // a decimal text read as a number
               {"bestsellRank", 1, ".book-figure", "已售 0 本"},
               {"hotcommentRank", 0, ".book-figure", ""},  // null
               {"salesoarRank", 0, ".book-figure", ""},    // not a number
               {"fivestarRank", 0, ".book-figure", "★★★★★"},  // five at most
               {"fivestarRank", 1, ".book-figure", ""},
               {"fivestarRank", 1, ".book-author", "甲"},
               {"bestsellRank", 2, ".book-author", clipped.c_str()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section) + c.part);
    EXPECT_EQ(first(c.section, c.index, c.part), c.text);
  }
  EXPECT_EQ(rankings->webView()->scriptErrorCount(), 0u);
}

}  // namespace
