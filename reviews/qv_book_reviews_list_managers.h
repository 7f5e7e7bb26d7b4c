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

// The pages of one review's replies or praisers: a request of the review id
// and page that the manager builds itself.
class QVBookReviewsReviewPageDataManager : public QVBookReviewsPageDataManager {
 public:
  std::string className() const override { return "QVBookReviewsReviewPageDataManager"; }
  // The page's request for iReviewId at iPage.
  void loadServiceParameter() override;

  const pf::Value& iReviewId() const { return iReviewId_; }
  void setIReviewId(pf::Value reviewId) { iReviewId_ = std::move(reviewId); }

 protected:
  // The request's action.
  virtual const char* pageAction() const = 0;

 private:
  pf::Value iReviewId_;  // number
};

// A review's replies, page by page ("bookReviewReplyPage").
class QVBookReviewsReplyDataManager : public QVBookReviewsReviewPageDataManager {
 public:
  std::string className() const override { return "QVBookReviewsReplyDataManager"; }
  bool init() override;

 protected:
  const char* pageAction() const override { return "bookReviewReplyPage"; }
};

// The users who praised a review, page by page ("bookReviewPriasePage").
class QVBookReviewsPraiseListDataManager : public QVBookReviewsReviewPageDataManager {
 public:
  std::string className() const override { return "QVBookReviewsPraiseListDataManager"; }
  bool init() override;

 protected:
  const char* pageAction() const override { return "bookReviewPriasePage"; }
};

void registerBookReviewsListManagerClasses();
