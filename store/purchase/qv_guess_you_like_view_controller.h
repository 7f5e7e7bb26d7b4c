// QVGuessYouLikeViewController: the empty state of the cart and of the
// search result. Its upper half says there is nothing (the cart's form adds a
// button into the store); its lower half, "猜你喜欢", shows up to four books
// the server recommends ("guessulike"), each a cover over its title and
// author; a tap on a cover opens the book's detail.
//
// The host makes it, sets the form, gives its view the host view's bounds
// and lays the view over its own; the list is never pushed by itself. A
// book opened from it goes onto the list's navigation controller, else the
// host's, else to the store tab through the push notification. A failed or
// refused request shows the upper half alone and says nothing more. Main
// thread only.
#pragma once

#include <vector>

#include "app/screens/qv_base_view_controller.h"
#include "platform/net/request.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "service/qv_book.h"
#include "ui/qv_web_image_view.h"

class QVGuessYouLikeViewController : public QVBaseViewController {
 public:
  // Forms: the empty search result, and the empty cart (any other value).
  enum : unsigned { kTypeSearch = 0, kTypeCart = 1 };
  static constexpr const char* kAction = "guessulike";
  static constexpr int kPageSize = 4;
  static constexpr const char* kGuessTitle = "猜你喜欢";
  static constexpr const char* kCartTip = "土豪、您的购物车是空的";
  static constexpr const char* kSearchTip = "我们已掘地三尺，目前还未找到…";
  static constexpr const char* kGotoShopTitle = "去书城逛逛吧";
  static constexpr const char* kCartImageKey = "IPHONE_SHOPINGCAR_NULL";
  static constexpr const char* kSearchImageKey = "IPHONE_SEARCH_NULL";
  static constexpr const char* kCoverPlaceholderKey = "BOOKCOVER_112X160";
  static constexpr int kCoverTagBase = 800;
  static constexpr int kEntryCode = 22;
  static constexpr const char* kPushNotification = "QVNotificationName_BookStore_PushViewController";

  ~QVGuessYouLikeViewController() override;
  std::string className() const override { return "QVGuessYouLikeViewController"; }
  bool init() override;
  void viewDidLoad() override;

  unsigned guessUlikeType() const { return guessUlikeType_; }
  void setGuessUlikeType(unsigned type) { guessUlikeType_ = type; }
  bool isCartForm() const { return guessUlikeType_ != kTypeSearch; }
  const std::vector<pf::Ref<QVBook>>& booksArray() const { return booksArray_; }
  const pf::Value& productId() const { return productId_; }
  void setProductId(const pf::Value& productId) { productId_ = productId; }
  pf::Weak<pf::ui::ViewController> fathViewController() const { return fathViewController_; }
  void setFathViewController(const pf::Weak<pf::ui::ViewController>& host) { fathViewController_ = host; }
  const pf::Ref<pf::net::Request>& request() const { return request_; }

  const pf::Ref<pf::ui::View>& topHalfView() const { return topHalfView_; }
  const pf::Ref<pf::ui::ImageView>& topTipImageView() const { return topTipImageView_; }
  const pf::Ref<pf::ui::Label>& topNoBookTipLabel() const { return topNoBookTipLabel_; }
  const pf::Ref<pf::ui::Button>& topGotoShopBtn() const { return topGotoShopBtn_; }
  const pf::Ref<pf::ui::View>& bottonHalfView() const { return bottonHalfView_; }
  const pf::Ref<pf::ui::Label>& guessLabel() const { return guessLabel_; }
  const pf::Ref<pf::ui::View>& lineImgview() const { return lineImgview_; }
  const pf::Ref<pf::ui::ScrollView>& myScrollView() const { return myScrollView_; }
  const std::vector<pf::Ref<QVWebImageView>>& coverButtons() const { return coverButtons_; }

  // Asks for the books again, cancelling a request still running.
  void requestBooks();
  void cancelRequest();
  // Lays both halves out for the form and the books there are.
  void updateBooks();

  // The cover address the strip shows: the list cover's last "cover_c_"
  // becomes "cover_e_".
  static std::string coverURLForImageURL(const std::string& imgUrl);
  // Whether the main screen is the tall 640 by 1136 pixel mode.
  static bool isTallScreen();

 private:
  void buildViews();
  void handleReply(const pf::Value& result);
  void handleCoverButton(pf::ui::Control* sender);
  void handleGotoShop(pf::ui::Control* sender);

  unsigned guessUlikeType_ = kTypeSearch;
  std::vector<pf::Ref<QVBook>> booksArray_;
  pf::Value productId_;
  pf::Weak<pf::ui::ViewController> fathViewController_;
  pf::Ref<pf::net::Request> request_;

  pf::Ref<pf::ui::View> topHalfView_;
  pf::Ref<pf::ui::ImageView> topTipImageView_;
  pf::Ref<pf::ui::Label> topNoBookTipLabel_;
  pf::Ref<pf::ui::Button> topGotoShopBtn_;
  pf::Ref<pf::ui::View> bottonHalfView_;
  pf::Ref<pf::ui::Label> guessLabel_;
  pf::Ref<pf::ui::View> lineImgview_;
  pf::Ref<pf::ui::ScrollView> myScrollView_;
  std::vector<pf::Ref<pf::ui::View>> bookViews_;  // what updateBooks put in the strip
  std::vector<pf::Ref<QVWebImageView>> coverButtons_;
};
