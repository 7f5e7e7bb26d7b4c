/*
 * Builds the favourites screen and its rows, and carries out the list requests and favourite
 * changes behind them. Page requests go through list_, which holds the page number and the
 * generation that marks a reply as current; a usable reply fills iDataArr_, and the table draws
 * from that vector. Cells know nothing of the network: they hand taps to the controller through a
 * weak delegate. A successful change is written into the shared book object and then into the rows
 * showing it, without touching iDataArr_, so a dropped book keeps its row and can be put back.
 */
#include "personal/qv_collection_book_view_controller.h"

#include <algorithm>

#include "app/frame/qv_controller_manager.h"
#include "app/launch/qv_app_delegate.h"
#include "app/screens/qv_navigation.h"
#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/net/request.h"
#include "platform/system/application.h"
#include "platform/ui/gestures.h"
#include "service/qv_http_client.h"
#include "ui/qv_text_colors.h"

using pf::makeRect;
using pf::gfx::Color;
using pf::ui::View;
using namespace qv_personal;

namespace {

// Both the dequeue and the creation of a cell use this one constant; with two different strings no
// cell would be found for reuse.
constexpr const char* kCellIdentifier = "CellIdentifer";
constexpr const char* kCoverPlaceholderKey = "BOOKCOVER_112X160";
constexpr const char* kShadowKey = "QV_BOOK_SHADOW_112X160";
constexpr const char* kCollectKey = "COLLECTION";
constexpr const char* kUncollectKey = "UNCOLLECTION";
constexpr const char* kEmptyImageKey = "QV_RESULT_NULL";
constexpr double kNavigationBarHeight = 64;
constexpr double kLegacyNavigationBarHeight = 44;

// Maps a 0 to 255 level to the 0 to 1 white scale: 50 gives about 0.196. The divisor is a double
// on purpose, as integer division would turn each level below 255 into 0.
pf::Ref<Color> grey(int level) { return Color::colorWithWhite_alpha(level / 255.0, 1); }

pf::Ref<pf::ui::Label> label(const pf::Rect& frame, const pf::Ref<pf::gfx::Font>& font, int level) {
  auto made = pf::make<pf::ui::Label>(&View::initWithFrame, frame);
  made->setFont(font);
  made->setTextColor(grey(level));
  made->setTextAlignment(pf::gfx::TextAlignment::Left);
  made->setBackgroundColor(Color::clearColor());
  return made;
}

int64_t statusCode(const pf::Dictionary& reply) {
  const pf::Dictionary status = dictionaryAt(reply, "status");
  return status.get("code").integerValue();
}

pf::String statusMessage(const pf::Dictionary& reply) {
  return pf::String(textOf(dictionaryAt(reply, "status").get("message")));
}

}  // namespace

// -- The row.

