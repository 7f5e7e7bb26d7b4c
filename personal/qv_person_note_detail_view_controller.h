// QVPersonNoteDetailViewController: the account's notes in one book ("笔记"),
// as the server holds them: a header with the book (and a read button while
// the book lies readable on the shelf) over one card per note, twenty a
// page. A card's share button shares the note.
//
// One list request at a time (a newer one cancels the running one and its
// reply is dropped); a failed load-more steps its page back; a cancelled
// request shows nothing. The read button asks the shelf again when tapped:
// a book gone or being downloaded by then opens nothing and the button
// hides. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "app/screens/qv_base_view_controller.h"
#include "personal/qv_paged_list.h"
#include "personal/qv_personal_records.h"
#include "platform/ui/table_view.h"
#include "ui/qv_label.h"
#include "ui/qv_load_more_control.h"
#include "ui/qv_refresh_control.h"
#include "ui/qv_web_image_view.h"

class QVNoteDetailInfoCell;

class QVNoteDetailInfoCellDelegate {
 public:
  virtual ~QVNoteDetailInfoCellDelegate() = default;
  virtual void sharedButtonClicked(QVNoteDetailInfoCell& cell) = 0;
};

class QVNoteDetailInfoCell : public pf::ui::TableViewCell {
 public:
  std::string className() const override { return "QVNoteDetailInfoCell"; }
  bool initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style, const std::string& identifier) override;
  void layoutSubviews() override;

  void setBookContent(const std::string& text);
  void setNoteContent(const std::string& text);
  // The row height the texts need.
  double height() const;
  void share(pf::ui::Button* sender);

  const pf::Ref<pf::ui::Label>& iDateLabel() const { return iDateLabel_; }
  const pf::Ref<QVLabel>& iBookContentLabel() const { return iBookContentLabel_; }
  const pf::Ref<QVLabel>& iNoteContentLabel() const { return iNoteContentLabel_; }
  const pf::Ref<pf::ui::ImageView>& commentMark() const { return commentMark_; }
  const pf::Ref<pf::ui::Button>& shareButton() const { return shareButton_; }
  pf::Weak<QVNoteDetailInfoCellDelegate> iDelegate() const { return iDelegate_; }
  void setIDelegate(const pf::Weak<QVNoteDetailInfoCellDelegate>& d) { iDelegate_ = d; }

 private:
  pf::Ref<pf::ui::View> card_;
  pf::Ref<pf::ui::Label> iDateLabel_;
  pf::Ref<QVLabel> iBookContentLabel_;
  pf::Ref<QVLabel> iNoteContentLabel_;
  pf::Ref<pf::ui::ImageView> commentMark_;
  pf::Ref<pf::ui::Button> shareButton_;
  pf::Ref<pf::ui::ImageView> topStrip_;
  pf::Ref<pf::ui::ImageView> bottomStrip_;
  pf::Weak<QVNoteDetailInfoCellDelegate> iDelegate_;
};

class QVPersonNoteDetailViewController : public QVBaseViewController,
                                         public pf::ui::TableViewDataSource,
                                         public pf::ui::TableViewDelegate,
                                         public QVRefreshControlDeleagte,
                                         public QVLoadMoreControlDelegate,
                                         public QVNoteDetailInfoCellDelegate {
 public:
  static constexpr int kPageSize = 20;
  static constexpr const char* kRequestKey = "bookNoteDetailInfoRequest";
  static constexpr const char* kServerFailureText = "抱歉，服务器故障，刷新再试试";
  static constexpr const char* kNetworkFailureText = QVInformationView::kOfflineText;
  static constexpr const char* kReadTitle = "阅读";
  static constexpr const char* kShareDescription = "这本书不错，推荐给你！";

  std::string className() const override { return "QVPersonNoteDetailViewController"; }
  ~QVPersonNoteDetailViewController() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void navigationBarButtonAction(QVNavigationBarButton* button) override;

  const pf::Ref<QVPersonNoteBook>& iCurBook() const { return iCurBook_; }
  void setICurBook(const pf::Ref<QVPersonNoteBook>& book) { iCurBook_ = book; }

  int iPageNum() const { return list_.page(); }
  int64_t iVersionTime() const { return iVersionTime_; }
  int iTotalNum() const { return iTotalNum_; }
  const std::vector<pf::Ref<QVPersonNoteInfo>>& iDataArr() const { return iDataArr_; }
  const pf::Ref<pf::ui::TableView>& iTableView() const { return iTableView_; }
  const pf::Ref<QVRefreshControl>& iRefreshControl() const { return iRefreshControl_; }
  const pf::Ref<QVLoadMoreControl>& iLoadMoreControl() const { return iLoadMoreControl_; }
  const pf::Ref<QVWebImageView>& iBookCover() const { return iBookCover_; }
  const pf::Ref<pf::ui::Button>& iButton() const { return iButton_; }
  const pf::Ref<pf::Object>& iShareView() const { return iShareView_; }
  bool isListLoading() const { return list_.isRunning(); }

  void loadNoteInfo_LoadMore(bool refresh, bool loadMore);
  pf::Ref<pf::ui::View> createTableHeaderView();
  void buttonClicked(pf::ui::Button* sender);
  void handlLoadMoreControl();
  // The state of a load that left no notes (a tip when some show).
  void showFailure(const char* text, QVLoadEnd end);
  void sharedButtonClicked(QVNoteDetailInfoCell& cell) override;
  // What sharing the note of `cell` hands the share sheet, and its source
  // (1 a note with a comment, 0 an underline).
  pf::Dictionary shareDictionaryFor(const QVNoteDetailInfoCell& cell, int* source) const;

  void refreshControlDidLoadding(QVRefreshControl& control) override;
  void loadMoreControlDidLoadding(QVLoadMoreControl& control) override;
  void informationView_informationType(QVInformationView& view, unsigned type) override;

  int64_t tableView_numberOfRowsInSection(pf::ui::TableView& table, int64_t section) override;
  pf::Ref<pf::ui::TableViewCell> tableView_cellForRowAtIndexPath(pf::ui::TableView& table,
                                                                 const pf::ui::IndexPath& path) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::ui::TableView& table,
                                                          const pf::ui::IndexPath& path) override;

 private:
  void cancelRequest();
  void configure(QVNoteDetailInfoCell& cell, const QVPersonNoteInfo& note) const;
  static bool readableOnShelf(unsigned state);

  pf::Ref<QVPersonNoteBook> iCurBook_;
  int64_t iVersionTime_ = 0;
  int iTotalNum_ = 0;
  std::vector<pf::Ref<QVPersonNoteInfo>> iDataArr_;
  pf::Ref<pf::ui::TableView> iTableView_;
  pf::Ref<QVRefreshControl> iRefreshControl_;
  pf::Ref<QVLoadMoreControl> iLoadMoreControl_;
  pf::Ref<QVWebImageView> iBookCover_;
  pf::Ref<pf::ui::Button> iButton_;
  pf::Ref<pf::Object> iShareView_;
  mutable pf::Ref<QVNoteDetailInfoCell> sizingCell_;
  QVPagedList list_;
};
