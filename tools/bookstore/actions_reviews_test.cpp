// The community's data managers against the bookstore: the hot and
// celebrity lists page by page and cached per user, a review's replies and
// praisers, the praise of a review, and a refresh for one user that the next
// user's login cancels.
#include <gtest/gtest.h>

#include <set>

#include "foundation/qv_global.h"
#include "platform/core/data.h"
#include "platform/runtime/notification_center.h"
#include "reviews/qv_book_reviews_list_managers.h"
#include "reviews/qv_book_reviews_records.h"
#include "reviews/qv_book_reviews_request_managers.h"
#include "reviews/reviews_classes.h"
#include "service/qv_command.h"
#include "service/qv_service.h"
#include "tools/bookstore/testing/bookstore_fixture.h"

namespace bookstore {
namespace {

// Runs the review data managers through QVService against the fixture's bookstore, then compares
// the rows they hold with the requests the store logged and the cache files on disk. A test sets
// the load type on a manager and passes it to load(), which calls start() and waits until the
// completion has put a state in finalState_. That member is shared by all requests of a test, so
// one request runs at a time. Afterwards records() reads the rows out of the manager's iData. The
// cancellation test calls start() directly, because it must act while the request is still open.
class ReviewsTest : public testing::BookstoreTest {
 protected:
  void SetUp() override {
    BookstoreTest::SetUp();
    registerReviewsClasses();
  }

  // The request a list screen sends for its manager's page.
  static pf::Ref<QVServiceParam> listParam(const char* action, const pf::Ref<QVBookReviewsPageDataManager>& manager,
                                           const char* referType) {
    // The page number is read from the manager at the moment of this call. A param therefore
    // belongs to one load; the tests set the load type first and build a new param for the next
    // page.
    return QVServiceParam::serviceParamWithBaseURLString_withParameter(
        QVServiceParam::baseHostURLString(), {{"action", action},
                                              {"textFieldType", "txt"},
                                              {"pageIndex", manager->iPage()},
                                              {"referType", referType}});
  }
  // Attaches the manager to a new service and starts `param` (the manager's
  // own request when null); the service, to wait for or cancel.
  pf::Ref<QVService> start(const pf::Ref<QVDataManager>& manager, pf::Ref<QVServiceParam> param = nullptr) {
    auto service = pf::make<QVService>();
    service->setIDataManager(manager);
    // Cleared before the start, not after it: a state left by the previous load would end the wait
    // in load() at once, and a completion that ran during the start call would be wiped out.
    finalState_ = 0;
    // Without a param the manager's own request is asked for here, at start time, so the review
    // id, the load type and the login must be in place before this call.
    service->startWithParam_withCompletion(param ? param : manager->iServiceParameter(),
                                           [this](const pf::Ref<QVService>&, uint32_t state) {
                                             // The started state comes through this same
                                             // completion and is passed over; taking it for a
                                             // result would end load() before the answer is in.
                                             if (state != kQVServiceStarted) finalState_ = state;
                                           });
    return service;
  }
  // One request to its final state.
  uint32_t load(const pf::Ref<QVDataManager>& manager, pf::Ref<QVServiceParam> param = nullptr) {
    // This reference keeps the service alive during the wait. On a timeout the expectation fails
    // and 0 is returned, which the callers' comparison with kQVServiceStored then turns into a
    // stop of the test.
    auto service = start(manager, std::move(param));
    EXPECT_TRUE(runUntil([&] { return finalState_ != 0; })) << failureContext();
    return finalState_;
  }
  uint32_t refreshHot(const pf::Ref<QVBookReviewsHotDataManager>& hot) {
    hot->setILoadDataType(kQVLoadDataRefresh);
    return load(hot, listParam("bookReviewHot", hot, "hot"));
  }
  // A missing dictionary, key or array gives an empty vector rather than a failure, so callers
  // check the size before they use front(). What object<R>() returns is pushed unchecked; the
  // celebrity test asserts its entries one by one.
  template <class R = QVBookReviews>
  static std::vector<pf::Ref<R>> records(const QVDataManager& manager, const char* key) {
    std::vector<pf::Ref<R>> out;
    const pf::Dictionary* lists = manager.iData().dictionary();
    const pf::Value list = lists ? lists->get(key) : pf::Value();
    if (list.array() == nullptr) return out;
    for (const pf::Value& item : *list.array()) out.push_back(item.object<R>());
    return out;
  }
  // The file once the list's cache writes so far have landed.
  static std::string cacheBytes(const std::string& path) {
    QVBookReviewsDataManager::finishCacheWrites();
    auto bytes = pf::Data::contentsOfFile(path);
    // A file that cannot be read gives "(none)" while an empty file gives an empty string, so a
    // check for "(none)" fails even on a file that was created without content.
    return bytes ? std::string(bytes->view()) : std::string("(none)");
  }
  void announceLogin() { pf::NotificationCenter::defaultCenter()->postNotificationName(didLoginNotification); }

