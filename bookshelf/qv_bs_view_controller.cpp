#include "bookshelf/qv_bs_view_controller.h"

#include <algorithm>

#include "app/frame/qv_controller_manager.h"
#include "app/frame/qv_main_tab_bar_controller.h"
#include "app/screens/qv_navigation.h"
#include "bookshelf/qv_bs_book_download.h"
#include "bookshelf/qv_bs_notification_manager.h"
#include "bookshelf/qv_bs_view_controller_startup.h"
#include "bookshelf/qv_collection_group_cell.h"
#include "cloud/qv_bs_cloud_book_container.h"
#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_global.h"
#include "foundation/qv_utility.h"
#include "model/qv_database_manager.h"
#include "platform/core/class_registry.h"
#include "platform/core/format.h"
#include "platform/core/logger.h"
#include "platform/runtime/main_loop.h"
#include "platform/system/application.h"
#include "reader/screen/qv_reader_book_handler.h"
#include "service/qv_download_handler.h"
#include "service/qv_download_manager.h"

using pf::makeRect;
using pf::ui::IndexPath;

namespace {

constexpr double kBarButtonSide = 30;
constexpr double kBarButtonY = 25;
constexpr double kTitleFontSize = 18;
constexpr pf::EdgeInsets kSectionInsets{15, 6, 10, 2};

enum DownloadState : int32_t { kStarted = 1, kRunning = 2, kPaused = 3, kFinished = 4 };
enum BookType : int32_t { kWholeBook = 1, kBorrowedBook = 2 };

bool downloadComplete(const QVEBook& book) { return book.downloadProgress() == 1.0f; }

}  // namespace

void QVBSViewController::registerClass() {
  pf::ClassBuilder<QVBSViewController, QVBaseViewController>("QVBSViewController").commit();
}

QVBSViewController::~QVBSViewController() {
  QVBSViewController_Startup::unregisterStartupNotification(*this);
  pf::NotificationCenter::defaultCenter()->removeObserver(this);
  if (cmManager_) cmManager_->stopAccelerometerUpdates();
}

bool QVBSViewController::init() {
  if (!QVBaseViewController::init()) return false;
  // The file-sharing folder is scanned again at each return to the
  // foreground; what the import manager files refreshes the shelf.
  pf::NotificationCenter::defaultCenter()->addObserver(self<QVBSViewController>(),
                                                       &QVBSViewController::appWillEnterForeground,
                                                       pf::Application::kWillEnterForegroundNotification);
  QVImportBookManager::defaultManager()->setDelegate(
      pf::Weak<QVImportBookManagerDelegate>(self<QVBSViewController>()));
  QVBSCloudBookContainer::sharedCloudBookContainer();
  return true;
}

void QVBSViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  view()->setBackgroundColor(QVColorFromHexString("#e9e9e9"));
  // The shelf shows no bar; the screens it pushes get the shelf stack's own
  // look, set before any of them is made so the first visit is sized for it.
  pf::ui::BarAppearance own;
  own.hidden = true;
  setNavigationBarAppearance(own);
  if (auto* navigation = navigationController()) {
    navigation->setDelegate(weakSelf<QVBSViewController>());
    setStackBarLook(*navigation);
  }
  editing_ = false;
  isSelectedAll_ = false;
  isDisplayGrouped_ = false;
  isLongRecognized_ = false;
  isShowView_ = true;
  buildNavigationBar();
  buildShowView();
  buildCollectionView();
  if (QVNavigation::isLogin()) {
    auto container = QVBSCloudBookContainer::sharedCloudBookContainer();
    container->updateBuyBookListWithCompletionBlock_failedBlock_fromType(nullptr, nullptr, 0);
    container->updateBorrowBookListWithCompletionBlock_failedBlock_fromType(nullptr, nullptr, 0);
  }
  QVBSViewController_Startup::registerStartupNotification(*this);
  reloadGrid();
  showNewcomerGuide();
}

