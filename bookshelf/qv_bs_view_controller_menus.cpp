// The shelf screen's strip of store panels, its more menu and add-books
// sheet, the two newcomer guides, and the return-or-buy choice of a borrowed
// book whose period has ended.
#include "app/frame/qv_controller_manager.h"
#include "app/screens/qv_navigation.h"
#include "app/shell/qv_helper_view.h"
#include "bookshelf/qv_bs_borrowed_book_return.h"
#include "bookshelf/qv_bs_view_controller.h"
#include "bookshelf/qv_http_client_bookshelf.h"
#include "foundation/qv_bs_user_defaults.h"
#include "foundation/qv_global.h"
#include "foundation/qv_utility.h"
#include "model/qv_database_manager.h"
#include "platform/core/logger.h"

namespace {

// Fills the strip's store panels and carries out taps on a panel, the add-books sheet, the more
// menu, a guide or an alert. A tap arrives as an index or a type, and ends in a pushed screen, a
// changed sort mode, a new read of the shelf or a change to a book. The two guides form a chain,
// the first one's dismissal opening the second. For a borrowed book past its period,
// showExpiredAlert must come first: it sets expiredBook_, which the return, the purchase and the
// paid alert then work on.
constexpr const char* kLog = "QVBSViewController";
namespace strip = QVHTTPClient_BookShelf;

constexpr double kGuideCircleSide = 40;
constexpr pf::Size kGuideTipSize{200, 110};
constexpr double kGuideAlpha = 0.7;
constexpr int kReferTypeShelfStrip = 13;
// The type written to a borrowed copy once it is bought; it goes into the book's row, so it must
// stay the value the database uses for a whole book.
constexpr int32_t kWholeBook = 1;

// The add-books sheet's choices, in order.
enum SheetChoice : int64_t { kStore = 0, kWiFiTransfer = 1, kITunesTransfer = 2, kBoughtBooks = 3 };

// The guide pointing at `button` of the bar: a circle round its middle and
// the tip at `tipOffset` from the circle's middle x and top.
pf::Ref<QVHelperView> guideAt(pf::ui::View& screen, const pf::Ref<pf::ui::View>& bar,
                              const pf::Ref<pf::ui::Button>& button, const char* tipKey, pf::Point tipOffset) {
  // The button's frame is in the bar's coordinates while the guide lies in the screen's view, so
  // it is converted first. A 30 by 30 button that lands at (10, 25) has its middle at (25, 40),
  // which puts the circle at (5, 20) and, with an offset of (0, 20), the tip at (25, 40).
  const pf::Rect at = screen.convertRect_fromView(button->frame(), bar.get());
  const double midX = at.minX() + at.width() / 2;
  const double midY = at.minY() + at.height() / 2;
  const pf::Rect circle =
      pf::makeRect(midX - kGuideCircleSide / 2, midY - kGuideCircleSide / 2, kGuideCircleSide, kGuideCircleSide);
  const pf::Rect tip = pf::makeRect(midX + tipOffset.x, circle.minY() + tipOffset.y, kGuideTipSize.width,
                                    kGuideTipSize.height);
  // Images and frames are matched by position: the circle first, the tip second. Change the order
  // in both lists or in neither.
  auto guide = pf::make<QVHelperView>(&QVHelperView::initWithImages_frames_backgroundColor,
                                      std::vector<pf::Ref<pf::gfx::Image>>{QVUtility::getImage("TIP_CIRCLE"),
                                                                           QVUtility::getImage(tipKey)},
                                      std::vector<pf::Rect>{circle, tip},
                                      pf::gfx::Color::colorWithWhite_alpha(0, kGuideAlpha));
  // The guide stays until it is tapped; its dismissal is what moves the chain on, so it must not
  // go by itself.
  guide->setAutoDismiss(false);
  return guide;
}

}  // namespace

// -- Strip.

