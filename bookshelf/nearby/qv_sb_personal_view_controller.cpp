/*
 * Runs the shelf screen from view building to taps, in one of two modes chosen by whether
 * booksArray_ or only info_ is set when the view loads, so callers must set these before pushing
 * it. In reader mode the reply handler stores the shelf in booksArray_ and reloads the grid; in
 * group mode the books are there from the start and nothing is requested. The data source and the
 * tap handler both read the list through items(), so row numbers mean the same to each. A tapped
 * group is unpacked into a new instance of this screen, and going off screen cancels the shelf
 * request.
 */
#include "bookshelf/nearby/qv_sb_personal_view_controller.h"

#include <algorithm>

#include "bookshelf/nearby/qv_http_client_nearby.h"
#include "bookshelf/nearby/qv_share_book_cell.h"
#include "bookshelf/nearby/qv_steal_view_controller.h"
#include "bookshelf/qv_collection_cell.h"
#include "bookshelf/qv_collection_group_cell.h"
#include "foundation/qv_font.h"
#include "foundation/qv_utility.h"
#include "platform/core/class_registry.h"
#include "platform/core/format.h"
#include "platform/gfx/text_layout.h"
#include "platform/net/request.h"
#include "platform/runtime/main_loop.h"
#include "platform/ui/navigation_controller.h"
#include "service/qv_http_client.h"
#include "ui/uiimageview_web_cache.h"
#include "ui/qv_text_colors.h"

namespace {

namespace nearby = QVHTTPClient_Nearby;

constexpr double kTranslucentBarOffset = 64;
constexpr double kAvatarSide = 40;
constexpr pf::EdgeInsets kSectionInsets{15, 6, 10, 2};

}  // namespace

void QVSBPersonalViewController::registerClass() {
  pf::ClassBuilder<QVSBPersonalViewController, QVBaseViewController>("QVSBPersonalViewController").commit();
}

// Gives the top edge of the content: 64 under a translucent bar, 0 under an opaque one or without
// a navigation controller. The header starts from it in reader mode, the grid itself in group
// mode.
double QVSBPersonalViewController::barOffset() {
  auto* navigation = navigationController();
  return navigation && navigation->navigationBar()->isTranslucent() ? kTranslucentBarOffset : 0;
}

// Falls back to a shared empty list while booksArray_ is unset, so the grid simply has no rows
// before the reply. The returned reference points into booksArray_ and must not be kept across a
// change of it.
const QVSBPersonalViewController::Items& QVSBPersonalViewController::items() const {
  static const Items kNone;
  return booksArray_ ? *booksArray_ : kNone;
}

void QVSBPersonalViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  view()->setBackgroundColor(pf::gfx::Color::whiteColor());
  setLeftButton(6);
  titleLabel_ = QVNearbyTitleLabel(pf::String(kTitle));
  navigationItem()->setTitleView(titleLabel_);
  view()->setAutoresizesSubviews(true);

  // Asked once, so the tip and the decision to send the request rest on the same answer. Offline
  // the views are still built, and the screen shows what it has until the timer fires.
  const bool online = QVHTTPClient::isConnected();
  if (!online) {
    // The group's books are at hand too, but nothing could be taken from them.
    showTips(pf::String(kNoNetworkTip));
    pf::Weak<QVSBPersonalViewController> weak = weakSelf<QVSBPersonalViewController>();
    pf::MainLoop::main().schedule(kNoNetworkCloseDelay, [weak] {
      if (auto me = weak.lock()) me->removeSelf();
    });
  }
  // A set booksArray_ wins over info_, even when the list is empty. With neither set no grid is
  // made, which is one reason other methods test collectionView_ for null.
  if (booksArray_) {
    if (!groupName_.isEmpty()) titleLabel_->setText(groupName_);
    initCollectionView();
  } else if (info_) {
    // The header has to come first, because initCollectionView places the grid below the frame of
    // infoView_.
    initInfoView();
    initCollectionView();
    if (online) {
      getOtherBooksInfoFromNetwork();
      showLoadingGIF();
    }
  }
}

void QVSBPersonalViewController::viewWillAppear(bool animated) {
  // The shelf the list came from hides its navigation bar; this screen has one.
  if (auto* navigation = navigationController()) navigation->setNavigationBarHidden_animated(false, animated);
  QVBaseViewController::viewWillAppear(animated);
}

void QVSBPersonalViewController::viewDidDisappear(bool animated) {
  QVBaseViewController::viewDidDisappear(animated);
  // No handle to the request is kept, so it is cancelled by its key on the shared client. Should
  // the cancel end in the failed handler, the isCancelled test there keeps it from showing an
  // error.
  QVHTTPClient::defaultClient()->cancelRequestForKey(std::string(nearby::kDownloadBookListKey));
}

