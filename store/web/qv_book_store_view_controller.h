// QVBookStoreViewController: the store tab's root. Four store pages side by
// side in one paged scroll view (only the recommendation page is made at
// first; the others on their first selection, by tap or swipe), the segment
// control of their titles in the navigation bar, the search button, the
// shared cart button, and the one place that pushes what store pages and
// lists post with kPushNotification (their screens have no navigation
// stack of their own).
//
// The cloud shelf's search hands a keyword over either by
// bookShelfSearchPageTurnToBookStoreSearchPageWithSearchKeyword or by
// setting the key "searchKeyword": the hot-words page is pushed at once,
// without animation, and goes on to the results by itself.
#pragma once

#include <map>
#include <optional>

#include "app/screens/qv_base_view_controller.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/scroll_view.h"
#include "store/qv_shopping_car_btn.h"
#include "store/web/qv_book_store_custom_segment_control.h"
#include "store/web/qv_book_store_web_view_controller.h"

class QVBookStoreViewController : public QVBaseViewController,
                                  public pf::ui::ScrollViewDelegate,
                                  public pf::ui::GestureRecognizerDelegate,
                                  public QVShoppingCarBtnEventCallBack {
 public:
  static constexpr unsigned kPageCount = 4;
  static constexpr const char* kPageClasses[kPageCount] = {"QVRecommendViewController", "QVSpecialPriceViewController",
                                                           "QVBandListViewController", "QVCategoryViewController"};
  static constexpr const char* kPageTitles[kPageCount] = {"推荐", "特价", "榜单", "分类"};
  static constexpr const char* kNavigationBackgroundKey = "IPHONE_STORE_NAVBG";
  static constexpr double kCartMargin = 15;

  std::string className() const override { return "QVBookStoreViewController"; }
  bool init() override;
  ~QVBookStoreViewController() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // The page of `type`, made by class name on first use; null outside 0-3
  // (or when its class is not in this build).
  pf::Ref<QVBookStoreWebViewController> getSubViwControllerWithType(unsigned type);
  void topSegmentTyepChaned(pf::ui::Control* control);
  void scrollViewDidEndDecelerating(pf::ui::ScrollView& scrollView) override;
  // The pans of the scroll views inside a page (the web page's own): a pan
  // mostly sideways, which such a view cannot follow, is left to the pager,
  // so a swipe turns the page wherever it starts.
  std::optional<bool> gestureRecognizerShouldBegin(pf::ui::GestureRecognizer& recognizer) override;
  void shoppingCarButtonClicked(QVShoppingCarBtn& button) override;
  void navigationBarButtonAction(QVNavigationBarButton* button) override;
  void observerSelecterPushVC(const pf::Notification& notification);
  void bookShelfSearchPageTurnToBookStoreSearchPageWithSearchKeyword(const pf::String& keyword);
  // The key the cloud search sets; reads back the last keyword handed over.
  const pf::String& searchKeyword() const { return searchKeyword_; }
  void setSearchKeyword(const pf::String& keyword) { bookShelfSearchPageTurnToBookStoreSearchPageWithSearchKeyword(keyword); }

  const pf::Ref<QVBookStoreCustomSegmentControl>& topSegmentTypeControl() const { return topSegmentTypeControl_; }
  const pf::Ref<pf::ui::ScrollView>& mainPageScrollView() const { return mainPageScrollView_; }
  const std::map<unsigned, pf::Ref<QVBookStoreWebViewController>>& iControllers() const { return iControllers_; }

 private:
  double pageHeight() const;
  // Puts a page's view into the pager at `type`'s place, its own scroll
  // views' pans gated as above.
  void placePage(QVBookStoreWebViewController& page, unsigned type);
  pf::Ref<QVBookStoreCustomSegmentControl> topSegmentTypeControl_;
  pf::Ref<pf::ui::ScrollView> mainPageScrollView_;
  std::map<unsigned, pf::Ref<QVBookStoreWebViewController>> iControllers_;
  pf::Ref<pf::NotificationToken> pushToken_;
  pf::String searchKeyword_;
};
