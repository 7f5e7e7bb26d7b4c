// Writing in the reviews community, and the lists that show what was
// written:
//   addBookComment        productId, title, content, score (1 to 5); a
//                         logged-in account publishes a review of a
//                         catalogue book (code 1 without a session; an empty
//                         title or a text under 5 characters, or either over
//                         its length, refused with a message); data.reviewId
//   bookReviewReplyAction reviewId, replyContent (1 to 300 characters), and
//                         as context customerId, comment, originalContent and
//                         thirdCustId; a logged-in account replies on the
//                         review's next floor (code 1 without a session);
//                         data.replyCount is the review's new count
//   bookReviewMore        productId, pageIndex, needBookInfo, paperBookIds:
//                         the book's reviews, newest first, each naming its
//                         writer, at data.bookReviews with "hasNext"; the
//                         book as "bookInfo" when needBookInfo is "1";
//                         "canSend" while the token's account has written no
//                         review of the book; "paperBookIds" (the paper
//                         edition's id) for the client to send back on the
//                         next pages, refused when it names another book;
//                         a paper edition's id (the book's plus 500000)
//                         answers an empty list without the book
//   bookReviewPublishList the reviews a person wrote (reviews_community.h)
//   bookReviewPubActionCheck productId (textFieldType taken and not used):
//                         data.result is true while the token's account has
//                         written no review of the book (what "canSend"
//                         says), so the book detail's write button and the
//                         list's agree; code 1 without a session
// A review or reply sent again with the "clientRequestId" of one already
// taken gets the first answer, and nothing is written twice
// (repeated_posts.h).
// Lengths are counted in UTF-16 units, as the client counts them; texts are
// trimmed of white space first. The lists serve what a review screen needs
// of them and no more.
#include <algorithm>
#include <string>

#include "tools/bookstore/action_support.h"
#include "tools/bookstore/repeated_posts.h"
#include "tools/bookstore/reviews_community.h"
#include "tools/bookstore/text_util.h"