void QVSBPersonalViewController::removeSelf() {
  auto* navigation = navigationController();
  // During the delay the user may have gone back or another screen may have come on top; an
  // unchecked pop would then remove the wrong screen.
  if (navigation && navigation->topViewController().get() == this) navigation->popViewControllerAnimated(true);
}

// -- The shelf.

void QVSBPersonalViewController::getOtherBooksInfoFromNetwork() {
  // Without info_ there is no user id to ask for.
  if (!info_) return;
  pf::Weak<QVSBPersonalViewController> weak = weakSelf<QVSBPersonalViewController>();
  nearby::getOtherBookshelfBooksWithUserId_completion_failed(
      *QVHTTPClient::defaultClient(), info_->userId().utf8(),
      [weak](pf::net::Request&, const nearby::Shelf& shelf, const nearby::ErrorDictionary& error) {
        auto me = weak.lock();
        if (!me) return;
        me->hideLoadingGIF();
        // An empty shelf is stored as well. The grid keeps its place below the header, since its
        // frame was worked out before the request went out.
        me->booksArray_ = shelf;
        if (me->collectionView_) me->collectionView_->reloadData();
        // The error is shown only over an empty shelf; if books came along with it, they are shown
        // and the error is dropped. A message that is missing, not a string or empty is replaced
        // by kFailedText.
        if (shelf.empty() && error) {
          const pf::Value said = error->get("message");
          const pf::String* message = said.string();
          me->showFailure(message && !message->isEmpty() ? *message : pf::String(kFailedText));
        }
      },
      [weak](pf::net::Request& request, const pf::Dictionary&) {
        auto me = weak.lock();
        if (!me) return;
        me->hideLoadingGIF();
        // A cancelled request is no failure for the user, as viewDidDisappear cancels on leaving.
        if (!request.isCancelled()) me->showFailure(pf::String(kFailedText));
      });
}

// Creates the label at the first failure and only changes its text after that. Its place comes
// from the grid's frame, so nothing is shown without a grid. With a 320-wide view and a
// translucent bar the grid starts at 64 + 80 = 144, which puts the label at x 20, y 204, 280 wide.
void QVSBPersonalViewController::showFailure(const pf::String& text) {
  if (!collectionView_) return;
  if (!failureLabel_) {
    const pf::Rect grid = collectionView_->frame();
    failureLabel_ = pf::ui::Label::labelWithFrame(pf::makeRect(grid.minX() + 20, grid.minY() + 60, grid.width() - 40, 40));
    failureLabel_->setTextAlignment(pf::gfx::TextAlignment::Center);
    failureLabel_->setNumberOfLines(2);
    failureLabel_->setFont(QVFont::systemFontOfSize(13));
    failureLabel_->setTextColor(pf::gfx::Color::colorWithWhite_alpha(1.0 / 3, 1));
    failureLabel_->setBackgroundColor(pf::gfx::Color::clearColor());
    failureLabel_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth);
    // Added to the screen's view after the grid, so it lies above the grid and does not scroll
    // with it.
    view()->addSubview(failureLabel_);
  }
  failureLabel_->setText(text);
}

// -- Header.

