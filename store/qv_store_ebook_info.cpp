/*
 * Describes the store's e-book and category objects to the class builder, key by key, and turns a
 * store e-book into a record for the shelf. The registrations tie each key to a member and a kind,
 * while classWithObjectKey names the class of nested objects. Both conversions go through
 * shelfRecord, so a change there reaches ordinary and App Store books alike.
 */
#include "store/qv_store_ebook_info.h"

#include "platform/core/value.h"

void QVStoreEBookCategory::registerClass() {
  QVObjectClassBuilder<QVStoreEBookCategory>("QVStoreEBookCategory")
      .text("code", &QVStoreEBookCategory::code_)
      .number("count", &QVStoreEBookCategory::count_)
      .text("name", &QVStoreEBookCategory::name_)
      .commit();
}

// Tells what the nested properties hold. The two lists are registered without an element class, so
// theirs is named only here; mainCategory is also named in its registration, and the two names
// must agree. Any other property gives an empty string.
std::string QVStoreEbookInfo::classWithObjectKey(std::string_view propertyName) const {
  if (propertyName == "categories" || propertyName == "mainCategory") return "QVStoreEBookCategory";
  if (propertyName == "deviceTypes") return "NSString";
  return {};
}

void QVStoreEbookInfo::registerClass() {
  // The kind follows the key, not the look of the value: price, salePrice and iosPrice are texts
  // while paperBookPrice is a number, and productId is text while paperProductId is a number.
  // Nothing is handed over until commit, which therefore ends the chain.
  QVObjectClassBuilder<QVStoreEbookInfo>("QVStoreEbookInfo")
      .text("appropriateForAge", &QVStoreEbookInfo::appropriateForAge_)
      .text("author", &QVStoreEbookInfo::author_)
      .text("bookName", &QVStoreEbookInfo::bookName_)
      .text("category", &QVStoreEbookInfo::category_)
      .text("categoryType", &QVStoreEbookInfo::categoryType_)
      .text("imgUrl", &QVStoreEbookInfo::imgUrl_)
      .text("desc", &QVStoreEbookInfo::desc_)
      .text("editorRecommend", &QVStoreEbookInfo::editorRecommend_)
      .text("fileType", &QVStoreEbookInfo::fileType_)
      .text("firstPromoModel", &QVStoreEbookInfo::firstPromoModel_)
      .text("honor", &QVStoreEbookInfo::honor_)
      .text("iosPrice", &QVStoreEbookInfo::iosPrice_)
      .text("isbn", &QVStoreEbookInfo::isbn_)
      .text("language", &QVStoreEbookInfo::language_)
      .text("price", &QVStoreEbookInfo::price_)
      .text("productId", &QVStoreEbookInfo::productId_)
      .text("promoPicUrl", &QVStoreEbookInfo::promoPicUrl_)
      .text("publishDate", &QVStoreEbookInfo::publishDate_)
      .text("publisher", &QVStoreEbookInfo::publisher_)
      .text("salePrice", &QVStoreEbookInfo::salePrice_)
      .text("translator", &QVStoreEbookInfo::translator_)
      .text("uid", &QVStoreEbookInfo::uid_)
      .number("borrowDuration", &QVStoreEbookInfo::borrowDuration_)
      .number("createdTime", &QVStoreEbookInfo::createdTime_)
      .number("freeBook", &QVStoreEbookInfo::freeBook_)
      .number("freeEpubSize", &QVStoreEbookInfo::freeEpubSize_)
      .number("freeFileSize", &QVStoreEbookInfo::freeFileSize_)
      .number("fullEpubSize", &QVStoreEbookInfo::fullEpubSize_)
      .number("fullFileSize", &QVStoreEbookInfo::fullFileSize_)
      .number("isBorrow", &QVStoreEbookInfo::isBorrow_)
      .number("isFullbook", &QVStoreEbookInfo::isFullbook_)
      .number("isReadBook", &QVStoreEbookInfo::isReadBook_)
      .number("paperBookPrice", &QVStoreEbookInfo::paperBookPrice_)
      .number("paperProductId", &QVStoreEbookInfo::paperProductId_)
      .number("vendorId", &QVStoreEbookInfo::vendorId_)
      .text("wordsNum", &QVStoreEbookInfo::wordsNum_)
      .number("iapShelfStatus", &QVStoreEbookInfo::iapShelfStatus_)
      .list("categories", &QVStoreEbookInfo::categories_)
      .list("deviceTypes", &QVStoreEbookInfo::deviceTypes_)
      .typed("mainCategory", &QVStoreEbookInfo::mainCategory_, "QVStoreEBookCategory")
      .commit();
}

// Makes a new record on each call, stamped with the time of that call, so converting the same book
// twice gives two separate objects. The store object itself is left unchanged.
pf::Ref<QVEBook> QVStoreEbookInfo::shelfRecord() const {
  // The plain record: every field not set here stays 0 or empty, but for
  // the kind every store record the app makes carries (buildEbook's), which
  // the readers and the sync tell store books by.
  auto book = pf::make<QVEBook>();
  book->setImportType(QVEBook::kImportTypeBuilt);
  // The store's product id becomes the record's book id, passed on as text, so a long one such as
  // 12345678901 is not narrowed on the way. The publisher, publishing date and image address
  // likewise go into fields of other names.
  book->setBookId(productId_.stringValue());
  book->setName(bookName_.stringValue());
  book->setPress(publisher_.stringValue());
  book->setPTime(publishDate_.stringValue());
  book->setCover(imgUrl_.stringValue());
  // Whether the flag is there, not what it says: a store e-book starts with
  // 0 in it, so every one becomes a whole book.
  if (!isFullbook_.isNil()) book->setType(1);
  // Seconds since 1970. The operation time below reads the clock again, so it can differ slightly
  // from this one; don't rely on the two being equal.
  book->setDownloadTime(pf::Date::now().timeIntervalSince1970());
  // The record starts out as requested with no progress. This only sets the state; no download is
  // started here.
  book->setDownloadState(QVEBook::kDownloadRequested);
  book->setDownloadProgress(0);
  book->setOperationTime(pf::Date::now().timeIntervalSince1970());
  // The text's leading integer; 0 for "" and for what is no number.
  book->setCategoryId(category_.intValue());
  // Has to be set explicitly, because a field left alone would be 0 and not -1.
  book->setGroupId(-1);
  book->setImported(0);
  // Both borrow values are copied whatever isBorrow_ says, as that flag is not read here.
  book->setBorrowDuration(borrowDuration_.doubleValue());
  book->setBorrowCreateTime(createdTime_.doubleValue());
  return book;
}

// Leaves the App Store mark unset, which is the only difference from the conversion below.
pf::Ref<QVEBook> QVStoreEbookInfo::convertToQVEbook() const { return shelfRecord(); }

pf::Ref<QVEBook> QVStoreEbookInfo::AppstoreBookconvertToQVEbook() const {
  auto book = shelfRecord();
  // Set after the shared record is complete, so everything else is filled in just as for an
  // ordinary store book.
  book->setAppStore(1);
  return book;
}
