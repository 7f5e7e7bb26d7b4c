// The community's records: reviews in the lists, the review on the detail
// page, replies, praisers, books with their category, search results and
// suggested search words.
//
// Each is a QVObject filled from one element of a reply's lists by property
// name (texts start as "", numbers as 0, and a missing or null key leaves
// that). Fields are registered in the order the server documents them; a
// "flag" is a number read as a truth value. Two classes read the reply key
// "id" into a field of another name: reviews into db_id, replies into
// replyId, and both write it back under "id".
//
// Records are plain data: one thread at a time, and the lists hand them to
// the main thread whole.
#pragma once

#include <string>
#include <string_view>

#include "service/qv_object.h"

// The nested praise state of a review ("mobileIsPriase").
class QVBookReviewsPraiseAttri : public QVObject {
 public:
  std::string className() const override { return "QVBookReviewsPraiseAttri"; }
  static void registerClass();

  pf::Value priase_;  // flag: the review may still be praised
};

// One review in a list; the base of every list's own review class.
class QVBookReviews : public QVObject {
 public:
  std::string className() const override { return "QVBookReviews"; }
  std::string classWithObjectKey(std::string_view propertyName) const override;
  std::string propertyNameFromDictionaryKey(std::string_view key) const override;
  std::string dictionaryKeyFromPropertyName(std::string_view name) const override;
  static void registerClass();

  pf::Value db_id_;                 // number (reply key "id")
  pf::Value subjectId_;             // number: product id of the book
  pf::Value customerId_;            // number: the author
  pf::Value reviewId_;              // number
  pf::Value reviewType_;            // number: badge of the list cells
  pf::Value title_;                 // text
  pf::Value comment_;               // text
  pf::Value replyCount_;            // number
  pf::Value praiseCount_;           // number
  pf::Value ebook_;                 // text
  pf::Value bookImgUrl_;            // text
  pf::Value bookName_;              // text
  pf::Value bookAuthor_;            // text
  pf::Value bookDesc_;              // text
  pf::Value createTime_;            // number
  pf::Value createTimeString_;      // text
  pf::Value timeStamp_;             // number: milliseconds since 1970
  pf::Value lastUpdateTimeString_;  // text
  pf::Value deviceType_;            // text
  pf::Value cellPosition_;          // number: 1 first, 2 middle, 3 last, 4 only row
  pf::Value priase_;                // flag: true while the user may still praise
  pf::Value mobileIsPriase_;        // QVBookReviewsPraiseAttri
  pf::Value rowIndex_;              // number
};

class QVBookReviewsHot : public QVBookReviews {
 public:
  std::string className() const override { return "QVBookReviewsHot"; }
  static void registerClass();
};

class QVBookReviewsCelebrity : public QVBookReviews {
 public:
  std::string className() const override { return "QVBookReviewsCelebrity"; }
  static void registerClass();

  pf::Value custImg_;        // text
  pf::Value custIntroduce_;  // text
  pf::Value custNickName_;   // text
};

class QVBookReviewsMoreContent : public QVBookReviews {
 public:
  std::string className() const override { return "QVBookReviewsMoreContent"; }
  static void registerClass();

  pf::Value custImg_;        // text
  pf::Value custNickName_;   // text
  pf::Value canShowUser_;    // flag, set by the list
  pf::Value canShowDetail_;  // flag, set by the list
};

class QVBookReviewsPerson : public QVBookReviews {
 public:
  std::string className() const override { return "QVBookReviewsPerson"; }
  static void registerClass();
};

// The review on the detail page ("bookReviewInfo").
class QVBookReivewsDetail : public QVObject {
 public:
  std::string className() const override { return "QVBookReivewsDetail"; }
  static void registerClass();

  pf::Value reviewId_;          // number
  pf::Value title_;             // text
  pf::Value bookName_;          // text
  pf::Value comment_;           // text
  pf::Value timeStamp_;         // number
  pf::Value createTime_;        // number
  pf::Value createTimeString_;  // text
  pf::Value isStar_;            // flag: a celebrity wrote it
  pf::Value isEbook_;           // number
  pf::Value praiseCount_;       // number
  pf::Value replyCount_;        // number
  pf::Value productId_;         // number
  pf::Value customerId_;        // number
  pf::Value custNickName_;      // text
  pf::Value custImgUrl_;        // text
  pf::Value custIntroduce_;     // text
  pf::Value praised_;           // flag
  pf::Value rowIndex_;          // number
  pf::Value score_;             // number: the writer's stars, 0 for none
};

