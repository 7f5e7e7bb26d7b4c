/*
 * Runs the nearby list from locating to rows on screen. Once the start's checks pass, one position
 * report stops the locating and sends a search, whose reply fills dataStores_, the vector the
 * table methods read. currentIndex_ tells a first page (0) from a further one, and pageCount_
 * gives the offset to ask from. Three guards keep late events out: timeOut_ for the locating,
 * searchNumber_ for replies and isAnimation_ for taps on covers. Full-view tips go through showTip
 * and share tipViewFrame_ with the table, so that frame has to be set before either is made.
 */
#include "bookshelf/nearby/qv_share_book_controller.h"

#include "app/screens/qv_navigation.h"
#include "bookshelf/nearby/qv_http_client_nearby.h"
#include "bookshelf/nearby/qv_sb_personal_view_controller.h"
#include "bookshelf/nearby/qv_share_book_cell.h"
#include "bookshelf/nearby/qv_steal_view_controller.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/core/class_registry.h"
#include "platform/core/format.h"
#include "platform/net/request.h"
#include "platform/ui/navigation_controller.h"
#include "service/qv_http_client.h"

namespace {

namespace nearby = QVHTTPClient_Nearby;

// The bar's height with the status bar, when the screen lies under a translucent bar.
constexpr double kTranslucentBarOffset = 64;
constexpr double kClearButtonSide = 40;
constexpr const char* kSeparatorColor = "#e9e9e9";

// Digs status.message out of a reply. A level that is missing or of another type gives an empty
// string, which the caller replaces with its own text. The values got on the way are kept in
// locals because the pointers taken from them are used afterwards.
pf::String serverMessage(const pf::Value& reply) {
  const pf::Dictionary* fields = reply.dictionary();
  if (fields == nullptr) return pf::String();
  const pf::Value status = fields->get("status");
  const pf::Dictionary* statusFields = status.dictionary();
  if (statusFields == nullptr) return pf::String();
  const pf::Value said = statusFields->get("message");
  const pf::String* message = said.string();
  return message ? *message : pf::String();
}

}  // namespace

void QVShareBookController::registerClass() {
  pf::ClassBuilder<QVShareBookController, QVTableViewController>("QVShareBookController").commit();
}

// The timer's handler holds the screen weakly and would do nothing by now, but cancelling keeps it
// from lingering in the main loop for up to 20 seconds.
QVShareBookController::~QVShareBookController() {
  if (timeOut_ != 0) pf::MainLoop::main().cancel(timeOut_);
  if (locationManager_) locationManager_->stopUpdatingLocation();
}

// Where the content starts below the top of the view: 64 under a translucent bar, 0 under an
// opaque one or without a navigation controller. With 64, a view 568 high leaves 504 for the table
// and the tip.
double QVShareBookController::barOffset() {
  auto* navigation = navigationController();
  return navigation && navigation->navigationBar()->isTranslucent() ? kTranslucentBarOffset : 0;
}

void QVShareBookController::viewDidLoad() {
  QVTableViewController::viewDidLoad();
  view()->setBackgroundColor(pf::gfx::Color::whiteColor());
  setLeftButton(6);
  navigationItem()->setTitleView(QVNearbyTitleLabel(pf::String(kTitle)));
  dataStores_.clear();
  const pf::Rect bounds = view()->bounds();
  const double top = barOffset();
  // Set before the checks below, since both the tip and the table take their frame from it.
  tipViewFrame_ = pf::makeRect(0, top, bounds.width(), bounds.height() - top);
  startOrTellWhyNot();
}

// Checks in the order connection, login, location services, so a reader who is offline and logged
// out is told of the connection first. Runs again after a login, hence the removal of an old tip
// before locating starts.
void QVShareBookController::startOrTellWhyNot() {
  if (!QVHTTPClient::isConnected()) {
    showTip(QVGlobalTipServerError);
  } else if (!QVNavigation::isLogin()) {
    showTip(QVGlobalTipNotLoggedIn);
  } else if (!QVLocationManager::locationServicesEnabled()) {
    showTip(QVGlobalTipNoLocation);
  } else {
    removeTip();
    // Has to come before startLocation(): it clears isStart_, which startLocation() sets. The
    // other way round the screen would locate with isStart_ false, and viewDidDisappear() would
    // not stop it.
    resetPaging();
    startLocation();
    setTableView();
    showLoadingGIF();
  }
}

void QVShareBookController::resetPaging() {
  currentIndex_ = 0;
  pageCount_ = 0;
  pageSize_ = kPageSize;
  isStart_ = false;
}

