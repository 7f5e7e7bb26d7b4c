/*
 * Lays two child views over the search screen, the result list and the recommendations, and
 * settles which is in front. viewDidLoad makes both controllers but adds only the list's view; an
 * empty-result notification from that list runs showGussYouLikeView, which hides the list and
 * raises the recommendations. doSearch reverses this and gives the list its new keyword.
 */
#include "store/web/qv_search_result_view_controller.h"

#include <algorithm>

#include "app/services/qv_analytics.h"
#include "platform/runtime/notification_center.h"

void QVSearchResultViewController::viewDidLoad() {
  QVSearchBaseViewController::viewDidLoad();
  setLeftButton(QVNavigationBarButtonStyleBackWhite);
  resultList_ = pf::make<QVStoreBookListViewController>();
  resultList_->setBookListStyle(QVStoreBookListViewController::kStyleSearch);
  // Read once, here: a keyword set after the view has loaded is only stored and reaches neither
  // the list nor the field.
  if (!keyWordSearch_.isEmpty()) {
    resultList_->setSearchKeyWord(keyWordSearch_);
    searchTextField()->setText(keyWordSearch_);
    updateClearButton();
  }
  resultList_->view()->setFrame(view()->bounds());
  view()->addSubview(resultList_->view());

  guessYouLike_ = pf::make<QVGuessYouLikeViewController>();
  guessYouLike_->setGuessUlikeType(QVGuessYouLikeViewController::kTypeSearch);
  guessYouLike_->setFathViewController(weakSelf<pf::ui::ViewController>());
  placeShoppingCarButton();
}

void QVSearchResultViewController::viewWillAppear(bool animated) {
  QVSearchBaseViewController::viewWillAppear(animated);
  // The base stopped every observation when the screen went; the empty
  // result is heard again, from this screen's list only.
  pf::NotificationCenter::defaultCenter()->addObserver(
      self<QVSearchResultViewController>(), &QVSearchResultViewController::searchResultIsEmpty,
      QVStoreBookListViewController::kSearchEmptyNotification, resultList_.get());
}

void QVSearchResultViewController::layoutControllerView(const pf::Rect& rect) {
  QVSearchBaseViewController::layoutControllerView(rect);
  const pf::Rect bounds = view()->bounds();
  if (resultList_) resultList_->view()->setFrame(bounds);
  // The isViewLoaded check keeps a layout pass from creating this view before an empty result
  // calls for it.
  if (guessYouLike_ && guessYouLike_->isViewLoaded()) guessYouLike_->view()->setFrame(bounds);
}

void QVSearchResultViewController::searchResultIsEmpty(const pf::Notification&) { showGussYouLikeView(); }

void QVSearchResultViewController::showGussYouLikeView() {
  // The list's own empty state lies under it, out of reach.
  resultList_->view()->setHidden(true);
  const auto& guessView = guessYouLike_->view();
  if (guessView->superview() == view().get()) {
    view()->bringSubviewToFront(guessView);
  } else {
    guessView->setFrame(view()->bounds());
    view()->addSubview(guessView);
  }
  placeShoppingCarButton();
}

bool QVSearchResultViewController::showsGuessYouLike() {
  if (!guessYouLike_ || !guessYouLike_->isViewLoaded() || guessYouLike_->view()->superview() != view().get()) {
    return false;
  }
  const auto subviews = view()->subviews();
  auto guess = std::find(subviews.begin(), subviews.end(), guessYouLike_->view());
  auto list = std::find(subviews.begin(), subviews.end(), resultList_->view());
  // Later subviews lie in front: with the list at 1 and the recommendations at 2 this is true, and
  // once doSearch has moved the list to the end it is false unless the list is hidden.
  return guess > list || resultList_->view()->isHidden();
}

void QVSearchResultViewController::doSearch(const pf::String& text) {
  searchTextField()->setText(text);
  updateClearButton();
  searchTextField()->resignFirstResponder();
  addSearchWordToHistory(text);
  resultList_->setSearchKeyWord(text);
  // Undoes the hiding in showGussYouLikeView; without it a search that follows an empty one would
  // leave the list invisible.
  resultList_->view()->setHidden(false);
  view()->bringSubviewToFront(resultList_->view());
  placeShoppingCarButton();
  qvAnalytics()->event(kSearchEvent);
}