  // 0 stands for "no final state yet"; load() waits for it to change, and the cancellation test
  // expects it to stay.
  uint32_t finalState_ = 0;
};

TEST_F(ReviewsTest, TheHotListPagesToItsEndAndItsFirstPageIsReadBackBeforeAnyRequest) {
  const Account reader = loginAs("reader@example.com");
  auto hot = pf::make<QVBookReviewsHotDataManager>();
  ASSERT_EQ(refreshHot(hot), uint32_t(kQVServiceStored));
  EXPECT_TRUE(hot->iSuccess());
  // Taken before any append: the references keep the ten first rows for the comparison with the
  // cache, when the manager itself holds all pages.
  const auto firstPage = records(*hot, "bookReviews");
  ASSERT_EQ(firstPage.size(), 10u);
  EXPECT_FALSE(hot->iIsTail());
  for (const auto& review : firstPage) {
    EXPECT_TRUE(review->className() == "QVBookReviewsHot");
    EXPECT_NE(store().catalog().book(review->subjectId_.integerValue()), nullptr);
    EXPECT_FALSE(review->title_.stringValue().isEmpty());
    // The flag runs against intuition: 1 is a review not praised by this user, 0 one that is. The
    // next line reads the same flag through its nested key path.
    EXPECT_EQ(review->priase_, pf::Value(1)) << "nothing praised yet";
    EXPECT_EQ(review->valueForKeyPath("mobileIsPriase.priase"), pf::Value(1));
  }
  // The most praised and replied first.
  const auto heat = [](const pf::Ref<QVBookReviews>& r) {
    return r->praiseCount_.integerValue() + r->replyCount_.integerValue();
  };
  EXPECT_GE(heat(firstPage.front()), heat(firstPage.back()));

  // Load more to the end; the pages asked for follow each other.
  std::set<int64_t> ids;
  int pages = 1;
  // The limit of 20 ends the loop if the tail is never reported; the check of iIsTail() below then
  // fails instead of the test hanging.
  while (!hot->iIsTail() && pages < 20) {
    hot->setILoadDataType(kQVLoadDataAppend);
    ASSERT_EQ(load(hot, listParam("bookReviewHot", hot, "hot")), uint32_t(kQVServiceStored));
    ++pages;
  }
  EXPECT_TRUE(hot->iIsTail());
  std::set<int> types;
  for (const auto& review : records(*hot, "bookReviews")) {
    ids.insert(review->reviewId_.integerValue());
    types.insert(int(review->reviewType_.integerValue()));
  }
  // A set drops repeats, so its size matches the row count when the ids all differ: 25 rows with
  // one id twice would give 24.
  EXPECT_EQ(ids.size(), hot->dataTotalCount()) << "no review twice";
  EXPECT_EQ(types, (std::set<int>{0, 1, 2}));
  EXPECT_GT(pages, 2);
  const auto asked = store().requestsWithAction("bookReviewHot");
  ASSERT_EQ(asked.size(), size_t(pages));
  // Pages count from 1 and the log from 0, so page 3 is looked up at asked[2]. A page skipped or
  // asked twice shifts the numbers and fails here.
  for (int page = 1; page <= pages; ++page) {
    EXPECT_EQ(asked[page - 1].param("pageIndex"), std::to_string(page));
    EXPECT_EQ(asked[page - 1].param("referType"), "hot");
    EXPECT_EQ(asked[page - 1].code, kOk);
  }

  // A new manager shows the first page at once, before any request.
  auto again = pf::make<QVBookReviewsHotDataManager>();
  EXPECT_EQ(again->iBufferFileName(),
            QVBookReviewsDataManager::bufferDirectory() + "/QVBookReviewsHot_" + reader.userPubId());
  const auto cached = records(*again, "bookReviews");
  // Ten rows, although the first manager went on to append more pages: the file holds the first
  // page and the later ones have not been added to it.
  ASSERT_EQ(cached.size(), firstPage.size());
  for (size_t i = 0; i < cached.size(); ++i) {
    EXPECT_EQ(cached[i]->reviewId_, firstPage[i]->reviewId_);
    EXPECT_EQ(cached[i]->comment_, firstPage[i]->comment_);
  }
  // The cached page does not count as the whole list, so loading more stays possible from it.
  EXPECT_FALSE(again->iIsTail());
  EXPECT_EQ(store().requestsWithAction("bookReviewHot").size(), size_t(pages));
}

TEST_F(ReviewsTest, TheCelebrityListShowsItsAuthors) {
  auto celebrities = pf::make<QVBookReviewsCelebrityDataManager>();
  celebrities->setILoadDataType(kQVLoadDataRefresh);
  ASSERT_EQ(load(celebrities, listParam("bookReviewStar", celebrities, "star")), uint32_t(kQVServiceStored));
  const auto reviews = records<QVBookReviewsCelebrity>(*celebrities, "bookReviews");
  ASSERT_FALSE(reviews.empty());
  for (const auto& review : reviews) {
    // An assertion, not an expectation, because the next lines dereference the review.
    ASSERT_TRUE(review);
    EXPECT_FALSE(review->custNickName_.stringValue().isEmpty());
    EXPECT_FALSE(review->custIntroduce_.stringValue().isEmpty());
  }
  EXPECT_GE(reviews.front()->timeStamp_.integerValue(), reviews.back()->timeStamp_.integerValue()) << "newest first";
  // No user id at the end, unlike the hot list's file: this name is the same whoever is logged in.
  EXPECT_EQ(celebrities->iBufferFileName(), QVBookReviewsDataManager::bufferDirectory() + "/QVBookReviewsCelebrity");
}

TEST_F(ReviewsTest, ARepliesAndPraisersPageThroughAReviewThatIsPraisedOnce) {
  auto hot = pf::make<QVBookReviewsHotDataManager>();
  ASSERT_EQ(refreshHot(hot), uint32_t(kQVServiceStored));
  pf::Ref<QVBookReviews> busy;
  for (const auto& review : records(*hot, "bookReviews")) {
    // More than 10 replies means a second page. The checks below also count on 20 at most, since
    // the second load has to reach the tail.
    if (!busy && review->replyCount_.integerValue() > 10) busy = review;
  }
  ASSERT_TRUE(busy) << "a review with two pages of replies";
  const int64_t replyCount = busy->replyCount_.integerValue();

  auto replies = pf::make<QVBookReviewsReplyDataManager>();
  replies->setIReviewId(busy->reviewId_);
  replies->setILoadDataType(kQVLoadDataRefresh);
  ASSERT_EQ(load(replies), uint32_t(kQVServiceStored));
  EXPECT_EQ(replies->dataTotalCount(), 10u);
  EXPECT_FALSE(replies->iIsTail());
  replies->setILoadDataType(kQVLoadDataAppend);
  ASSERT_EQ(load(replies), uint32_t(kQVServiceStored));
  EXPECT_TRUE(replies->iIsTail());
  const auto all = records<QVBookReviewsReply>(*replies, "bookReviewReplyInfo");
  ASSERT_EQ(int64_t(all.size()), replyCount);
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i]->display_floor_, pf::Value(int64_t(i) + 1));
    EXPECT_EQ(all[i]->reviewId_, busy->reviewId_);
    EXPECT_NE(all[i]->replyId_, pf::Value(0)) << "\"id\" fills replyId";
  }
  const auto asked = store().requestsWithAction("bookReviewReplyPage");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].param("pageIndex"), "2");
  EXPECT_EQ(asked[1].param("reviewId"), busy->reviewId_.description());

  // Without a login the praise is refused with the community's code "1".
  auto praise = QVBookReviewsPraiseDataManager::praiseWithReviewId_userId_comment(
      busy->reviewId_, pf::Value(busy->customerId_.description()), busy->comment_);
  // A refusal still ends as stored: the state says that an answer came, and iCode() carries the
  // community's verdict. Both have to be checked.
  ASSERT_EQ(load(praise), uint32_t(kQVServiceStored));
  EXPECT_EQ(praise->iCode(), pf::Value("1"));

  const Account fan = loginAs("fan@example.com");
  // The same manager is sent again. Its parameter is read anew in start(), and the log shows below
  // that this second request carries the fan's id.
  ASSERT_EQ(load(praise), uint32_t(kQVServiceStored));
  EXPECT_TRUE(praise->iSuccess());
  const int64_t praised = busy->praiseCount_.integerValue() + 1;
  EXPECT_EQ(praise->iAdditionalData().dictionary()->get("praiseCount"), pf::Value(praised));
  ASSERT_EQ(load(QVBookReviewsPraiseDataManager::praiseWithReviewId_userId_comment(busy->reviewId_, pf::Value(),
                                                                                  pf::Value())),
            uint32_t(kQVServiceStored));
  EXPECT_EQ(praise->iCode(), pf::Value("32002")) << "once only";
  const auto sent = store().requestsWithAction("bookReviewPraiseAction");
  // Refused, accepted and repeated, in that order, so sent[1] is the accepted one. In it custId is
  // the person who praises and customerId the writer of the review.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1].param("custId"), fan.userPubId());
  EXPECT_EQ(sent[1].param("customerId"), busy->customerId_.description());

  // The praiser comes first, and the lists show the review praised for this token only.
  auto praisers = pf::make<QVBookReviewsPraiseListDataManager>();
  praisers->setIReviewId(busy->reviewId_);
  praisers->setILoadDataType(kQVLoadDataRefresh);
  ASSERT_EQ(load(praisers), uint32_t(kQVServiceStored));
  const auto firstPraisers = records<QVBookReviewsPraise>(*praisers, "bookReviewPriaseInfo");
  ASSERT_FALSE(firstPraisers.empty());
  EXPECT_EQ(firstPraisers.front()->custId_, pf::Value(fan.id));
  // The tail is expected exactly when the first page holds every praiser: 8 praises in 8 rows are
  // at the end, 14 praises in 10 rows are not.
  EXPECT_EQ(praisers->iIsTail(), praised <= int64_t(firstPraisers.size()));

  ASSERT_EQ(refreshHot(hot), uint32_t(kQVServiceStored));
  for (const auto& review : records(*hot, "bookReviews")) {
    const bool isBusy = review->reviewId_ == busy->reviewId_;
    EXPECT_EQ(review->priase_, pf::Value(isBusy ? 0 : 1)) << review->reviewId_.description();
    if (isBusy) { EXPECT_EQ(review->praiseCount_, pf::Value(praised)); }
  }
}

