/*
 * Checks how the two reply records take loosely typed JSON and what the cart entry made from them
 * holds. Each test builds a record from a JSON text through the fixture's model helper and then
 * reads its members. The cases lean on values of the wrong kind and on absent keys, since those
 * show the starting values a reader can count on.
 */
#include "store/qv_store_book_info_model.h"

#include <gtest/gtest.h>

#include "foundation/qv_utility.h"
#include "platform/core/json.h"
#include "platform/testing/platform_test.h"
#include "store/store_classes.h"

namespace {

class StoreBookInfoModelTest : public pf::testing::PlatformTest {
 protected:
  // The base set-up runs first, then the store's classes are registered, which has to happen
  // before a test builds a record from JSON.
  void SetUp() override {
    PlatformTest::SetUp();
    registerStoreClasses();
  }
  template <class T = QVStoreBookInfoModel>
  static pf::Ref<T> model(const std::string& json) {
    const auto value = pf::jsonParse(json);
    // EXPECT and not ASSERT, because gtest's fatal checks cannot be used in a function that
    // returns a value. After bad JSON the helper goes on with an empty value, so callers check the
    // result themselves.
    EXPECT_TRUE(value && value->dictionary()) << json;
    return QVObject::withDictionary<T>(value.value_or(pf::Value()));
  }
};

// The flags hold whether they come as numbers, numeric text or a JSON boolean, while a word such
// as "yes" reads as false. The same goes for systemDate, sent once as text and once as a number.
TEST_F(StoreBookInfoModelTest, RightsAndTimesAsTheDataGivesThem) {
  struct Case {
    const char* name;
    const char* data;
    bool buy;
    bool borrow;
    double systemDate;
  } cases[] = {
      {"bought, isBuy as text", R"({"isBuy": "1", "isBorrow": 0, "systemDate": "1394000000000"})", true, false,
       1394000000000},
      {"borrowed", R"({"isBuy": 1, "isBorrow": 1, "systemDate": 1394000000123})", true, true, 1394000000123},
      {"on offer", R"({"isBuy": "0", "isBorrow": "1"})", false, true, 0},
      {"nothing sent", R"({})", false, false, 0},
      {"isBuy as JSON true", R"({"isBuy": true})", true, false, 0},
      {"isBuy as a word", R"({"isBuy": "yes"})", false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto info = model(c.data);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->isBuy(), c.buy);
    EXPECT_EQ(info->isBorrow(), c.borrow);
    // Absent, the server's "now" is 0 in every remaining-time sum.
    EXPECT_EQ(info->systemDate_.doubleValue(), c.systemDate);
  }
}

TEST_F(StoreBookInfoModelTest, OnlyTheEbookBecomesANestedRecord) {
  auto info = model(R"({"authorformat": "孟子;万章", "createDate": 0, "borrowDuration": 1209600000,
                        "picNum": {"count": 3}, "currentDate": ["2014"], "systemDate": {"ms": 1},
                        "ebook": {"productId": 10001, "bookName": "论语"}})");
  ASSERT_TRUE(info);
  ASSERT_TRUE(info->ebook());
  // The id was sent as a number and is kept as text.
  EXPECT_EQ(info->ebook()->productId_, pf::Value("10001"));
  EXPECT_EQ(info->authorformat_, pf::Value("孟子;万章"));
  // A fourteen-day borrowing on offer, not a running one.
  EXPECT_EQ(info->createDate_.doubleValue(), 0);
  // 14 days of 86400 seconds of 1000 ms make the 1209600000 sent above.
  EXPECT_EQ(info->borrowDuration_.doubleValue(), 14 * 86400 * 1000.0);
  // A dictionary or array sent for a plain field is dropped and leaves the starting value, 0 for a
  // number and "" for a text.
  EXPECT_EQ(info->picNum_, pf::Value(0));
  EXPECT_EQ(info->currentDate_, pf::Value(""));
  EXPECT_EQ(info->systemDate_, pf::Value(""));

