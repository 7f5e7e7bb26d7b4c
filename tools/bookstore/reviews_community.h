// What accounts add to the reviews community: the community itself lives in
// actions_reviews.cpp (its members' seeded reviews, replies and praises);
// the actions that write to it, and the book's and a writer's lists that
// show what was written, sit in actions_reviews_write.cpp. What accounts
// write is kept in the store's database. Any thread: the community guards
// itself.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/bookstore/bookstore.h"

namespace bookstore {

// An account writing in the community, as its reviews and replies show it.
struct Writer {
  int64_t custId = 0;
  std::string nickName;
};

struct WrittenReview {
  int64_t productId = 0;
  Writer writer;
  std::string title;
  std::string comment;
  int score = 0;
  int64_t timeMs = 0;
};

// What a person's list holds of the reviews: those the person wrote,
// replied to or praised.
enum class ReviewRelation { kWrote, kReplied, kPraised };

// Whose reviews of a book a list shows.
enum class ReviewAuthors { kEveryone, kWellKnown, kOthers };

// Which reviews a list shows: those of a book (by `authors`), those an account or member
// wrote (replied to, praised: `relation`), or those whose title, book name or
// book author holds `keyword`. With `withAuthors` every review names its
// writer (nickname and avatar).
struct ReviewFilter {
  std::optional<int64_t> productId;
  std::optional<int64_t> custId;
  std::optional<std::string> keyword;
  bool withAuthors = false;
  ReviewAuthors authors = ReviewAuthors::kEveryone;
  ReviewRelation relation = ReviewRelation::kWrote;
};

// A book's rating as the community's reviews give it: the mean of their
// scores (0 while no review has a score) and how many reviews there are.
struct BookRating {
  double average = 0;
  size_t count = 0;
};

class ReviewsCommunity {
 public:
  virtual ~ReviewsCommunity() = default;
  // The new review's id.
  virtual int64_t addReview(Bookstore& store, const WrittenReview& review) = 0;
  // A new review by the well-known reader `review.writer.custId` (a
  // celebrity member; the nickname is the member's own); its id, nullopt when
  // no well-known reader has that id. Accounts are never well known.
  virtual std::optional<int64_t> addWellKnownReview(Bookstore& store, const WrittenReview& review) = 0;
  // Puts the reply on the review's next floor; the review's reply count
  // after it, nullopt when there is no such review.
  virtual std::optional<size_t> addReply(Bookstore& store, int64_t reviewId, const Writer& writer,
                                         const std::string& content, int64_t timeMs) = 0;
  // The reviews the filter names, newest first, as the lists send them.
  virtual std::vector<json> reviewsOf(Bookstore& store, const Call& call, const ReviewFilter& filter) = 0;
  // What the book's reviews say of it; the book detail's stars and count
  // read it, so they agree with the book's list of reviews.
  virtual BookRating ratingOf(Bookstore& store, int64_t productId) = 0;
};

// The reviewed book as the community's book cards read it: an e-book sold
// for this device, with its category, the paper edition's id and `score`,
// its rating (BookRating::average).
json communityBook(Bookstore& store, const Book& book, double score);

// Page `pageIndex` (from 1) of a list of reviews: "bookReviews" and "hasNext".
json reviewListPage(const std::vector<json>& reviews, int64_t pageIndex);

// "addBookComment", "bookReviewReplyAction" and the lists over `community`.
void registerReviewWritingActions(Bookstore& store, const std::shared_ptr<ReviewsCommunity>& community);
// "searchRelation" and "bookReviewSearch" (actions_reviews_search.cpp).
void registerReviewSearchActions(Bookstore& store, const std::shared_ptr<ReviewsCommunity>& community);
// A person's list ("bookReviewPublishList", "bookReviewReplyList",
// "bookReviewPraiseList"; actions_reviews_person.cpp): "selfType" 1 names the
// member by "custId" and needs no session; "selfType" 0 is the token's own
// list and asks for a login (code 1) without one; without "selfType" the
// "custId" given, else the token's account.
Reply personReviewList(Bookstore& store, const Call& call, ReviewsCommunity& community, ReviewRelation relation);
// "bookReviewReplyList" and "bookReviewPraiseList".
void registerReviewPersonActions(Bookstore& store, const std::shared_ptr<ReviewsCommunity>& community);

}  // namespace bookstore
