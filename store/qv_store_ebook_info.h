// QVStoreEbookInfo: one e-book as the store describes it, in the book-detail
// reply (under "ebook") and in the cart's entries, with its category record
// QVStoreEBookCategory. Both are filled by key from reply dictionaries (the
// key is the field's name); a new record holds "" in every text field, 0 in
// every number field and nothing in the two lists and `mainCategory`.
//
// Of the nested values only "categories" (dictionaries become category
// records; texts and numbers are kept as they come), "deviceTypes" (texts and
// numbers) and "mainCategory" (one category record) are taken over; any
// other nested dictionary or list is left out.
//
// The two conversions make the shelf record of a book being taken onto the
// shelf; the caller stores or downloads it. Plain data, one thread at a time.
#pragma once

#include <string>
#include <string_view>

#include "model/qv_ebook.h"
#include "service/qv_object.h"

class QVStoreEBookCategory : public QVObject {
 public:
  std::string className() const override { return "QVStoreEBookCategory"; }
  static void registerClass();

  pf::Value code_;   // text
  pf::Value count_;  // number: books filed under it
  pf::Value name_;   // text
};

class QVStoreEbookInfo : public QVObject {
 public:
  std::string className() const override { return "QVStoreEbookInfo"; }
  std::string classWithObjectKey(std::string_view propertyName) const override;
  static void registerClass();

  // A new, unsaved shelf record of this book: identity, names, cover and
  // borrowing figures carried over, a whole book (type 1) whenever
  // `isFullbook` holds a value, download started (state 1, progress 0), in no
  // group, stamped now, of the store's kind (importType as buildEbook gives
  // it). Author, description, user and the new-book mark stay empty.
  pf::Ref<QVEBook> convertToQVEbook() const;
  // The same for a book bought through the App Store (`appStore` 1).
  pf::Ref<QVEBook> AppstoreBookconvertToQVEbook() const;

  // The main category, when the reply named one.
  pf::Ref<QVStoreEBookCategory> mainCategory() const { return mainCategory_.object<QVStoreEBookCategory>(); }

  // Texts.
  pf::Value appropriateForAge_;
  pf::Value author_;
  pf::Value bookName_;
  pf::Value category_;  // the shelf category id, decimal text
  pf::Value categoryType_;
  pf::Value imgUrl_;
  pf::Value desc_;
  pf::Value editorRecommend_;
  pf::Value fileType_;
  pf::Value firstPromoModel_;
  pf::Value honor_;     // star rating, decimal text
  pf::Value iosPrice_;  // fen, decimal text
  pf::Value isbn_;
  pf::Value language_;
  pf::Value price_;
  pf::Value productId_;
  pf::Value promoPicUrl_;
  pf::Value publishDate_;
  pf::Value publisher_;
  pf::Value salePrice_;
  pf::Value translator_;
  pf::Value uid_;
  // Numbers.
  pf::Value borrowDuration_;  // in the reply's unit, carried unchanged
  pf::Value createdTime_;     // likewise
  pf::Value freeBook_;
  pf::Value freeEpubSize_;
  pf::Value freeFileSize_;
  pf::Value fullEpubSize_;
  pf::Value fullFileSize_;
  pf::Value isBorrow_;
  pf::Value isFullbook_;
  pf::Value isReadBook_;
  pf::Value paperBookPrice_;  // fen
  pf::Value paperProductId_;
  pf::Value vendorId_;
  pf::Value wordsNum_;        // text, as shown
  pf::Value iapShelfStatus_;
  // Lists and the nested record.
  pf::Value categories_;    // QVStoreEBookCategory, texts, numbers
  pf::Value deviceTypes_;   // texts
  pf::Value mainCategory_;  // QVStoreEBookCategory

 private:
  pf::Ref<QVEBook> shelfRecord() const;
};