// Works the frame out anew, as the bounds or the bar may have changed since viewDidLoad(). The
// stored frame is updated even when no tip is up, because the next showTip() reads it.
void QVShareBookController::layoutControllerView(const pf::Rect& rect) {
  QVTableViewController::layoutControllerView(rect);
  const pf::Rect bounds = view()->bounds();
  const double top = barOffset();
  tipViewFrame_ = pf::makeRect(0, top, bounds.width(), bounds.height() - top);
  if (tableView()) tableView()->setFrame(tipViewFrame_);
  if (tipView_) tipView_->setFrame(tipViewFrame_);
}

void QVShareBookController::setTableView() {
  setITableViewKind(KindBoth);
  auto table = tableView();
  table->setSeparatorInset(pf::EdgeInsets{0, 15, 0, 15});
  table->setSeparatorColor(QVColorFromHexString(std::string(kSeparatorColor)));
  table->setBackgroundColor(pf::gfx::Color::whiteColor());
  table->setFrame(tipViewFrame_);
  table->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth | pf::ui::ViewAutoresizingFlexibleHeight);
  table->reloadData();
}

void QVShareBookController::viewWillAppear(bool animated) {
  // The shelf below hides its navigation bar; this screen has one.
  if (auto* navigation = navigationController()) navigation->setNavigationBarHidden_animated(false, animated);
  QVTableViewController::viewWillAppear(animated);
  // Without a login the observer is left out here; loginViewControllerDidSuccessLogin() adds it
  // once the login succeeds.
  if (QVNavigation::isLogin()) addNotification();
  // False on the first appearance, where viewDidLoad() has already started the locating. The flag
  // is cleared before use, so one departure leads to one restart.
  if (relocateOnAppear_) {
    relocateOnAppear_ = false;
    startLocation();
  }
}

void QVShareBookController::viewDidDisappear(bool animated) {
  QVTableViewController::viewDidDisappear(animated);
  // isStart_ is still true only if no position, failure or time-out has ended the locating.
  // Leaving after 5 seconds thus means a new locating with a full 20 seconds on return, while a
  // list already loaded is not located again.
  if (isStart_) {
    stopUpdatingLocation();
    // The time-out of a locating that no longer runs would tell of a
    // failure that never was; the locating starts again on the way back.
    cancelTimeOut();
    relocateOnAppear_ = true;
  }
  QVHTTPClient::defaultClient()->removeRequestForKey(std::string(nearby::kNearbySearchKey));
  // Taps on covers are posted without naming a screen, so the observer is kept only from appearing
  // to disappearing.
  removeNotification();
}

// -- Tips.

void QVShareBookController::showTip(QVGlobalTipType kind) {
  // Takes the previous tip away first, which keeps it to one tip view however many failures follow
  // one another.
  removeTip();
  tipView_ = QVGlobalTipView::viewWithFrame(tipViewFrame_);
  tipView_->setTipType(kind);
  // Both buttons are wired whatever the kind of tip. The targets are weak, so the tip, which the
  // screen owns, does not keep the screen alive in turn.
  tipView_->setLonginTarget(weakSelf<QVShareBookController>());
  tipView_->setLonginSelecter(pf::ui::Action(&QVShareBookController::loginClick));
  tipView_->setRefreshTarget(weakSelf<QVShareBookController>());
  tipView_->setRefreshSelecter(pf::ui::Action(&QVShareBookController::refresh));
  tipView_->fixViewLayout();
  view()->addSubview(tipView_);
}

void QVShareBookController::removeTip() {
  if (!tipView_) return;
  tipView_->removeFromSuperview();
  tipView_ = nullptr;
}

// -- Locating.

void QVShareBookController::startLocation() {
  if (!QVLocationManager::locationServicesEnabled()) return;
  if (locationManager_) stopUpdatingLocation();
  isStart_ = true;
  locationManager_ = qvMakeLocationManager();
  locationManager_->setDesiredAccuracy(kQVLocationAccuracyBest);
  locationManager_->setDistanceFilter(kDistanceFilter);
  locationManager_->setDelegate(pf::Weak<QVLocationManagerDelegate>(self<QVShareBookController>()));
  locationManager_->startUpdatingLocation();
  // A restart, such as a pull during locating, may find the earlier time-out pending. It goes
  // first, or it would cut the new locating short and its id would be lost.
  cancelTimeOut();
  pf::Weak<QVShareBookController> weak = weakSelf<QVShareBookController>();
  timeOut_ = pf::MainLoop::main().schedule(kLocatingTimeOut, [weak] {
    if (auto me = weak.lock()) {
      // The task has run, so its id is dropped before anything else; otherwise a later
      // cancelTimeOut() would cancel an id that is no longer pending.
      me->timeOut_ = 0;
      me->stopUpdatingLocationForTimeOut();
    }
  });
}