void QVBSViewController::viewWillAppear(bool animated) {
  QVBaseViewController::viewWillAppear(animated);
  saveClickWithAction("shelf");
  auto center = pf::NotificationCenter::defaultCenter();
  auto me = self<QVBSViewController>();
  center->addObserver(me, &QVBSViewController::moveGroupedSuccess, kMoveGroupedSeccessNotification);
  center->addObserver(me, &QVBSViewController::downloadFailed, DownloadBookFileFailedNotification);
  center->addObserver(me, &QVBSViewController::downloadCompleted, DownloadBookFileCompletedNotification);
  center->addObserver(me, &QVBSViewController::willResignActive, pf::Application::kWillResignActiveNotification);
  // A navigation controller tells its delegate of the screens it shows
  // after the first; the first showing starts detection here.
  if (auto* navigation = navigationController(); navigation && navigation->topViewController().get() == this) {
    showingAsTop(*navigation, animated);
  }
  // Books chosen inside an opened group keep the lists as they are, so the
  // selection's index paths still name the same items.
  const bool choosingInGroup =
      selectedDic_ && currentIndexPath_ && !selectedDic_->listForKey(*currentIndexPath_).empty();
  if (choosingInGroup) return;
  // The first showing reads the shelf at once, so the grid never opens
  // empty. Later ones (back from a book, from the picker after a move of
  // thousands) show the lists they left and read the shelf on its queue,
  // behind any write still running there: a read here would hold the
  // window for the whole shelf, or wait at the database's lock for that
  // write.
  if (shelfShown_) {
    refreshBookShelfInBackground();
  } else {
    refreshBookShelf();
  }
}

void QVBSViewController::showingAsTop(pf::ui::NavigationController& navigation, bool animated) {
  // Once a showing: the screen hears of it as it appears and, after the
  // first, from its navigation controller too.
  if (!cmManager_) shakeDevice();
}

void QVBSViewController::setStackBarLook(pf::ui::NavigationController& navigation) {
  pf::ui::BarAppearance look = navigation.defaultBarAppearance();
  look.translucent = false;
  look.hidden = false;
  look.backgroundImage = QVUtility::getImage(kBarImageKey);
  navigation.setDefaultBarAppearance(look);
}

void QVBSViewController::viewWillDisappear(bool animated) {
  QVBaseViewController::viewWillDisappear(animated);
  auto center = pf::NotificationCenter::defaultCenter();
  center->removeObserver(this, kMoveGroupedSeccessNotification);
  center->removeObserver(this, DownloadBookFileFailedNotification);
  center->removeObserver(this, DownloadBookFileCompletedNotification);
  center->removeObserver(this, pf::Application::kWillResignActiveNotification);
  if (moreView_) moreView_->dismiss();
}

// -- Bar and strip.

pf::Ref<pf::ui::Button> QVBSViewController::barButton(const std::string& imageKey, const pf::Rect& frame,
                                                      const pf::ui::Action& action) {
  auto button = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
  button->setFrame(frame);
  button->setImage_forState(QVUtility::getImage(imageKey), pf::ui::ControlStateNormal);
  button->setExclusiveTouch(true);
  button->addTarget_action_forControlEvents(self<QVBSViewController>(), action, pf::ui::ControlEventTouchUpInside);
  return button;
}

void QVBSViewController::buildNavigationBar() {
  const pf::Rect b = view()->bounds();
  navigationView_ = pf::ui::View::viewWithFrame(makeRect(0, 0, b.width(), kBarHeight));
  navigationView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth);
  auto background = pf::ui::ImageView::imageViewWithImage(QVUtility::getImage(kBarImageKey));
  background->setFrame(navigationView_->bounds());
  background->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth);
  navigationView_->addSubview(background);
  auto title = pf::ui::Label::labelWithFrame(
      makeRect(kBarButtonSide + 20, QVBaseViewController::kStatusBarHeight, b.width() - 2 * (kBarButtonSide + 20), 44));
  title->setTag(kTitleTag);
  title->setBackgroundColor(pf::gfx::Color::clearColor());
  title->setTextColor(pf::gfx::Color::whiteColor());
  title->setFont(QVFont::systemFontOfSize(kTitleFontSize));
  title->setTextAlignment(pf::gfx::TextAlignment::Center);
  title->setText(pf::String("书架"));
  navigationView_->addSubview(title);
  cloudButton_ = barButton("IPHONE_BOOKSHELF_CLOUD_WHITE", makeRect(10, kBarButtonY, kBarButtonSide, kBarButtonSide),
                           pf::ui::Action(&QVBSViewController::showPurchasedViewController));
  positionButton_ = barButton("IPHONE_BOOKSHELF_POSITION_WHITE",
                              makeRect(240, kBarButtonY, kBarButtonSide, kBarButtonSide),
                              pf::ui::Action(&QVBSViewController::goToShare));
  moreButton_ = barButton("IPHONE_BOOKSHELF_MORE_WHITE", makeRect(280, kBarButtonY, kBarButtonSide, kBarButtonSide),
                          pf::ui::Action(&QVBSViewController::showMenu));
  navigationView_->addSubview(cloudButton_);
  navigationView_->addSubview(positionButton_);
  navigationView_->addSubview(moreButton_);
  view()->addSubview(navigationView_);
}

