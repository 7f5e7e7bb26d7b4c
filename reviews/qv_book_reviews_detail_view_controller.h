// QVBookReviewsDetailViewController: the page of one review.
//
// Four sections: the review card, the card of its book, the switch between
// its replies (1) and its praisers (2), and the chosen list. One request
// ("bookReviewDetail") brings the review, the book and the first page of both
// lists; further pages come through the reply and praiser data managers. Each
// list keeps its own pages and end flag, so switching sends nothing.
//
// Made by class name with iReviewId, iFrom (the opener's entry code, sent as
// "referType") and, from a reply message (13), iReplyId: the table then opens
// with that reply at the top when it is on the first page. Opened from a
// praise message (14) the praisers show first. The review is recorded as
// open while the screen lives, so no link opens it a second time.
//
// Layouts are cached per list. A list's cache is dropped after each of its
// completed requests and when the detail's data moves in, so a row is never
// drawn with a height measured for another record or another kind of cell
// (the first reply where the no-data row stood, the summary after the first
// praise, a first page fetched again).
//
// Failures of the detail cover the table with the information view (type 8
// for a refusal of any code, 11 for a time-out or no connection, 1 for a
// reply that does not decode); its button loads again. A page that fails
// keeps every row, tells why, and leaves the footer ready to try again.
//
// What the user does on it (qv_book_reviews_detail_view_controller_actions.cpp):
// reply from the tool bar or by holding a reply; share the review; praise it
// (the outcome comes back only through the count broadcast); favourite the
// book, read it, open its other pages; open the page of a writer, replier or
// praiser. A favourite change the server refuses or never answers, or whose
// login is cancelled, is taken back in the favourites set and on the card.
//
// Main thread only. Completions hold the screen weakly.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "reviews/qv_book_detail_view.h"
#include "reviews/qv_book_review_detail_tool_view.h"
#include "reviews/qv_book_reviews_cell_update_center.h"
#include "reviews/qv_book_reviews_detail_cells.h"
#include "reviews/qv_book_reviews_detail_navigate_view.h"
#include "reviews/qv_book_reviews_favorate_manager.h"
#include "ui/qv_information_view.h"
#include "reviews/qv_book_reviews_list_managers.h"
#include "reviews/qv_book_reviews_praise_service_manager.h"
#include "reviews/qv_book_reviews_table_view_controller.h"
#include "service/qv_data_manager.h"
#include "share/qv_share_view.h"

