/*
 * Describes the two cloud shelf records to the class registry, pairing each property name with its
 * getter and setter, so that generic code can read and write them without knowing their types. The
 * book's description walks that same list, so a property added to the registration appears in the
 * dump with no further change. Registration therefore has to come before the dump is of use.
 */
#include "model/qv_cloud_book.h"

#include "platform/core/class_registry.h"
#include "platform/core/value.h"

// Each property adds a newline, two spaces, its name, " = ", the description of its value and a
// semicolon. The newline comes first, so the closing brace lands on its own line even when there
// are no properties.
std::string QVBSCloudBook::description() const {
  std::string out = "QVBSCloudBook {";
  // Without class information the loop is skipped and the result is just the heading and the
  // closing brace, not a failure.
  if (const pf::ClassInfo* cls = pf::classOf(*this)) {
    for (const auto& property : cls->properties()) {
      out += "\n  " + property.name() + " = " + property.get(*this).description() + ";";
    }
  }
  return out + "\n}";
}

void QVBSCloudBook::registerClass() {
  using B = QVBSCloudBook;
  // Given to the text properties only; numbers and flags are registered without it. A new
  // pf::String property should follow suit.
  const pf::PropertyOptions copied{.copy = true};
  // The quoted names are separate from the C++ members: renaming a getter leaves the registered
  // name as it was, while editing the string changes the name that the dump prints and that users
  // of the registry see. A new property needs its declaration in the header and a line here at the
  // same position.
  pf::ClassBuilder<B>("QVBSCloudBook")
      .property("_id", &B::_id, &B::set_id)
      .property("bookID", &B::bookID, &B::setBookID, copied)
      .property("bookName", &B::bookName, &B::setBookName, copied)
      .property("bookCover", &B::bookCover, &B::setBookCover, copied)
      .property("bookScore", &B::bookScore, &B::setBookScore)
      .property("commentCount", &B::commentCount, &B::setCommentCount)
      .property("bookAuthor", &B::bookAuthor, &B::setBookAuthor, copied)
      .property("publishDate", &B::publishDate, &B::setPublishDate, copied)
      .property("publisher", &B::publisher, &B::setPublisher, copied)
      .property("bookDescription", &B::bookDescription, &B::setBookDescription, copied)
      .property("bookISBN", &B::bookISBN, &B::setBookISBN, copied)
      .property("paperPrice", &B::paperPrice, &B::setPaperPrice)
      .property("ebookPrice", &B::ebookPrice, &B::setEbookPrice)
      .property("isBuy", &B::isBuy, &B::setIsBuy)
      .property("fullFileSize", &B::fullFileSize, &B::setFullFileSize)
      .property("freeFileSize", &B::freeFileSize, &B::setFreeFileSize)
      .property("isFree", &B::isFree, &B::setIsFree)
      .property("categoryName", &B::categoryName, &B::setCategoryName, copied)
      .property("categoryID", &B::categoryID, &B::setCategoryID)
      .property("editorRecommend", &B::editorRecommend, &B::setEditorRecommend, copied)
      .property("createTime", &B::createTime, &B::setCreateTime)
      .property("downloadState", &B::downloadState, &B::setDownloadState)
      .property("isBorrow", &B::isBorrow, &B::setIsBorrow)
      .property("relationType", &B::relationType, &B::setRelationType)
      .property("borrowCreateDate", &B::borrowCreateDate, &B::setBorrowCreateDate)
      .property("borrowDuration", &B::borrowDuration, &B::setBorrowDuration)
      .property("isBorrowExpired", &B::isBorrowExpired, &B::setIsBorrowExpired)
      .property("bookA", &B::bookA, &B::setBookA, copied)
      .property("bookB", &B::bookB, &B::setBookB, copied)
      .property("bookC", &B::bookC, &B::setBookC, copied)
      .property("bookD", &B::bookD, &B::setBookD, copied)
      .property("bookE", &B::bookE, &B::setBookE, copied)
      .property("bookF", &B::bookF, &B::setBookF, copied)
      .property("bookG", &B::bookG, &B::setBookG, copied)
      .property("bookH", &B::bookH, &B::setBookH, copied)
      .property("bookI", &B::bookI, &B::setBookI, copied)
      .property("bookJ", &B::bookJ, &B::setBookJ, copied)
      .commit();
}

void QVBSCloudBookCategory::registerClass() {
  using C = QVBSCloudBookCategory;
  const pf::PropertyOptions copied{.copy = true};
  // Follows the same pattern as the book, with a shorter list. This class does not override
  // description() in its header, so the registered names do not feed a dump of its own here.
  pf::ClassBuilder<C>("QVBSCloudBookCategory")
      .property("_id", &C::_id, &C::set_id)
      .property("categoryName", &C::categoryName, &C::setCategoryName, copied)
      .property("categoryCreateDate", &C::categoryCreateDate, &C::setCategoryCreateDate)
      .property("isHidden", &C::isHidden, &C::setIsHidden)
      .property("categoryA", &C::categoryA, &C::setCategoryA, copied)
      .property("categoryB", &C::categoryB, &C::setCategoryB, copied)
      .property("categoryC", &C::categoryC, &C::setCategoryC, copied)
      .property("categoryD", &C::categoryD, &C::setCategoryD, copied)
      .property("categoryE", &C::categoryE, &C::setCategoryE, copied)
      .commit();
}
