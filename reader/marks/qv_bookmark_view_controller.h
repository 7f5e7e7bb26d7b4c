// QVBookmarkViewController: the list of a book's bookmarks, or of its notes
// and underlines, in the side panel of the reading screen.
//
// Marks come from the mark table (QVBookMarkDatabaseManager) in chapter and
// position order, rows waiting for their deletion to reach the server left
// out. Consecutive marks of one chapter form a section headed by the
// chapter's name; a mark of a chapter without a catalogue entry of its own
// joins the section before it. A tap jumps to a mark; a long press opens the
// edit menu (go to, share for notes, delete).
//
// Everything about the book's pages (chapter names, page numbers, jumps,
// redrawing after a deletion, sharing) is asked of the operation delegate,
// the reading screen. Main thread only; the database calls are synchronous.
#pragma once

#include <optional>
#include <vector>

#include "app/screens/qv_base_view_controller.h"
#include "model/qv_book_mark.h"
#include "model/qv_ebook.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/gestures.h"
#include "platform/ui/image_view.h"
#include "platform/ui/index_path.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "reader/marks/qv_reader_share_protocol.h"

class QVBookMarkOperationDelegate : public QVReaderShareProtocol {
 public:
  // The title of the mark's chapter, or nullopt.
  virtual std::optional<pf::String> chapterNameForBookMark(const pf::Ref<QVBookMark>& mark) = 0;
  // The page number shown for the mark; 0 when none can be given.
  virtual int32_t pageNumForBookMark(const pf::Ref<QVBookMark>& mark) = 0;
  // Whether the chapter has a catalogue entry of its own; nullopt (no
  // answer) counts as YES.
  virtual std::optional<bool> isChapterShowInCategoryList(int32_t chapterIndex) {
    return std::nullopt;
  }
  // Close the panel and show the mark's page.
  virtual void gotoPageWithBookMark(const pf::Ref<QVBookMark>& mark) = 0;
  // The mark was deleted from the list.
  virtual void didDeleteBookMark(const pf::Ref<QVBookMark>& mark) = 0;
};

// One section of the list: the marks of one run of a chapter.
class QVBookMarkGroup : public pf::Object {
 public:
  std::string className() const override { return "QVBookMarkGroup"; }

  int32_t chapterIndex() const { return chapterIndex_; }
  void setChapterIndex(int32_t index) { chapterIndex_ = index; }
  const pf::String& chapterName() const { return chapterName_; }
  void setChapterName(const pf::String& name) { chapterName_ = name; }
  std::vector<pf::Ref<QVBookMark>>& bookMarks() { return bookMarks_; }
  const std::vector<pf::Ref<QVBookMark>>& bookMarks() const { return bookMarks_; }

 private:
  int32_t chapterIndex_ = 0;
  pf::String chapterName_;
  std::vector<pf::Ref<QVBookMark>> bookMarks_;
};

// A section's header: the chapter's name over the panel's colour, with a
// line along the bottom in the table's separator colour.
class QVBookmarkSectionHeaderView : public pf::ui::View {
 public:
  std::string className() const override { return "QVBookmarkSectionHeaderView"; }
  bool initWithFrame(const pf::Rect& frame) override;
  const pf::Ref<pf::ui::View>& backgroundView() const { return backgroundView_; }
  const pf::Ref<pf::ui::Label>& titleLabel() const { return titleLabel_; }
  const pf::Ref<pf::ui::View>& bottomLine() const { return bottomLine_; }

 private:
  pf::Ref<pf::ui::View> backgroundView_;
  pf::Ref<pf::ui::Label> titleLabel_;
  pf::Ref<pf::ui::View> bottomLine_;
};

