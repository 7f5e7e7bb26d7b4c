// The book detail's two reply records.
//
// QVStoreBookInfoModel is the "data" of a "getBookInfo" reply: the store
// e-book under "ebook" with the logged-in user's rights to it. The rights are
// read together: isBuy 1 and isBorrow 0 bought; both 1 borrowed (from
// `createDate` for `borrowDuration`, both in milliseconds); isBuy 0 and
// isBorrow 1 a borrowing on offer for `borrowDuration`; both 0 no right.
// `systemDate` (milliseconds as decimal text) is the server's "now" for
// every remaining-time sum; an absent one counts as 0. Only "ebook" becomes a
// nested record; objects under any other key stay out.
//
// QVStoreBookReviewModel is one review of a "bookInfoGetBookReview" reply.
// Its two counts are plain integers, which records do not fill from replies:
// they are carried for whoever sets them.
//
// Plain data, one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/value.h"
#include "service/qv_object.h"
#include "store/qv_store_ebook_info.h"

class QVStoreBookInfoModel : public QVObject {
 public:
  // The keys of a cart entry, in the order they are written.
  static constexpr const char* kCartKeys[] = {"author",       "bookName",     "imgUrl",       "fileType",
                                              "honor",        "iosPrice",     "isbn",         "price",
                                              "productId",    "publishDate",  "freeEpubSize", "freeFileSize",
                                              "fullEpubSize", "fullFileSize"};

  std::string className() const override { return "QVStoreBookInfoModel"; }
  std::string classWithObjectKey(std::string_view propertyName) const override;
  static void registerClass();

  // The cart entry of the book: the e-book's values under the fourteen keys
  // above, every one present (texts "" and sizes 0 where the reply sent
  // none, or when there is no e-book at all).
  pf::Dictionary getBookStoreeBookInfo() const;

  pf::Ref<QVStoreEbookInfo> ebook() const { return ebook_.object<QVStoreEbookInfo>(); }
  bool isBuy() const { return isBuy_.boolValue(); }
  bool isBorrow() const { return isBorrow_.boolValue(); }

  pf::Value borrowDuration_;  // number, ms
  pf::Value createDate_;      // number, ms since 1970; 0 while not borrowed
  pf::Value isBorrow_;        // number read as a boolean
  pf::Value isBuy_;           // number read as a boolean
  pf::Value picNum_;          // number
  pf::Value permissionAndFileTypeKey_;  // text
  pf::Value permissionAndFileTypeMsg_;  // text
  pf::Value systemDate_;      // text, ms since 1970
  pf::Value currentDate_;     // text
  pf::Value authorformat_;    // text: names separated by ";"
  pf::Value ebook_;           // QVStoreEbookInfo
};

class QVStoreBookReviewModel : public QVObject {
 public:
  std::string className() const override { return "QVStoreBookReviewModel"; }
  static void registerClass();

  pf::Value comment_;           // texts
  pf::Value createTimeString_;
  pf::Value custImg_;
  pf::Value custNickName_;
  pf::Value createTime_;        // numbers
  pf::Value customerId_;
  pf::Value ebook_;             // the reviewed book's product id
  pf::Value reviewId_;
  int32_t recommendCount_ = 0;
  int32_t starCount_ = 0;
};