void QVBSViewController::buildShowView() {
  // Once: the panels start empty (showing their remembered covers) and are
  // filled by their requests, never fetched again while this view lives.
  const pf::Rect b = view()->bounds();
  showView_ = QVBSShowView::viewWithFrame(makeRect(b.minX(), kBarHeight, b.width(), kStripHeight));
  showView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth);
  showView_->setDelegate(pf::Weak<QVBSShowViewDelegate>(self<QVBSViewController>()));
  showView_->setRecommendArray({});
  showView_->setFreeArray({});
  showView_->setBorrowArray({});
  view()->addSubview(showView_);
  requestStripBooks();
}

pf::Rect QVBSViewController::gridFrame(bool stripShown) {
  const pf::Rect b = view()->bounds();
  const double top = b.minY() + kBarHeight + (stripShown ? kStripHeight : 0);
  // The grid ends at the tab bar in both places, so its last row can be
  // scrolled into sight with the strip shown as well as covered.
  return makeRect(b.minX(), top, b.width(), b.height() - (top - b.minY()) - QVBaseViewController::kTabBarHeight);
}

void QVBSViewController::buildCollectionView() {
  layout_ = QVCollectionViewLayout::layout();
  collectionView_ = pf::ui::CollectionView::collectionViewWithFrame(gridFrame(true), layout_);
  collectionView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth |
                                       pf::ui::ViewAutoresizingFlexibleHeight);
  collectionView_->setDelegate(weakSelf<QVBSViewController>());
  collectionView_->setDataSource(weakSelf<QVBSViewController>());
  collectionView_->setBackgroundColor(QVColorFromHexString("#f9f9f9"));
  collectionView_->setAllowsMultipleSelection(true);
  collectionView_->setAlwaysBounceVertical(true);
  collectionView_->setShowsVerticalScrollIndicator(false);
  collectionView_->setExclusiveTouch(true);
  collectionView_->registerCellClass<QVCollectionCell>(kCellIdentifier);
  collectionView_->registerCellClass<QVCollectionGroupCell>(kGroupCellIdentifier);
  collectionView_->registerCellClass<QVCollectionViewBaseCell>(kBaseCellIdentifier);
  // Registered, yet the grid asks for no header: the strip above it is the
  // screen's own.
  collectionView_->registerSupplementaryClass<QVBSHeaderView>(pf::ui::CollectionElementKindSectionHeader,
                                                              kHeaderIdentifier);
  view()->addSubview(collectionView_);

  auto me = self<QVBSViewController>();
  tapGesture_ = pf::ui::makeRecognizer<pf::ui::TapGestureRecognizer>(me, pf::ui::Action(&QVBSViewController::handlerTap));
  tapGesture_->setNumberOfTapsRequired(1);
  tapGesture_->setNumberOfTouchesRequired(1);
  tapGesture_->setDelegate(weakSelf<QVBSViewController>());
  panGesture_ = pf::ui::makeRecognizer<pf::ui::PanGestureRecognizer>(me, pf::ui::Action(&QVBSViewController::handlerPan));
  panGesture_->setDelegate(weakSelf<QVBSViewController>());
  longPressGesture_ = pf::ui::makeRecognizer<pf::ui::LongPressGestureRecognizer>(
      me, pf::ui::Action(&QVBSViewController::handleLongPress));
  longPressGesture_->setMinimumPressDuration(0.3);
  // Not waiting for the tap to fail: a tap never fails while the finger
  // rests, so the press would never come. A press that begins makes the tap
  // fail instead.
  panGesture_->requireGestureRecognizerToFail(longPressGesture_);
  collectionView_->panGestureRecognizer()->requireGestureRecognizerToFail(panGesture_);
  collectionView_->addGestureRecognizer(tapGesture_);
  collectionView_->addGestureRecognizer(panGesture_);
  collectionView_->addGestureRecognizer(longPressGesture_);
}

