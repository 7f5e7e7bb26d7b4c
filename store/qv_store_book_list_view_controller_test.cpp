// The store list page against replies the bookstore never sends: lists and
// elements of the wrong kind, and a product id too long for 32 bits on its
// way to the book's detail. The protocol itself, paging and faults are
// tested against the bookstore (tools/bookstore/actions_lists_test.cpp).
#include "store/qv_store_book_list_view_controller.h"

#include <gtest/gtest.h>

#include "platform/testing/ui_test.h"
#include "platform/ui/navigation_controller.h"
#include "store/also_buy_test_support.h"
#include "store/qv_book_detail_view_controller.h"
#include "store/store_classes.h"

namespace {

using Page = QVStoreBookListViewController;

// Wraps the data in an envelope whose status code is 0, so the cases differ only in what sits
// under "data" and none of them is a reported error.
pf::Value reply(const pf::Value& data) {
  return pf::Dictionary{{"status", pf::Dictionary{{"code", 0}}}, {"data", data}};
}

class StoreListRepliesTest : public also_buy_test::ServiceFixture<pf::testing::UiTest> {
 protected:
  void SetUp() override {
    ServiceFixture::SetUp();
    registerStoreClasses();
    registerBookDetailClasses();
  }
  // Sets style 5 and its column code before the page becomes the root, since the request is built
  // from them once the view loads. Waits until bookListRequest() is empty, then settles again so
  // that what the reply set off is done before a test looks at the page.
  pf::Ref<Page> show() {
    auto page = pf::make<Page>();
    page->setBookListStyle(5);
    page->setColumnCode(pf::String("c"));
    navigation_ = pf::ui::NavigationController::withRoot(page);
    window()->setRootViewController(navigation_);
    settle();
    EXPECT_TRUE(runUntil([&] { return !page->bookListRequest(); })) << failureContext();
    settle();
    return page;
  }
  // Replaced by each show(); kept so that a test can see which screen a tap put on top.
  pf::Ref<pf::ui::NavigationController> navigation_;
};

TEST_F(StoreListRepliesTest, WhatIsNoBookIsPassedOver) {
  // The one valid element. In the first case it comes after a number, a text and a null, so one
  // row must remain although ebookTotalNum says 4.
  const pf::Dictionary book{{"productId", "12345678901"}, {"bookName", "论语"}};
  struct Case {
    const char* what;
    pf::Value data;
    size_t rows;
  } cases[] = {
      {"elements that are no book", pf::Dictionary{{"ebookList", pf::Array{1, "x", pf::Value(), book}}, {"ebookTotalNum", 4}}, 1},
      {"a list that is a dictionary", pf::Dictionary{{"ebookList", pf::Dictionary{{"a", book}}}}, 0},
      {"data that is text", pf::String("oops"), 0},
      {"no data", pf::Value(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The reply has to be in place before show(), which loads the page and waits for its request
    // to end.
    replyJSON("bookList", reply(c.data));
    auto page = show();
    EXPECT_EQ(page->bookModelArray().size(), c.rows);
    // A page without an information view counts as type 0, so the case with a row passes whether
    // the view is missing or merely idle.
    EXPECT_EQ(page->informationView() ? page->informationView()->informationType() : 0u,
              c.rows == 0 ? unsigned(QVInformationTypeEmptyWithButton) : 0u);
  }
}

TEST_F(StoreListRepliesTest, ALongProductIdReachesTheDetailWhole) {
  // 12345678901 is above 4294967295, the largest unsigned 32-bit value. It arrives once as text
  // and once as a 64-bit number, and both must reach the detail as the same text.
  for (const pf::Value& id : {pf::Value(pf::String("12345678901")), pf::Value(int64_t(12345678901))}) {
    SCOPED_TRACE(id.description());
    replyJSON("bookList", reply(pf::Dictionary{
                              {"ebookList", pf::Array{pf::Dictionary{{"productId", id}, {"bookName", "论语"}}}},
                              {"ebookTotalNum", 1}}));
    auto page = show();
    // Stops here if the list is empty, because the tap below needs row 0.
    ASSERT_EQ(page->bookModelArray().size(), 1u);
    page->tableView_didSelectRowAtIndexPath(*page->tableView(), {0, 0});
    auto detail = pf::cast<QVBookDetailViewController>(navigation_->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->productId(), pf::Value(pf::String("12345678901")));
  }
}

}  // namespace
