// QVCollectionBookViewController: the account's favourites ("收藏"), twenty
// books a page with pull to refresh and loading more. A row's button takes
// the book out of the favourites and puts it back; a tap on its left part
// opens the book's detail in the store. The application's set of favourite
// ids (QVNavigation::addCollection/deleteCollection) follows each change.
//
// Requests: the list under "getFavList" (a newer list request cancels the
// running one, so a late page is never appended after a refresh), the
// changes under their keys, all cancelled on leaving. A cancelled request
// shows nothing; a list still empty when the screen comes back asks page 1
// again. A change's reply acts on the book its request named, whatever row
// shows it by then, and taps on a book whose change runs are ignored.
// Main thread only.
#pragma once

#include <set>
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

class QVCollectionBookCell;

class QVCollectionBookCellDelegate {
 public:
  virtual ~QVCollectionBookCellDelegate() = default;
  virtual void cellButtonDidClicked(QVCollectionBookCell& cell) = 0;
  virtual void coverDidTapped(QVCollectionBookCell& cell) = 0;
};

class QVCollectionBookCell : public pf::ui::TableViewCell {
 public:
  static constexpr double kRowHeight = 111;
  std::string className() const override { return "QVCollectionBookCell"; }
  bool initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style, const std::string& identifier) override;

  void coverTapped(pf::ui::GestureRecognizer* recognizer);
  void buttonClicked(pf::ui::Button* sender);

  const pf::Ref<QVWebImageView>& iCoverImageView() const { return iCoverImageView_; }
  const pf::Ref<pf::ui::Label>& iTitleLabel() const { return iTitleLabel_; }
  const pf::Ref<pf::ui::Label>& iAuthorLabel() const { return iAuthorLabel_; }
  const pf::Ref<pf::ui::Label>& iRecommendLabel() const { return iRecommendLabel_; }
  const pf::Ref<pf::ui::Button>& iCollectButton() const { return iCollectButton_; }
  pf::Weak<QVCollectionBookCellDelegate> iDelegate() const { return iDelegate_; }
  void setIDelegate(const pf::Weak<QVCollectionBookCellDelegate>& d) { iDelegate_ = d; }
  // The book the row shows now.
  const pf::Ref<QVCollectionBook>& book() const { return book_; }
  void setBook(const pf::Ref<QVCollectionBook>& book);

 private:
  pf::Ref<pf::ui::View> leftArea_;
  pf::Ref<QVWebImageView> iCoverImageView_;
  pf::Ref<pf::ui::Label> iTitleLabel_;
  pf::Ref<pf::ui::Label> iAuthorLabel_;
  pf::Ref<pf::ui::Label> iRecommendLabel_;
  pf::Ref<pf::ui::Button> iCollectButton_;
  pf::Weak<QVCollectionBookCellDelegate> iDelegate_;
  pf::Ref<QVCollectionBook> book_;
};

class QVCollectionBookViewController : public QVBaseViewController,
                                       public pf::ui::TableViewDataSource,
                                       public pf::ui::TableViewDelegate,
                                       public QVRefreshControlDeleagte,
                                       public QVLoadMoreControlDelegate,
                                       public QVCollectionBookCellDelegate {
 public:
  static constexpr int kPageSize = 20;
  static constexpr int kDetailSource = 6;
  static constexpr const char* kListRequestKey = "getFavList";
  static constexpr const char* kAddRequestKey = "addCollectionData";
  static constexpr const char* kCancelRequestKey = "cancelCollectionData";
  static constexpr const char* kNoFavouritesMessage = "没有收藏";
  static constexpr const char* kServerFailureText = "抱歉，服务器故障，刷新再试试";
  static constexpr const char* kNetworkFailureText = QVInformationView::kOfflineText;
  static constexpr const char* kEmptyText = "您还没有收藏电子书";
  static constexpr const char* kGotoStoreTitle = "去书城逛逛";
  static constexpr const char* kCancelFailedText = "取消收藏失败";
  static constexpr const char* kAddFailedText = "收藏失败";

  std::string className() const override { return "QVCollectionBookViewController"; }
  ~QVCollectionBookViewController() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void navigationBarButtonAction(QVNavigationBarButton* button) override;

  unsigned iType() const { return iType_; }
  void setIType(unsigned type) { iType_ = type; }
  const pf::String& referType() const { return referType_; }
  void setReferType(const pf::String& type) { referType_ = type; }

  const std::vector<pf::Ref<QVCollectionBook>>& iDataArr() const { return iDataArr_; }
  int iPageNum() const { return list_.page(); }
  int iTotalNum() const { return iTotalNum_; }
  const pf::Ref<pf::ui::TableView>& iTableView() const { return iTableView_; }
  const pf::Ref<QVRefreshControl>& iRefreshControl() const { return iRefreshControl_; }
  const pf::Ref<QVLoadMoreControl>& iLoadMoreControl() const { return iLoadMoreControl_; }
  const pf::Ref<QVErrorTipView>& iErrorTipView() const { return iErrorTipView_; }
  bool isListLoading() const { return list_.isRunning(); }
  // Whether a change of the book runs.
  bool isChanging(const std::string& productId) const { return changing_.count(productId) != 0; }

  void requestCollectionData_LoadMore(bool refresh, bool loadMore);
  void handleCollectionData_isReflesh(const pf::Dictionary& reply, bool refresh);
  void createErrTipView();
  void removeErrorTipView();
  void gotoBookCity(pf::ui::Button* sender);
  void cancelCollection(QVCollectionBookCell& cell);
  void addCollection(QVCollectionBookCell& cell);
  void updateRefreshcontrolState();

  void refreshControlDidLoadding(QVRefreshControl& control) override;
  void loadMoreControlDidLoadding(QVLoadMoreControl& control) override;
  void cellButtonDidClicked(QVCollectionBookCell& cell) override;
  void coverDidTapped(QVCollectionBookCell& cell) override;
  void informationView_informationType(QVInformationView& view, unsigned type) override;

  int64_t tableView_numberOfRowsInSection(pf::ui::TableView& table, int64_t section) override;
  pf::Ref<pf::ui::TableViewCell> tableView_cellForRowAtIndexPath(pf::ui::TableView& table,
                                                                 const pf::ui::IndexPath& path) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::ui::TableView& table,
                                                          const pf::ui::IndexPath& path) override;
  void tableView_didSelectRowAtIndexPath(pf::ui::TableView& table, const pf::ui::IndexPath& path) override;

 private:
  void changeFavourite(const pf::Ref<QVCollectionBook>& book, bool add);
  void cancelListRequest();
  void showListFailure(const pf::String& text, QVLoadEnd end);
  void reloadRowsOf(const QVCollectionBook& book);

  unsigned iType_ = 0;
  pf::String referType_;
  std::vector<pf::Ref<QVCollectionBook>> iDataArr_;
  int iTotalNum_ = 0;
  pf::Ref<pf::ui::TableView> iTableView_;
  pf::Ref<QVRefreshControl> iRefreshControl_;
  pf::Ref<QVLoadMoreControl> iLoadMoreControl_;
  pf::Ref<QVErrorTipView> iErrorTipView_;
  // The list request: its page, and a reply dropped once it is cancelled.
  QVPagedList list_;
  std::set<std::string> changing_;
};
