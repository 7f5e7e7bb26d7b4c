// The community's single requests, each a QVDataManager that builds its own
// request from its properties in loadServiceParameter() (which a service
// calls whenever the manager is attached):
// - the search results of a key word ("bookReviewSearch");
// - writing a review ("addBookComment");
// - praising a review ("bookReviewPraiseAction"), with one manager per review
//   for the whole run, handed out by praiseWithReviewId_userId_comment.
// A value that is missing leaves its parameter out. Main thread only, except
// the praise registry, which any thread may ask.
#pragma once

#include <optional>
#include <string>

#include "platform/core/value.h"
#include "service/qv_data_manager.h"

// At most `limit` UTF-16 units of the text, never ending inside a surrogate
// pair (one unit less then): what every cut of a typed or sent text keeps.
pf::String QVBookReviewsTextPrefix(const pf::String& text, size_t limit);

class QVBookReviewsSearchResultDataManager : public QVDataManager {
 public:
  std::string className() const override { return "QVBookReviewsSearchResultDataManager"; }
  bool init() override;
  void loadServiceParameter() override;

  const pf::Value& iKeyWord() const { return iKeyWord_; }
  void setIKeyWord(pf::Value keyWord) { iKeyWord_ = std::move(keyWord); }
  const pf::Value& iSortType() const { return iSortType_; }
  void setISortType(pf::Value sortType) { iSortType_ = std::move(sortType); }

 private:
  pf::Value iKeyWord_;   // text
  pf::Value iSortType_;  // text
};

// The words suggested for a text ("searchRelation"), cut to the words the
// suggestions ask for: every keystroke brings a reply, and one of thousands
// of words would stall the typing for rows no screen shows.
class QVBookReviewsSearchWordDataManager : public QVDataManager {
 public:
  static constexpr size_t kWordsKept = 10;
  static constexpr const char* kListKey = "searchwords";
  std::string className() const override { return "QVBookReviewsSearchWordDataManager"; }
  bool storeData_withHeaders_withError(const pf::Value& data, const pf::net::Headers& headers,
                                       pf::Error* error) override;
};

class QVBookReviewsSendDataManager : public QVDataManager {
 public:
  std::string className() const override { return "QVBookReviewsSendDataManager"; }
  void loadServiceParameter() override;

  const pf::Value& iProductId() const { return iProductId_; }
  void setIProductId(pf::Value productId) { iProductId_ = std::move(productId); }
  const pf::Value& iStarCount() const { return iStarCount_; }
  void setIStarCount(pf::Value starCount) { iStarCount_ = std::move(starCount); }
  const pf::Value& iTitle() const { return iTitle_; }
  void setITitle(pf::Value title) { iTitle_ = std::move(title); }
  const pf::Value& iContent() const { return iContent_; }
  void setIContent(pf::Value content) { iContent_ = std::move(content); }
  // The draft's request id ("clientRequestId"): every try of one review
  // names it, so the server publishes it once.
  const pf::Value& iRequestId() const { return iRequestId_; }
  void setIRequestId(pf::Value requestId) { iRequestId_ = std::move(requestId); }

 private:
  pf::Value iProductId_;  // text
  pf::Value iStarCount_;  // number
  pf::Value iTitle_;      // text
  pf::Value iContent_;    // text
  pf::Value iRequestId_;  // text
};

class QVBookReviewsPraiseDataManager : public QVDataManager {
 public:
  // The review's text goes with a praise cut to this many UTF-16 units.
  static constexpr size_t kMaxCommentLength = 100;

  std::string className() const override { return "QVBookReviewsPraiseDataManager"; }
  // "custId" is the logged-in user's id as it is at the time of the call.
  void loadServiceParameter() override;

  // The manager registered for the review id, or a new one made with the
  // three values and registered; a manager stays registered for the run.
  static pf::Ref<QVBookReviewsPraiseDataManager> praiseWithReviewId_userId_comment(
      const pf::Value& reviewId, const pf::Value& userId, const pf::Value& comment);

  const pf::Value& iReviewId() const { return iReviewId_; }
  void setIReviewId(pf::Value reviewId) { iReviewId_ = std::move(reviewId); }
  const pf::Value& iUserId() const { return iUserId_; }
  void setIUserId(pf::Value userId) { iUserId_ = std::move(userId); }
  const pf::Value& iComment() const { return iComment_; }
  void setIComment(pf::Value comment) { iComment_ = std::move(comment); }

 private:
  pf::Value iReviewId_;  // number
  pf::Value iUserId_;    // text: the review's author
  pf::Value iComment_;   // text
};

void registerBookReviewsRequestManagerClasses();
