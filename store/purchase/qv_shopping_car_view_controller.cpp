/*
 * Shows the cart as a table backed by shopCarArray_, a list built from the stored cart. On loading
 * it asks the server for the books' sale state and takes out the withdrawn ones; deleting and
 * buying also take books out. Each of these changes both the stored cart and the array, then calls
 * showCount so that count, rows and tags match again, and shows the suggestions if nothing is
 * left. Favourites and purchases arrive through the cells' delegate calls, and request handlers
 * reach the screen through weak references.
 */
#include "store/purchase/qv_shopping_car_view_controller.h"

#include <algorithm>

#include "app/screens/qv_navigation.h"
#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/core/logger.h"
#include "platform/gfx/color.h"
#include "platform/runtime/notification_center.h"
#include "platform/system/screen.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/navigation_controller.h"
#include "service/qv_http_client.h"
#include "store/qv_shopping_car_btn.h"
#include "store/store_reply.h"
#include "ui/qv_navigation_bar_button.h"
#include "ui/qv_text_colors.h"

using pf::makeRect;
using pf::gfx::Color;

namespace {

constexpr const char* kLog = "QVShoppingCarViewController";

pf::Ref<Color> grey(int level) { return Color::colorWithWhite_alpha(level / 255.0, 1); }

pf::String countText(size_t count) { return pf::String("共 " + std::to_string(count) + " 本书"); }

// Only an iapShelfStatus other than 1 takes a book off sale; a book listed
// without one keeps its entry, so a reply short of the field cannot empty
// the cart.
bool withdrawn(const pf::Dictionary& book) {
  const pf::Value status = book.get("iapShelfStatus");
  if (status.isNil()) return false;
  // A status of 1 keeps the book; 0 or 2 withdraws it.
  return status.integerValue() != 1;
}

}  // namespace

// Requests still running are of no use once the screen is gone; their handlers hold it weakly, so
// they cannot reach it from here on.
QVShoppingCarViewController::~QVShoppingCarViewController() {
  if (shopCarRequest_) shopCarRequest_->cancel();
  for (const auto& request : favouriteRequests_) request->cancel();
}

bool QVShoppingCarViewController::init() {
  if (!QVTableViewController::init()) return false;
  setTitle(kTitle);
  if (QVIsIOS7OrLater()) {
    setAutomaticallyAdjustsScrollViewInsets(false);
    setEdgesForExtendedLayout(0);
  }
  return true;
}

void QVShoppingCarViewController::viewDidLoad() {
  QVTableViewController::viewDidLoad();
  setLeftButton(QVNavigationBarButtonStyleBackWhite);
  setTitle_withColor(kTitle, Color::whiteColor());
  view()->setBackgroundColor(grey(247));
  tableView()->setBackgroundColor(grey(247));
  tableView()->registerCellClass<QVShoppingCarTableViewCell>(QVShoppingCarTableViewCell::kReuseIdentifier);
  // Must come before the request and the footer: both read shopCarArray_, one for the product ids,
  // the other for the count.
  reloadCartBooks();
  if (shopCarArray_.empty()) {
    showGuessYouLike();
  } else {
    requestLastBookInfo();
  }
  tableView()->setTableFooterView(makeFooter());
}

pf::Ref<pf::ui::View> QVShoppingCarViewController::makeFooter() {
  // The table may not be laid out yet; it fills the screen's width.
  const double width = pf::Screen::mainScreen()->bounds().width();
  auto footer = pf::ui::View::viewWithFrame(makeRect(0, 0, width, kFooterHeight));
  footer->setBackgroundColor(grey(247));
  auto line = pf::ui::View::viewWithFrame(makeRect(0, 0, width, 1));
  line->setBackgroundColor(grey(233));
  footer->addSubview(line);
  numberLabel_ = pf::make<pf::ui::Label>(&pf::ui::View::initWithFrame, makeRect(15, 15, width, 15));
  numberLabel_->setTextColor(QVSecondaryTextColor());
  numberLabel_->setFont(QVFont::systemFontOfSize(12));
  numberLabel_->setBackgroundColor(Color::clearColor());
  numberLabel_->setText(countText(shopCarArray_.size()));
  footer->addSubview(numberLabel_);
  return footer;
}