void QVBSViewController::requestStripBooks() {
  // Answers may come after the screen has gone, so the handlers hold it weakly and do nothing
  // then.
  pf::Weak<QVBSViewController> weak = weakSelf<QVBSViewController>();
  // Each list lands in its panel; a failure empties it, so the panel shows
  // the covers it remembered.
  auto land = [weak](void (QVBSShowView::*set)(const QVBSBook::Books&)) {
    // The setter is passed as a member pointer, so one handler serves all three panels. The panel
    // view is looked up when the answer arrives, not when the request is sent.
    return [weak, set](const strip::Books& books) {
      auto screen = weak.lock();
      if (screen && screen->showView_) (screen->showView_.get()->*set)(books);
    };
  };
  auto empty = [land](void (QVBSShowView::*set)(const QVBSBook::Books&)) {
    // The error's content is dropped: a failure takes the success path with an empty list.
    return [done = land(set)](const pf::Dictionary&) { done({}); };
  };
  auto client = QVHTTPClient::defaultClient();
  // The three requests do not wait for one another. Each sets a list of its own, so they may be
  // answered in any order and one failure leaves the other panels alone.
  strip::getRecommendBooksForBookShelfWithCompletionHandler_failedHandler(
      *client, land(&QVBSShowView::setRecommendArray), empty(&QVBSShowView::setRecommendArray));
  strip::getFreeBooksForBookShelfWithCompletionHandler_failedHandler(*client, land(&QVBSShowView::setFreeArray),
                                                                     empty(&QVBSShowView::setFreeArray));
  strip::getBorrowBooksForBookShelfWithCompletionHandler_failedHandler(*client, land(&QVBSShowView::setBorrowArray),
                                                                       empty(&QVBSShowView::setBorrowArray));
}

void QVBSViewController::pushStoreScreen(const pf::Ref<pf::ui::ViewController>& screen) {
  auto* navigation = navigationController();
  if (!screen || !navigation) return;  // the store's lists are not in this build yet
  // Set before the push, because the navigation controller looks at it while pushing; set
  // afterwards, the tab bar would stay.
  screen->setHidesBottomBarWhenPushed(true);
  navigation->pushViewController_animated(screen, true);
}

// An index that is none of the three panels opens nothing.
void QVBSViewController::showViewClickWithIndex(int index) {
  switch (index) {
    case QVBSShowView::kRecommendPanel:
      pushStoreScreen(QVNavigation::openGuessYouLike(pf::Value(kReferTypeShelfStrip)));
      break;
    case QVBSShowView::kFreePanel:
      pushStoreScreen(QVNavigation::openListPage_title_referType(pf::String(""), pf::String("今日免费"),
                                                                 pf::Value(kReferTypeShelfStrip)));
      break;
    case QVBSShowView::kBorrowPanel:
      pushStoreScreen(QVNavigation::openListPage_title_referType(pf::String(""), pf::String("限时借阅"),
                                                                 pf::Value(kReferTypeShelfStrip)));
      break;
    default:
      break;
  }
}

// -- Menus.

void QVBSViewController::pushAddEbooks(int transferType, bool withDelegate) {
  auto* navigation = navigationController();
  if (!navigation) return;
  // The screen is made from its class name, so the result may be missing or of another type; the
  // cast turns both into null and nothing is pushed.
  auto screen = pf::cast<QVBSAddEbooksViewController>(
      QVControllerManager::shareManager()->controllerWithClassName("QVBSAddEbooksViewController"));
  if (!screen) return;
  screen->setTransferType(transferType);
  // The delegate is held weakly, so the pushed screen does not keep the shelf alive. It is set
  // before the push, as the transfer type is, so that both are in place when the screen loads.
  if (withDelegate) screen->setDelegate(pf::Weak<QVBSAddEBooksDelegate>(self<QVBSViewController>()));
  navigation->pushViewController_animated(screen, true);
}

void QVBSViewController::showActionSheet() {
  // The titles stand in the order of SheetChoice, and a tap reports only the position: "iTunes 传书"
  // is third and comes back as 2. With no cancel button in the sheet, the positions start at the
  // first title.
  actionSheet_ = QVMenuSheet::sheetWithTitle_delegate_cancelButtonTitle_destructiveButtonTitle_otherButtonTitles(
      std::nullopt, pf::Weak<QVMenuSheetDelegate>(self<QVBSViewController>()), std::nullopt, std::nullopt,
      std::vector<pf::String>{pf::String("逛书城"), pf::String("WiFi 传书"), pf::String("iTunes 传书"),
                              pf::String("添加已购图书")});
  actionSheet_->showInView(view());
}

void QVBSViewController::didClickOnButtonIndex(int64_t index) {
  switch (index) {
    case kStore:
      saveClickWithAction("lookBookCityInFloatPlus");
      QVNavigation::gotoBookCity();
      break;
    case kWiFiTransfer:
      saveClickWithAction("transferBookInFloatPlus");
      pushAddEbooks(QVBSAddEbooksViewController::kTransferWiFi, true);
      break;
    case kITunesTransfer:
      // Both transfers leave the same record; they differ in the type pushed and in that only the
      // Wi-Fi screen reports back to the shelf.
      saveClickWithAction("transferBookInFloatPlus");
      pushAddEbooks(QVBSAddEbooksViewController::kTransferITunes, false);
      break;
    case kBoughtBooks:
      saveClickWithAction("addBuyBookInFloatPlus");
      showPurchasedViewController(nullptr);
      break;
    default:
      break;
  }
}