void QVSBPersonalViewController::initInfoView() {
  // Reads info_ without a null check; viewDidLoad calls this only when info_ is set.
  const pf::Rect bounds = view()->bounds();
  infoView_ = pf::ui::View::viewWithFrame(pf::makeRect(bounds.minX(), barOffset(), bounds.width(), kHeaderHeight));
  infoView_->setBackgroundColor(pf::gfx::Color::clearColor());
  infoView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth);
  view()->addSubview(infoView_);

  auto avatar = pf::ui::ImageView::imageViewWithImage(QVUtility::imageNamed(QVShareBookContentView::kAvatarPlaceholderKey));
  avatar->setFrame(pf::makeRect(15, 20, kAvatarSide, kAvatarSide));
  // Half the side as radius, 20 of 40, makes the square avatar a circle.
  avatar->layer()->setCornerRadius(kAvatarSide / 2);
  avatar->layer()->setMasksToBounds(true);
  avatar->layer()->setBorderWidth(2);
  avatar->layer()->setBorderColor(pf::gfx::Color::whiteColor());
  UIImageView_WebCache::setImageWithURL_placeholderImage(
      *avatar, info_->userThumb().utf8(), QVUtility::imageNamed(QVShareBookContentView::kAvatarPlaceholderKey));
  infoView_->addSubview(avatar);

  // The first book of the list is taken as the one being read. An empty list, an entry that is no
  // dictionary or a title that is no string leaves the title empty, and then the line is left out.
  pf::String title;
  const pf::Array& books = info_->userBooks();
  if (books.count() > 0) {
    const pf::Value entry = books[0];
    if (const pf::Dictionary* first = entry.dictionary()) {
      const pf::Value value = first->get("title");
      if (value.string() != nullptr) title = *value.string();
    }
  }
  double readingHeight = 0;
  pf::String reading;
  if (!title.isEmpty()) {
    reading = pf::String(pf::format(kReadingFormat, title));
    auto measured = pf::gfx::TextLayout::layoutWithString_font_size_maximumLines(
        reading, QVFont::systemFontOfSize(13), pf::Size{kReadingWidth, 0}, 0);
    // A measured height up to 20 is kept as it is, and more becomes the fixed 30, since the label
    // shows two lines at most. A title measuring 47, for example, still gets 30 and is cut by the
    // label.
    readingHeight = measured->usedSize().height > kReadingOneLineHeight ? kReadingTwoLinesHeight
                                                                         : measured->usedSize().height;
  }
  readingLabel_ = pf::ui::Label::labelWithFrame(pf::makeRect(70, 20, kReadingWidth, readingHeight));
  readingLabel_->setFont(QVFont::systemFontOfSize(13));
  readingLabel_->setTextColor(pf::gfx::Color::blackColor());
  readingLabel_->setTextAlignment(pf::gfx::TextAlignment::Left);
  readingLabel_->setNumberOfLines(2);
  readingLabel_->setText(reading);
  infoView_->addSubview(readingLabel_);

  const pf::Rect line = readingLabel_->frame();
  // Hangs below the reading line, whatever its height. Without a title it moves up to 20 + 0 + 8 =
  // 28; with two lines it starts at 58 and ends at 73, still inside the 80-point header.
  distanceLabel_ = pf::ui::Label::labelWithFrame(pf::makeRect(line.minX(), line.maxY() + 8, 200, 15));
  distanceLabel_->setFont(QVFont::systemFontOfSize(12));
  distanceLabel_->setTextColor(QVSecondaryTextColor());
  distanceLabel_->setTextAlignment(pf::gfx::TextAlignment::Left);
  distanceLabel_->setText(pf::String(QVNearbyDistanceText(info_->distance())));
  infoView_->addSubview(distanceLabel_);

  auto separator = pf::ui::View::viewWithFrame(pf::makeRect(15, kHeaderHeight - 0.5, bounds.width() - 30, 0.5));
  separator->setBackgroundColor(pf::gfx::Color::colorWithRed_green_blue_alpha(233 / 255.0, 233 / 255.0, 233 / 255.0, 0.6));
  infoView_->addSubview(separator);
}

// -- Grid.

void QVSBPersonalViewController::initCollectionView() {
  const pf::Rect bounds = view()->bounds();
  layout_ = QVCollectionViewLayout::layout();
  pf::Rect frame;
  // In viewDidLoad booksArray_ is set here only in group mode, because the request starts later.
  // In a 320 by 568 view with a 64-point offset, a group's grid starts at 64 and is 504 high; a
  // reader's starts at 144 and is 424 high.
  if (booksArray_ || !infoView_) {
    const double top = barOffset();
    frame = pf::makeRect(0, top, bounds.width(), bounds.height() - top);
  } else {
    const pf::Rect header = infoView_->frame();
    frame = pf::makeRect(header.minX(), header.maxY(), bounds.width(), bounds.height() - header.maxY());
  }
  collectionView_ = pf::ui::CollectionView::collectionViewWithFrame(frame, layout_);
  collectionView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth | pf::ui::ViewAutoresizingFlexibleHeight);
  collectionView_->setDelegate(weakSelf<QVSBPersonalViewController>());
  collectionView_->setDataSource(weakSelf<QVSBPersonalViewController>());
  collectionView_->setBackgroundColor(pf::gfx::Color::whiteColor());
  collectionView_->setAlwaysBounceVertical(true);
  // Books and groups have separate identifiers, so a reused cell has the class that the casts in
  // the cell method expect.
  collectionView_->registerCellClass<QVCollectionCell>(kCellIdentifier);
  collectionView_->registerCellClass<QVCollectionGroupCell>(kGroupCellIdentifier);
  // Taps on items go through this recognizer to handlerTap, which looks up the item under the
  // finger itself.
  tapGesture_ = pf::ui::makeRecognizer<pf::ui::TapGestureRecognizer>(
      self<QVSBPersonalViewController>(), pf::ui::Action(&QVSBPersonalViewController::handlerTap));
  tapGesture_->setNumberOfTapsRequired(1);
  tapGesture_->setNumberOfTouchesRequired(1);
  // The delegate is what lets this tap work beside the grid's own;
  // gestureRecognizer_shouldRecognizeSimultaneously below gives the answer.
  tapGesture_->setDelegate(weakSelf<QVSBPersonalViewController>());
  collectionView_->addGestureRecognizer(tapGesture_);
  view()->addSubview(collectionView_);
}