// Rebuilds the array from the stored cart in the order of its keys. It draws nothing, so a caller
// whose table is already showing must follow with showCount.
void QVShoppingCarViewController::reloadCartBooks() {
  shopCarArray_.clear();
  const pf::Dictionary cart = QVUtility::getCartBooks();
  for (const auto& key : cart.keys()) {
    const pf::Value entry = cart.get(key);
    if (entry.dictionary() == nullptr) continue;
    if (auto book = QVObject::withDictionary<QVStoreEbookInfo>(entry)) shopCarArray_.push_back(book);
  }
}

// Call it after the array has changed; the label is null until the footer is made. The rows are
// reloaded because the delete buttons carry row numbers as tags: with three books and the first
// deleted, the book of row 1 moves to row 0, and its old tag would point at the next book.
void QVShoppingCarViewController::showCount() {
  if (numberLabel_) numberLabel_->setText(countText(shopCarArray_.size()));
  QVShoppingCarBtn::sharedShoppingCarBtn()->updateBundleNumber();
  tableView()->reloadData();
}

void QVShoppingCarViewController::showGuessYouLike() {
  // Made on first need and kept, so that a later call only places the same view over the whole
  // screen again.
  if (!guessYouLikeVC_) {
    guessYouLikeVC_ = pf::make<QVGuessYouLikeViewController>();
    guessYouLikeVC_->setGuessUlikeType(QVGuessYouLikeViewController::kTypeCart);
  }
  guessYouLikeVC_->view()->setFrame(view()->bounds());
  view()->addSubview(guessYouLikeVC_->view());
}

std::optional<pf::Dictionary> QVShoppingCarViewController::getPostParameter() const {
  if (shopCarArray_.empty()) return std::nullopt;
  std::string ids;
  for (const auto& book : shopCarArray_) {
    // The comma goes in front of an id once another stands before it: 101 and 102 give "101,102".
    if (!ids.empty()) ids += ",";
    ids += QVHTTPClient::parameterText(book->productId_);
  }
  return pf::Dictionary{{"action", kRefreshAction}, {"ebookReturnFields", kReturnFields}, {"productIds", pf::String(ids)}};
}

void QVShoppingCarViewController::requestLastBookInfo() {
  const auto params = getPostParameter();
  if (!params) return;
  if (shopCarRequest_) shopCarRequest_->cancel();
  showLoading();
  // The handlers outlive this call and perhaps the screen; a strong reference would keep the
  // screen alive for as long as the request lasts.
  pf::Weak<QVShoppingCarViewController> weak = self<QVShoppingCarViewController>();
  shopCarRequest_ = QVHTTPClient::defaultClient()->POST_userInfo_params_completed_failed(
      "", pf::Value(), *params,
      [weak](pf::net::Request& request, const pf::Value& result, const pf::Value&) {
        auto me = weak.lock();
        if (!me) return;
        // Cleared only if it is still this request: a late answer of a replaced one must not drop
        // the reference to its successor, which the destructor could then not cancel.
        if (me->shopCarRequest_.get() == &request) me->shopCarRequest_ = nullptr;
        me->handleRefreshReply(result);
      },
      [weak](pf::net::Request& request, const pf::Dictionary& error) {
        auto me = weak.lock();
        if (!me) return;
        if (me->shopCarRequest_.get() == &request) me->shopCarRequest_ = nullptr;
        pf::logInfo(kLog, "sale state request failed: %@", pf::Value(error).description());
        me->hideLoading();
        me->showTips(kRefreshFailedTip);
      });
}

void QVShoppingCarViewController::handleRefreshReply(const pf::Value& result) {
  const pf::Dictionary* reply = result.dictionary();
  if (reply == nullptr || store_reply::refused(*reply)) {
    // The tip shares the loading view's box: it goes up after the
    // loading view is taken down, or it would go with it.
    hideLoading();
    showTips(kRefreshRefusedTip);
    return;
  }
  // Values are held while their containers are read.
  const pf::Value data = reply->get("data");
  const pf::Value books = data.dictionary() ? data.dictionary()->get("ebookList") : pf::Value();
  if (const pf::Array* list = books.array()) {
    for (size_t i = 0; i < list->count(); ++i) {
      const pf::Value element = list->at(i);
      const pf::Dictionary* book = element.dictionary();
      // Books on sale are passed over: the reply only takes books out and does not add or update
      // any.
      if (book == nullptr || !withdrawn(*book)) continue;
      const std::string productId = book->get("productId").stringValue().utf8();
      auto found = std::find_if(shopCarArray_.begin(), shopCarArray_.end(), [&](const auto& entry) {
        return entry->productId_.stringValue().utf8() == productId;
      });
      // A book deleted by hand while the request ran is no longer in the array, and the reply then
      // has nothing to remove.
      if (found == shopCarArray_.end()) continue;
      shopCarArray_.erase(found);
      QVUtility::deleteBooksWithProductID(productId);
    }
  }
  // Reached also when the reply has no list: no book goes, but the loading view still has to be
  // taken down.
  showCount();
  hideLoading();
  // A cart the refresh emptied looks as one emptied by hand.
  if (shopCarArray_.empty()) showGuessYouLike();
}