bool QVCollectionBookCell::initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style,
                                                        const std::string& identifier) {
  // The base class must be initialised first, since bounds() and contentView() are used right
  // after. A false return means that none of the subviews below exist.
  if (!pf::ui::TableViewCell::initWithStyle_reuseIdentifier(style, identifier)) return false;
  setBackgroundColor(Color::whiteColor());
  contentView()->setBackgroundColor(Color::whiteColor());
  const double width = bounds().width();
  const double height = bounds().height();

  // The tappable part has a fixed width of 265 and holds the cover and the labels, whose right
  // edge is 81 + 180 = 261. The collect button is a sibling of this area, not a child, so its
  // touches don't reach the tap recognizer here.
  leftArea_ = View::viewWithFrame(makeRect(0, 0, 265, height));
  leftArea_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleHeight);
  leftArea_->setExclusiveTouch(true);
  leftArea_->addGestureRecognizer(pf::ui::makeRecognizer<pf::ui::TapGestureRecognizer>(
      self(), pf::ui::Action(&QVCollectionBookCell::coverTapped)));
  contentView()->addSubview(leftArea_);

  iCoverImageView_ = QVWebImageView::viewWithFrame(makeRect(15, 15, 56, 80));
  iCoverImageView_->setUserInteractionEnabled(true);
  leftArea_->addSubview(iCoverImageView_);
  // The shadow image surrounds the 56 x 80 cover by 4.5 points on each side: 15 - 10.5 = 4.5 at
  // the left, and 75.5 - 71 = 4.5 at the right. Change both frames together.
  auto shadow = pf::make<pf::ui::ImageView>(&View::initWithFrame, makeRect(10.5, 10.5, 65, 89));
  shadow->setImage(QVUtility::getImage(kShadowKey));
  shadow->setContentMode(pf::ui::ContentMode::ScaleAspectFill);
  leftArea_->addSubview(shadow);

  iTitleLabel_ = label(makeRect(81, 15, 180, 14), QVFont::boldSystemFontOfSize(14), 50);
  leftArea_->addSubview(iTitleLabel_);
  iAuthorLabel_ = label(makeRect(81, 37, 180, 12), QVFont::systemFontOfSize(12), 100);
  leftArea_->addSubview(iAuthorLabel_);
  // The shared quiet grey is neutral: its one channel is the level.
  iRecommendLabel_ = label(makeRect(81, 57, 180, 30), QVFont::systemFontOfSize(12), kQVSecondaryTextHex & 0xFF);
  // Zero lifts the line limit, so the 30-point height decides how much of the phrase fits and the
  // rest is cut with an ellipsis.
  iRecommendLabel_->setNumberOfLines(0);
  iRecommendLabel_->setLineBreakMode(pf::gfx::LineBreakMode::TruncatingTail);
  leftArea_->addSubview(iRecommendLabel_);

  // Placed from the width the cell has at creation. The flexible left margin keeps the button at
  // the right edge when the table later gives the cell another width.
  iCollectButton_ = pf::make<pf::ui::Button>(&View::initWithFrame, makeRect(width - 50, 25, 50, 50));
  iCollectButton_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleLeftMargin);
  iCollectButton_->setImage_forState(QVUtility::getImage(kCollectKey), pf::ui::ControlStateNormal);
  // The selected look stands for a book that has been taken out of the favourites, because setBook
  // passes isCancel as the selected state.
  iCollectButton_->setImage_forState(QVUtility::getImage(kUncollectKey), pf::ui::ControlStateSelected);
  iCollectButton_->setExclusiveTouch(true);
  iCollectButton_->addTarget_action_forControlEvents(self(), pf::ui::Action(&QVCollectionBookCell::buttonClicked),
                                                     pf::ui::ControlEventTouchUpInside);
  contentView()->addSubview(iCollectButton_);

  // The table's own separators are turned off, so the row draws its line. It starts at 110.5 and
  // is 0.5 high, ending exactly at kRowHeight, 111; a new row height needs a new position here.
  auto line = View::viewWithFrame(makeRect(15, 110.5, width - 30, 0.5));
  line->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth);
  line->setBackgroundColor(QVColorFromHexString(std::string("#e9e9e9")));
  contentView()->addSubview(line);
  return true;
}

// Runs again whenever a cell is reused, so each visible field has to be set here or it would show
// the previous book. A null book is stored too, which makes the controller ignore taps on the row,
// but the old texts and images stay.
void QVCollectionBookCell::setBook(const pf::Ref<QVCollectionBook>& book) {
  book_ = book;
  if (!book) return;
  iTitleLabel_->setText(book->iBookName);
  iAuthorLabel_->setText(book->iAuthorName);
  iRecommendLabel_->setText(book->iRecommandPhrase);
  iCollectButton_->setSelected(book->isCancel);
  iCoverImageView_->setImageURLString_withDefaultImage(coverAddress(book->iImgUrl),
                                                       QVUtility::getImage(kCoverPlaceholderKey));
}

void QVCollectionBookCell::coverTapped(pf::ui::GestureRecognizer*) {
  if (auto delegate = iDelegate_.lock()) delegate->coverDidTapped(*this);
}

void QVCollectionBookCell::buttonClicked(pf::ui::Button*) {
  if (auto delegate = iDelegate_.lock()) delegate->cellButtonDidClicked(*this);
}

// -- The screen.

QVCollectionBookViewController::~QVCollectionBookViewController() {
  // The control is created in viewDidLoad, so it is still null if the view was never loaded.
  if (iLoadMoreControl_) iLoadMoreControl_->clear();
}

void QVCollectionBookViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  setTitle_withColor("收藏", Color::whiteColor());
  setLeftButton(QVNavigationBarButtonStyleBackWhite);
  view()->setBackgroundColor(Color::whiteColor());
  // The page number and the rows are reset together: a first page is what an empty iDataArr_
  // expects.
  list_.firstPage();
  iDataArr_.clear();

  const pf::Rect bounds = view()->bounds();
  // The bar height is taken off the table's height, along with the tab bar. With a view 568 high
  // and a 64-point bar, 504 less kTabBarHeight remains.
  const double bar = QVUtility::iOS_7_0() ? kNavigationBarHeight : kLegacyNavigationBarHeight;
  iTableView_ = pf::make<pf::ui::TableView>(&pf::ui::TableView::initWithFrame_style,
                                            makeRect(0, subViewLayoutFrame().minY(), bounds.width(), bounds.height() - kTabBarHeight - bar),
                                            pf::ui::TableViewStyle::Plain);
  iTableView_->setDelegate(self<QVCollectionBookViewController>());
  iTableView_->setDataSource(self<QVCollectionBookViewController>());
  iTableView_->setBackgroundColor(Color::whiteColor());
  iTableView_->setSeparatorStyle(pf::ui::TableViewCellSeparatorStyle::None);
  // Hidden until a reply has been handled, so no empty table shows behind the loading animation.
  // handleCollectionData_isReflesh reveals it.
  iTableView_->setHidden(true);
  view()->addSubview(iTableView_);

  // Both controls attach to the table, so it has to exist before them.
  iRefreshControl_ = QVRefreshControl::controlWithScrollView(iTableView_);
  iRefreshControl_->setIDelegate(self<QVCollectionBookViewController>());
  iLoadMoreControl_ = QVLoadMoreControl::controlWithTableView(iTableView_);
  iLoadMoreControl_->setDelegate(self<QVCollectionBookViewController>());

  if (QVNavigation::isLogin()) {
    auto delegate = std::dynamic_pointer_cast<QVAppDelegate>(pf::Application::sharedApplication()->delegate());
    if (delegate) delegate->createLocalCollectionData();
  }
  requestCollectionData_LoadMore(false, false);
}

void QVCollectionBookViewController::viewWillAppear(bool animated) {
  QVBaseViewController::viewWillAppear(animated);
  // list_ makes the decision from what it recorded in viewWillDisappear. The request made here is
  // a plain one: it shows the loading animation, unlike a pull.
  if (list_.screenWillAppearWantsReload(iDataArr_.empty())) {
    requestCollectionData_LoadMore(false, false);
  }
}

void QVCollectionBookViewController::viewWillDisappear(bool animated) {
  QVBaseViewController::viewWillDisappear(animated);
  // list_ is told before the cancel, while a list request may still be running. Keep this order,
  // as cancelListRequest ends that request.
  list_.screenWillDisappear(iDataArr_.empty());
  cancelListRequest();
  auto client = QVHTTPClient::defaultClient();
  client->cancelRequestForKey(kAddRequestKey);
  client->cancelRequestForKey(kCancelRequestKey);
}

void QVCollectionBookViewController::navigationBarButtonAction(QVNavigationBarButton* button) {
  if (button && button->style() == QVNavigationBarButtonStyleBackWhite && navigationController()) {
    navigationController()->popViewControllerAnimated(true);
  }
}

void QVCollectionBookViewController::cancelListRequest() {
  // A load-more cancelled asks the same page again on the next pull.
  if (!list_.cancel(kListRequestKey, iLoadMoreControl_.get())) return;
  updateRefreshcontrolState();
  hideLoadingGIF();
}

void QVCollectionBookViewController::requestCollectionData_LoadMore(bool refresh, bool loadMore) {
  // One list request at a time: a pull during a load-more replaces it.
  cancelListRequest();
  if (!refresh && !loadMore) showLoadingGIF();
  // Built after the cancel above, because cancelling a load-more can change the page number that
  // is read here.
  pf::Dictionary params{{"action", "getFavList"}, {"pageNum", list_.page()}, {"pageSize", kPageSize}};
  // The parameter is left out altogether when no type was set, rather than sent as an empty text.
  if (!referType_.utf8().empty()) params.set("referType", referType_);
  // The handlers hold the screen weakly, so a slow request doesn't keep a closed screen alive.
  pf::Weak<QVCollectionBookViewController> weak = self<QVCollectionBookViewController>();
  // Each request carries its own generation into both handlers. A reply whose generation is no
  // longer current returns before touching the rows, the page or the spinners, which by then
  // belong to a newer request.
  const uint64_t generation = list_.begin(loadMore);
  auto client = QVHTTPClient::defaultClient();
  auto request = client->POST_userInfo_params_completed_failed(
      "", pf::Value(), params,
      [weak, generation, refresh, loadMore](pf::net::Request&, const pf::Value& result, const pf::Value&) {
        auto screen = weak.lock();
        if (!screen || !screen->list_.isCurrent(generation)) return;
        screen->list_.end();
        const pf::Dictionary* reply = result.dictionary();
        if (reply) {
          screen->handleCollectionData_isReflesh(*reply, refresh);
        }
        // A load-more that brought no page gives its page number back, so the next pull asks for
        // the same page instead of skipping it. A reply that can't be read and one with a non-zero
        // status are treated alike here.
        if ((!reply || statusCode(*reply) != 0) && loadMore) screen->list_.stepBack(*screen->iLoadMoreControl_);
        if (!reply && screen->iDataArr_.empty()) {
          // Nothing usable came for an empty list: the retry view, not a blank.
          screen->showListFailure(kServerFailureText, QVLoadEnd::Failed);
        }
        screen->hideLoadingGIF();
        screen->updateRefreshcontrolState();
      },
      [weak, generation, loadMore](pf::net::Request& request, const pf::Dictionary& error) {
        auto screen = weak.lock();
        if (!screen || !screen->list_.isCurrent(generation)) return;
        screen->list_.end();
        screen->hideLoadingGIF();
        if (!request.isCancelled()) {
          screen->showListFailure(kNetworkFailureText,
                                  QVInformationView::loadEndForClientCode(error.get("code").intValue()));
        }
        if (loadMore) screen->list_.stepBack(*screen->iLoadMoreControl_);
        screen->updateRefreshcontrolState();
      });
  client->setRequest_forKey(request, kListRequestKey);
}

