// The paged lists of the community, each a QVBookReviewsPageDataManager
// complete after init():
// - hot and celebrity reviews ("bookReviews"), cached per user;
// - more reviews of a book ("bookReviews" and the book, "bookInfo"), whose
//   end without "hasNext" is told by the review list;
// - the replies and the praisers of one review, which build their own
//   requests ("bookReviewReplyPage", "bookReviewPriasePage").
// Main thread only.
#pragma once

#include <string>

#include "reviews/qv_book_reviews_data_manager.h"

class QVBookReviewsHotDataManager : public QVBookReviewsPageDataManager {
 public:
  std::string className() const override { return "QVBookReviewsHotDataManager"; }
  // Reads "QVBookReviewsHot" (or the user's own file) at once.
  bool init() override;
};

class QVBookReviewsCelebrityDataManager : public QVBookReviewsPageDataManager {
 public:
  std::string className() const override { return "QVBookReviewsCelebrityDataManager"; }
  bool init() override;
};

class QVBookReviewsMoreDataManager : public QVBookReviewsPageDataManager {
 public:
  std::string className() const override { return "QVBookReviewsMoreDataManager"; }
  bool init() override;
};

// A review's replies, page by page.
class QVBookReviewsReplyDataManager : public QVBookReviewsPageDataManager {
 public:
  std::string className() const override { return "QVBookReviewsReplyDataManager"; }
  bool init() override;
  // "bookReviewReplyPage" for iReviewId at iPage.
  void loadServiceParameter() override;

  const pf::Value& iReviewId() const { return iReviewId_; }
  void setIReviewId(pf::Value reviewId) { iReviewId_ = std::move(reviewId); }

 private:
  pf::Value iReviewId_;  // number
};

// The users who praised a review, page by page.
class QVBookReviewsPraiseListDataManager : public QVBookReviewsPageDataManager {
 public:
  std::string className() const override { return "QVBookReviewsPraiseListDataManager"; }
  bool init() override;
  // "bookReviewPriasePage" for iReviewId at iPage.
  void loadServiceParameter() override;

  const pf::Value& iReviewId() const { return iReviewId_; }
  void setIReviewId(pf::Value reviewId) { iReviewId_ = std::move(reviewId); }

 private:
  pf::Value iReviewId_;  // number
};

void registerBookReviewsListManagerClasses();