pf::Ref<pf::ui::Label> QVBSViewController::titleLabel() const {
  if (!navigationView_) return nullptr;
  return pf::cast<pf::ui::Label>(navigationView_->viewWithTag(kTitleTag));
}

void QVBSViewController::setTitleNumber(int n) {
  if (n != 0) {
    changedNavigationTitleText(pf::String(pf::format("已选中 %d 本书", n)));
  } else {
    changedNavigationTitleText(pf::String(editing_ ? "请选择" : "书架"));
  }
}

void QVBSViewController::changedNavigationTitleText(const pf::String& text) {
  if (auto label = titleLabel()) label->setText(text);
}

void QVBSViewController::pushScreenNamed(const std::string& className) {
  auto* navigation = navigationController();
  if (!navigation) return;
  auto screen = QVControllerManager::shareManager()->controllerWithClassName(className);
  if (!screen) return;  // that feature is not in this build yet
  screen->setHidesBottomBarWhenPushed(true);
  navigation->pushViewController_animated(screen, true);
}

void QVBSViewController::showPurchasedViewController(pf::ui::Control*) { pushScreenNamed("QVBSCloudViewController"); }

void QVBSViewController::goToShare(pf::ui::Control*) { pushScreenNamed("QVShareBookController"); }

// -- Grid.

void QVBSViewController::reloadGrid() {
  if (!collectionView_) return;
  collectionView_->reloadData();
  // A shorter list (by group after a long shelf by time, quick grouping)
  // would leave the grid scrolled past its end, showing nothing: the
  // offset is brought back to the new list's last screen.
  const pf::Point offset = collectionView_->contentOffset();
  const pf::EdgeInsets inset = collectionView_->contentInset();
  const double top = -inset.top;
  const double bottom = std::max(top, collectionView_->contentSize().height + inset.bottom -
                                          collectionView_->bounds().height());
  if (offset.y > bottom) collectionView_->setContentOffset({offset.x, bottom});
}

int64_t QVBSViewController::collectionView_numberOfItemsInSection(pf::ui::CollectionView&, int64_t) {
  return static_cast<int64_t>(booksArray_.size()) + 1;
}

std::optional<pf::Size> QVBSViewController::collectionView_layout_sizeForItemAtIndexPath(
    pf::ui::CollectionView&, pf::ui::CollectionViewLayout&, const IndexPath&) {
  return kItemSize;
}

std::optional<pf::EdgeInsets> QVBSViewController::collectionView_layout_insetForSectionAtIndex(
    pf::ui::CollectionView&, pf::ui::CollectionViewLayout&, int64_t) {
  return kSectionInsets;
}