// One reply of a review ("bookReviewReplyInfo").
class QVBookReviewsReply : public QVObject {
 public:
  std::string className() const override { return "QVBookReviewsReply"; }
  std::string propertyNameFromDictionaryKey(std::string_view key) const override;
  std::string dictionaryKeyFromPropertyName(std::string_view name) const override;
  static void registerClass();

  pf::Value reviewId_;          // number
  pf::Value displayId_;         // number
  pf::Value custId_;            // number
  pf::Value custName_;          // text
  pf::Value custImg_;           // text
  pf::Value timeStamp_;         // number
  pf::Value createTime_;        // text
  pf::Value createTimeString_;  // text
  pf::Value replyContent_;      // text
  pf::Value display_floor_;     // number
  pf::Value rowIndex_;          // number
  pf::Value replyId_;           // number (reply key "id")
};

// One user who praised a review ("bookReviewPriaseInfo").
class QVBookReviewsPraise : public QVObject {
 public:
  std::string className() const override { return "QVBookReviewsPraise"; }
  static void registerClass();

  pf::Value custId_;    // number
  pf::Value custImg_;   // text
  pf::Value reviewId_;  // number
  pf::Value rowIndex_;  // number
};

class QVBookCategory : public QVObject {
 public:
  std::string className() const override { return "QVBookCategory"; }
  static void registerClass();

  pf::Value code_;   // text
  pf::Value count_;  // number
  pf::Value name_;   // text
};

// A book on the community's book card ("mobileEbookInfo").
class QVBookReviewsEBook : public QVObject {
 public:
  std::string className() const override { return "QVBookReviewsEBook"; }
  std::string classWithObjectKey(std::string_view propertyName) const override;
  static void registerClass();

  pf::Value author_;          // text
  pf::Value bookName_;        // text
  pf::Value cover_;           // text
  pf::Value imgUrl_;          // text
  pf::Value publishDate_;     // text
  pf::Value score_;           // number
  pf::Value category_;        // text
  pf::Value paperProductId_;  // number
  pf::Value productId_;       // number
  pf::Value publisher_;       // text
  pf::Value freeBook_;        // flag
  pf::Value isBorrow_;        // flag
  pf::Value BookType_;        // number
  pf::Value isbn_;            // text
  pf::Value paperBookPrice_;  // number
  pf::Value price_;           // number
  pf::Value iosPrice_;        // number
  pf::Value desc_;            // text
  pf::Value freeFileSize_;    // number
  pf::Value fullFileSize_;    // number
  pf::Value isFullbook_;      // flag
  pf::Value iapShelfStatus_;  // number
  pf::Value deviceTypeBit_;   // text
  pf::Value mainCategory_;    // QVBookCategory
  pf::Value canSend_;         // flag
  pf::Value EBookState_;      // number
  pf::Value isFavorated_;     // flag
  pf::Value isEbook_;         // number
  pf::Value canShowMore_;     // flag
};

// The book of a more-reviews list ("bookInfo").
class QVBookReviewsMoreBookInfo : public QVBookReviewsEBook {
 public:
  std::string className() const override { return "QVBookReviewsMoreBookInfo"; }
  static void registerClass();
};

class QVBookReviewsSearchResult : public QVObject {
 public:
  std::string className() const override { return "QVBookReviewsSearchResult"; }
  static void registerClass();

  pf::Value bookAuthor_;      // text
  pf::Value bookImgUrl_;      // text
  pf::Value bookName_;        // text
  pf::Value comment_;         // text
  pf::Value isEbook_;         // text (a number elsewhere)
  pf::Value subjectId_;       // number
  pf::Value reviewId_;        // number
  pf::Value cellPosition_;    // number
  pf::Value bookAuthorDesc_;  // text
};

class QVBookReviewsSearchWord : public QVObject {
 public:
  std::string className() const override { return "QVBookReviewsSearchWord"; }
  static void registerClass();

  pf::Value count_;         // number
  pf::Value name_;          // text
  pf::Value countDesc_;     // text
  pf::Value cellPosition_;  // number
};