// With rows on screen a failure is only a passing tip of 1.5 seconds and the books stay. With
// none, the information view takes the place of the table, and its tap comes back through
// informationView_informationType.
void QVCollectionBookViewController::showListFailure(const pf::String& text, QVLoadEnd end) {
  if (!iDataArr_.empty()) {
    showTips_hideAfterDelay(text, 1.5);
    return;
  }
  if (auto information = showInforamtion_withTip(QVInformationView::typeForLoadEnd(end), text)) {
    information->setCanTouchThrough(true);
  }
  iTableView_->setHidden(true);
  iRefreshControl_->setHidden(true);
}

void QVCollectionBookViewController::handleCollectionData_isReflesh(const pf::Dictionary& reply, bool refresh) {
  if (statusCode(reply) != 0) {
    // The server reports an empty list as a non-zero status with this exact text. It is matched by
    // wording, so any other message, even one differing by a character, counts as a server
    // failure.
    if (statusMessage(reply).utf8() != kNoFavouritesMessage) {
      showListFailure(kServerFailureText, QVLoadEnd::Failed);
      updateRefreshcontrolState();
      return;
    }
    iDataArr_.clear();
    iTotalNum_ = 0;
    iLoadMoreControl_->endLoadMore(false);
  } else {
    const pf::Dictionary data = dictionaryAt(reply, "data");
    // Clamped before narrowing to int: -1 becomes 0, and 3000000000 becomes 2147483647.
    iTotalNum_ = int(std::clamp<int64_t>(integerOf(data.get("totalNum")), 0, INT32_MAX));
    // Old rows are dropped only once a good reply is in hand, so a failed refresh leaves the
    // earlier books in place. Later pages are appended.
    if (refresh || list_.page() == 1) iDataArr_.clear();
    for (const auto& entry : dictionariesOf(data.get("favoriteList"))) {
      iDataArr_.push_back(QVCollectionBook::bookWithDicData(entry));
    }
    // More pages are offered while the server's total exceeds the rows held. With a total of 45,
    // pages of 20 give 20, 40 and then 45 rows, and the third reply turns loading more off.
    iLoadMoreControl_->endLoadMore(iTotalNum_ > int(iDataArr_.size()));
  }
  if (!iDataArr_.empty()) {
    removeErrorTipView();
    iTableView_->reloadData();
  } else {
    // The reload is needed for an empty list as well, or the table would keep drawing rows whose
    // books are gone from iDataArr_.
    iTableView_->reloadData();
    createErrTipView();
  }
  hideInformation();
  iTableView_->setHidden(false);
  iRefreshControl_->setHidden(false);
}

void QVCollectionBookViewController::updateRefreshcontrolState() {
  // Several paths call this, some before the control exists or when no pull is running, so both
  // cases are checked.
  if (iRefreshControl_ && iRefreshControl_->isRefreshing()) iRefreshControl_->endRefreshing();
}

void QVCollectionBookViewController::refreshControlDidLoadding(QVRefreshControl& control) {
  control.beginRefreshing();
  list_.firstPage();
  requestCollectionData_LoadMore(true, false);
}

