// A review's detail against the bookstore, read as the detail screen's data
// manager reads it: the review with its author, its book, the first page of
// replies and praisers with whether more follow, the token's praise state, the
// parameters recorded, and the refusal of a review that is not there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reviews/qv_book_reviews_records.h"
#include "reviews/reviews_classes.h"
#include "service/qv_command.h"
#include "service/qv_data_manager.h"
#include "service/qv_service.h"
#include "tools/bookstore/testing/bookstore_fixture.h"

namespace bookstore {
namespace {

// Sends the bookReviewDetail action through a QVService and checks both ends of the exchange: the
// records parsed into the data manager and the request as the store recorded it. One helper runs a
// request until it settles and hands back its manager, and two static readers take record lists
// and extra values out of that manager. Each call builds its own manager and service, so a test
// can hold several replies and compare them, while the store and the logged-in account are shared
// between the calls of a test. Review ids come from the store's catalog, so the tests depend on
// its books and not on fixed ids.
class ReviewDetailTest : public testing::BookstoreTest {
 protected:
  void SetUp() override {
    BookstoreTest::SetUp();
    // The key map in the detail helper names its record classes by string, so they are registered
    // before any request is made.
    registerReviewsClasses();
  }

  // The detail of `reviewId` into a data manager with the screen's key map.
  pf::Ref<QVDataManager> detail(int64_t reviewId, const char* referType = "hot") {
    auto manager = pf::make<QVDataManager>();
    // Left is the key of a list in the reply, right the class its items become. The spellings, odd
    // ones included, must match the strings the tests pass to records(), or a list reads as empty.
    manager->setIEntityNameAndKey({{"bookReviewInfo", "QVBookReivewsDetail"},
                                   {"bookReviewReplyInfo", "QVBookReviewsReply"},
                                   {"bookReviewPriaseInfo", "QVBookReviewsPraise"},
                                   {"mobileEbookInfo", "QVBookReviewsEBook"}});
    manager->setILoadDataType(kQVLoadDataDefault);
    auto service = pf::make<QVService>();
    service->setIDataManager(manager);
    // Zero stands for "not settled yet"; the wait below ends once the completion stores another
    // state.
    uint32_t state = 0;
    service->startWithParam_withCompletion(
        QVServiceParam::serviceParamWithBaseURLString_withParameter(
            QVServiceParam::baseHostURLString(), {{"action", "bookReviewDetail"},
                                                  {"reviewId", reviewId},
                                                  {"textFieldType", "txt"},
                                                  {"referType", referType}}),
        [&](const pf::Ref<QVService>&, uint32_t s) {
          // The completion is also called when the request starts. Skipping that state keeps the
          // wait from ending before there is a reply.
          if (s != kQVServiceStarted)
            state = s;
        });
    // A fatal assertion cannot be used in a function that returns a value, so a failed wait is
    // recorded here and the manager is returned all the same.
    EXPECT_TRUE(runUntil([&] { return state != 0; })) << failureContext();
    return manager;
  }
  template <class R>
  static std::vector<pf::Ref<R>> records(const QVDataManager& manager, const char* key) {
    std::vector<pf::Ref<R>> out;
    const pf::Dictionary* lists = manager.iData().dictionary();
    const pf::Value list = lists ? lists->get(key) : pf::Value();
    // A missing dictionary, a missing key and a value that is not an array all give an empty
    // vector, so a test that needs records has to check the size before indexing.
    if (list.array() == nullptr)
      return out;
    for (const pf::Value& item : *list.array())
      out.push_back(item.object<R>());
    return out;
  }
  static pf::Value extra(const QVDataManager& manager, const char* key) {
    const pf::Dictionary* data = manager.iAdditionalData().dictionary();
    return data ? data->get(key) : pf::Value();
  }
  // The first review of each reviewed book, by id.
  std::vector<int64_t> firstReviews() {
    std::vector<int64_t> ids;
    // The cap of 30 bounds the number of detail requests the first test sends. A book with product
    // id 123 gives review id 1230.
    for (size_t b = 0; b < store().catalog().books().size() && b < 30; ++b) {
      ids.push_back(store().catalog().books()[b].productId * 10);
    }
    return ids;
  }
};

TEST_F(ReviewDetailTest, TheReviewItsBookAndTheFirstPageOfBothLists) {
  // Reviews with more replies, or more praisers, than one page holds, and
  // one without replies.
  pf::Ref<QVDataManager> manyReplies, manyPraisers, quiet;
  // One pass fills three roles, each with the first review that fits; a single review may fill
  // two, such as many praisers and no replies. Every id asked for must succeed, or the test stops
  // here.
  for (int64_t id : firstReviews()) {
    auto manager = detail(id);
    ASSERT_TRUE(manager->iSuccess()) << id;
    if (!manyReplies && extra(*manager, "replyHasNext").boolValue())
      manyReplies = manager;
    if (!manyPraisers && extra(*manager, "priaseHasNext").boolValue())
      manyPraisers = manager;
    if (!quiet && records<QVBookReviewsReply>(*manager, "bookReviewReplyInfo").empty())
      quiet = manager;
  }
  ASSERT_TRUE(manyReplies);
  ASSERT_TRUE(manyPraisers);
  ASSERT_TRUE(quiet);
  EXPECT_FALSE(extra(*quiet, "replyHasNext").boolValue());
  // A full page of praisers is six, and the total on the review must exceed it to agree with
  // priaseHasNext.
  EXPECT_EQ(records<QVBookReviewsPraise>(*manyPraisers, "bookReviewPriaseInfo").size(), 6u);
  EXPECT_GT(
      records<QVBookReivewsDetail>(*manyPraisers, "bookReviewInfo")[0]->praiseCount_.integerValue(),
      6);

  const auto reviews = records<QVBookReivewsDetail>(*manyReplies, "bookReviewInfo");
  // Fatal, because the next line takes a reference to the first element.
  ASSERT_EQ(reviews.size(), 1u);
  const auto& review = reviews[0];
  EXPECT_FALSE(review->custNickName_.stringValue().isEmpty());
  EXPECT_FALSE(review->comment_.stringValue().isEmpty());
  EXPECT_FALSE(review->custImgUrl_.stringValue().isEmpty());
  EXPECT_EQ(review->isEbook_.integerValue(), 98);

  const auto replies = records<QVBookReviewsReply>(*manyReplies, "bookReviewReplyInfo");
  ASSERT_EQ(replies.size(), 10u);
  for (size_t i = 0; i < replies.size(); ++i) {
    EXPECT_EQ(replies[i]->reviewId_, review->reviewId_);
    // Floors count from 1 in list order: index 0 is floor 1 and index 9 is floor 10, so a gap or a
    // reversed page fails.
    EXPECT_EQ(replies[i]->display_floor_.integerValue(), int64_t(i) + 1);
    EXPECT_FALSE(replies[i]->replyContent_.stringValue().isEmpty());
  }
  // The total goes beyond the ten replies on the page, in agreement with replyHasNext.
  EXPECT_GT(review->replyCount_.integerValue(), 10);

  const auto books = records<QVBookReviewsEBook>(*manyReplies, "mobileEbookInfo");
  ASSERT_EQ(books.size(), 1u);
  const auto& book = books[0];
  // The book arrives as a record of its own; its id and name must agree with the copies the review
  // carries.
  EXPECT_EQ(book->productId_.integerValue(), review->productId_.integerValue());
  EXPECT_EQ(book->bookName_, review->bookName_);
  EXPECT_EQ(book->isEbook_.integerValue(), 98);
  ASSERT_TRUE(book->mainCategory_.object<QVBookCategory>());
  EXPECT_FALSE(book->mainCategory_.object<QVBookCategory>()->name_.stringValue().isEmpty());
  EXPECT_GT(book->paperProductId_.integerValue(), 0);

  // What the screen sent is recorded.
  const auto asked = store().requestsWithAction("bookReviewDetail");
  ASSERT_FALSE(asked.empty());
  // The last recorded request belongs to the last id of the loop, not to manyReplies. That makes
  // no difference, since each call in the loop used the default referType.
  EXPECT_EQ(asked.back().param("textFieldType"), "txt");
  EXPECT_EQ(asked.back().param("referType"), "hot");
}

TEST_F(ReviewDetailTest, IsPraiseFollowsTheTokensAccount) {
  const int64_t id = firstReviews().front();
  auto anonymous = detail(id, "comment");
  // The flag runs against its name: 1 means the account has not praised the review, 0 that it has.
  // Without a login it is 1.
  EXPECT_EQ(extra(*anonymous, "isPraise"), pf::Value(1));

  const Account reader = loginAs("reader@example.com");
  EXPECT_EQ(extra(*detail(id), "isPraise"), pf::Value(1));
  // Read after the login and before the praise, so that the praise sent below is the one change
  // between the two counts.
  const int64_t before =
      records<QVBookReivewsDetail>(*detail(id), "bookReviewInfo")[0]->praiseCount_.integerValue();
  auto praise = pf::make<QVDataManager>();
  // No key map is set on this manager, because the test waits for the action to finish and reads
  // nothing from its reply.
  praise->setILoadDataType(kQVLoadDataDefault);
  auto service = pf::make<QVService>();
  service->setIDataManager(praise);
  bool done = false;
  service->startWithParam_withCompletion(
      QVServiceParam::serviceParamWithBaseURLString_withParameter(
          QVServiceParam::baseHostURLString(),
          {{"action", "bookReviewPraiseAction"}, {"reviewId", id}}),
      [&](const pf::Ref<QVService>&, uint32_t s) { done = s != kQVServiceStarted; });
  ASSERT_TRUE(runUntil([&] { return done; })) << failureContext();

  // The state is asked for anew, since the managers fetched earlier keep what they were given.
  auto after = detail(id);
  EXPECT_EQ(extra(*after, "isPraise"), pf::Value(0));
  const auto review = records<QVBookReivewsDetail>(*after, "bookReviewInfo")[0];
  EXPECT_EQ(review->praiseCount_.integerValue(), before + 1);
  // On the review record the sense is the plain one: praised_ is true while isPraise in the same
  // reply is 0.
  EXPECT_TRUE(review->praised_.boolValue());
  // The account's praise leads the praisers.
  const auto praisers = records<QVBookReviewsPraise>(*after, "bookReviewPriaseInfo");
  ASSERT_FALSE(praisers.empty());
  EXPECT_EQ(praisers[0]->custId_.integerValue(), reader.id);
}

TEST_F(ReviewDetailTest, AReviewThatIsNotThereIsRefused) {
  struct Case {
    int64_t reviewId;
    // The two refusals differ in code: an id that no review has gives 32001, while zero is turned
    // down as a bad parameter.
    int code;
  } const cases[] = {{987654321, 32001}, {0, kBadParameter}};
  for (const auto& c : cases) {
    auto manager = detail(c.reviewId);
    EXPECT_FALSE(manager->iSuccess()) << c.reviewId;
    EXPECT_TRUE(records<QVBookReivewsDetail>(*manager, "bookReviewInfo").empty());
    const auto asked = store().requestsWithAction("bookReviewDetail");
    ASSERT_FALSE(asked.empty());
    // Each pass sends its request just before this, so the last one recorded is that of the
    // current case.
    EXPECT_EQ(asked.back().code, c.code) << c.reviewId;
  }
}

}  // namespace
}  // namespace bookstore