pf::Ref<pf::ui::CollectionViewCell> QVBSViewController::collectionView_cellForItemAtIndexPath(
    pf::ui::CollectionView& view, const IndexPath& path) {
  const auto row = static_cast<size_t>(std::max<int64_t>(path.row, 0));
  if (row >= booksArray_.size()) {
    auto cell = view.dequeueReusableCellWithReuseIdentifier_forIndexPath(kBaseCellIdentifier, path);
    cell->setAlpha(editing_ ? 0 : 1);
    return cell;
  }
  const auto& item = booksArray_[row];
  if (item->isGrouped()) {
    auto cell = pf::cast<QVCollectionGroupCell>(
        view.dequeueReusableCellWithReuseIdentifier_forIndexPath(kGroupCellIdentifier, path));
    cell->setDelegate(weakSelf<QVBSViewController>());
    cell->updateViewWithBSBook(item);
    cell->setEditing(editing_);
    if (editing_) {
      const auto* entry = selectedDic_ ? selectedDic_->entryForKey(path) : nullptr;
      cell->setBannerNumber(entry ? static_cast<int>(entry->isList ? entry->list.size() : 1) : 0);
    }
    return cell;
  }
  auto cell =
      pf::cast<QVCollectionCell>(view.dequeueReusableCellWithReuseIdentifier_forIndexPath(kCellIdentifier, path));
  cell->setDelegate(weakSelf<QVBSViewController>());
  cell->updateViewWithEBook(item);
  cell->setEditing(editing_);
  // Ticked only by the selection, select-all included: a book that came
  // after select-all is shown as it is, not chosen.
  if (editing_) {
    const auto* entry = selectedDic_ ? selectedDic_->entryForKey(path) : nullptr;
    cell->setIsSelected(entry != nullptr && !entry->isList);
  }
  showDownloadState(*cell, item);
  return cell;
}

pf::Ref<QVEBook> QVBSViewController::reloadRecord(const QVEBook& book) { return QVBSReloadRecord(book); }

void QVBSViewController::scheduleRefresh() {
  if (refreshScheduled_) return;
  refreshScheduled_ = true;
  pf::Weak<QVBSViewController> weak = weakSelf<QVBSViewController>();
  pf::MainLoop::main().post([weak] {
    auto screen = weak.lock();
    if (!screen) return;
    screen->refreshScheduled_ = false;
    screen->refreshBookShelf();
  });
}

void QVBSViewController::showDownloadState(QVCollectionCell& cell, const pf::Ref<QVBSBook>& item) {
  if (!QVBSShowDownloadState(cell, item)) scheduleRefresh();
}

// -- Taps.

void QVBSViewController::handlerTap(pf::ui::TapGestureRecognizer* tap) {
  if (!tap) return;
  const pf::Point at = tap->locationInView(collectionView_.get());
  auto path = collectionView_->indexPathForItemAtPoint(at);
  if (editing_) {
    if (path) tapItemInEditMode(*path);
    return;
  }
  if (path) tapItemAtIndexPath(*path);
}

void QVBSViewController::tapItemAtIndexPath(const IndexPath& path) {
  if (path.row < 0) return;
  const auto row = static_cast<size_t>(path.row);
  if (row == booksArray_.size()) {
    showActionSheet();
    return;
  }
  if (row > booksArray_.size()) return;
  auto item = booksArray_[row];
  if (item->isGrouped()) {
    showCollectionGroupView(path);
    return;
  }
  if (!item->eBook()) return;
  auto book = reloadRecord(*item->eBook());
  if (!book) {
    // Deleted meanwhile (another screen, an upload): nothing to open or
    // download; the shelf shows what is there.
    refreshBookShelf();
    return;
  }
  item->setEBook(book);
  auto cell = pf::cast<QVCollectionCell>(collectionView_->cellForItemAtIndexPath(path));
  if (downloadComplete(*book)) {
    openOrExpire(book);
    return;
  }
  const bool needsAccount = book->imported() != 1 && (book->type() == kWholeBook || book->type() == kBorrowedBook);
  if (needsAccount && !QVNavigation::isLogin()) {
    showTips(pf::String(kLoginFirstTip));
    return;
  }
  switch (book->downloadState()) {
    case kStarted:
    case kRunning:
      pauseDownload(cell.get(), book);
      break;
    case kPaused:
      resumeDownload(cell.get(), item);
      break;
    case kFinished:
      openOrExpire(book);
      break;
    default:
      break;
  }
}

void QVBSViewController::pauseDownload(QVCollectionCell* cell, const pf::Ref<QVEBook>& book) {
  QVBSPauseDownload(cell, book);
}

void QVBSViewController::resumeDownload(QVCollectionCell* cell, const pf::Ref<QVBSBook>& item) {
  QVBSResumeDownload(cell, item);
}