int64_t QVSBPersonalViewController::collectionView_numberOfItemsInSection(pf::ui::CollectionView&, int64_t) {
  return static_cast<int64_t>(items().size());
}

pf::Ref<pf::ui::CollectionViewCell> QVSBPersonalViewController::collectionView_cellForItemAtIndexPath(
    pf::ui::CollectionView& view, const pf::ui::IndexPath& path) {
  const auto& all = items();
  // The sign is tested before the cast, as a negative row would turn into a huge index. A row
  // outside the list gives a null item and ends in a plain book cell left unfilled.
  const bool inside = path.row >= 0 && static_cast<size_t>(path.row) < all.size();
  const pf::Ref<QVBSBook> item = inside ? all[static_cast<size_t>(path.row)] : nullptr;
  if (item && item->isGrouped()) {
    auto cell = pf::cast<QVCollectionGroupCell>(
        view.dequeueReusableCellWithReuseIdentifier_forIndexPath(kGroupCellIdentifier, path));
    if (cell) cell->updateViewWithBSBook(item);
    return cell;
  }
  auto cell = pf::cast<QVCollectionCell>(view.dequeueReusableCellWithReuseIdentifier_forIndexPath(kCellIdentifier, path));
  // Everything is set again on each pass, since a dequeued cell may have shown another book
  // before.
  if (cell && item) {
    cell->setIsSelected(true);
    cell->updateViewWithEBook(item);
    cell->collectionCellHidenReadProgress(true);
  }
  return cell;
}

std::optional<pf::Size> QVSBPersonalViewController::collectionView_layout_sizeForItemAtIndexPath(
    pf::ui::CollectionView&, pf::ui::CollectionViewLayout&, const pf::ui::IndexPath&) {
  return kItemSize;
}

std::optional<pf::EdgeInsets> QVSBPersonalViewController::collectionView_layout_insetForSectionAtIndex(
    pf::ui::CollectionView&, pf::ui::CollectionViewLayout&, int64_t) {
  return kSectionInsets;
}

// Answers true for one pair only, this screen's tap together with the grid's own; every other pair
// gets false.
std::optional<bool> QVSBPersonalViewController::gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(
    pf::ui::GestureRecognizer& recognizer, pf::ui::GestureRecognizer& other) {
  // The grid's own tap (its selection) would otherwise keep this one from recognizing.
  return &recognizer == tapGesture_.get() && QVIsGridOwnTap(other, collectionView_.get());
}

void QVSBPersonalViewController::handlerTap(pf::ui::TapGestureRecognizer* tap) {
  if (!tap || !collectionView_) return;
  // The point is taken in the grid's own coordinates, because the grid looks it up. A tap beside
  // the items gives no path and is ignored.
  auto path = collectionView_->indexPathForItemAtPoint(tap->locationInView(collectionView_.get()));
  const auto& all = items();
  if (!path || path->row < 0 || static_cast<size_t>(path->row) >= all.size()) return;
  // Copying the Ref keeps the item alive through the calls below, even if booksArray_ is replaced
  // meanwhile.
  const pf::Ref<QVBSBook> item = all[static_cast<size_t>(path->row)];
  if (!item->isGrouped()) {
    if (!item->eBook()) return;
    // The click is recorded only when the overlay reports that it opened; an item without an eBook
    // has already been ignored.
    if (QVStealViewController::openOverWindow(item->eBook()->bookId().utf8(), view()->window())) {
      saveClickWithAction(std::string(kStealClickAction));
    }
    return;
  }
  openGroupItem(item);
}

void QVSBPersonalViewController::openGroupItem(const pf::Ref<QVBSBook>& item) {
  auto* navigation = navigationController();
  if (!navigation || !item) return;
  Items books;
  // Each book is wrapped as a shelf item of its own, so the new screen shows and opens it just
  // like a single book on the reader's shelf.
  for (const auto& book : item->booksArray()) books.push_back(QVBSBook::bsBookWithEBook(book));
  auto group = pf::make<QVSBPersonalViewController>();
  // The list and name must be set before the push, because viewDidLoad reads them once. Even an
  // empty group gives a set list and so selects group mode; a missing name leaves kTitle as the
  // title.
  group->setBooksArray(std::move(books));
  group->setGroupName(item->groupName().value_or(pf::String()));
  group->setHidesBottomBarWhenPushed(true);
  navigation->pushViewController_animated(group, true);
}