void QVBSViewController::showMenu(pf::ui::Control*) {
  // A menu still held from before is dismissed first, so that two never lie over each other.
  if (moreView_) moreView_->dismiss();
  moreView_ = QVBSMoreView::menu();
  // The menu is a new one each time and knows nothing of the shelf, so it gets the stored mode
  // before it shows.
  moreView_->setCurrentSortType(static_cast<int>(QVGlobal::getBookshelfSortedMode()));
  moreView_->setDelegate(pf::Weak<QVBSMoreViewDelegate>(self<QVBSViewController>()));
  moreView_->show();
}

// Each known choice breaks out of the switch to the dismissal at the end. An unknown type returns
// early and leaves the menu open.
void QVBSViewController::moreView_didSelectedButtonType(QVBSMoreView& menu, int type) {
  switch (type) {
    case QVBSMoreView::kSearch: {
      auto* navigation = navigationController();
      auto search = QVControllerManager::shareManager()->controllerWithClassName_parameter(
          "QVBSCloudSearchViewController", pf::Dictionary{{"comeFrom", 0}});
      // A search screen that cannot be made is skipped, and the menu still closes.
      if (navigation && search) {
        search->setHidesBottomBarWhenPushed(true);
        navigation->pushViewController_animated(search, true);
      }
      break;
    }
    case QVBSMoreView::kEdit:
      saveClickWithAction("cleanBookInFloat");
      // The same choice starts and ends editing: chosen twice, it leaves the shelf as it was.
      setEditing(!editing_);
      break;
    case QVBSMoreView::kWiFi:
      saveClickWithAction("transferBookInFloat");
      pushAddEbooks(QVBSAddEbooksViewController::kTransferWiFi, true);
      break;
    case QVBSMoreView::kITunes:
      saveClickWithAction("transferBookInFloat");
      pushAddEbooks(QVBSAddEbooksViewController::kTransferITunes, false);
      break;
    case QVBSMoreView::kQuickGroup:
      saveClickWithAction("quickGroupInFloat");
      initBooksArrayByIntelligent();
      // Stored so that later refreshes keep listing by groups; the grouping itself is started by
      // the call above and not by the mode.
      QVGlobal::setBookshelfSortedMode(2);
      break;
    // The mode first: the shelf is read for it off the main thread.
    case QVBSMoreView::kSortByTime:
      saveClickWithAction("sortByTimeInFloat");
      QVGlobal::setBookshelfSortedMode(0);
      refreshBookShelfInBackground();
      break;
    case QVBSMoreView::kSortByGroup:
      saveClickWithAction("sortByGroupInFloat");
      QVGlobal::setBookshelfSortedMode(1);
      refreshBookShelfInBackground();
      break;
    default:
      return;
  }
  menu.dismiss();
}

// -- Newcomer guides.

void QVBSViewController::showNewcomerGuide() {
  // The flag is set only when the second guide appears. A shelf left during the first guide
  // therefore shows both again at its next load.
  if (QVBSUserDefaults::isShowBookShelfNewcomerGuide() || !cloudButton_) return;
  auto guide = guideAt(*view(), navigationView_, cloudButton_, "BookShelf_CloudTip", {0, 20});
  pf::Weak<QVBSViewController> weak = weakSelf<QVBSViewController>();
  // The block holds the screen weakly: the screen keeps the guide and the guide keeps the block,
  // so a strong reference would close a ring.
  guide->showInView_withDismissBlock(view(), [weak] {
    if (auto screen = weak.lock()) screen->showNewcomerGuideForNearByFunction();
  });
  newcomerGuide_ = guide;
}

void QVBSViewController::showNewcomerGuideForNearByFunction() {
  // Let go before the check, so that the dismissed first guide is not kept when there is no button
  // for a second one.
  newcomerGuide_ = nullptr;
  if (!positionButton_) return;
  // The button is near the right edge, so the tip is moved left. With the button's middle at x 255
  // the tip runs from 75 to 275; with no shift it would reach 455 on a screen 320 wide.
  auto guide = guideAt(*view(), navigationView_, positionButton_, "BookShelf_NearbyTip", {-180, 30});
  pf::Weak<QVBSViewController> weak = weakSelf<QVBSViewController>();
  guide->showInView_withDismissBlock(view(), [weak] {
    if (auto screen = weak.lock()) screen->newcomerGuide_ = nullptr;
  });
  newcomerGuide_ = guide;
  QVBSUserDefaults::setHasShowBookShelfNewcomerGuide();
}

