// The requests the community's managers build themselves, and the one praise
// manager per review.
#include "reviews/qv_book_reviews_request_managers.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/qv_global.h"
#include "platform/testing/platform_test.h"
#include "reviews/qv_book_reviews_list_managers.h"
#include "reviews/reviews_classes.h"
#include "service/qv_service_param.h"

namespace {

// The parameters of a request without the common ones, as "key=value;" in
// their order.
std::string ownParameters(const pf::Ref<QVServiceParam>& param) {
  // A manager that built no request shows up as a readable mismatch in the comparison instead of a
  // null access here.
  if (!param) return "(none)";
  // A parameter made from an empty dictionary holds just what QVServiceParam adds by itself, so
  // the common keys need no list in the test.
  const pf::Dictionary common = QVServiceParam::serviceParamWithParameter({})->parameter();
  std::string text;
  for (const auto& [key, value] : param->parameter()) {
    // Keys are dropped by name alone, whatever their value. A manager's own parameter that shares
    // its name with a common one would therefore not appear in the text.
    if (common.get(key).isNil()) text += key + "=" + value.description() + ";";
  }
  return text;
}

// Gives each test the registered review classes and a logged-in user. The id is fixed because a
// praise request reads it while it is being built, and the praise test expects exactly this value.
class BookReviewsRequestTest : public pf::testing::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    registerReviewsClasses();
    QVGlobal::setUserId("100001");
  }
};

// Calls loadServiceParameter() directly, with no service attached. Comparing the whole text checks
// the order of the parameters and the absence of extra ones as well as their values.
TEST_F(BookReviewsRequestTest, ManagersBuildTheirRequestsFromTheirValues) {
  auto replies = pf::make<QVBookReviewsReplyDataManager>();
  replies->setIReviewId(pf::Value(100011));
  replies->setILoadDataType(kQVLoadDataRefresh);
  replies->loadServiceParameter();
  EXPECT_EQ(ownParameters(replies->iServiceParameter()),
            "action=bookReviewReplyPage;reviewId=100011;pageIndex=1;textFieldType=txt;");
  EXPECT_EQ(replies->iServiceParameter()->baseURLString(), QVServiceParam::baseHostURLString());
  // After a stored page, the next one.
  pf::Error error;
  // The reply takes two steps: checkResult_withError receives it with its status, and what that
  // returns is what gets stored. A single entry is enough to count as a stored page.
  const pf::Value page = replies->checkResult_withError(
      pf::Dictionary{{"status", pf::Dictionary{{"code", "0"}}},
                     {"data", pf::Dictionary{{"bookReviewReplyInfo", pf::Array{pf::Dictionary{{"id", 1}}}}}}},
      &error);
  // An assertion, because the page number expected below depends on this page having been stored.
  ASSERT_TRUE(replies->storeData_withHeaders_withError(page, {}, &error));
  EXPECT_EQ(replies->dataTotalCountWithSection("bookReviewReplyInfo"), 1u);
  // Appending after one stored page asks for page 1 + 1 = 2, while the refresh above asked for
  // page 1.
  replies->setILoadDataType(kQVLoadDataAppend);
  replies->loadServiceParameter();
  EXPECT_EQ(ownParameters(replies->iServiceParameter()),
            "action=bookReviewReplyPage;reviewId=100011;pageIndex=2;textFieldType=txt;");

  // Neither a load type nor a review id is set here, and the request still asks for page 1.
  auto praisers = pf::make<QVBookReviewsPraiseListDataManager>();
  praisers->loadServiceParameter();
  EXPECT_EQ(ownParameters(praisers->iServiceParameter()),
            "action=bookReviewPriasePage;pageIndex=1;textFieldType=txt;")
      << "a missing review id is left out";

  auto search = pf::make<QVBookReviewsSearchResultDataManager>();
  search->setIKeyWord(pf::Value("论语"));
  search->setISortType(pf::Value("1"));
  search->loadServiceParameter();
  EXPECT_EQ(ownParameters(search->iServiceParameter()),
            "action=bookReviewSearch;key=论语;sortType=1;textFieldType=txt;");
  // The same manager is loaded again after its sort type becomes nil. The key has to disappear,
  // which shows that the dictionary is built anew and keeps nothing from the earlier call.
  search->setISortType(pf::Value());
  search->loadServiceParameter();
  EXPECT_EQ(ownParameters(search->iServiceParameter()), "action=bookReviewSearch;key=论语;textFieldType=txt;");

  auto send = pf::make<QVBookReviewsSendDataManager>();
  send->loadServiceParameter();
  EXPECT_EQ(ownParameters(send->iServiceParameter()), "action=addBookComment;");
  send->setIProductId(pf::Value("10001"));
  send->setITitle(pf::Value("读后"));
  send->setIContent(pf::Value("常读常新"));
  send->setIStarCount(pf::Value(4));
  send->loadServiceParameter();
  // The request id was not set, so no parameter for it appears among these.
  EXPECT_EQ(ownParameters(send->iServiceParameter()),
            "action=addBookComment;productId=10001;title=读后;content=常读常新;score=4;");
  // The manager names no method itself; this pins the one its service parameter ends up with.
  EXPECT_EQ(send->iServiceParameter()->method(), QVServiceParam::kMethodPost);
}

