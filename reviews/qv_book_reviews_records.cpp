/*
 * Ties the fields of the community's records to property names, so that the shared QVObject code
 * can fill, export, archive and copy them without code per class. Each registerClass hands a
 * builder the class name, the record class it extends, if there is one, and the kind of each
 * field: number, text or a nested record of a named class. Filling goes from reply key through
 * propertyNameFromDictionaryKey to the field, and export comes back through
 * dictionaryKeyFromPropertyName, so a class that overrides one needs the matching other. A class
 * must be registered before it can be looked up by name.
 */
#include "reviews/qv_book_reviews_records.h"

namespace {

// "id" in the reply is `field` in the record, and back.
std::string fromReplyKey(std::string_view key, const char* field) {
  // With "db_id" as the field, "id" becomes "db_id", while "title" and "reviewId" come back
  // unchanged.
  return key == "id" ? std::string(field) : std::string(key);
}

std::string toReplyKey(std::string_view name, const char* field) {
  // Undoes fromReplyKey: "db_id" goes out as "id". A class using this pair must not register a
  // property called "id" as well, or two values would be written under one key.
  return name == field ? std::string("id") : std::string(name);
}

}  // namespace

void QVBookReviewsPraiseAttri::registerClass() {
  // This string has to equal the one in className and classWithObjectKey, because classes are
  // looked up by it.
  QVObjectClassBuilder<QVBookReviewsPraiseAttri>("QVBookReviewsPraiseAttri")
      .number("priase", &QVBookReviewsPraiseAttri::priase_)
      .commit();
}

std::string QVBookReviews::classWithObjectKey(std::string_view propertyName) const {
  // Asked with a property name, not a reply key. Only mobileIsPriase holds a record here; a null
  // or a plain 1 in its place leaves the field nil.
  return propertyName == "mobileIsPriase" ? std::string("QVBookReviewsPraiseAttri") : std::string();
}

std::string QVBookReviews::propertyNameFromDictionaryKey(std::string_view key) const {
  // The review subclasses inherit this, so "id" reaches db_id in them too. reviewId has its own
  // key: an element with just "id" 7 gives db_id 7 and reviewId 0.
  return fromReplyKey(key, "db_id");
}

std::string QVBookReviews::dictionaryKeyFromPropertyName(std::string_view name) const {
  return toReplyKey(name, "db_id");
}

void QVBookReviews::registerClass() {
  using R = QVBookReviews;
  // Apart from db_id, each string is both the property name and the reply key, so its spelling,
  // "priase" included, has to match the reply. That name occurs twice, on the review itself and
  // inside mobileIsPriase, as two independent values.
  QVObjectClassBuilder<R>("QVBookReviews")
      .number("db_id", &R::db_id_)
      .number("subjectId", &R::subjectId_)
      .number("customerId", &R::customerId_)
      .number("reviewId", &R::reviewId_)
      .number("reviewType", &R::reviewType_)
      .text("title", &R::title_)
      .text("comment", &R::comment_)
      .number("replyCount", &R::replyCount_)
      .number("praiseCount", &R::praiseCount_)
      .text("ebook", &R::ebook_)
      .text("bookImgUrl", &R::bookImgUrl_)
      .text("bookName", &R::bookName_)
      .text("bookAuthor", &R::bookAuthor_)
      .text("bookDesc", &R::bookDesc_)
      .number("createTime", &R::createTime_)
      .text("createTimeString", &R::createTimeString_)
      .number("timeStamp", &R::timeStamp_)
      .text("lastUpdateTimeString", &R::lastUpdateTimeString_)
      .text("deviceType", &R::deviceType_)
      .number("cellPosition", &R::cellPosition_)
      .number("priase", &R::priase_)
      .typed("mobileIsPriase", &R::mobileIsPriase_, "QVBookReviewsPraiseAttri")
      .number("rowIndex", &R::rowIndex_)
      .commit();
}