namespace bookstore {
namespace {

constexpr int kCommunityLoginNeeded = 1;
constexpr int kTextRefused = 32101;
constexpr size_t kTitleMax = 20;
constexpr size_t kContentMin = 5;
constexpr size_t kContentMax = 3000;
constexpr size_t kReplyMax = 300;
constexpr size_t kReviewsPerPage = 10;
constexpr int64_t kMaxPage = 100000;
// The paper edition of a catalogue book has the book's id plus this.
constexpr int64_t kPaperIdOffset = 500000;

std::string trimmed(const std::string& text) {
  const char* space = " \t\r\n";
  const size_t first = text.find_first_not_of(space);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// UTF-16 units of UTF-8 text: four-byte sequences take two.
size_t utf16Length(const std::string& text) {
  size_t units = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

Writer writerOf(const Account& account) {
  return {account.id, account.nickName.empty() ? account.userName : account.nickName};
}

// Both with a data object, so the client reads the code as the server's
// verdict and shows its message.
Reply loginNeeded() { return envelope(kCommunityLoginNeeded, "请先登录", json::object()); }
Reply refused(std::string_view message) { return envelope(kTextRefused, message, json::object()); }

json pageData(const std::vector<json>& reviews, int64_t pageIndex) {
  json list = json::array();
  const size_t first = size_t(pageIndex - 1) * kReviewsPerPage;
  for (size_t i = first; i < reviews.size() && i < first + kReviewsPerPage; ++i) list.push_back(reviews[i]);
  return {{"bookReviews", list}, {"hasNext", first + kReviewsPerPage < reviews.size() ? 1 : 0}};
}


}  // namespace

json reviewListPage(const std::vector<json>& reviews, int64_t pageIndex) { return pageData(reviews, pageIndex); }

void registerReviewWritingActions(Bookstore& store, const std::shared_ptr<ReviewsCommunity>& community) {
  const auto posts = std::make_shared<RepeatedPosts>();
  const auto once = [posts](const std::string& name, Handler action) -> Handler {
    return [posts, name, action = std::move(action)](Bookstore& store, const Call& call) {
      return posts->once(name, store, call, action);
    };
  };

  store.addAction("addBookComment", once("addBookComment", [community](Bookstore& store, const Call& call) {
    if (!call.account) return loginNeeded();
    const Book* book = bookParam(store, call);
    if (book == nullptr) return badParameter("productId");
    const auto score = integerParam(call, "score", 1, 5);
    if (!score) return badParameter("score");
    const std::string title = trimmed(call.paramOr("title"));
    const std::string content = trimmed(call.paramOr("content"));
    if (title.empty()) return refused("标题不能为空");
    if (utf16Length(title) > kTitleMax) return refused("标题太长了");
    if (utf16Length(content) < kContentMin) return refused("书评内容不能少于5个字");
    if (utf16Length(content) > kContentMax) return refused("书评内容太长了");
    const int64_t reviewId = community->addReview(
        store, {book->productId, writerOf(*call.account), title, content, int(*score),
                          int64_t(nowSeconds() * 1000)});
    return ok({{"reviewId", reviewId}});
  }));

  store.addAction("bookReviewReplyAction", once("bookReviewReplyAction", [community](Bookstore& store,
                                                                                    const Call& call) {
    if (!call.account) return loginNeeded();
    const auto reviewId = integerParam(call, "reviewId", 1, INT64_MAX);
    if (!reviewId) return badParameter("reviewId");
    const std::string content = trimmed(call.paramOr("replyContent"));
    if (content.empty()) return refused("回复内容不能为空");
    if (utf16Length(content) > kReplyMax) return refused("回复内容太长了");
    const auto count = community->addReply(store, *reviewId, writerOf(*call.account), content,
                                           int64_t(nowSeconds() * 1000));
    if (!count) return badParameter("reviewId");
    return ok({{"replyCount", *count}});
  }));

  store.addAction("bookReviewMore", [community](Bookstore& store, const Call& call) {
    const auto pageIndex = integerParam(call, "pageIndex", 1, kMaxPage);
    if (!pageIndex) return badParameter("pageIndex");
    const Book* book = bookParam(store, call);
    if (book == nullptr) {
      // A paper edition has no e-book to show and no reviews of its own yet.
      const auto id = integerParam(call, "productId", kPaperIdOffset + 1, INT64_MAX);
      if (!id || store.catalog().book(*id - kPaperIdOffset) == nullptr) return badParameter("productId");
      return ok({{"bookReviews", json::array()},
                 {"hasNext", 0},
                 {"canSend", call.account ? 1 : 0},
                 {"paperBookIds", std::to_string(*id)}});
    }
    const json bookInfo = communityBook(store, *book, community->ratingOf(store, book->productId).average);
    const std::string paperBookIds = std::to_string(bookInfo.value("paperProductId", int64_t(0)));
    if (const auto echoed = call.param("paperBookIds"); echoed && *echoed != paperBookIds) {
      return badParameter("paperBookIds");
    }
    const auto reviews = community->reviewsOf(store, call, {book->productId, std::nullopt, std::nullopt, true});
    json data = pageData(reviews, *pageIndex);
    if (call.paramOr("needBookInfo") == "1") data["bookInfo"] = json::array({bookInfo});
    bool written = false;
    for (const json& review : reviews) {
      written = written || (call.account && review.value("customerId", int64_t(0)) == call.account->id);
    }
    data["canSend"] = call.account && !written ? 1 : 0;
    data["paperBookIds"] = paperBookIds;
    return ok(data);
  });

  store.addAction("bookReviewPubActionCheck", [community](Bookstore& store, const Call& call) {
    if (!integerParam(call, "productId", 1, INT64_MAX)) return badParameter("productId");
    if (!call.account) return notLoggedIn();
    const Book* book = bookParam(store, call);
    if (!book) return error(kNoSuchBook, "没有这本书");
    bool written = false;
    for (const json& review : community->reviewsOf(store, call, {book->productId, std::nullopt, std::nullopt, true})) {
      written = written || review.value("customerId", int64_t(0)) == call.account->id;
    }
    return ok({{"result", !written}});
  });

  store.addAction("bookReviewPublishList", [community](Bookstore& store, const Call& call) {
    return personReviewList(store, call, *community, ReviewRelation::kWrote);
  });
}

}  // namespace bookstore
