// QVBookDetailViewController: the store's page for one book, made by class
// name with "productId" and "enterFromVCType" (and, from the store's pages
// and lists, the refer type and parameters they hand over).
//
// It asks for the book ("getBookInfo") and its reviews
// ("bookInfoGetBookReview") at once; each reply rebuilds the rows from what
// the page holds, in either order. The table and the green strip stay
// hidden until a reply names a book. The page listens for the shelf and
// download notifications (the header's buttons follow the shelf) and asks
// for the book again on login, logout and a purchase made elsewhere, and
// for the book and its reviews once the user's own review of it is taken.
// While it waits for the book its loading box sits in the middle of the
// room between the bars; a request that ends without a book shows the
// offline or failed state, whose button asks again.
//
// What the buttons do ends in a shelf record handed to the download path
// through the router, in the reader through the router's reader opener, in
// the purchase service, the share service and the review screens, all by
// the router: this folder lies below all of them.
//
// Replies reach the page weakly: a page closed before they arrive is gone,
// and its requests are cancelled with it. Main thread only.
#pragma once

#include <optional>
#include <vector>

#include "app/screens/qv_neighbour_services.h"
#include "app/screens/qv_table_view_controller.h"
#include "platform/net/request.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/image_view.h"
#include "store/qv_also_buy_view_controller.h"
#include "store/qv_book_detail_section_header_view.h"
#include "store/qv_book_detail_top_info_view.h"
#include "store/qv_shopping_car_btn.h"
#include "store/qv_store_bd_review_cells.h"
#include "store/qv_store_book_detail_cell.h"
#include "store/qv_store_book_info_model.h"
#include "ui/qv_range_events_label.h"

