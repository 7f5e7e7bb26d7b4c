// The also-bought strip against the bookstore: the store's list, paged
// three to a page, the books held by the same readers first; the request
// it sends, a tapped cover and the larger covers it loads.
#include <gtest/gtest.h>

#include "foundation/qv_utility.h"
#include "store/qv_also_buy_view_controller.h"
#include "tools/bookstore/testing/bookstore_fixture.h"

namespace bookstore {
namespace {

class Recorder : public pf::Object, public QVAlsoBuyViewDelegate {
 public:
  void alsoBuyDataUpdated() override { ++updates; }
  void aBookClicked(const pf::Value& productId) override { clicked.push_back(productId.description()); }
  int updates = 0;
  std::vector<std::string> clicked;
};

class AlsoBuyTest : public testing::BookstoreTest {
 protected:
  void SetUp() override {
    BookstoreTest::SetUp();
    registerStoreClasses();
  }
};

TEST_F(AlsoBuyTest, TheStripPagesThroughWhatTheBooksReadersAlsoHold) {
  // Two readers of 论语 also hold 庄子, one of them 宋诗 as well.
  for (const char* name : {"a@example.com", "b@example.com"}) {
    const auto account = store().createAccount(name, kPassword);
    ASSERT_TRUE(account);
    grant(*account, 10001);
    grant(*account, 10004);
    if (name[0] == 'a') grant(*account, 10006, RightKind::kBorrowed);
  }
  auto recorder = pf::make<Recorder>();
  auto strip = pf::make<QVAlsoBuyViewController>();
  strip->setProductId(pf::Value(int64_t(10001)));
  strip->setIAlsoBuyDelegate(recorder);
  strip->view()->setFrame(pf::makeRect(0, 0, 320, 224));
  window()->addSubview(strip->view());
  ASSERT_TRUE(runUntil([&] { return strip->otherBooksArray().size() == 12; })) << failureContext();
  std::vector<std::string> ids;
  for (const auto& book : strip->otherBooksArray()) ids.push_back(book->productId_.description());
  EXPECT_EQ(ids[0], "10004") << "held by both readers";
  EXPECT_EQ(ids[1], "10006");
  EXPECT_EQ(ids[2], "10002") << "then the category";
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "10001"), 0) << "never the book itself";
  EXPECT_EQ(strip->pageControl()->numberOfPages(), 4);
  EXPECT_FALSE(strip->pageControl()->isHidden());
  const auto asked = store().requestsWithAction("alsoBuy");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].method, "GET");
  EXPECT_EQ(asked[0].param("productId"), "10001");
  EXPECT_EQ(asked[0].param("pageno"), "1");
  EXPECT_EQ(asked[0].param("pagesize"), "12");
  EXPECT_EQ(asked[0].code, kOk);
  EXPECT_EQ(recorder->updates, 1);

  // The fifth cover hands its book to the host.
  strip->coverButtons()[4]->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  EXPECT_EQ(recorder->clicked, std::vector<std::string>{ids[4]});
  // Covers come in the strip's size from the store's files, in place of
  // the placeholder.
  const std::string larger = "/files/covers/cover_d_" + ids[0] + ".png";
  const auto placeholder = QVUtility::imageNamed("IPHONE_DETAIL_ALSOBUY_126x180");
  ASSERT_TRUE(placeholder);
  ASSERT_TRUE(runUntil([&] {
    auto shown = strip->coverButtons()[0]->image();
    return shown && shown->pngData() != placeholder->pngData();
  })) << failureContext();
  bool fetched = false;
  for (const auto& r : store().requests()) fetched |= r.path == larger;
  EXPECT_TRUE(fetched) << larger;
}

}  // namespace
}  // namespace bookstore