class QVBookReviewsDetailViewController : public QVBookReviewsBaseTableViewController,
                                          public QVBookReviewsDetailNavigateViewDelegate,
                                          public QVBookReviewDetailToolViewDelegate,
                                          public QVBookReivewsCenterDelegate,
                                          public QVBookDetailViewDelegate,
                                          public QVBookReivewsDetailViewDelegate,
                                          public QVBookReviewsDetailReplyCellDelegate,
                                          public QVBookReviewsDetailPraiseCellDeleage,
                                          public QVBookReviewsPraiseServiceManagerDelegate,
                                          public QVShareViewDelegate {
 public:
  static constexpr const char* kTitle = "书评详情";
  static constexpr const char* kServerTip = "抱歉，服务器故障，刷新再试试";
  static constexpr const char* kNetworkTip = QVInformationView::kOfflineText;
  static constexpr const char* kNoDataText = "快抢沙发";
  static constexpr const char* kPraisedTip = "已经赞过了";
  static constexpr const char* kPraisedAgainTip = "你已赞过了";
  static constexpr const char* kReplyDoneTip = "回复成功";
  static constexpr const char* kDownloadFailedTip = "下载书籍失败";
  static constexpr const char* kNotOnSaleAlert = "抱歉 此书暂未上架";
  static constexpr const char* kNotForDeviceAlert = "抱歉，此书暂不支持iPhone购买，建议更换设备";
  static constexpr const char* kFavorateClickAction = "hitCollectionInComment";
  static constexpr double kPraisedAgainSeconds = 1.0;
  // The entry code this screen hands to the pages it opens, and the form
  // of the login it shows.
  static constexpr int kOpenFrom = 8;
  static constexpr int kLoginFormType = 8;
  // The share source of a review.
  static constexpr int kShareSourceReview = 3;
  static constexpr const char* kSummaryFormat = "共%d位网友觉得很赞";
  static constexpr double kToolHeight = 40;
  static constexpr double kFailureOffsetTop = 44;
  static constexpr double kPageTipSeconds = 3.0;
  static constexpr int64_t kPraisersPerRow = 6;

  // Entry codes read here.
  static constexpr unsigned kFromReplyMessage = 13;
  static constexpr unsigned kFromPraiseMessage = 14;

  // Sections.
  enum Section : int64_t {
    kSectionReview = 0,
    kSectionBook = 1,
    kSectionNavigate = 2,
    kSectionList = 3
  };

  // List keys.
  static constexpr const char* kReviewKey = "bookReviewInfo";
  static constexpr const char* kReplyKey = "bookReviewReplyInfo";
  static constexpr const char* kPraiseKey = "bookReviewPriaseInfo";
  static constexpr const char* kBookKey = "mobileEbookInfo";

  ~QVBookReviewsDetailViewController() override;
  std::string className() const override { return "QVBookReviewsDetailViewController"; }
  bool init() override;
  bool initWithNibName_bundle(const std::string& nibName,
                              const pf::Ref<pf::Bundle>& bundle) override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  // The table over the 40-point tool bar.
  void layoutControllerView(const pf::Rect& rect) override;
  void viewWillLayoutSubviews() override;
  unsigned enterFromVCType() override { return 8; }

  // "bookDetail", "comment", "star", "hot", "person" or "" for an entry code.
  static std::string referTypeWithFrom(const pf::Value& from);

  // -- Operations.
  void inner_LoadBookReviewsDetail();
  // Spreads the detail's data over the screen: the book records, the tool
  // bar's praise state, the first pages of both lists, the reply to scroll to.
  void inner_MoveData();
  // Load mode 3: the next page; 2: the first page again.
  void inner_UpdateReplyList(uint32_t loadType);
  void inner_UpdatePraiseList(uint32_t loadType);
  void inner_SetNavigateCountWithReplyCount_withPraiseCount(uint64_t replyCount,
                                                            uint64_t praiseCount);
  void inner_SetNavigateCount() { inner_SetNavigateCountWithReplyCount_withPraiseCount(0, 0); }
  uint64_t inner_PraiseCount() const;
  // The footer for the current list.
  void inner_ShowLoaddingMore();
  pf::String noDataDescriptionWithSectionKey(const std::string&) { return pf::String(kNoDataText); }

  // -- Table.
  std::optional<int64_t> numberOfSectionsInTableView(pf::ui::TableView& table) override {
    return 4;
  }
  int64_t tableView_numberOfRowsInSection(pf::ui::TableView& table, int64_t section) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::ui::TableView& table,
                                                          const pf::ui::IndexPath& path) override;
  pf::Ref<pf::ui::TableViewCell> tableView_cellForRowAtIndexPath(
      pf::ui::TableView& table, const pf::ui::IndexPath& path) override;
  void tableViewControllerLoadMore(QVTableViewController& controller) override;
  std::optional<bool> canShowDetailDescription(QVLoadMoreControl& control) override;
  void informationView_informationType(QVInformationView& view, unsigned type) override;

  // -- Switch, tool bar, broadcast.
  void bookReviewsDetailNavigateView_navigate(QVBookReviewsDetailNavigateView& view,
                                              unsigned navigate) override;
  std::optional<bool> bookReviewDetailCanOperate_WithButton(QVBookReviewDetailToolView& view,
                                                            unsigned button) override;
  void bookReviewDetailToolViewHasOperation_withButton(QVBookReviewDetailToolView& view,
                                                       unsigned button) override;
  // 0 reply, 1 share, 2 praise.
  void bookReviewDetailToolView_withButton(QVBookReviewDetailToolView& view,
                                           unsigned button) override;
  void bookReviewCallbackType_result_userInfo(uint32_t type, uint32_t result,
                                              const pf::Dictionary& userInfo) override;

  // -- Book card.
  void bookDetailView_withArea(QVBookDetailView& view, unsigned area) override;
  std::optional<bool> bookDetailViewCanTouch_withArea(QVBookDetailView& view,
                                                      unsigned area) override {
    return true;
  }
  std::optional<bool> bookDetailViewFavorate_withArea(QVBookDetailView& view,
                                                      unsigned area) override;
  void bookDetailViewWillDownload(QVBookDetailView& view) override;
  void bookDetailViewDidDownloaded(QVBookDetailView& view) override;
  void bookDetailViewDownloadFail(QVBookDetailView& view) override;

  // -- Cells.
  void bookReviewsDetailView_area(QVBookReivewsDetailView& view, unsigned area) override;
  void bookReviewsDetailReplyCellUserTap_userId(QVBookReviewsDetailReplyCell& cell,
                                                const std::string& userId) override;
  void bookReviewsDetailReplyCellContentLongpress_atUser(QVBookReviewsDetailReplyCell& cell,
                                                         const std::string& atUser) override;
  void bookReveiwsDetailPraise_withData(QVBookReviewsDetailPraiseCell& cell,
                                        const pf::Ref<QVBookReviewsPraise>& praise) override;

  // -- Praise service and share.
  // Logged out: presents the login over this screen and answers no.
  std::optional<bool> praiseServiceCanOperate(QVBookReviewsPraiseServiceManager& manager) override;
  // Pushes the compose page for the share.
  void showSendShareViewController_ShareMode_WithDictionary(int source, int mode,
                                                           const pf::Dictionary& dic) override;

  // -- Actions.
  // Opens the reply panel; `atUser` is not handed on, so its input starts
  // empty. `originalContent` and `thirdUserId` name the reply answered.
  void inner_SendReplyWithReviewId_userId_comment_atUser_originalContent_thirdUserId(
      const pf::Value& reviewId, const pf::Value& userId, const pf::Value& comment,
      const pf::Value& atUser, const pf::Value& originalContent, const pf::Value& thirdUserId);
  void inner_ShareBookReview();
  void inner_PraiseBookReview();

  // -- Fields.
  const pf::Value& iReviewId() const { return iReviewId_; }
  void setIReviewId(const pf::Value& id) { iReviewId_ = id; }
  const pf::Value& iReplyId() const { return iReplyId_; }
  void setIReplyId(const pf::Value& id) { iReplyId_ = id; }
  const pf::Ref<QVDataManager>& detailDataManager() const { return detailDataManager_; }
  const pf::Ref<QVBookReviewsReplyDataManager>& replyDataManager() const {
    return replyDataManager_;
  }
  const pf::Ref<QVBookReviewsPraiseListDataManager>& praiseListDataManager() const {
    return praiseListDataManager_;
  }
  const pf::Ref<QVBookReviewsDetailNavigateView>& navigateView() const { return navigateView_; }
  const pf::Ref<QVBookReviewDetailToolView>& toolView() const { return toolView_; }
  const std::map<std::string, pf::Ref<QVBookReviewsLayoutCache>>& layoutCaches() const {
    return layoutCaches_;
  }
  unsigned fromNavigate() const { return fromNavigate_; }
  uint32_t bookReviewsCount() const { return bookReviewsCount_; }
  const std::optional<pf::ui::IndexPath>& replyIndexPath() const { return replyIndexPath_; }
  // The review record; null before the detail arrived.
  pf::Ref<QVBookReivewsDetail> review() const;
  // The book record; null without one.
  pf::Ref<QVBookReviewsEBook> book() const;
  const pf::Ref<QVBookReviewsPraiseServiceManager>& praiseServiceManager() const {
    return praiseServiceManager_;
  }
  const pf::Ref<QVBookReviewsFavorateManager>& favorateManager() const { return favorateManager_; }
  const pf::Ref<pf::Object>& shareView() const { return shareView_; }

 private:
  void detailCompleted(uint32_t state);
  void updateList(uint32_t loadType, bool replies);
  void pageCompleted(uint32_t state, uint32_t loadType, bool replies);
  // The list of the detail manager under `key`; nil without one.
  pf::Value detailList(const char* key) const;
  // The current list's data manager, or null for no current list.
  QVBookReviewsPageDataManager* currentManager() const;
  pf::Value currentList() const;
  const char* currentKey() const;
  pf::Ref<pf::Object> serviceOwner();
  // The page of user `userId` (a number or a text); nothing without an id
  // or while that page is open.
  void openPersonPage(const pf::Value& userId);
  // The login screen over `parent`.
  void openLogin(const pf::Ref<pf::ui::ViewController>& parent);
  // The navigation controller, else this screen.
  pf::Ref<pf::ui::ViewController> navigationParent();
  void favorateCompleted(const pf::Weak<QVBookDetailView>& card, const pf::Value& record,
                         unsigned result, unsigned action);
  // A service of the factory registered for this screen.
  pf::Ref<QVService> newService();
  void makeNavigateView();
  pf::Ref<QVBookReviewsCell> cellWithClassName(pf::ui::TableView& table, const std::string& name);
  // The row at `path` in the list section: its cell class and its data.
  struct ListRow {
    std::string cellClassName;
    pf::Value data;
    bool noData = false;
  };
  std::optional<ListRow> listRow(const pf::ui::IndexPath& path);
  pf::Ref<QVBookReviewsCellLayout> layoutFor(const std::string& key,
                                             const std::string& cellClassName,
                                             const pf::Value& data, const pf::ui::IndexPath& path);

  pf::Ref<QVDataManager> detailDataManager_;
  pf::Ref<QVBookReviewsPraiseListDataManager> praiseListDataManager_;
  pf::Ref<QVBookReviewsReplyDataManager> replyDataManager_;
  // The page request of each list that is still out. A newer request of
  // the same list cancels it: both fill the list's one data manager, and
  // the older answer would land under the newer request's load type.
  pf::Ref<QVService> replyPageService_;
  pf::Ref<QVService> praisePageService_;
  pf::Value iReviewId_;
  pf::Ref<QVBookReviewsDetailNavigateView> navigateView_;
  pf::Ref<QVBookReviewDetailToolView> toolView_;
  std::map<std::string, pf::Ref<QVBookReviewsLayoutCache>> layoutCaches_;
  pf::Ref<QVBookReviewsLayoutCache> navigateLayoutCache_;
  unsigned fromNavigate_ = QVBookReviewsDetailNavigateView::kNavigateReply;
  uint32_t bookReviewsCount_ = 0;
  pf::Value iReplyId_;
  std::optional<pf::ui::IndexPath> replyIndexPath_;
  pf::Ref<pf::Object> serviceOwner_;
  bool recordedOpen_ = false;
  pf::Ref<QVBookReviewsPraiseServiceManager> praiseServiceManager_;
  pf::Ref<QVBookReviewsFavorateManager> favorateManager_;
  pf::Ref<pf::Object> shareView_;
};

void registerBookReviewsDetailViewControllerClasses();
