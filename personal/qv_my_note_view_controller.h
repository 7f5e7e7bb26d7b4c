// QVMyNoteViewController: the books in which the account wrote notes
// ("笔记"), as the server holds them, twenty a page with pull to refresh and
// loading more; later pages are asked as at the version of the first. A
// row opens the notes of its book (QVPersonNoteDetailViewController).
//
// One list request at a time: a new one (a pull during a load-more)
// cancels the running one, whose reply is then dropped. A cancelled request
// shows nothing; a list still empty when the screen comes back asks page 1
// again. A failed load-more steps its page back. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "app/screens/qv_base_view_controller.h"
#include "personal/qv_paged_list.h"
#include "personal/qv_personal_records.h"
#include "platform/ui/table_view.h"
#include "ui/qv_load_more_control.h"
#include "ui/qv_refresh_control.h"
#include "ui/qv_tip_views.h"
#include "ui/qv_web_image_view.h"

class QVPersonNoteBookCell : public pf::ui::TableViewCell {
 public:
  static constexpr double kRowHeight = 111;
  std::string className() const override { return "QVPersonNoteBookCell"; }
  bool initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style, const std::string& identifier) override;
  // Fills the row; `now` in seconds picks the day or the clock time.
  void setBook(const QVPersonNoteBook& book, double now);

  const pf::Ref<QVWebImageView>& iCoverImageView() const { return iCoverImageView_; }
  const pf::Ref<pf::ui::Label>& iTitleLabel() const { return iTitleLabel_; }
  const pf::Ref<pf::ui::Label>& iAuthorLabel() const { return iAuthorLabel_; }
  const pf::Ref<pf::ui::Label>& iTimeLabel() const { return iTimeLabel_; }
  const pf::Ref<pf::ui::Label>& iNoteCountLabel() const { return iNoteCountLabel_; }

 private:
  pf::Ref<QVWebImageView> iCoverImageView_;
  pf::Ref<pf::ui::Label> iTitleLabel_;
  pf::Ref<pf::ui::Label> iAuthorLabel_;
  pf::Ref<pf::ui::Label> iTimeLabel_;
  pf::Ref<pf::ui::Label> iNoteCountLabel_;
};

class QVMyNoteViewController : public QVBaseViewController,
                               public pf::ui::TableViewDataSource,
                               public pf::ui::TableViewDelegate,
                               public QVRefreshControlDeleagte,
                               public QVLoadMoreControlDelegate {
 public:
  static constexpr int kPageSize = 20;
  static constexpr const char* kRequestKey = "loadBookNoteListRequest";
  static constexpr const char* kServerFailureText = "抱歉，服务器故障，刷新再试试";
  static constexpr const char* kNetworkFailureText = QVInformationView::kOfflineText;
  static constexpr const char* kEmptyText = "阅读中长按文字即可添加笔记哦~";

  std::string className() const override { return "QVMyNoteViewController"; }
  ~QVMyNoteViewController() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void navigationBarButtonAction(QVNavigationBarButton* button) override;

  const pf::String& referType() const { return referType_; }
  void setReferType(const pf::String& type) { referType_ = type; }

  int iPageNum() const { return list_.page(); }
  int64_t iVersionTime() const { return iVersionTime_; }
  int64_t iRequestVersionTime() const { return iRequestVersionTime_; }
  int iTotalNum() const { return iTotalNum_; }
  const std::vector<pf::Ref<QVPersonNoteBook>>& iDataArr() const { return iDataArr_; }
  const pf::Ref<pf::ui::TableView>& iTableView() const { return iTableView_; }
  const pf::Ref<QVRefreshControl>& iRefreshControl() const { return iRefreshControl_; }
  const pf::Ref<QVLoadMoreControl>& iLoadMoreControl() const { return iLoadMoreControl_; }
  const pf::Ref<QVErrorTipView>& iErrorTipView() const { return iErrorTipView_; }
  bool isListLoading() const { return list_.isRunning(); }

  void loadNoteInfo_LoadMore(bool refresh, bool loadMore);
  static bool isOneDayFromTime_toTime(double from, double to) { return qv_personal::isOneDayFromTime(from, to); }
  void handlLoadMoreControl();
  void createErrTipView();
  void removeErrorTipView();

  void refreshControlDidLoadding(QVRefreshControl& control) override;
  void loadMoreControlDidLoadding(QVLoadMoreControl& control) override;
  void informationView_informationType(QVInformationView& view, unsigned type) override;

  int64_t tableView_numberOfRowsInSection(pf::ui::TableView& table, int64_t section) override;
  pf::Ref<pf::ui::TableViewCell> tableView_cellForRowAtIndexPath(pf::ui::TableView& table,
                                                                 const pf::ui::IndexPath& path) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::ui::TableView& table,
                                                          const pf::ui::IndexPath& path) override;
  void tableView_didSelectRowAtIndexPath(pf::ui::TableView& table, const pf::ui::IndexPath& path) override;

 private:
  void cancelRequest();
  void showFailure(const pf::String& text, QVLoadEnd end);
  void digest(const pf::Dictionary& data, bool loadMore);

  pf::String referType_;
  int64_t iVersionTime_ = 0;
  int64_t iRequestVersionTime_ = 0;
  int iTotalNum_ = 0;
  std::vector<pf::Ref<QVPersonNoteBook>> iDataArr_;
  pf::Ref<pf::ui::TableView> iTableView_;
  pf::Ref<QVRefreshControl> iRefreshControl_;
  pf::Ref<QVLoadMoreControl> iLoadMoreControl_;
  pf::Ref<QVErrorTipView> iErrorTipView_;
  QVPagedList list_;
};