void QVBSViewController::openOrExpire(const pf::Ref<QVEBook>& book) {
  const double now = pf::Date::now().timeIntervalSince1970();
  if (book->type() == kBorrowedBook && now - book->borrowCreateTime() > book->borrowDuration()) {
    showExpiredAlert(book);
    return;
  }
  openInReader(book);
}

void QVBSViewController::openInReader(const pf::Ref<QVEBook>& book) {
  auto* navigation = navigationController();
  if (!navigation) return;
  QVReaderBookHandler::openBookWithEBook_viewController_dismissHandler_from(
      book, navigation->self<pf::ui::ViewController>(), nullptr, 0);
}

void QVBSViewController::showCollectionGroupView(const IndexPath& path) {
  if (path.row < 0 || static_cast<size_t>(path.row) >= booksArray_.size()) return;
  const auto item = booksArray_[static_cast<size_t>(path.row)];
  if (!item->isGrouped()) return;
  removeOpenedGroup(expandGroupController_.get());
  auto group = QVBSExpandGroupController::controllerWithBSBook(item);
  if (!group) return;
  group->setDelegate(pf::Weak<QVBSExpandGroupControllerDelegate>(self<QVBSViewController>()));
  group->setEditing(editing_);
  group->setGroupedArray(booksGroupArray_);
  if (!selectedDic_) selectedDic_ = QVBSSelection::selection();
  group->setSelectedDic(selectedDic_);
  group->setCurrentIndexPath(path);
  currentIndexPath_ = path;
  isDisplayGrouped_ = true;
  // Over the whole window, wherever the shelf's view lies in it.
  auto window = view()->window();
  group->view()->setFrame(window ? view()->convertRect_fromView(window->bounds(), window.get()) : view()->bounds());
  group->refreshCollectionView();
  addChildViewController(group);
  view()->addSubview(group->view());
  group->didMoveToParentViewController(this);
  expandGroupController_ = group;
  if (auto* tabs = UIViewController_QVMainTabBarControllerSupport::qvMainTabBarController(*this)) tabs->hidesTabBar_animated(true, false);
}

void QVBSViewController::removeOpenedGroup(QVBSExpandGroupController* controller) {
  if (!controller) return;
  controller->willMoveToParentViewController(nullptr);
  controller->view()->removeFromSuperview();
  controller->removeFromParentViewController();
  if (controller == expandGroupController_.get()) expandGroupController_ = nullptr;
}

// -- The strip's slide.

void QVBSViewController::slideGrid(bool stripShown) {
  const pf::Rect frame = gridFrame(stripShown);
  auto grid = collectionView_;
  // The strip the grid covers is hidden once covered, so its panels take no
  // taps meant for the grid; it shows again as the grid slides back.
  if (stripShown && showView_) showView_->setHidden(false);
  pf::Weak<QVBSViewController> weak = weakSelf<QVBSViewController>();
  pf::ui::View::animateWithDuration_animations_completion(
      kSlideDuration, [grid, frame] { grid->setFrame(frame); },
      [weak](bool) {
        auto screen = weak.lock();
        if (screen && screen->showView_ && !screen->isShowView_) screen->showView_->setHidden(true);
      });
  isShowView_ = stripShown;
}

void QVBSViewController::handlerPan(pf::ui::PanGestureRecognizer* pan) {
  if (!pan || pan->state() != pf::ui::GestureRecognizerState::Changed) return;
  const double dy = pan->translationInView(collectionView_.get()).y;
  if (dy < kCoverStripTranslation) {
    slideGrid(false);
  } else if (dy > kShowStripTranslation && !editing_) {
    slideGrid(true);
  }
}

std::optional<bool> QVBSViewController::gestureRecognizerShouldBegin(pf::ui::GestureRecognizer& recognizer) {
  // While the strip is covered the grid scrolls; it comes back only after
  // a pull past the top.
  if (&recognizer == panGesture_.get()) return isShowView_;
  return true;
}

std::optional<bool> QVBSViewController::gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(
    pf::ui::GestureRecognizer& recognizer, pf::ui::GestureRecognizer& other) {
  // The grid's own tap (its selection) would otherwise keep the screen's
  // tap from ever recognizing on the same view.
  return &recognizer == tapGesture_.get() && other.view() == collectionView_ &&
         dynamic_cast<pf::ui::TapGestureRecognizer*>(&other) != nullptr;
}