void QVCollectionBookViewController::loadMoreControlDidLoadding(QVLoadMoreControl& control) {
  // list_ compares the rows held with the total and refuses when no further page is due; no
  // request is sent then.
  if (!list_.nextPage(control, iDataArr_.size(), iTotalNum_)) return;
  requestCollectionData_LoadMore(false, true);
}

void QVCollectionBookViewController::informationView_informationType(QVInformationView&, unsigned type) {
  // Only the two failure views offer a retry. Taps on other information types are ignored.
  if (type != QVInformationTypeLoadFailed && type != QVInformationTypeNoNetworkRefresh) return;
  iTableView_->setHidden(false);
  iRefreshControl_->setHidden(false);
  // A retry starts over at page 1, which matches the empty list that led to the failure view.
  list_.firstPage();
  requestCollectionData_LoadMore(false, false);
  hideInformation();
}

void QVCollectionBookViewController::createErrTipView() {
  // At most one tip view exists. A second empty reply just raises the one already there.
  if (iErrorTipView_) {
    view()->bringSubviewToFront(iErrorTipView_);
    return;
  }
  iErrorTipView_ = QVErrorTipView::viewWithFrame(view()->bounds());
  iErrorTipView_->iCueImageView()->setImage(QVUtility::getImage(kEmptyImageKey));
  iErrorTipView_->iTipLabel()->setText(kEmptyText);
  iErrorTipView_->iTipLabel()->setFont(QVFont::systemFontOfSize(12));
  iErrorTipView_->iButton()->setTitle_forState(kGotoStoreTitle, pf::ui::ControlStateNormal);
  iErrorTipView_->iButton()->setHidden(false);
  iErrorTipView_->iButton()->addTarget_action_forControlEvents(
      self(), pf::ui::Action(&QVCollectionBookViewController::gotoBookCity), pf::ui::ControlEventTouchUpInside);
  view()->addSubview(iErrorTipView_);
}

void QVCollectionBookViewController::removeErrorTipView() {
  if (!iErrorTipView_) return;
  iErrorTipView_->removeFromSuperview();
  // Cleared so that the next empty list builds a new view; createErrTipView would otherwise raise
  // one that is no longer in the hierarchy.
  iErrorTipView_ = nullptr;
}

void QVCollectionBookViewController::gotoBookCity(pf::ui::Button*) { QVNavigation::gotoBookCity(); }

// -- Favourite changes.

void QVCollectionBookViewController::cellButtonDidClicked(QVCollectionBookCell& cell) {
  const auto book = cell.book();
  if (!book || isChanging(book->iBookId)) return;
  // The book's own state decides, not the button's look.
  if (book->isCancel) {
    addCollection(cell);
  } else {
    cancelCollection(cell);
  }
}

void QVCollectionBookViewController::cancelCollection(QVCollectionBookCell& cell) {
  if (cell.book()) changeFavourite(cell.book(), false);
}

void QVCollectionBookViewController::addCollection(QVCollectionBookCell& cell) {
  if (cell.book()) changeFavourite(cell.book(), true);
}

// Sends one add or delete and marks the book's id in changing_ until the reply. The state flips
// only on success, so a failed change needs no rollback. Books without an id are ignored.
void QVCollectionBookViewController::changeFavourite(const pf::Ref<QVCollectionBook>& book, bool add) {
  if (book->iBookId.empty() || isChanging(book->iBookId)) return;
  const std::string productId = book->iBookId;
  // Marked before the request goes out, and erased first thing in both handlers. A path that kept
  // the id would leave the book's button dead, since cellButtonDidClicked ignores ids in this set.
  changing_.insert(productId);
  const pf::Dictionary params{{"action", add ? "addFavoriteNew" : "deleteFavorite"}, {"productId", productId}};
  const pf::Dictionary userInfo{{"productId", productId}};
  pf::Weak<QVCollectionBookViewController> weak = self<QVCollectionBookViewController>();
  auto client = QVHTTPClient::defaultClient();
  auto request = client->POST_userInfo_params_completed_failed(
      "", pf::Value(userInfo), params,
      [weak, book, add, productId](pf::net::Request&, const pf::Value& result, const pf::Value&) {
        auto screen = weak.lock();
        if (!screen) return;
        screen->changing_.erase(productId);
        const pf::Dictionary* reply = result.dictionary();
        if (!reply) return;
        if (statusCode(*reply) != 0) {
          screen->showTips_hideAfterDelay(statusMessage(*reply), 1);
          return;
        }
        // After a delete isCancel is true, so the button shows as selected and the next tap adds
        // the book again.
        book->isCancel = !add;
        if (add) {
          QVNavigation::addCollection(productId);
        } else {
          QVNavigation::deleteCollection(productId);
        }
        screen->reloadRowsOf(*book);
      },
      [weak, add, productId](pf::net::Request& request, const pf::Dictionary&) {
        auto screen = weak.lock();
        if (!screen) return;
        screen->changing_.erase(productId);
        if (!request.isCancelled()) screen->showTips_hideAfterDelay(add ? kAddFailedText : kCancelFailedText, 1);
      });
  client->setRequest_forKey(request, add ? kAddRequestKey : kCancelRequestKey);
}