void QVBookReviewsHot::registerClass() {
  // There are no fields of its own: the second template argument brings in those of QVBookReviews.
  // The registration is still needed for the class to be found and created under its own name.
  QVObjectClassBuilder<QVBookReviewsHot, QVBookReviews>("QVBookReviewsHot").commit();
}

void QVBookReviewsCelebrity::registerClass() {
  using R = QVBookReviewsCelebrity;
  QVObjectClassBuilder<R, QVBookReviews>("QVBookReviewsCelebrity")
      .text("custImg", &R::custImg_)
      .text("custIntroduce", &R::custIntroduce_)
      .text("custNickName", &R::custNickName_)
      .commit();
}

void QVBookReviewsMoreContent::registerClass() {
  using R = QVBookReviewsMoreContent;
  // The two canShow flags are set by the list, yet registered like reply fields, so exports and
  // copies carry them along.
  QVObjectClassBuilder<R, QVBookReviews>("QVBookReviewsMoreContent")
      .text("custImg", &R::custImg_)
      .text("custNickName", &R::custNickName_)
      .number("canShowUser", &R::canShowUser_)
      .number("canShowDetail", &R::canShowDetail_)
      .commit();
}

void QVBookReviewsPerson::registerClass() {
  QVObjectClassBuilder<QVBookReviewsPerson, QVBookReviews>("QVBookReviewsPerson").commit();
}

void QVBookReivewsDetail::registerClass() {
  using R = QVBookReivewsDetail;
  // This class does not derive from QVBookReviews, so the common names are listed again and "id"
  // is not mapped. Some keys differ from the list records as well: the avatar is custImgUrl, not
  // custImg, and the praise flag is praised, not priase.
  QVObjectClassBuilder<R>("QVBookReivewsDetail")
      .number("reviewId", &R::reviewId_)
      .text("title", &R::title_)
      .text("bookName", &R::bookName_)
      .text("comment", &R::comment_)
      .number("timeStamp", &R::timeStamp_)
      .number("createTime", &R::createTime_)
      .text("createTimeString", &R::createTimeString_)
      .number("isStar", &R::isStar_)
      .number("isEbook", &R::isEbook_)
      .number("praiseCount", &R::praiseCount_)
      .number("replyCount", &R::replyCount_)
      .number("productId", &R::productId_)
      .number("customerId", &R::customerId_)
      .text("custNickName", &R::custNickName_)
      .text("custImgUrl", &R::custImgUrl_)
      .text("custIntroduce", &R::custIntroduce_)
      .number("praised", &R::praised_)
      .number("rowIndex", &R::rowIndex_)
      .number("score", &R::score_)
      .commit();
}

std::string QVBookReviewsReply::propertyNameFromDictionaryKey(std::string_view key) const {
  // Here "id" 9 lands in replyId, and reviewId again keeps its own key.
  return fromReplyKey(key, "replyId");
}

std::string QVBookReviewsReply::dictionaryKeyFromPropertyName(std::string_view name) const {
  return toReplyKey(name, "replyId");
}

void QVBookReviewsReply::registerClass() {
  using R = QVBookReviewsReply;
  // createTime is a text here but a number in QVBookReviews and the detail record.
  QVObjectClassBuilder<R>("QVBookReviewsReply")
      .number("reviewId", &R::reviewId_)
      .number("displayId", &R::displayId_)
      .number("custId", &R::custId_)
      .text("custName", &R::custName_)
      .text("custImg", &R::custImg_)
      .number("timeStamp", &R::timeStamp_)
      .text("createTime", &R::createTime_)
      .text("createTimeString", &R::createTimeString_)
      .text("replyContent", &R::replyContent_)
      .number("display_floor", &R::display_floor_)
      .number("rowIndex", &R::rowIndex_)
      .number("replyId", &R::replyId_)
      .commit();
}

void QVBookReviewsPraise::registerClass() {
  using R = QVBookReviewsPraise;
  // QVBookReviewsPraiseView reads custImg as the avatar's address and rowIndex to choose the
  // default picture.
  QVObjectClassBuilder<R>("QVBookReviewsPraise")
      .number("custId", &R::custId_)
      .text("custImg", &R::custImg_)
      .number("reviewId", &R::reviewId_)
      .number("rowIndex", &R::rowIndex_)
      .commit();
}