// 0 stands for no pending time-out, so a call with nothing scheduled changes nothing.
void QVShareBookController::cancelTimeOut() {
  if (timeOut_ != 0) pf::MainLoop::main().cancel(timeOut_);
  timeOut_ = 0;
}

// Takes the delegate off before letting the manager go, so that a late report cannot reach the
// screen. The time-out is left alone: callers that end the locating for good cancel it themselves.
void QVShareBookController::stopUpdatingLocation() {
  if (locationManager_) {
    locationManager_->stopUpdatingLocation();
    locationManager_->setDelegate({});
    locationManager_ = nullptr;
  }
  isStart_ = false;
}

void QVShareBookController::stopUpdatingLocationForTimeOut() {
  stopUpdatingLocation();
  hideLoadingGIF();
  endRefreshing();
  showTip(QVGlobalTipServerError);
}

void QVShareBookController::locationManager_didUpdateLocations(QVLocationManager&,
                                                               const std::vector<QVLocation>& locations) {
  // An empty report leaves both the locating and the time-out running.
  if (locations.empty()) return;
  latitude_ = locations.front().latitude;
  longitude_ = locations.front().longitude;
  // A new position makes the old offsets meaningless: the search below must count as a first page
  // and replace the list instead of adding to it.
  currentIndex_ = 0;
  pageCount_ = 0;
  stopUpdatingLocation();
  cancelTimeOut();
  getNearbyInfoFromNetwork();
}

void QVShareBookController::locationManager_didFailWithError(QVLocationManager&, const pf::Error& error) {
  stopUpdatingLocation();
  hideLoadingGIF();
  endRefreshing();
  if (error.code == QVLocationErrorDenied) {
    // Refused: no later time-out may say the server failed.
    cancelTimeOut();
    showTip(QVGlobalTipNoLocation);
  } else {
    // No position just now; the time-out still tells of a failure later.
    showTip(QVGlobalTipNoPosition);
  }
}

void QVShareBookController::locationManager_didChangeAuthorizationStatus(QVLocationManager&,
                                                                         QVAuthorizationStatus status) {
  // Other changes of status are ignored; the locating goes on as it was.
  if (status != QVAuthorizationStatus::Denied) return;
  hideLoadingGIF();
  stopUpdatingLocation();
  showTip(QVGlobalTipNoLocation);
  cancelTimeOut();
}

// -- Pages.

void QVShareBookController::getNearbyInfoFromNetwork() {
  if (!QVHTTPClient::isConnected()) {
    endRefreshing();
    endLoadingMore(false);
    showTips(pf::String(kNoNetworkTip));
    return;
  }
  auto client = QVHTTPClient::defaultClient();
  client->cancelRequestForKey(std::string(nearby::kNearbySearchKey));
  // Each handler keeps the number of its own search. If search 1 is still under way when a pull
  // sends search 2, the reply to 1 finds searchNumber_ at 2 and is dropped, even if the cancel
  // above came too late.
  const uint64_t number = ++searchNumber_;
  // Noted when the search is sent, because currentIndex_ may have changed by the time the reply
  // comes.
  const bool loadMore = currentIndex_ != 0;
  pf::Weak<QVShareBookController> weak = weakSelf<QVShareBookController>();
  // The call takes longitude before latitude. Both are doubles, so a swap would compile unnoticed.
  // The start is the count of filled pages times 20: after two pages it is 40.
  nearby::getNearbyInfoAndUploadLocationWithCompletion_failed_longitude_latitude_start_limit(
      *client,
      [weak, number, loadMore](pf::net::Request&, const std::optional<nearby::NearbyList>& list,
                               const nearby::ErrorDictionary& error) {
        auto me = weak.lock();
        if (!me || number != me->searchNumber_) return;
        if (error || !list) {
          me->showTip(QVGlobalTipServerError);
          return;
        }
        if (!loadMore) {
          // The old rows stay in place until this point, so a pull does not empty the list while
          // it waits.
          me->dataStores_ = *list;
          me->endRefreshing();
          me->installClearButton();
        } else {
          me->dataStores_.insert(me->dataStores_.end(), list->begin(), list->end());
        }
        me->endLoadingMore(true);
        me->tableView()->reloadData();
        me->hideLoadingGIF();
        // An empty reply does not move the offset on: with pageCount_ at 1 the next load asks from
        // 20 again. A page with fewer than 20 readers counts as a whole one.
        if (!list->empty()) ++me->pageCount_;
      },
      [weak, number, loadMore](pf::net::Request& request, const pf::Dictionary&) {
        auto me = weak.lock();
        if (!me || number != me->searchNumber_ || request.isCancelled()) return;
        if (loadMore) {
          me->endLoadingMore(true);
        } else {
          me->endRefreshing();
        }
        me->showTip(QVGlobalTipServerError);
      },
      longitude_, latitude_, pageCount_ * kPageSize, pageSize_);
}