void QVCollectionBookViewController::reloadRowsOf(const QVCollectionBook& book) {
  for (const auto& cell : iTableView_->visibleCells()) {
    auto row = pf::cast<QVCollectionBookCell>(cell);
    // Rows are matched by object identity, not by id, and only visible cells are searched. A row
    // off screen takes the new state from its book when setBook runs.
    if (!row || row->book().get() != &book) continue;
    auto button = row->iCollectButton();
    // The id has already left changing_, so the disabled button is what holds off a second tap
    // during the half-second pulse.
    button->setEnabled(false);
    // A short pulse, ending on the book's state. The animation is kept by
    // the button: it holds the button and the book weakly.
    pf::Weak<pf::ui::Button> weakButton = button;
    pf::Weak<QVCollectionBook> weakBook = row->book();
    View::animateWithDuration_animations_completion(
        0.5,
        [weakButton] {
          if (auto b = weakButton.lock()) b->setTransform(b->transform().scaledBy(1.2, 1.2));
        },
        [weakButton, weakBook](bool) {
          auto b = weakButton.lock();
          if (!b) return;
          // Undoes the growth: 1.2 x 1/1.2 = 1. The finished flag is ignored, so an interrupted
          // pulse also gets its size back and the button is enabled again.
          b->setTransform(b->transform().scaledBy(1 / 1.2, 1 / 1.2));
          if (auto target = weakBook.lock()) b->setSelected(target->isCancel);
          b->setEnabled(true);
        });
    button->setSelected(book.isCancel);
  }
}

void QVCollectionBookViewController::coverDidTapped(QVCollectionBookCell& cell) {
  if (!cell.book() || cell.book()->iBookId.empty()) return;
  auto detail = QVNavigation::openDetailViewControllerWithProductId_From(cell.book()->iBookId, kDetailSource);
  // Navigation is skipped when no detail controller could be made.
  if (detail) QVControllerManager::shareManager()->navigateTo_parent(detail, self<pf::ui::ViewController>());
}

// -- The table.

int64_t QVCollectionBookViewController::tableView_numberOfRowsInSection(pf::ui::TableView&, int64_t) {
  return int64_t(iDataArr_.size());
}

pf::Ref<pf::ui::TableViewCell> QVCollectionBookViewController::tableView_cellForRowAtIndexPath(
    pf::ui::TableView& table, const pf::ui::IndexPath& path) {
  auto cell = pf::cast<QVCollectionBookCell>(table.dequeueReusableCellWithIdentifier(kCellIdentifier));
  if (!cell) {
    cell = pf::make<QVCollectionBookCell>(&QVCollectionBookCell::initWithStyle_reuseIdentifier,
                                          pf::ui::TableViewCellStyle::Default, std::string(kCellIdentifier));
    // Set once at creation, as the delegate is the same for every row; only the book changes on
    // reuse.
    cell->setIDelegate(self<QVCollectionBookViewController>());
  }
  cell->setSelectionStyle(pf::ui::TableViewCellSelectionStyle::Gray);
  // The row is checked for being negative before the cast to size_t, which would turn -1 into a
  // huge index.
  if (path.row >= 0 && size_t(path.row) < iDataArr_.size()) cell->setBook(iDataArr_[size_t(path.row)]);
  return cell;
}

std::optional<double> QVCollectionBookViewController::tableView_heightForRowAtIndexPath(pf::ui::TableView&,
                                                                                       const pf::ui::IndexPath&) {
  return QVCollectionBookCell::kRowHeight;
}

void QVCollectionBookViewController::tableView_didSelectRowAtIndexPath(pf::ui::TableView& table,
                                                                      const pf::ui::IndexPath& path) {
  // Selecting a row only flashes it. The detail opens from the tap recognizer on the row's left
  // part.
  table.deselectRowAtIndexPath_animated(path, true);
}
