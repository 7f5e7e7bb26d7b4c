// QVShoppingCarViewController: "购物车", the books of the cart file. Each row
// offers the book's detail, buying it in-app, marking it a favourite and
// taking it out of the cart. Opening a non-empty cart asks the server once
// for the books' sale state ("getLastBookInfo") and drops those no longer
// sold in-app; an empty cart shows the guess-you-like list in its cart form
// instead and asks nothing. The footer counts the books; the shared cart
// button's badge follows every change.
//
// The rows keep the cart dictionary's order: the order the books were put
// in. A detail opened from a row goes onto the screen's navigation
// controller, or to the store tab through the push notification without
// one. A purchase from the cart takes the book out of the cart and posts
// "didIAPPaySuccess". Main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/screens/qv_neighbour_services.h"
#include "app/screens/qv_table_view_controller.h"
#include "platform/net/request.h"
#include "store/purchase/qv_guess_you_like_view_controller.h"
#include "store/purchase/qv_shopping_car_table_view_cell.h"
#include "store/qv_store_ebook_info.h"

class QVShoppingCarViewController : public QVTableViewController,
                                    public QVShoppingCarTableViewCellDelegate,
                                    public QVIAPPayDelegate {
 public:
  static constexpr const char* kTitle = "购物车";
  static constexpr const char* kRefreshAction = "getLastBookInfo";
  static constexpr const char* kReturnFields = "imgUrl,iosPrice,iapShelfStatus";
  static constexpr const char* kCountFormat = "共 %d 本书";
  static constexpr const char* kRefreshRefusedTip = "数据获取失败";
  static constexpr const char* kRefreshFailedTip = "加载失败";
  static constexpr const char* kAddFavouriteFailedTip = "收藏失败，请稍后重试";
  static constexpr const char* kDeleteFavouriteFailedTip = "取消收藏失败";
  static constexpr const char* kBuyingTip = "交易请求中，请不要退出应用";
  static constexpr const char* kPaySuccessNotification = "didIAPPaySuccess";
  static constexpr int kEntryCode = 24;
  static constexpr int kLoginFormType = 24;
  static constexpr double kFooterHeight = 100;

  ~QVShoppingCarViewController() override;
  std::string className() const override { return "QVShoppingCarViewController"; }
  bool init() override;
  void viewDidLoad() override;

  const std::vector<pf::Ref<QVStoreEbookInfo>>& shopCarArray() const { return shopCarArray_; }
  const pf::Ref<pf::ui::Label>& numberLabel() const { return numberLabel_; }
  const pf::Ref<QVGuessYouLikeViewController>& guessYouLikeVC() const { return guessYouLikeVC_; }
  const std::string& iProductId() const { return iProductId_; }
  const pf::Ref<pf::net::Request>& shopCarRequest() const { return shopCarRequest_; }

  // The refresh's parameters in their order; nothing for an empty list.
  std::optional<pf::Dictionary> getPostParameter() const;
  // Takes the row's book out of the cart; the sender is its delete button.
  void deleteProduct(pf::ui::Control* sender);

  // -- The rows' requests.
  void addCollectionWithProductId(const std::string& productId) override;
  void deleteCollectionWithProductId(const std::string& productId) override;
  void buyProductWithProductId(const std::string& productId) override;
  // -- The purchase's end.
  void processViewStyle(bool success) override;
  void purchaseEnded(QVPurchaseOutcome outcome) override;
  void purchaseEndedForBook(const std::string& productId, QVPurchaseOutcome outcome) override;

  int64_t tableView_numberOfRowsInSection(pf::ui::TableView& table, int64_t section) override;
  pf::Ref<pf::ui::TableViewCell> tableView_cellForRowAtIndexPath(pf::ui::TableView& table,
                                                                 const pf::ui::IndexPath& path) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::ui::TableView& table,
                                                          const pf::ui::IndexPath& path) override;
  void tableView_didSelectRowAtIndexPath(pf::ui::TableView& table, const pf::ui::IndexPath& path) override;

 private:
  // Rebuilds the list from the cart file.
  void reloadCartBooks();
  void requestLastBookInfo();
  void handleRefreshReply(const pf::Value& result);
  void sendFavourite(const std::string& productId, bool adding);
  // Footer count, badge and rows after the list changed.
  void showCount();
  void showGuessYouLike();
  pf::Ref<pf::ui::View> makeFooter();

  std::vector<pf::Ref<QVStoreEbookInfo>> shopCarArray_;
  pf::Ref<pf::ui::Label> numberLabel_;
  pf::Ref<QVGuessYouLikeViewController> guessYouLikeVC_;
  std::string iProductId_;
  pf::Ref<pf::net::Request> shopCarRequest_;
  std::vector<pf::Ref<pf::net::Request>> favouriteRequests_;
};