  // Three ways to have no e-book: the key is absent, it holds a text, or it holds an array, even
  // one with a dictionary inside.
  for (const char* data : {R"({"isBuy": 1})", R"({"ebook": "10001"})", R"({"ebook": [{"bookName": "x"}]})"}) {
    auto without = model(data);
    ASSERT_TRUE(without);
    EXPECT_FALSE(without->ebook()) << data;
  }
}

TEST_F(StoreBookInfoModelTest, TheCartEntryHoldsEveryKeyAndReadsBackFromTheCartFile) {
  // A reply without ISBN, sizes or price.
  auto info = model(R"({"isBuy": 0, "ebook": {"productId": 10003, "bookName": "道德经", "author": "老子",
                        "iosPrice": 600, "honor": 5, "fullFileSize": "4096"}})");
  ASSERT_TRUE(info);
  const pf::Dictionary entry = info->getBookStoreeBookInfo();
  // Compares the whole list, so a missing key, an extra one or a changed order fails.
  EXPECT_EQ(entry.keys(), std::vector<std::string>(std::begin(QVStoreBookInfoModel::kCartKeys),
                                                   std::end(QVStoreBookInfoModel::kCartKeys)));
  EXPECT_EQ(entry.get("isbn"), pf::Value(""));
  EXPECT_EQ(entry.get("price"), pf::Value(""));
  // Values take the kind of their field, not of the reply: the numbers 10003 and 600 become text,
  // the text "4096" a number.
  EXPECT_EQ(entry.get("productId"), pf::Value("10003"));
  EXPECT_EQ(entry.get("iosPrice"), pf::Value("600"));
  EXPECT_EQ(entry.get("fullFileSize"), pf::Value(4096));
  for (const char* size : {"freeEpubSize", "freeFileSize", "fullEpubSize"}) {
    // The kind is checked apart from the value, since an empty text also reads as 0.
    EXPECT_TRUE(entry.get(size).isNumber()) << size;
    EXPECT_EQ(entry.get(size).doubleValue(), 0) << size;
  }

  QVUtility::addBookIntoCartWith(info->ebook()->productId_.stringValue().utf8(), entry);
  const pf::Dictionary cart = QVUtility::getCartBooks();
  // Exactly one key, so the test relies on the cart being empty before the book is added.
  ASSERT_EQ(cart.keys(), std::vector<std::string>{"10003"});
  EXPECT_EQ(cart.get("10003"), pf::Value(entry));

  // No e-book at all still gives every key, with starting values.
  const pf::Dictionary empty = model("{}")->getBookStoreeBookInfo();
  EXPECT_EQ(empty.count(), std::size(QVStoreBookInfoModel::kCartKeys));
  EXPECT_EQ(empty.get("bookName"), pf::Value(""));
  EXPECT_EQ(empty.get("fullEpubSize"), pf::Value(0));
}

TEST_F(StoreBookInfoModelTest, AReviewTakesItsFieldsButNotItsCounts) {
  auto review = model<QVStoreBookReviewModel>(R"({"comment": "好书", "custNickName": "书虫", "reviewId": "42",
                                                  "customerId": 800, "ebook": 10001, "createTime": 1391248800000,
                                                  "recommendCount": 6, "starCount": 5})");
  ASSERT_TRUE(review);
  EXPECT_EQ(review->comment_, pf::Value("好书"));
  EXPECT_EQ(review->custNickName_, pf::Value("书虫"));
  EXPECT_EQ(review->reviewId_.doubleValue(), 42);
  // Here "ebook" is the bare product id, where the info record holds a nested book under the same
  // key.
  EXPECT_EQ(review->ebook_, pf::Value(10001));
  EXPECT_EQ(review->custImg_, pf::Value(""));
  // Plain integers are never filled from a reply.
  EXPECT_EQ(review->recommendCount_, 0);
  EXPECT_EQ(review->starCount_, 0);
}

}  // namespace
