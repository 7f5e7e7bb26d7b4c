/*
 * Ties the members of the two reply records to their key names and turns a book's info into a cart
 * entry. The nested e-book's class name is given twice, in classWithObjectKey and in
 * registerClass, so a rename has to change both. The cart entry is read from the e-book by key
 * name, not by member.
 */
#include "store/qv_store_book_info_model.h"

std::string QVStoreBookInfoModel::classWithObjectKey(std::string_view propertyName) const {
  return propertyName == "ebook" ? std::string("QVStoreEbookInfo") : std::string();
}

void QVStoreBookInfoModel::registerClass() {
  QVObjectClassBuilder<QVStoreBookInfoModel>("QVStoreBookInfoModel")
      .number("borrowDuration", &QVStoreBookInfoModel::borrowDuration_)
      .number("createDate", &QVStoreBookInfoModel::createDate_)
      .number("isBorrow", &QVStoreBookInfoModel::isBorrow_)
      .number("isBuy", &QVStoreBookInfoModel::isBuy_)
      .number("picNum", &QVStoreBookInfoModel::picNum_)
      .text("permissionAndFileTypeKey", &QVStoreBookInfoModel::permissionAndFileTypeKey_)
      .text("permissionAndFileTypeMsg", &QVStoreBookInfoModel::permissionAndFileTypeMsg_)
      .text("systemDate", &QVStoreBookInfoModel::systemDate_)
      .text("currentDate", &QVStoreBookInfoModel::currentDate_)
      .text("authorformat", &QVStoreBookInfoModel::authorformat_)
      .typed("ebook", &QVStoreBookInfoModel::ebook_, "QVStoreEbookInfo")
      .commit();
}

pf::Dictionary QVStoreBookInfoModel::getBookStoreeBookInfo() const {
  // A missing e-book gives the starting values too: the cart reads every
  // key of an entry without asking whether it is there.
  pf::Ref<QVStoreEbookInfo> book = ebook();
  if (!book) book = pf::make<QVStoreEbookInfo>();
  pf::Dictionary entry;
  // The entry takes its key order from kCartKeys. A key added to that array must also be one that
  // QVStoreEbookInfo can be read by.
  for (const char* key : kCartKeys) entry.set(key, book->valueForKeyPath(key));
  return entry;
}

// The counts are registered with field and not number because they are int32_t members, not
// pf::Value. The "ebook" here is a number, so this record needs no nested class.
void QVStoreBookReviewModel::registerClass() {
  QVObjectClassBuilder<QVStoreBookReviewModel>("QVStoreBookReviewModel")
      .text("comment", &QVStoreBookReviewModel::comment_)
      .text("createTimeString", &QVStoreBookReviewModel::createTimeString_)
      .text("custImg", &QVStoreBookReviewModel::custImg_)
      .text("custNickName", &QVStoreBookReviewModel::custNickName_)
      .number("createTime", &QVStoreBookReviewModel::createTime_)
      .number("customerId", &QVStoreBookReviewModel::customerId_)
      .number("ebook", &QVStoreBookReviewModel::ebook_)
      .number("reviewId", &QVStoreBookReviewModel::reviewId_)
      .field("recommendCount", &QVStoreBookReviewModel::recommendCount_)
      .field("starCount", &QVStoreBookReviewModel::starCount_)
      .commit();
}
