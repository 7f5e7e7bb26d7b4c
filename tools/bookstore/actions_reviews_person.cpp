// A person's lists in the reviews community, newest first, ten a page:
//   bookReviewPublishList  the reviews the person wrote (actions_reviews_write.cpp)
//   bookReviewReplyList    the reviews the person replied to
//   bookReviewPraiseList   the reviews the person praised
// Each takes pageIndex (from 1) and names the person as personReviewList
// says; a member is one of the community's or any account.
#include "tools/bookstore/action_support.h"
#include "tools/bookstore/reviews_community.h"

namespace bookstore {
namespace {

constexpr int kCommunityLoginNeeded = 1;
constexpr int64_t kMaxPage = 100000;

}  // namespace

Reply personReviewList(Bookstore& store, const Call& call, ReviewsCommunity& community, ReviewRelation relation) {
  const std::string selfType = call.paramOr("selfType");
  std::optional<int64_t> custId;
  if (selfType == "1") {
    custId = integerParam(call, "custId", 1, INT64_MAX);
    if (!custId) return badParameter("custId");
  } else if (selfType == "0") {
    if (call.account) custId = call.account->id;
  } else if (!selfType.empty()) {
    return badParameter("selfType");
  } else {
    custId = integerParam(call, "custId", 1, INT64_MAX);
    if (!custId && call.param("custId")) return badParameter("custId");
    if (!custId && call.account) custId = call.account->id;
  }
  // With a data object, so the client reads the code as the server's verdict.
  if (!custId) return envelope(kCommunityLoginNeeded, "请先登录", json::object());
  const auto pageIndex = integerParam(call, "pageIndex", 1, kMaxPage);
  if (!pageIndex) return badParameter("pageIndex");
  ReviewFilter filter;
  filter.custId = custId;
  filter.relation = relation;
  return ok(reviewListPage(community.reviewsOf(store, call, filter), *pageIndex));
}

void registerReviewPersonActions(Bookstore& store, const std::shared_ptr<ReviewsCommunity>& community) {
  store.addAction("bookReviewReplyList", [community](Bookstore& store, const Call& call) {
    return personReviewList(store, call, *community, ReviewRelation::kReplied);
  });
  store.addAction("bookReviewPraiseList", [community](Bookstore& store, const Call& call) {
    return personReviewList(store, call, *community, ReviewRelation::kPraised);
  });
}

}  // namespace bookstore