TEST_F(BookReviewsRequestTest, APraiseSendsAtMostAHundredUnitsOfTheReview) {
  const std::string hundred(100, 'a');
  // In the pair case the text has 99 + 2 + 4 = 105 units. A plain cut at 100 would keep the first
  // half of the pair, so the expected text stops at 99.
  const struct {
    const char* what;
    pf::Value comment;
    std::string sent;  // "": left out
  } cases[] = {
      {"150 characters", pf::Value(std::string(150, 'c')), std::string(100, 'c')},
      {"exactly 100", pf::Value(hundred), hundred},
      // 99 units, then a character of two units that would be cut in half.
      {"a pair at the cut", pf::Value(std::string(99, 'b') + "\xF0\x9F\x93\x96tail"), std::string(99, 'b')},
      {"no text", pf::Value(), ""},
  };
  int64_t reviewId = 100011;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Made directly and not through the registry, so each case starts with a manager of its own
    // and leaves nothing registered for other tests.
    auto praise = pf::make<QVBookReviewsPraiseDataManager>();
    praise->setIReviewId(pf::Value(++reviewId));
    praise->setIUserId(pf::Value("900002"));
    praise->setIComment(c.comment);
    praise->loadServiceParameter();
    const pf::Dictionary& sent = praise->iServiceParameter()->parameter();
    EXPECT_EQ(sent.get("action"), pf::Value("bookReviewPraiseAction"));
    EXPECT_EQ(sent.get("custId"), pf::Value("100001"));
    EXPECT_EQ(sent.get("customerId"), pf::Value("900002"));
    EXPECT_EQ(sent.get("reviewId"), pf::Value(reviewId));
    // An empty expected text means that the key must be missing; a "comment" sent as an empty
    // string would fail here.
    if (c.sent.empty()) {
      EXPECT_TRUE(sent.get("comment").isNil());
    } else {
      EXPECT_EQ(sent.get("comment"), pf::Value(c.sent));
    }
  }
  // Logged out: no "custId".
  QVGlobal::setUserId(std::nullopt);
  // A manager with no values is enough, since "custId" comes from the global user id and not from
  // a property.
  auto praise = pf::make<QVBookReviewsPraiseDataManager>();
  praise->loadServiceParameter();
  EXPECT_TRUE(praise->iServiceParameter()->parameter().get("custId").isNil());
}

// Covers the lookup by review id: a known id returns the registered manager, a new id creates one,
// and the number's representation makes no difference.
TEST_F(BookReviewsRequestTest, OnePraiseManagerPerReviewForTheWholeRun) {
  auto first = QVBookReviewsPraiseDataManager::praiseWithReviewId_userId_comment(
      pf::Value(100011), pf::Value("900002"), pf::Value("好书"));
  auto second = QVBookReviewsPraiseDataManager::praiseWithReviewId_userId_comment(
      pf::Value(100011), pf::Value("900003"), pf::Value("另一段"));
  // Checked first because two null references would also compare equal on the next line.
  ASSERT_TRUE(first);
  EXPECT_EQ(first, second);
  EXPECT_EQ(second->iUserId(), pf::Value("900002")) << "the first values stay";
  // The user id repeats that of the first manager, so only the review id can account for getting a
  // different one. The nil comment does not prevent registration.
  auto other = QVBookReviewsPraiseDataManager::praiseWithReviewId_userId_comment(
      pf::Value(100012), pf::Value("900002"), pf::Value());
  EXPECT_NE(other, first);
  EXPECT_EQ(other->iReviewId(), pf::Value(100012));
  // The same id however it is boxed.
  EXPECT_EQ(QVBookReviewsPraiseDataManager::praiseWithReviewId_userId_comment(pf::Value(100011.0),
                                                                             pf::Value(), pf::Value()),
            first);
}

}  // namespace