class QVBookmarkViewController : public QVBaseViewController,
                                 public pf::ui::TableViewDataSource,
                                 public pf::ui::TableViewDelegate,
                                 public pf::ui::GestureRecognizerDelegate {
 public:
  static constexpr const char* kCellIdentifier = "Cell";
  static constexpr const char* kHeaderIdentifier = "Header";
  static constexpr double kHeaderHeight = 50;
  // Menu titles.
  static constexpr const char* kMenuGoto = "转到";
  static constexpr const char* kMenuShare = "分享";
  static constexpr const char* kMenuDelete = "删除";
  // Empty-list texts.
  static constexpr const char* kNotesEmptyTitle = "您还没有添加笔记";
  static constexpr const char* kNotesEmptyHint = "阅读时长按文字可以划线重点或写笔记";
  static constexpr const char* kBookmarksEmptyTitle = "您还没有添加书签";
  static constexpr const char* kBookmarksEmptyHint = "阅读时点击页面右上角可以添加书签";

  std::string className() const override { return "QVBookmarkViewController"; }
  ~QVBookmarkViewController() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // -- Fields.
  const pf::Ref<QVEBook>& book() const { return book_; }
  void setBook(const pf::Ref<QVEBook>& book) { book_ = book; }
  bool isNoteList() const { return isNoteList_; }
  void setIsNoteList(bool on) { isNoteList_ = on; }
  bool isNightMode() const { return isNightMode_; }
  void setIsNightMode(bool on) { isNightMode_ = on; }
  pf::Weak<QVBookMarkOperationDelegate> bookmarkOperationDelegate() const {
    return bookmarkOperationDelegate_;
  }
  void setBookmarkOperationDelegate(const pf::Weak<QVBookMarkOperationDelegate>& delegate) {
    bookmarkOperationDelegate_ = delegate;
  }
  const std::vector<pf::Ref<QVBookMark>>& bookmarks() const { return bookmarks_; }
  const std::vector<pf::Ref<QVBookMarkGroup>>& bookmarkGroups() const { return bookmarkGroups_; }
  const std::optional<pf::ui::IndexPath>& selectedIndexPath() const { return selectedIndexPath_; }
  bool isMenuControllerVisible() const { return isMenuControllerVisible_; }
  // Null until the view loads.
  const pf::Ref<pf::ui::TableView>& tableView() const { return tableView_; }
  // Null until the empty view was first asked for.
  const pf::Ref<pf::ui::View>& emptyTipView() const { return emptyTipView_; }
  const pf::Ref<pf::ui::ImageView>& emptyImageView() const { return emptyImageView_; }
  const pf::Ref<pf::ui::Label>& emptyTitleLabel() const { return emptyTitleLabel_; }
  const pf::Ref<pf::ui::Label>& emptyHintLabel() const { return emptyHintLabel_; }

  // -- The list.
  // Drops an open menu, loads the marks again and redraws.
  void reloadData();
  void loadDatas();
  void checkIfDatasEmpty();
  void setEmptyTipViewVisible(bool visible);
  // Null for a section out of range.
  pf::Ref<QVBookMarkGroup> bookmarkGroupForSection(int64_t section) const;
  pf::Ref<QVBookMark> bookmarkForIndexPath(const pf::ui::IndexPath& path) const;

  // -- The edit menu. `rect` in the list's view.
  void showMenuFromRect(const pf::Rect& rect);
  void menuActionGoto();
  void menuActionShare();
  void menuActionDelete();
  void longPressDetected(pf::ui::LongPressGestureRecognizer* recognizer);
  void menuControllerDidHide(const pf::Notification& notification);
  const pf::Ref<pf::ui::LongPressGestureRecognizer>& longPressRecognizer() const {
    return longPress_;
  }

  // -- Responder.
  bool canBecomeFirstResponder() const override { return true; }
  bool canPerformAction_withSender(const pf::ui::Action& action,
                                   pf::Object* sender) const override;

  // -- Table.
  std::optional<int64_t> numberOfSectionsInTableView(pf::ui::TableView& table) override;
  int64_t tableView_numberOfRowsInSection(pf::ui::TableView& table, int64_t section) override;
  pf::Ref<pf::ui::TableViewCell> tableView_cellForRowAtIndexPath(
      pf::ui::TableView& table, const pf::ui::IndexPath& path) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::ui::TableView& table,
                                                          const pf::ui::IndexPath& path) override;
  std::optional<double> tableView_heightForHeaderInSection(pf::ui::TableView& table,
                                                           int64_t section) override;
  pf::Ref<pf::ui::View> tableView_viewForHeaderInSection(pf::ui::TableView& table,
                                                         int64_t section) override;
  void tableView_didSelectRowAtIndexPath(pf::ui::TableView& table,
                                         const pf::ui::IndexPath& path) override;

  // -- Gestures.
  std::optional<bool> gestureRecognizerShouldBegin(pf::ui::GestureRecognizer& recognizer) override;
  std::optional<bool> gestureRecognizer_shouldReceiveTouch(pf::ui::GestureRecognizer& recognizer,
                                                           const pf::ui::Touch& touch) override;
  std::optional<bool> gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(
      pf::ui::GestureRecognizer& recognizer, pf::ui::GestureRecognizer& other) override;

 private:
  pf::Ref<pf::gfx::Color> separatorColor() const;
  pf::Ref<pf::ui::View> dequeueHeaderView();

  pf::Ref<QVEBook> book_;
  bool isNoteList_ = false;
  bool isNightMode_ = false;
  pf::Weak<QVBookMarkOperationDelegate> bookmarkOperationDelegate_;
  std::vector<pf::Ref<QVBookMark>> bookmarks_;
  std::vector<pf::Ref<QVBookMarkGroup>> bookmarkGroups_;
  std::optional<pf::ui::IndexPath> selectedIndexPath_;
  bool isMenuControllerVisible_ = false;
  pf::Ref<pf::ui::TableView> tableView_;
  pf::Ref<pf::ui::LongPressGestureRecognizer> longPress_;
  pf::Ref<pf::ui::View> emptyTipView_;
  pf::Ref<pf::ui::ImageView> emptyImageView_;
  pf::Ref<pf::ui::Label> emptyTitleLabel_;
  pf::Ref<pf::ui::Label> emptyHintLabel_;
  // Section headers made so far; one outside the table is free for reuse.
  std::vector<pf::Ref<pf::ui::View>> headerViews_;
};