void QVBookCategory::registerClass() {
  // A count sent as the text "3" is stored as the number 3.
  QVObjectClassBuilder<QVBookCategory>("QVBookCategory")
      .text("code", &QVBookCategory::code_)
      .number("count", &QVBookCategory::count_)
      .text("name", &QVBookCategory::name_)
      .commit();
}

std::string QVBookReviewsEBook::classWithObjectKey(std::string_view propertyName) const {
  // QVBookReviewsMoreBookInfo inherits this answer. The similar category property is plain text
  // and gets no class.
  return propertyName == "mainCategory" ? std::string("QVBookCategory") : std::string();
}

void QVBookReviewsEBook::registerClass() {
  using R = QVBookReviewsEBook;
  // BookType and EBookState begin with a capital, unlike the other names, and must keep it to
  // match their keys.
  QVObjectClassBuilder<R>("QVBookReviewsEBook")
      .text("author", &R::author_)
      .text("bookName", &R::bookName_)
      .text("cover", &R::cover_)
      .text("imgUrl", &R::imgUrl_)
      .text("publishDate", &R::publishDate_)
      .number("score", &R::score_)
      .text("category", &R::category_)
      .number("paperProductId", &R::paperProductId_)
      .number("productId", &R::productId_)
      .text("publisher", &R::publisher_)
      .number("freeBook", &R::freeBook_)
      .number("isBorrow", &R::isBorrow_)
      .number("BookType", &R::BookType_)
      .text("isbn", &R::isbn_)
      .number("paperBookPrice", &R::paperBookPrice_)
      .number("price", &R::price_)
      .number("iosPrice", &R::iosPrice_)
      .text("desc", &R::desc_)
      .number("freeFileSize", &R::freeFileSize_)
      .number("fullFileSize", &R::fullFileSize_)
      .number("isFullbook", &R::isFullbook_)
      .number("iapShelfStatus", &R::iapShelfStatus_)
      .text("deviceTypeBit", &R::deviceTypeBit_)
      .typed("mainCategory", &R::mainCategory_, "QVBookCategory")
      .number("canSend", &R::canSend_)
      .number("EBookState", &R::EBookState_)
      .number("isFavorated", &R::isFavorated_)
      .number("isEbook", &R::isEbook_)
      .number("canShowMore", &R::canShowMore_)
      .commit();
}

void QVBookReviewsMoreBookInfo::registerClass() {
  // It holds the same fields as its base, but under its own name, so an archived record comes back
  // as this class.
  QVObjectClassBuilder<QVBookReviewsMoreBookInfo, QVBookReviewsEBook>("QVBookReviewsMoreBookInfo")
      .commit();
}

void QVBookReviewsSearchResult::registerClass() {
  using R = QVBookReviewsSearchResult;
  // isEbook is a text here and a number in the book and detail records: 98 in a reply is kept as
  // "98".
  QVObjectClassBuilder<R>("QVBookReviewsSearchResult")
      .text("bookAuthor", &R::bookAuthor_)
      .text("bookImgUrl", &R::bookImgUrl_)
      .text("bookName", &R::bookName_)
      .text("comment", &R::comment_)
      .text("isEbook", &R::isEbook_)
      .number("subjectId", &R::subjectId_)
      .number("reviewId", &R::reviewId_)
      .number("cellPosition", &R::cellPosition_)
      .text("bookAuthorDesc", &R::bookAuthorDesc_)
      .commit();
}

void QVBookReviewsSearchWord::registerClass() {
  using R = QVBookReviewsSearchWord;
  // count and countDesc are filled separately; neither is derived from the other here.
  QVObjectClassBuilder<R>("QVBookReviewsSearchWord")
      .number("count", &R::count_)
      .text("name", &R::name_)
      .text("countDesc", &R::countDesc_)
      .number("cellPosition", &R::cellPosition_)
      .commit();
}
