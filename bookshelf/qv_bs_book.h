// QVBSBook: one item of a shelf grid: a single book, or a group of books
// (the pseudo-group "未分组", id -1, holding the books in no group, is one).
// The shelf's lists make them afresh on every refresh; the views only set
// the state flags. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/qv_ebook.h"
#include "platform/core/object.h"
#include "platform/core/pf_string.h"

class QVBSBook : public pf::Object {
 public:
  using Books = std::vector<pf::Ref<QVEBook>>;
  static constexpr int kUngroupedGroupId = -1;
  static constexpr const char* kUngroupedGroupName = "未分组";

  std::string className() const override { return "QVBSBook"; }
  // "[Name %@ Book %@ BooksArray %@ Grouped %d ]" of groupName, eBook,
  // booksArray and isGrouped.
  std::string description() const override;
  static void registerClass();

  // A single book: `book` becomes eBook, isGrouped NO.
  bool initBSBookWithEBook(const pf::Ref<QVEBook>& book);
  // A group: `books` becomes booksArray, isGrouped YES; the caller sets
  // groupId, groupName and operationTime.
  bool initBSBookWithEBookArray(Books books);
  static pf::Ref<QVBSBook> bsBookWithEBook(const pf::Ref<QVEBook>& book) {
    return pf::make<QVBSBook>(&QVBSBook::initBSBookWithEBook, book);
  }
  static pf::Ref<QVBSBook> bsBookWithEBookArray(Books books) {
    return pf::make<QVBSBook>(&QVBSBook::initBSBookWithEBookArray, std::move(books));
  }

  // Seconds since 1970: a group's last change, the time the ungrouped item
  // was built; 0 for a single book.
  double operationTime() const { return operationTime_; }
  void setOperationTime(double time) { operationTime_ = time; }
  // The group's row id, -1 for the ungrouped item, 0 for a single book.
  int groupId() const { return groupId_; }
  void setGroupId(int id) { groupId_ = id; }
  bool isGrouped() const { return isGrouped_; }
  void setIsGrouped(bool grouped) { isGrouped_ = grouped; }
  // Nil for a single book.
  const std::optional<pf::String>& groupName() const { return groupName_; }
  void setGroupName(std::optional<pf::String> name) { groupName_ = std::move(name); }
  // A group's books in the order of its query; empty for a single book.
  const Books& booksArray() const { return booksArray_ ? *booksArray_ : noBooks(); }
  bool hasBooksArray() const { return booksArray_.has_value(); }
  void setBooksArray(std::optional<Books> books) { booksArray_ = std::move(books); }
  const pf::Ref<QVEBook>& eBook() const { return eBook_; }
  void setEBook(const pf::Ref<QVEBook>& book) { eBook_ = book; }

  // State the views may set; the list building leaves them NO.
  bool editing() const { return editing_; }
  void setEditing(bool on) { editing_ = on; }
  bool isDownloading() const { return isDownloading_; }
  void setIsDownloading(bool on) { isDownloading_ = on; }
  bool isDownloadFinished() const { return isDownloadFinished_; }
  void setIsDownloadFinished(bool on) { isDownloadFinished_ = on; }
  bool isPaused() const { return isPaused_; }
  void setIsPaused(bool on) { isPaused_ = on; }
  bool isSelected() const { return isSelected_; }
  void setIsSelected(bool on) { isSelected_ = on; }
  bool isStealed() const { return isStealed_; }
  void setIsStealed(bool on) { isStealed_ = on; }

 private:
  static const Books& noBooks();

  double operationTime_ = 0;
  int groupId_ = 0;
  bool isGrouped_ = false;
  std::optional<pf::String> groupName_;
  std::optional<Books> booksArray_;
  pf::Ref<QVEBook> eBook_;
  bool editing_ = false;
  bool isDownloading_ = false;
  bool isDownloadFinished_ = false;
  bool isPaused_ = false;
  bool isSelected_ = false;
  bool isStealed_ = false;
};