void QVBSViewController::scrollViewDidScroll(pf::ui::ScrollView& scrollView) {
  if (editing_ || &scrollView != collectionView_.get() || scrollView.isDecelerating()) return;
  if (scrollView.contentOffset().y < kPullToShowStrip) isShowView_ = true;
}

// -- Navigation.

void QVBSViewController::navigationController_willShowViewController_animated(
    pf::ui::NavigationController& navigation, pf::ui::ViewController& controller, bool animated) {
  if (&controller == this) {
    showingAsTop(navigation, animated);
  } else {
    stopShakeDetection();
  }
  // A store book's page opened from the shelf wears the store's picture; it
  // is that page's bar, so the next screen gets the shelf's own again.
  if (controller.className() == "QVBookDetailViewController" &&
      !controller.navigationBarAppearance().backgroundImage) {
    pf::ui::BarAppearance look = controller.navigationBarAppearance();
    look.backgroundImage = QVUtility::getImage("IPHONE_BG_5");
    controller.setNavigationBarAppearance(look);
  }
}

void QVBSViewController::openBookFromThirdAppWithFilePath(const std::string& path) {
  // The book handed over opens over the shelf: edit mode ends as it always
  // does, bar, title and choice with it, so nothing chosen before waits
  // for a "删除" after the book is closed.
  if (editing_) setEditing(false);
  // The book handed over is the row the import stored for this file: the
  // newest book need not be it (a download may have started meanwhile).
  pf::Ref<QVEBook> handed;
  if (!path.empty()) {
    const std::string name = path.substr(path.find_last_of('/') + 1);
    for (const auto& book : QVDatabaseManager::defaultManager()->getAllEBooks().value_or(QVBSBook::Books{})) {
      const std::string stored = book->importPath().utf8();
      if (stored == path || stored == name) {
        handed = book;
        break;
      }
    }
  }
  const int64_t mode = QVGlobal::getBookshelfSortedMode();
  if (mode == 1 || mode == 2) {
    if (!booksArray_.empty()) showCollectionGroupView(IndexPath::forItem_inSection(0, 0));
    if (!handed && !booksArray_.empty() && !booksArray_[0]->booksArray().empty()) {
      handed = booksArray_[0]->booksArray().front();
    }
  } else if (mode == 0) {
    if (!handed && !booksArray_.empty()) handed = booksArray_[0]->eBook();
  } else {
    return;
  }
  if (handed) openInReader(handed);
}

// -- Notifications.

void QVBSViewController::appWillEnterForeground(const pf::Notification&) {
  QVImportBookManager::defaultManager()->startMonitoring();
}

void QVBSViewController::didHandleFileWithDestinationPath(const std::string&) { refreshBookShelf(); }

void QVBSViewController::didHandleFilesWithDestinationPaths(const std::vector<std::string>& paths) {
  if (!paths.empty()) refreshBookShelfInBackground();
}

void QVBSViewController::moveGroupedSuccess(const pf::Notification& n) {
  // The group that moved its books took its view away; its controller goes
  // too, whether or not the target group opens after it.
  removeOpenedGroup(expandGroupController_.get());
  isDisplayGrouped_ = false;
  if (!editing_) {
    if (auto* tabs = UIViewController_QVMainTabBarControllerSupport::qvMainTabBarController(*this)) tabs->hidesTabBar_animated(false, true);
  }
  refreshBookShelfWhenCreateNewGroup(pf::cast<QVBSBook>(n.object));
}

void QVBSViewController::downloadFailed(const pf::Notification& n) {
  // User info only when the server refused the book to this account.
  if (!n.userInfo.isEmpty()) showTips(pf::String(kNoRightsTip));
}

void QVBSViewController::downloadCompleted(const pf::Notification&) {
  // The cells follow their downloads' handlers themselves.
}

void QVBSViewController::willResignActive(const pf::Notification&) {
  saveClickWithAction("wifiImportBookCountSize");
  if (moreView_) moreView_->dismiss();
}