void QVShoppingCarViewController::deleteProduct(pf::ui::Control* sender) {
  // The tag is the row number set when the cell was filled. The sign is tested before the cast,
  // since -1 as size_t would be a huge number.
  if (sender == nullptr || sender->tag() < 0 || size_t(sender->tag()) >= shopCarArray_.size()) return;
  const auto at = shopCarArray_.begin() + sender->tag();
  // The id is read through the iterator, so this has to come before the erase that invalidates it.
  QVUtility::deleteBooksWithProductID(QVHTTPClient::parameterText((*at)->productId_));
  shopCarArray_.erase(at);
  showCount();
  if (shopCarArray_.empty()) showGuessYouLike();
}

void QVShoppingCarViewController::addCollectionWithProductId(const std::string& productId) {
  sendFavourite(productId, true);
}

void QVShoppingCarViewController::deleteCollectionWithProductId(const std::string& productId) {
  sendFavourite(productId, false);
}

void QVShoppingCarViewController::sendFavourite(const std::string& productId, bool adding) {
  if (productId.empty()) {
    showTips(pf::String("productId: " + productId));
    return;
  }
  if (!QVNavigation::isLogin()) {
    // The tap is not remembered over the login: no delegate is passed, and the favourite has to be
    // tapped again.
    if (auto login = QVNavigation::openLoginViewControllerWithDelegate_FormType(nullptr, kLoginFormType)) {
      presentViewController_animated_completion(login, true, nullptr);
    }
    return;
  }
  const pf::Dictionary params{{"action", adding ? "addFavoriteNew" : "deleteFavorite"},
                              {"productId", pf::String(productId)}};
  const char* failedTip = adding ? kAddFavouriteFailedTip : kDeleteFavouriteFailedTip;
  pf::Weak<QVShoppingCarViewController> weak = self<QVShoppingCarViewController>();
  // Shared by both handlers: drops the finished request from the list and returns a strong
  // reference that keeps the screen alive while the handler works, or null if it is gone.
  auto forget = [weak](pf::net::Request& request) {
    auto me = weak.lock();
    if (!me) return pf::Ref<QVShoppingCarViewController>();
    std::erase_if(me->favouriteRequests_, [&](const auto& r) { return r.get() == &request; });
    return me;
  };
  auto request = QVHTTPClient::defaultClient()->POST_userInfo_params_completed_failed(
      "", pf::Value(), params,
      [forget, productId, adding, failedTip](pf::net::Request& request, const pf::Value& result, const pf::Value&) {
        auto me = forget(request);
        if (!me) return;
        // Only an envelope that agrees counts: an error page or a bare text
        // must not mark the book while the server kept it as it was.
        const pf::Dictionary* reply = result.dictionary();
        if (reply == nullptr || store_reply::refused(*reply)) {
          me->showTips(failedTip);
          return;
        }
        // The local mark waits for the server's agreement and comes before reloadData, because the
        // cells read it again as they are filled.
        if (adding) {
          QVNavigation::addCollection(productId);
        } else {
          QVNavigation::deleteCollection(productId);
        }
        me->tableView()->reloadData();
      },
      [forget, failedTip](pf::net::Request& request, const pf::Dictionary&) {
        if (auto me = forget(request)) me->showTips(failedTip);
      });
  // Favourite requests run side by side, unlike the refresh: tapping a second book does not cancel
  // the first one's request. They are kept so that the destructor can cancel them.
  if (request) favouriteRequests_.push_back(request);
}