// Stops at once and starts again after 0.1 seconds. The search is not sent from here; it follows
// when the new locating reports a position.
void QVShareBookController::tableViewControllerRefresh(QVTableViewController&) {
  stopUpdatingLocation();
  pf::Weak<QVShareBookController> weak = weakSelf<QVShareBookController>();
  pf::MainLoop::main().schedule(kRelocatePause, [weak] {
    if (auto me = weak.lock()) me->startLocation();
  });
}

void QVShareBookController::tableViewControllerLoadMore(QVTableViewController&) {
  // Any value but 0 marks a further page. It stays 1 until a new position or resetPaging() sets it
  // back; the offset itself comes from pageCount_.
  currentIndex_ = 1;
  getNearbyInfoFromNetwork();
}

void QVShareBookController::refresh(pf::ui::Control*) {
  removeTip();
  // Before startLocation() for the same reason as in startOrTellWhyNot(): it clears isStart_.
  resetPaging();
  startLocation();
  setTableView();
  showLoadingGIF();
}

// -- Login.

void QVShareBookController::loginClick(pf::ui::Control*) {
  auto login = QVNavigation::openLoginViewControllerWithDelegate_FormType(self<QVShareBookController>(), 0);
  if (login) presentViewController_animated_completion(login, true, nullptr);
}

void QVShareBookController::loginViewControllerDidSuccessLogin(QVH5LoginViewController&) {
  // The same checks as at the start: without location services the list
  // would wait for a position that never comes.
  startOrTellWhyNot();
  addNotification();
}

// -- Clearing the own position.

void QVShareBookController::installClearButton() {
  // The button is made once and kept; later calls only put it back in the bar, after a new first
  // page or a clearing that failed.
  if (!clearButton_) {
    clearButton_ = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
    clearButton_->setFrame(pf::makeRect(0, 0, kClearButtonSide, kClearButtonSide));
    clearButton_->setImage_forState(QVUtility::imageNamed(kClearImageKey), pf::ui::ControlStateNormal);
    clearButton_->addTarget_action_forControlEvents(self<QVShareBookController>(),
                                                    pf::ui::Action(&QVShareBookController::clearPosition),
                                                    pf::ui::ControlEventTouchUpInside);
  }
  navigationItem()->setRightBarButtonItems_animated({pf::ui::BarButtonItem::itemWithCustomView(clearButton_)}, true);
}

void QVShareBookController::clearPosition(pf::ui::Control*) {
  if (!QVHTTPClient::isConnected()) {
    showTips(pf::String(kClearOfflineTip));
    leaveAfter(kLeaveDelay);
    return;
  }
  auto alert = pf::ui::AlertView::alert(pf::String(""), pf::String(kClearMessage), weakSelf<QVShareBookController>(),
                                        pf::String("取消"), {pf::String("确定")});
  alert->setTag(kClearAlertTag);
  alert->show();
}

void QVShareBookController::alertView_clickedButtonAtIndex(pf::ui::AlertView& alert, int64_t index) {
  // Index 0 is the cancel button, 1 the confirming one.
  if (alert.tag() != kClearAlertTag || index != 1) return;
  // The button leaves the bar while the request runs, so a second clearing cannot be started
  // meanwhile. Both failure paths put it back.
  navigationItem()->setRightBarButtonItems_animated({}, true);
  pf::Weak<QVShareBookController> weak = weakSelf<QVShareBookController>();
  nearby::clearLocationWithCompletion_failed(
      *QVHTTPClient::defaultClient(),
      [weak](pf::net::Request&, const pf::Value& reply, const pf::Value& error) {
        auto me = weak.lock();
        if (!me) return;
        if (error.isNil()) {
          me->showTips(pf::String(kClearedTip));
          me->dataStores_.clear();
          me->tableView()->reloadData();
          me->leaveAfter(kLeaveDelay);
          return;
        }
        // Refused: the position stays on the server, so the user stays too.
        const pf::String message = serverMessage(reply);
        me->showTips(message.isEmpty() ? pf::String(kClearFailedTip) : message);
        me->installClearButton();
      },
      [weak](pf::net::Request& request, const pf::Dictionary&) {
        auto me = weak.lock();
        // A cancelled request is no failure to tell of.
        if (!me || request.isCancelled()) return;
        me->showTips(pf::String(kClearFailedTip));
        me->installClearButton();
      });
}

