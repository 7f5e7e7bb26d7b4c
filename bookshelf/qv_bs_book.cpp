/*
 * Fills a shelf item as either one book or a list of books, and registers its properties by name
 * with the class registry. Both initializers run the base init first and store nothing if it
 * fails.
 */
#include "bookshelf/qv_bs_book.h"

#include "platform/core/class_registry.h"
#include "platform/core/format.h"
#include "platform/core/value.h"

const QVBSBook::Books& QVBSBook::noBooks() {
  // Static because booksArray() hands out a reference, which must outlive the call when no array
  // is set.
  static const Books none;
  return none;
}

bool QVBSBook::initBSBookWithEBook(const pf::Ref<QVEBook>& book) {
  if (!init()) return false;
  eBook_ = book;
  isGrouped_ = false;
  return true;
}

bool QVBSBook::initBSBookWithEBookArray(Books books) {
  if (!init()) return false;
  // Even an empty vector sets the optional, so hasBooksArray() is then true, unlike for a single
  // book.
  booksArray_ = std::move(books);
  isGrouped_ = true;
  return true;
}

std::string QVBSBook::description() const {
  // An unset name or array is passed as a nil value, which keeps it distinct from an empty string
  // or list.
  pf::Value name = groupName_ ? pf::Value(*groupName_) : pf::Value();
  pf::Value books;
  if (booksArray_) {
    pf::Array list;
    for (const auto& book : *booksArray_) list.add(pf::Value(book));
    books = pf::Value(list);
  }
  return pf::format("[Name %@ Book %@ BooksArray %@ Grouped %d ]", name, pf::Value(eBook_), books,
                    isGrouped_);
}

void QVBSBook::registerClass() {
  pf::ClassBuilder<QVBSBook>("QVBSBook")
      .property("operationTime", &QVBSBook::operationTime, &QVBSBook::setOperationTime)
      .property("groupId", &QVBSBook::groupId, &QVBSBook::setGroupId)
      .property("isGrouped", &QVBSBook::isGrouped, &QVBSBook::setIsGrouped)
      .property(
          "groupName",
          [](const QVBSBook& item) { return item.groupName_ ? pf::Value(*item.groupName_) : pf::Value(); },
          [](QVBSBook& item, const pf::Value& value) {
            // Nil clears the name, so the getter above gives nil back; the explicit optional type
            // lets both branches of the conditional agree.
            item.groupName_ = value.isNil() ? std::nullopt : std::optional<pf::String>(value.stringValue());
          },
          {.type = "NSString", .copy = true})
      .property("eBook", &QVBSBook::eBook, &QVBSBook::setEBook)
      .property("editing", &QVBSBook::editing, &QVBSBook::setEditing)
      .property("isDownloading", &QVBSBook::isDownloading, &QVBSBook::setIsDownloading)
      .property("isDownloadFinished", &QVBSBook::isDownloadFinished, &QVBSBook::setIsDownloadFinished)
      .property("isPaused", &QVBSBook::isPaused, &QVBSBook::setIsPaused)
      .property("isSelected", &QVBSBook::isSelected, &QVBSBook::setIsSelected)
      .property("isStealed", &QVBSBook::isStealed, &QVBSBook::setIsStealed)
      .commit();
}