class QVBookDetailViewController : public QVTableViewController,
                                   public QVBookOperationDelegate,
                                   public QVIAPPayDelegate,
                                   public QVStoreBDStarReviewCellDelegate,
                                   public QVStoreBDNormalReviewCellDelegate,
                                   public QVRangeEventsLabelDelegate,
                                   public QVAlsoBuyViewDelegate,
                                   public QVShoppingCarBtnEventCallBack,
                                   public pf::ui::AlertViewDelegate {
 public:
  static constexpr const char* kTitle = "书籍详情";
  static constexpr const char* kNoBookTip = "图书信息被火星人拦截";
  static constexpr const char* kNetworkTip = "网络连接失败";
  static constexpr const char* kCheckNetworkTip = QVInformationView::kOfflineText;
  static constexpr unsigned kNoBookInformation = 8;
  static constexpr const char* kRetryTitle = "重新加载";
  static constexpr unsigned kNoNetworkInformation = 11;
  static constexpr int kBoughtAlertTag = 10001;
  // The entry and opener code this page gives the screens it opens.
  static constexpr int kFromDetail = 7;
  // The reader's opener code of the store's book page.
  static constexpr int kReaderFromDetail = 2;
  static constexpr const char* kPaySuccessNotification = "didIAPPaySuccess";

  ~QVBookDetailViewController() override;
  std::string className() const override { return "QVBookDetailViewController"; }
  bool init() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillLayoutSubviews() override;
  void showLoadingWithTip(const std::optional<pf::String>& tip) override;

  // -- What the opener sets.
  const pf::Value& productId() const { return productId_; }
  void setProductId(const pf::Value& productId) { productId_ = productId; }
  unsigned enterFromVCType() const { return enterFromVCType_; }
  void setEnterFromVCType(unsigned type) { enterFromVCType_ = type; }
  const pf::Value& iReferInfo() const { return iReferInfo_; }
  void setIReferInfo(const pf::Value& info) { iReferInfo_ = info; }
  const pf::Value& noH5ReferType() const { return noH5ReferType_; }
  void setNoH5ReferType(const pf::Value& type) { noH5ReferType_ = type; }
  const pf::Value& noH5ReferParams() const { return noH5ReferParams_; }
  void setNoH5ReferParams(const pf::Value& params) { noH5ReferParams_ = params; }

  // The refer type and parameters an entry type sends without an opener's.
  struct Refer {
    const char* type;
    bool paramsAreProductId;
  };
  static Refer referForEntryType(unsigned type);

  // -- What the page holds.
  const pf::Ref<QVStoreBookInfoModel>& model() const { return model_; }
  bool isBuy() const { return isBuy_; }
  bool isBorrow() const { return isBorrow_; }
  const std::vector<pf::Ref<QVStoreBookReviewModel>>& starReviews() const { return starReviews_; }
  const std::vector<pf::Ref<QVStoreBookReviewModel>>& userReviews() const { return userReviews_; }
  int64_t starTotal() const { return starTotal_; }
  int64_t userTotal() const { return userTotal_; }
  const std::vector<pf::Ref<QVStoreBookDetailCell>>& rows() const { return rows_; }
  const pf::Ref<QVBookDetailTopInfoView>& topInfoView() const { return topInfoView_; }
  const pf::Ref<QVBookDetailSectionHeaderView>& sectionHeader() const { return header_; }
  const pf::Ref<QVAlsoBuyViewController>& alsoBuy() const { return alsoBuy_; }
  const pf::Ref<pf::ui::ImageView>& strip() const { return strip_; }
  // The favourite/share/cart row while the rows hold one.
  pf::Ref<class QVStoreBDShareCell> shareCell() const;
  // YES while one of the page's requests is on its way.
  bool hasPendingRequest() const;

  // -- Requests, and their replies applied: the book's block and rows, then
  // the reviews' rows.
  void requestBookInfo();
  void requestBookComment();
  void handleBookReply(const pf::Value& reply);
  void handleCommentReply(const pf::Value& reply);
  void rebuildRows();

  // -- Header actions.
  void getFreeBook() override;
  void getBorrowBook() override;
  void downloadBorrowBook() override;
  void openBook() override;
  void buyFullBook() override;
  void getFullBook() override;
  void buyFreeBook() override;
  void writeBookReview() override;
  void outDateWarning() override;
  void processViewStyle(bool success) override;
  void purchaseEnded(QVPurchaseOutcome outcome) override;
  void getAppstoreFullBook();
  void alertView_clickedButtonAtIndex(pf::ui::AlertView& alert, int64_t index) override;

  // -- Row buttons.
  void addBookToCollection(pf::ui::Button* button);
  void begainToShareBook();
  void addBookToShoppingCar(pf::ui::Button* button);

  // -- Other delegates.
  void enterStarDynamicPage(QVStoreBDStarReviewCell& cell) override;
  void enterStarBookDetailCommentPage(QVStoreBDStarReviewCell& cell) override;
  void enterNormalDynamicPage(QVStoreBDNormalReviewCell& cell) override;
  void enterNormalBookDetailCommentPage(QVStoreBDNormalReviewCell& cell) override;
  void authorNameWordClicked(const pf::String& word) override;
  void alsoBuyDataUpdated() override;
  void aBookClicked(const pf::Value& productId) override;
  void shoppingCarButtonClicked(QVShoppingCarBtn& button) override;
  void informationView_informationType(QVInformationView& view, unsigned type) override;

  int64_t tableView_numberOfRowsInSection(pf::ui::TableView& table, int64_t section) override;
  pf::Ref<pf::ui::TableViewCell> tableView_cellForRowAtIndexPath(pf::ui::TableView& table,
                                                                 const pf::ui::IndexPath& path) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::ui::TableView& table,
                                                          const pf::ui::IndexPath& path) override;
  std::optional<double> tableView_heightForHeaderInSection(pf::ui::TableView& table, int64_t section) override;
  pf::Ref<pf::ui::View> tableView_viewForHeaderInSection(pf::ui::TableView& table, int64_t section) override;
  void tableView_didSelectRowAtIndexPath(pf::ui::TableView& table, const pf::ui::IndexPath& path) override;

 private:
  using Completion = std::function<void(QVBookDetailViewController& me, const pf::Value& reply)>;
  using Failure = std::function<void(QVBookDetailViewController& me)>;
  // A form POST whose answers reach the page only while it lives.
  void send(const pf::Dictionary& params, Completion completed, Failure failed);
  // The failed (or offline) state of a page that shows no book yet.
  void showBookState(unsigned type);
  void centreLoadingBox();
  void updateBookBlock();
  void pushScreen(const pf::Ref<pf::ui::ViewController>& screen);
  void presentScreen(const pf::Ref<pf::ui::ViewController>& screen);
  bool requireLogin();
  bool granted(const pf::Value& reply);
  std::string productIdText() const;
  // A new shelf record of the book: 0 a sample, 2 a borrowed copy, 1 the
  // whole book.
  pf::Ref<QVEBook> newShelfRecord(int32_t type) const;
  // The whole book or the App Store copy replacing a sample or a borrowed
  // copy on the shelf.
  void replaceWithWholeBook(const pf::Ref<QVEBook>& book, int32_t appStore);
  void reloadForShelf();
  void downloadFailed(const pf::Notification& note);
  void placeCartButton();
  bool recordsReviewNavigation() const { return enterFromVCType_ == 8 || enterFromVCType_ == 12; }

  pf::Value productId_;
  unsigned enterFromVCType_ = 0;
  pf::Value iReferInfo_;
  pf::Value noH5ReferType_;
  pf::Value noH5ReferParams_;

  pf::Ref<QVStoreBookInfoModel> model_;
  bool isBuy_ = false;
  bool isBorrow_ = false;
  std::vector<pf::Ref<QVStoreBookReviewModel>> starReviews_;
  std::vector<pf::Ref<QVStoreBookReviewModel>> userReviews_;
  int64_t starTotal_ = 0;
  int64_t userTotal_ = 0;
  std::vector<pf::Ref<QVStoreBookDetailCell>> rows_;
  pf::Ref<QVBookDetailTopInfoView> topInfoView_;
  pf::Ref<QVBookDetailSectionHeaderView> header_;
  pf::Ref<QVAlsoBuyViewController> alsoBuy_;
  pf::Ref<pf::ui::ImageView> strip_;
  pf::Ref<pf::Object> sharePanel_;
  std::vector<pf::Ref<pf::net::Request>> requests_;
  std::vector<pf::Ref<pf::NotificationToken>> observers_;
  bool recordedInReviewNavigation_ = false;
};