void QVShareBookController::leaveAfter(double seconds) {
  pf::Weak<QVShareBookController> weak = weakSelf<QVShareBookController>();
  pf::MainLoop::main().schedule(seconds, [weak] {
    if (auto me = weak.lock()) me->popSelf();
  });
}

void QVShareBookController::popSelf() {
  auto* navigation = navigationController();
  // The delay gives the user time to move on. If a reader's shelf was pushed within those 1.5
  // seconds, this screen is no longer on top and nothing is popped.
  if (navigation && navigation->topViewController().get() == this) navigation->popViewControllerAnimated(true);
}

// -- Taking a book from a row.

void QVShareBookController::addNotification() {
  // One observation, however often the screen appears or logs in.
  removeNotification();
  pf::NotificationCenter::defaultCenter()->addObserver(self<QVShareBookController>(),
                                                       &QVShareBookController::tapItemNotification,
                                                       kQVShareBookTapItemNotification);
}

void QVShareBookController::removeNotification() { pf::NotificationCenter::defaultCenter()->removeObserver(this); }

void QVShareBookController::tapItemNotification(const pf::Notification& notification) {
  // For 0.25 seconds after an overlay opens further taps are dropped, so a quick double tap opens
  // one overlay.
  if (isAnimation_) return;
  auto item = pf::cast<QVShareBookCellItem>(notification.object);
  if (!item) return;
  const std::string productId = pf::format("%ld", static_cast<long>(item->bookInfo().get("productId").integerValue()));
  if (!QVStealViewController::openOverWindow(productId, view()->window())) return;
  // Set only once the overlay has opened; a refused opening returns above and leaves the next tap
  // free.
  isAnimation_ = true;
  pf::Weak<QVShareBookController> weak = weakSelf<QVShareBookController>();
  pf::MainLoop::main().schedule(kTapGuard, [weak] {
    if (auto me = weak.lock()) me->changeAnimation();
  });
  saveClickWithAction(std::string(kStealClickAction));
}

void QVShareBookController::changeAnimation() { isAnimation_ = false; }

// -- Table.

int64_t QVShareBookController::tableView_numberOfRowsInSection(pf::ui::TableView& table, int64_t) {
  table.setSeparatorStyle(dataStores_.empty() ? pf::ui::TableViewCellSeparatorStyle::None
                                              : pf::ui::TableViewCellSeparatorStyle::SingleLine);
  return static_cast<int64_t>(dataStores_.size());
}

pf::Ref<pf::ui::TableViewCell> QVShareBookController::tableView_cellForRowAtIndexPath(pf::ui::TableView& table,
                                                                                      const pf::ui::IndexPath& path) {
  auto cell = pf::cast<QVShareBookCell>(table.dequeueReusableCellWithIdentifier(kCellIdentifier));
  if (!cell) cell = QVShareBookCell::cellWithIdentifier(kCellIdentifier);
  cell->setExclusiveTouch(true);
  cell->setSelectionStyle(pf::ui::TableViewCellSelectionStyle::Gray);
  // A row outside the list still gets a cell, only without new content. The sign is tested before
  // the cast, as a negative row would turn into a huge size_t.
  if (path.row >= 0 && static_cast<size_t>(path.row) < dataStores_.size()) {
    cell->updateCellContentViewWithNearbyInfo(dataStores_[static_cast<size_t>(path.row)]);
  }
  return cell;
}

std::optional<double> QVShareBookController::tableView_heightForRowAtIndexPath(pf::ui::TableView&,
                                                                               const pf::ui::IndexPath&) {
  // Has to agree with QVShareBookContentView::kHeight, also 183: covers and titles reach far down
  // the row, and taps there must land inside it.
  return kRowHeight;
}

void QVShareBookController::tableView_didSelectRowAtIndexPath(pf::ui::TableView& table, const pf::ui::IndexPath& path) {
  table.deselectRowAtIndexPath_animated(path, true);
  if (path.row < 0 || static_cast<size_t>(path.row) >= dataStores_.size()) return;
  auto* navigation = navigationController();
  if (!navigation) return;
  auto shelf = pf::make<QVSBPersonalViewController>();
  shelf->setInfo(dataStores_[static_cast<size_t>(path.row)]);
  shelf->setHidesBottomBarWhenPushed(true);
  navigation->pushViewController_animated(shelf, true);
}