// -- Expired borrowed books.

pf::Ref<QVAlertView> QVBSViewController::showChoiceAlert(const char* message, const QVButtonTitles& others, int tag) {
  // The cancel button has index 0 and the titles in `others` follow from 1, in their order;
  // expiredAlert_clickedButtonAtIndex counts on this.
  auto alert = QVAlertView::alertWithTitle_message_cancelButtonTitle_otherButtonTitles(
      pf::String(""), pf::String(message), pf::String("取消"), others);
  alert->setTag(tag);
  // Tag 0 means the alert only informs: it gets no click block, and its buttons just close it.
  if (tag != 0) {
    pf::Weak<QVBSViewController> weak = weakSelf<QVBSViewController>();
    alert->setAlertClickBlock([weak](QVAlertView& shown, int64_t index) {
      if (auto screen = weak.lock()) screen->expiredAlert_clickedButtonAtIndex(shown, index);
    });
  }
  alert->show();
  expiryAlert_ = alert;
  return alert;
}

void QVBSViewController::showExpiredAlert(const pf::Ref<QVEBook>& book) {
  // Kept past the alert, since a purchase may end much later and still needs the book. The next
  // expired book tapped replaces it.
  expiredBook_ = book;
  showChoiceAlert(kExpiredMessage, {pf::String("狠心还书"), pf::String("买了吧")}, kExpiredAlertTag);
}

void QVBSViewController::expiredAlert_clickedButtonAtIndex(pf::ui::AlertView& alert, int64_t index) {
  // One handler serves both alerts and the tag tells them apart: index 1 returns the book in the
  // first and makes it a whole book in the second. Index 0, the cancel button, does nothing in
  // either.
  if (alert.tag() == kExpiredAlertTag) {
    if (index == 1) returnExpiredBook();
    if (index == 2) buyExpiredBook();
  } else if (alert.tag() == kBuyResultAlertTag && index == 1 && expiredBook_) {
    // Bought: the borrowed copy becomes a whole book. Its complete file
    // stays, so nothing is fetched again.
    expiredBook_->setType(kWholeBook);
    // The row must be written before the refresh, which lists what the database holds.
    QVDatabaseManager::defaultManager()->updateModelWithModelObject(expiredBook_);
    refreshBookShelf();
  }
}

void QVBSViewController::returnExpiredBook() {
  // A reference of its own keeps the book alive until the return is done, whatever happens to the
  // member meanwhile.
  const auto book = expiredBook_;
  if (!book) return;
  // Marks, file and cloud state go, and the deletion is announced, only
  // when the row really went; the store is told either way.
  QVBSReturnBorrowedBook(book);
  // The selection is emptied before the shelf is listed again, so it cannot still name the
  // returned book.
  if (selectedDic_) selectedDic_->removeAll();
  refreshBookShelf();
}

void QVBSViewController::buyExpiredBook() {
  if (!expiredBook_) return;
  // The picture stays over the window until purchaseEnded takes it down, so an end of the purchase
  // has to be reported there, directly or through processViewStyle.
  showLoadingGIFOnWindowWithTip(pf::String(kBuyingTip));
  QVNavigation::IapBuyBookWithProductId_withDelegate_From(expiredBook_->bookId().utf8(), self<QVBSViewController>(),
                                                          0);
}

void QVBSViewController::processViewStyle(bool success) {
  // A plain yes or no is turned into an outcome, so both kinds of report share the same alerts.
  purchaseEnded(success ? QVPurchaseOutcome::kPaid : QVPurchaseOutcome::kFailed);
}

// Only a purchase that charged nothing is a failure to pay again after.
void QVBSViewController::purchaseEnded(QVPurchaseOutcome outcome) {
  // Taken down first and for every outcome; otherwise the waiting picture would still cover the
  // window when the alert shows.
  hideLoadingGIF();
  if (outcome == QVPurchaseOutcome::kPaid) {
    // "下载" is the one title after cancel, so it arrives as index 1 under this tag.
    showChoiceAlert(kPaidMessage, {pf::String("下载")}, kBuyResultAlertTag);
  } else if (outcome == QVPurchaseOutcome::kFailed || outcome == QVPurchaseOutcome::kCancelled) {
    pf::logInfo(kLog, "the purchase of an expired book failed");
    // No further titles and tag 0: the alert can only be closed. The book is still a borrowed one,
    // so its next tap offers the choice again.
    showChoiceAlert(kPayFailedMessage, {}, 0);
  } else {
    // Outcomes such as kConfirming get their own wording, and the book's row is left as it is.
    showPurchaseOutcomeAlert(outcome);
  }
}