// One manager serves B, then A, then B again. B's file is recorded byte by byte beforehand, so a
// late answer written under either name shows up at the end.
TEST_F(ReviewsTest, ARefreshForOneUserCancelledByTheNextLoginNeverReachesTheirFile) {
  // B praises the first hot review, so B's first page differs from A's.
  loginAs("b@example.com");
  announceLogin();
  auto hot = pf::make<QVBookReviewsHotDataManager>();
  ASSERT_EQ(refreshHot(hot), uint32_t(kQVServiceStored));
  const auto first = records(*hot, "bookReviews").front();
  ASSERT_EQ(load(QVBookReviewsPraiseDataManager::praiseWithReviewId_userId_comment(first->reviewId_, pf::Value(),
                                                                                  pf::Value())),
            uint32_t(kQVServiceStored));
  // The second refresh brings the praised flag into B's cached page; the bytes read below are the
  // reference for the final comparison.
  ASSERT_EQ(refreshHot(hot), uint32_t(kQVServiceStored));
  const std::string bFile = hot->iBufferFileName();
  const std::string bPage = cacheBytes(bFile);
  ASSERT_EQ(records(*hot, "bookReviews").front()->priase_, pf::Value(0));

  loginAs("a@example.com");
  announceLogin();
  const std::string aFile = hot->iBufferFileName();
  EXPECT_NE(aFile, bFile);
  EXPECT_EQ(hot->dataTotalCount(), 0u) << "A has no cached page yet";

  // A's refresh is slow; B logs in meanwhile, and the list cancels it.
  store().setFault("bookReviewHot", Fault{Fault::Kind::kDelay, 1.0, true});
  const size_t askedBefore = store().requestsWithAction("bookReviewHot").size();
  hot->setILoadDataType(kQVLoadDataRefresh);
  // start() instead of load(), which would block until a final state and leave no room for the
  // second login.
  auto slow = start(hot, listParam("bookReviewHot", hot, "hot"));
  loginAs("b@example.com");
  announceLogin();
  slow->cancel();
  EXPECT_EQ(hot->iBufferFileName(), bFile);
  // Waits until the delayed request is in the store's log, then settles, so the answer had its
  // chance to do damage before the files are compared.
  ASSERT_TRUE(runUntil([&] { return store().requestsWithAction("bookReviewHot").size() == askedBefore + 1; }))
      << failureContext();
  settle();

  EXPECT_EQ(finalState_, 0u) << "a cancelled request reports nothing";
  EXPECT_EQ(cacheBytes(bFile), bPage);
  EXPECT_EQ(cacheBytes(aFile), "(none)");
  EXPECT_EQ(records(*hot, "bookReviews").front()->priase_, pf::Value(0)) << "B's page";
  EXPECT_FALSE(store().requestsWithAction("bookReviewHot").back().fault.empty()) << "the slow one was answered";
}

}  // namespace
}  // namespace bookstore
