/*
 * Describes two book records to the object registry, tying each property name to the member that
 * holds its value. QVDBBook is registered as a child of QVBook and inherits its primary key and
 * its key translation. The registerClass methods work on the classes and need no book object.
 */
#include "service/qv_book.h"

// On import "id" becomes "productDbId", while a key such as "cover" passes through unchanged; a
// reply key needs a case here only when its property name differs.
std::string QVBook::propertyNameFromDictionaryKey(std::string_view key) const {
  return key == "id" ? std::string("productDbId") : std::string(key);
}

// Undoes propertyNameFromDictionaryKey for export; change the two together, or a value read from
// "id" would go out under another key.
std::string QVBook::dictionaryKeyFromPropertyName(std::string_view name) const {
  return name == "productDbId" ? std::string("id") : std::string(name);
}

// The quoted names are what the key translation above yields, so "productDbId" must be spelled
// alike in all three methods.
void QVBook::registerClass() {
  QVObjectClassBuilder<QVBook, QVObject>("QVBook")
      .number("productDbId", &QVBook::productDbId_)
      .number("productId", &QVBook::productId_)
      .text("cover", &QVBook::cover_)
      .text("bookName", &QVBook::bookName_)
      .number("honor", &QVBook::honor_)
      .number("commentCount", &QVBook::commentCount_)
      .text("author", &QVBook::author_)
      .text("publishDate", &QVBook::publishDate_)
      .text("publisher", &QVBook::publisher_)
      .text("desc", &QVBook::desc_)
      .number("isbn", &QVBook::isbn_)
      .number("paperBookPrice", &QVBook::paperBookPrice_)
      .number("iosPrice", &QVBook::iosPrice_)
      .number("allReadingState", &QVBook::allReadingState_)
      .number("testReadingState", &QVBook::testReadingState_)
      .number("buyingState", &QVBook::buyingState_)
      .number("fullEpubSize", &QVBook::fullEpubSize_)
      .number("freeEpubSize", &QVBook::freeEpubSize_)
      .number("freeBook", &QVBook::freeBook_)
      .text("categoryName", &QVBook::categoryName_)
      .number("categoryId", &QVBook::categoryId_)
      .text("editorRecommend", &QVBook::editorRecommend_)
      .text("price", &QVBook::price_)
      .number("saleQutity", &QVBook::saleQutity_)
      .number("riseNum", &QVBook::riseNum_)
      .number("commentQutity", &QVBook::commentQutity_)
      .text("imgUrl", &QVBook::imgUrl_)
      .number("isBorrow", &QVBook::isBorrow_)
      .commit();
}

// The name "price" is registered again here, bound to dbPrice_ as a number, so a QVDBBook holds
// that member beside the inherited price_.
void QVDBBook::registerClass() {
  QVObjectClassBuilder<QVDBBook, QVBook>("QVDBBook")
      .list("categories", &QVDBBook::categories_)
      .text("category", &QVDBBook::category_)
      .text("categoryType", &QVDBBook::categoryType_)
      .number("createdTime", &QVDBBook::createdTime_)
      .text("fileType", &QVDBBook::fileType_)
      .text("firstPromoModel", &QVDBBook::firstPromoModel_)
      .number("freeFileSize", &QVDBBook::freeFileSize_)
      .number("fullFileSize", &QVDBBook::fullFileSize_)
      .number("isFullbook", &QVDBBook::isFullbook_)
      .number("isReadBook", &QVDBBook::isReadBook_)
      .text("language", &QVDBBook::language_)
      .typed("mainCategory", &QVDBBook::mainCategory_, "QVReadBookCategory")
      .number("paperProductId", &QVDBBook::paperProductId_)
      .number("price", &QVDBBook::dbPrice_)
      .text("promoPicUrl", &QVDBBook::promoPicUrl_)
      .number("salePrice", &QVDBBook::salePrice_)
      .text("translator", &QVDBBook::translator_)
      .text("uid", &QVDBBook::uid_)
      .number("vendorId", &QVDBBook::vendorId_)
      .text("appropriateForAge", &QVDBBook::appropriateForAge_)
      .commit();
}