void QVShoppingCarViewController::buyProductWithProductId(const std::string& productId) {
  // processViewStyle and purchaseEnded bring no product id, so the book is remembered here, before
  // the purchase starts. A later tap replaces it.
  iProductId_ = productId;
  showLoadingGIFOnWindowWithTip(pf::String(kBuyingTip));
  QVNavigation::IapBuyBookWithProductId_withDelegate_From(productId, self(), kEntryCode);
}

void QVShoppingCarViewController::processViewStyle(bool success) {
  purchaseEnded(success ? QVPurchaseOutcome::kPaid : QVPurchaseOutcome::kFailed);
}

void QVShoppingCarViewController::purchaseEnded(QVPurchaseOutcome outcome) {
  purchaseEndedForBook(iProductId_, outcome);
}

// An outcome may arrive after another book was tapped (a confirmation the
// bookstore answered late): it is applied to the book it belongs to.
void QVShoppingCarViewController::purchaseEndedForBook(const std::string& productId, QVPurchaseOutcome outcome) {
  hideLoadingGIF();
  if (outcome != QVPurchaseOutcome::kPaid) {
    showPurchaseOutcomeAlert(outcome);
    return;
  }
  pf::ui::AlertView::alert("购买成功", "您可在书架-已购中完成下载后开始阅读", {}, "知道了")->show();
  // An outcome without an id falls back to the book tapped last. The deletion has to come first,
  // as the array is then rebuilt from the stored cart.
  QVUtility::deleteBooksWithProductID(productId.empty() ? iProductId_ : productId);
  reloadCartBooks();
  showCount();
  if (shopCarArray_.empty()) showGuessYouLike();
  // Sent last, so that observers find the cart already without the book.
  pf::NotificationCenter::defaultCenter()->postNotificationName(kPaySuccessNotification);
}

int64_t QVShoppingCarViewController::tableView_numberOfRowsInSection(pf::ui::TableView&, int64_t) {
  return int64_t(shopCarArray_.size());
}

pf::Ref<pf::ui::TableViewCell> QVShoppingCarViewController::tableView_cellForRowAtIndexPath(
    pf::ui::TableView& table, const pf::ui::IndexPath& path) {
  auto cell = pf::cast<QVShoppingCarTableViewCell>(
      table.dequeueReusableCellWithIdentifier_forIndexPath(QVShoppingCarTableViewCell::kReuseIdentifier, path));
  // A row outside the array gets its cell back unfilled, so the array is not read past its end.
  if (!cell || path.row < 0 || size_t(path.row) >= shopCarArray_.size()) return cell;
  cell->setIDelegate(self<QVShoppingCarViewController>());
  cell->setShopCarModel(shopCarArray_[size_t(path.row)]);
  cell->deleteBtn()->setTag(path.row);
  cell->deleteBtn()->addTarget_action_forControlEvents(
      self(), pf::ui::Action(&QVShoppingCarViewController::deleteProduct), pf::ui::ControlEventTouchUpInside);
  // The last row hides its line because the footer draws one at its top; with three books that is
  // row 2. The value is set for every row filled, as a reused cell may still carry the state of
  // another row.
  cell->segLineImgView()->setHidden(size_t(path.row) + 1 == shopCarArray_.size());
  return cell;
}

std::optional<double> QVShoppingCarViewController::tableView_heightForRowAtIndexPath(pf::ui::TableView&,
                                                                                    const pf::ui::IndexPath&) {
  return QVShoppingCarTableViewCell::kRowHeight;
}

void QVShoppingCarViewController::tableView_didSelectRowAtIndexPath(pf::ui::TableView& table,
                                                                    const pf::ui::IndexPath& path) {
  table.deselectRowAtIndexPath_animated(path, true);
  if (path.row < 0 || size_t(path.row) >= shopCarArray_.size()) return;
  // The id goes on as text: a product id may not fit 32 bits.
  const std::string productId = QVHTTPClient::parameterText(shopCarArray_[size_t(path.row)]->productId_);
  auto detail = QVNavigation::openDetailViewControllerWithProductId_From(productId, kEntryCode);
  if (!detail) return;
  if (auto navigation = navigationController()) {
    navigation->pushViewController_animated(detail, true);
  } else {
    // With no navigation controller to push on, the detail screen goes out as the notification's
    // object, for an observer to show.
    pf::NotificationCenter::defaultCenter()->postNotificationName(QVGuessYouLikeViewController::kPushNotification,
                                                                  detail);
  }
}
