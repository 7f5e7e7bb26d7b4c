/*
 * Shows the bought and borrowed cloud lists as two tables side by side in one scroll view, with
 * bookType_ deciding which is in view. Each table has its own QVBSCloudTableDelegate, and both
 * read the same shared container. On appearing, the screen first shows what the database holds and
 * then asks for a network update, whose callbacks reload a table or put a placeholder over an
 * empty list. Download notifications find their row by product id. The tables exist from
 * viewDidLoad() on, so code that may run earlier checks isViewLoaded().
 */
#include "cloud/qv_bs_cloud_view_controller.h"

#include <algorithm>

#include "app/frame/qv_controller_manager.h"
#include "app/screens/qv_navigation.h"
#include "cloud/qv_bs_cloud_book_container.h"
#include "cloud/qv_bs_cloud_book_helper.h"
#include "cloud/qv_bs_cloud_book_opener.h"
#include "cloud/qv_bs_cloud_data_click.h"
#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_sandbox.h"
#include "foundation/qv_utility.h"
#include "platform/core/class_registry.h"
#include "platform/core/logger.h"
#include "platform/system/file_manager.h"
#include "platform/ui/navigation_controller.h"
#include "service/qv_book_file_manager.h"
#include "service/qv_command.h"
#include "service/qv_download_handler.h"
#include "ui/qv_alert_view.h"
#include "ui/qv_navigation_bar_button.h"

namespace {

using pf::makeRect;

constexpr const char* kLog = "QVBSCloudViewController";
// Besides naming a list, these values serve as its page number in scrollToTab() and as the segment
// index, so the layout depends on bought being 0 and borrowed being 1.
constexpr int kBought = QVBSCloudBookHelper::kBookTypeBought;
constexpr int kBorrowed = QVBSCloudBookHelper::kBookTypeBorrowed;
// From iOS 7 a view also reaches under the 20 point status bar, which makes 44 + 20 = 64; before
// that the bar alone counts.
constexpr double kBarHeight = 64;
constexpr double kLegacyBarHeight = 44;

pf::Ref<QVBSCloudBookContainer> container() { return QVBSCloudBookContainer::sharedCloudBookContainer(); }

pf::Ref<pf::gfx::Color> rgb(int r, int g, int b) {
  return pf::gfx::Color::colorWithRed_green_blue_alpha(r / 255.0, g / 255.0, b / 255.0, 1);
}

// A plain notice: it has no delegate, so nothing here waits for its button.
void showAlert(const char* message) {
  UIAlertView_Extension::showWithTitle_message_delegate_tag_cancelButtonTitle_otherButtonTitles(
      QVBSCloudTableDelegate::kAlertTitle, message, {}, 0, pf::String(QVBSCloudTableDelegate::kConfirmTitle), {});
}

}  // namespace

void QVBSCloudViewController::registerClass() {
  registerScreensClasses();
  using C = QVBSCloudViewController;
  // Makes both properties settable by name, for callers that create the screen from its class
  // name, as searchBookShelf() does with the screen it pushes.
  pf::ClassBuilder<C, QVBaseViewController>("QVBSCloudViewController")
      .property("bookType", &C::bookType, &C::setBookType)
      .property("fromType", &C::fromType, &C::setFromType)
      .commit();
}

bool QVBSCloudViewController::init() {
  if (!QVBaseViewController::init()) return false;
  // Defaults until a caller sets the properties. They have to be set before the view loads,
  // because viewDidLoad() chooses the first tab and the title from them.
  bookType_ = kBought;
  fromType_ = 0;
  auto center = pf::NotificationCenter::defaultCenter();
  auto me = self<QVBSCloudViewController>();
  using C = QVBSCloudViewController;
  // Observing starts here and not in viewDidLoad(), so a notification can arrive while there are
  // no tables yet.
  center->addObserver(me, &C::userDidLogin, didLoginNotification);
  center->addObserver(me, &C::userDidLogout, didLogoutNotification);
  center->addObserver(me, &C::downloadFinished, DownloadBookFileCompletedNotification);
  center->addObserver(me, &C::downloadPause, DownloadBookFilePausedNotification);
  center->addObserver(me, &C::downloadFailed, DownloadBookFileFailedNotification);
  return true;
}

QVBSCloudViewController::~QVBSCloudViewController() {
  // The container is shared and outlives this screen. Its callbacks are dropped before its data is
  // cleared, so no pending answer reports to a screen that is going away. Other users of the
  // container find its lists empty afterwards.
  auto shared = container();
  shared->removeNetworkCallbackBlocks();
  shared->clearAllMemoryData();
  pf::NotificationCenter::defaultCenter()->removeObserver(this);
}

// ---- Building

void QVBSCloudViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  setAutomaticallyAdjustsScrollViewInsets(false);
  setLeftButton(QVNavigationBarButtonStyleBackWhite);
  auto me = self<QVBSCloudViewController>();
  // The list delegates are held in fields and refer back to the screen through a weak reference,
  // so the two do not keep each other alive.
  buyListDelegate_ = pf::make<QVBSCloudTableDelegate>();
  buyListDelegate_->setBookType(kBought);
  buyListDelegate_->setDelegate(me);
  borrowListDelegate_ = pf::make<QVBSCloudTableDelegate>();
  borrowListDelegate_->setBookType(kBorrowed);
  borrowListDelegate_->setDelegate(me);

  // Sized for now; placed again from the view's bounds in every layout pass.
  const pf::Rect area = listArea();
  const double w = area.width();
  const double h = area.height();
  contentView_ = pf::make<pf::ui::ScrollView>(&pf::ui::ScrollView::initWithFrame, area);
  contentView_->setShowsHorizontalScrollIndicator(false);
  contentView_->setShowsVerticalScrollIndicator(false);
  // The user cannot swipe between the lists; the page changes through scrollToTab() alone, which
  // keeps bookType_ and the visible list in step.
  contentView_->setScrollEnabled(false);
  contentView_->setScrollsToTop(false);
  // Twice the width, one page per list: with w = 320 the bought list covers 0 to 320 and the
  // borrowed one 320 to 640.
  contentView_->setContentSize(pf::Size{2 * w, h});
  view()->addSubview(contentView_);

  // makeList() adds the table to contentView_, which must therefore exist by now.
  buyBookListView_ = makeList(makeRect(0, 0, w, h), buyListDelegate_);
  buyBookListView_->setTableHeaderView(tableHeaderView());
  borrowBookListView_ = makeList(makeRect(w, 0, w, h), borrowListDelegate_);
  borrowBookListView_->setScrollsToTop(false);
  buyBookRefreshControl_ = QVRefreshControl::controlWithScrollView(buyBookListView_);
  buyBookRefreshControl_->setIDelegate(me);
  borrowBookRefreshControl_ = QVRefreshControl::controlWithScrollView(borrowBookListView_);
  borrowBookRefreshControl_->setIDelegate(me);

  // The offset is a multiple of the content view's width, so this comes after the frame has been
  // set.
  scrollToTab(bookType_, false);
  setTitleAndButtons();
  if (bookType_ == kBought) {
    QVBSCloudDataClick::cloudPuchasePageOpenFrom(fromType_);
  } else {
    QVBSCloudDataClick::cloudBorrowPageOpenFrom(fromType_);
  }
}

pf::Rect QVBSCloudViewController::listArea() {
  const pf::Rect bounds = view()->bounds();
  // Under a see-through bar the lists start below it; below an opaque one
  // the view itself does.
  double top = 0;
  if (auto* navigation = navigationController()) {
    const auto look = navigation->barAppearanceFor(*this);
    // Only a visible, see-through bar takes space from the lists. In a 375 by 667 view on iOS 7 or
    // later, that leaves an area starting at 64 and 603 high.
    if (!*look.hidden && *look.translucent) {
      top = QVUtility::iOS_7_0() ? kBarHeight : kLegacyBarHeight;
    }
  }
  // Held at zero so that a view lower than the bar does not give a negative height.
  return makeRect(0, top, bounds.width(), std::max(0.0, bounds.height() - top));
}

void QVBSCloudViewController::viewWillLayoutSubviews() {
  QVBaseViewController::viewWillLayoutSubviews();
  // A layout pass can come before viewDidLoad() has built the lists.
  if (!contentView_) return;
  const pf::Rect area = listArea();
  // Leaves when nothing changed. Otherwise each layout pass would set the offset again at the end
  // and cut short an animated change of tab.
  if (contentView_->frame() == area) return;
  const double w = area.width();
  const double h = area.height();
  contentView_->setFrame(area);
  contentView_->setContentSize(pf::Size{2 * w, h});
  buyBookListView_->setFrame(makeRect(0, 0, w, h));
  borrowBookListView_->setFrame(makeRect(w, 0, w, h));
  // Placeholders lie in contentView_ next to the tables and are built on first use, so they are
  // placed here as well when they exist.
  if (borrowListErrorView_) borrowListErrorView_->setFrame(makeRect(w, 0, w, h));
  if (buyListErrorView_) {
    buyListErrorView_->setFrame(makeRect(0, 0, w, h));
    if (auto failed = buyListFailedView()) {
      // The placeholder starts below the App Store entry, which occupies the top of the same
      // container view.
      failed->setFrame(makeRect(0, kAppStoreEntryHeight, w, std::max(0.0, h - kAppStoreEntryHeight)));
    }
  }
  // The page offset depends on the width: when the area grows from 320 to 480, the borrowed list
  // moves from 320 to 480 and the old offset would show parts of both lists.
  scrollToTab(bookType_, false);
}

pf::Ref<pf::ui::TableView> QVBSCloudViewController::makeList(const pf::Rect& frame,
                                                            const pf::Ref<QVBSCloudTableDelegate>& delegate) {
  auto table = pf::make<pf::ui::TableView>(&pf::ui::TableView::initWithFrame_style, frame,
                                           pf::ui::TableViewStyle::Plain);
  table->setSeparatorStyle(pf::ui::TableViewCellSeparatorStyle::None);
  table->setBackgroundColor(pf::gfx::Color::whiteColor());
  // One object fills both roles, so the row count and the row contents come from the same list
  // type.
  table->setDataSource(delegate);
  table->setDelegate(delegate);
  contentView_->addSubview(table);
  return table;
}

void QVBSCloudViewController::setTitleAndButtons() {
  auto item = navigationItem();
  // A non-zero source gives a fixed title for one list and returns early: there is no switch and
  // no search button, and segmentControl_ stays null.
  if (fromType_ != 0) {
    auto title = pf::ui::Label::labelWithFrame(makeRect(0, 0, 75, 30));
    title->setFont(QVFont::systemFontOfSize(18));
    title->setTextAlignment(pf::gfx::TextAlignment::Center);
    // Opened from the personal centre, whose bar is its dark green picture:
    // the title is white there, as every title on that bar is (a dark grey
    // could hardly be read on it).
    title->setTextColor(pf::gfx::Color::whiteColor());
    title->setBackgroundColor(pf::gfx::Color::clearColor());
    title->setText(bookType_ == kBought ? kBoughtTitle : kBorrowedTitle);
    item->setTitleView(title);
    return;
  }
  segmentControl_ = pf::ui::SegmentedControl::segmentedControlWithItems({kBoughtTitle, kBorrowedTitle});
  segmentControl_->setFrame(makeRect(0, 0, 151, 30));
  // As the messages' switch on the same green bar: the rim and titles
  // white, the chosen segment filled white with its title in the accent, the
  // other clear, so the filled one is the list shown.
  segmentControl_->setBackgroundColor(pf::gfx::Color::clearColor());
  segmentControl_->setTintColor(pf::gfx::Color::whiteColor());
  segmentControl_->setSelectedTitleColor(QVColorFromHexString(std::string(kSwitchColor)));
  segmentControl_->setFont(pf::gfx::Font::systemFontOfSize(13));
  // Set before the action is attached, so the initial choice cannot be taken for a change of tab
  // by the user.
  segmentControl_->setSelectedSegmentIndex(bookType_ != kBought ? 1 : 0);
  segmentControl_->addTarget_action_forControlEvents(
      self(), pf::ui::Action(&QVBSCloudViewController::changeSelectedBookType), pf::ui::ControlEventValueChanged);
  item->setTitleView(segmentControl_);

  searchButton_ = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
  searchButton_->setFrame(makeRect(0, 0, 20, 20));
  searchButton_->setBackgroundImage_forState(QVUtility::getImage(kSearchImageKey), pf::ui::ControlStateNormal);
  searchButton_->addTarget_action_forControlEvents(self(), pf::ui::Action(&QVBSCloudViewController::searchBookShelf),
                                                   pf::ui::ControlEventTouchUpInside);
  item->setRightBarButtonItem(pf::ui::BarButtonItem::itemWithCustomView(searchButton_));
}

// Builds a new view on every call, because a view can have just one parent and the entry is needed
// twice: as the table's header and above the bought list's placeholder.
pf::Ref<pf::ui::View> QVBSCloudViewController::tableHeaderView() {
  const double w = view()->bounds().width();
  auto header = pf::ui::View::viewWithFrame(makeRect(0, 0, w, kAppStoreEntryHeight));
  header->setBackgroundColor(pf::gfx::Color::whiteColor());
  auto font = QVFont::systemFontOfSize(14);
  const pf::Size size = QVUtility::sizeOfString_withFont_constaintSize(pf::String(kAppStoreEntryText), font,
                                                                       pf::Size{300, 100});
  // At least the line's own height, so the descenders are not cut.
  auto label = pf::ui::Label::labelWithFrame(makeRect((w - size.width) / 2, 20, size.width, std::max(14.0, size.height)));
  label->setFont(font);
  label->setTextColor(rgb(50, 50, 50));
  label->setBackgroundColor(pf::gfx::Color::clearColor());
  label->setText(kAppStoreEntryText);
  header->addSubview(label);
  auto arrow = pf::ui::ImageView::imageViewWithImage(QVUtility::getImage(kArrowImageKey));
  arrow->setFrame(makeRect(label->frame().maxX() + 5, 20, 12, 12));
  header->addSubview(arrow);
  auto line = pf::ui::View::viewWithFrame(makeRect(15, kAppStoreEntryHeight - 0.5, w - 30, 0.5));
  line->setBackgroundColor(rgb(233, 233, 233));
  header->addSubview(line);
  // The recognizer sits on the whole header, so a tap beside the text opens the App Store books
  // too.
  header->addGestureRecognizer(pf::ui::makeRecognizer<pf::ui::TapGestureRecognizer>(
      self<QVBSCloudViewController>(), pf::ui::Action(&QVBSCloudViewController::showAppStoreBook)));
  return header;
}

// ---- Placeholders

pf::Ref<QVLoadingFailedView> QVBSCloudViewController::buyListFailedView() const {
  // The failure view is found by its tag inside the container view; null until the placeholder has
  // been built.
  return buyListErrorView_ ? pf::cast<QVLoadingFailedView>(buyListErrorView_->viewWithTag(kErrorViewTag)) : nullptr;
}

void QVBSCloudViewController::showErrorViewWithErrorType(int type) {
  // Works on the tab in bookType_, so that has to be set first. It does nothing while loading or
  // while the list has books; callers that want a placeholder hide the loading picture or clear
  // the list beforehand.
  if (isLoadding() || container()->numberOfCloudBooksWithType(bookType_) > 0) return;
  auto me = self();
  const double w = view()->bounds().width();
  const double h = contentView_->frame().height();
  if (bookType_ != kBought) {
    // Built once and kept. Later calls change the error type and put the same view back, so its
    // button actions are attached a single time.
    if (!borrowListErrorView_) {
      borrowListErrorView_ = QVLoadingFailedView::viewWithFrame(makeRect(contentView_->frame().width(), 0, w, h));
      borrowListErrorView_->setBackgroundColor(pf::gfx::Color::whiteColor());
      borrowListErrorView_->reloadButton()->addTarget_action_forControlEvents(
          me, pf::ui::Action(&QVBSCloudViewController::updateBorrowBookList), pf::ui::ControlEventTouchUpInside);
      borrowListErrorView_->loginButton()->addTarget_action_forControlEvents(
          me, pf::ui::Action(&QVBSCloudViewController::gotoLoginController), pf::ui::ControlEventTouchUpInside);
    }
    borrowListErrorView_->setErrorType(type);
    // The parent is compared so that a placeholder already in place is not added again.
    if (borrowListErrorView_->superview() != contentView_.get()) contentView_->addSubview(borrowListErrorView_);
    return;
  }
  if (!buyListErrorView_) {
    // The App Store entry stays reachable above the placeholder.
    buyListErrorView_ = pf::ui::View::viewWithFrame(buyBookListView_->bounds());
    buyListErrorView_->setBackgroundColor(pf::gfx::Color::clearColor());
    buyListErrorView_->addSubview(tableHeaderView());
    auto failed = QVLoadingFailedView::viewWithFrame(makeRect(0, kAppStoreEntryHeight, w, h - kAppStoreEntryHeight));
    failed->setBackgroundColor(pf::gfx::Color::whiteColor());
    failed->setTag(kErrorViewTag);
    failed->reloadButton()->addTarget_action_forControlEvents(
        me, pf::ui::Action(&QVBSCloudViewController::updateBuyBookList), pf::ui::ControlEventTouchUpInside);
    failed->loginButton()->addTarget_action_forControlEvents(
        me, pf::ui::Action(&QVBSCloudViewController::gotoLoginController), pf::ui::ControlEventTouchUpInside);
    buyListErrorView_->addSubview(failed);
  }
  if (auto failed = buyListFailedView()) failed->setErrorType(type);
  if (buyListErrorView_->superview() != contentView_.get()) contentView_->addSubview(buyListErrorView_);
}

void QVBSCloudViewController::removeErrorView(int bookType) {
  // Takes the view off the screen but leaves it in its field for the next use. Either placeholder
  // may not exist yet.
  const pf::Ref<pf::ui::View> placeholder =
      bookType == kBought ? buyListErrorView_ : pf::Ref<pf::ui::View>(borrowListErrorView_);
  if (placeholder) placeholder->removeFromSuperview();
}

bool QVBSCloudViewController::listIsEmpty(int bookType) const {
  return container()->numberOfCloudBooksWithType(bookType) == 0;
}

// ---- Appearing and reloading

void QVBSCloudViewController::viewWillAppear(bool animated) {
  // The shelf below hides its navigation bar; this screen has one.
  if (auto* navigation = navigationController()) navigation->setNavigationBarHidden_animated(false, animated);
  QVBaseViewController::viewWillAppear(animated);
  // Stored books are shown at once and the network update follows, so there is something to see
  // while the answer is under way.
  reloadData();
  if (bookType_ == kBought) {
    updateBuyBookList();
  } else {
    updateBorrowBookList();
  }
}

void QVBSCloudViewController::reloadData() {
  // The code below uses the tables, which are null before the view has loaded.
  if (!isViewLoaded()) return;
  if (QVNavigation::isLogin()) {
    // The container is filled before the emptiness test, which reads it.
    container()->loadDataFromDatabase();
    if (listIsEmpty(bookType_)) {
      showErrorViewWithErrorType(QVLoadingErrorNoBooks);
    } else {
      removeErrorView(bookType_);
    }
    // Only the visible tab's table is reloaded here; the borrowed one catches up when the user
    // switches to it.
    currentTableView()->reloadData();
    return;
  }
  // The lists go first: a placeholder never shows over books.
  container()->clearAllMemoryData();
  showErrorViewWithErrorType(QVLoadingErrorNotLoggedIn);
  // Both tables are reloaded, not just the visible one, because the container was emptied for both
  // and a table must not keep rows whose books are gone.
  for (const auto& table : {buyBookListView_, borrowBookListView_}) {
    table->scrollRectToVisible_animated(makeRect(0, 0, 1, 1), false);
    table->reloadData();
  }
}

void QVBSCloudViewController::updateBuyBookList() {
  // Clears a loading picture left from an earlier request, so that two do not pile up.
  hideLoadingGIF();
  if (!QVNavigation::isLogin()) {
    // No request will be sent, so no callback would stop the refresh control; it has to be stopped
    // here.
    buyBookRefreshControl_->endRefreshing();
    return;
  }
  // The loading picture is for an empty list. When there are books they stay visible and the
  // update runs quietly. The placeholder is taken away first so that the two do not show together.
  if (listIsEmpty(bookType_)) {
    removeErrorView(kBought);
    showLoadingGIFWithTip_canTouch(std::nullopt, false);
  }
  // The callbacks may outlive the screen, as the request belongs to the shared container. The weak
  // reference turns a late answer into nothing.
  pf::Weak<QVBSCloudViewController> weak = self<QVBSCloudViewController>();
  container()->updateBuyBookListWithCompletionBlock_failedBlock_fromType(
      [weak](int count, int) {
        if (auto me = weak.lock()) me->getBuyBookListSuccessfullyWithBookNumber(count);
      },
      [weak](int) {
        if (auto me = weak.lock()) me->getBuyBookListFailed();
      },
      fromType_);
}

void QVBSCloudViewController::updateBorrowBookList() {
  hideLoadingGIF();
  if (!QVNavigation::isLogin()) {
    // As in the bought list, the control is stopped by hand because nothing is requested without a
    // login.
    borrowBookRefreshControl_->endRefreshing();
    return;
  }
  if (listIsEmpty(bookType_)) {
    removeErrorView(kBorrowed);
    showLoadingGIFWithTip_canTouch(std::nullopt, false);
  }
  // Held weakly for the same reason as in updateBuyBookList(): the container keeps these callbacks
  // until the answer comes.
  pf::Weak<QVBSCloudViewController> weak = self<QVBSCloudViewController>();
  container()->updateBorrowBookListWithCompletionBlock_failedBlock_fromType(
      [weak](int count, int) {
        if (auto me = weak.lock()) me->getBorrowBookListSuccessfullyWithBookNumber(count);
      },
      [weak](int) {
        if (auto me = weak.lock()) me->getBorrowBookListFailed();
      },
      fromType_);
}

void QVBSCloudViewController::getBuyBookListSuccessfullyWithBookNumber(int number) {
  // Comes before the placeholder is considered, because showErrorViewWithErrorType() returns at
  // once while loading is in progress.
  hideLoadingGIF();
  buyBookRefreshControl_->endRefreshing();
  if (number != 0) buyBookListView_->reloadData();
  if (listIsEmpty(bookType_)) {
    showErrorViewWithErrorType(QVLoadingErrorNoBooks);
  } else {
    removeErrorView(kBought);
  }
}

void QVBSCloudViewController::getBorrowBookListSuccessfullyWithBookNumber(int number) {
  // The loading picture and the refresh control both end here, since either a pull or an appearing
  // screen may have started the request.
  hideLoadingGIF();
  borrowBookRefreshControl_->endRefreshing();
  if (number != 0) borrowBookListView_->reloadData();
  if (listIsEmpty(kBorrowed)) {
    showErrorViewWithErrorType(QVLoadingErrorNoBooks);
  } else {
    removeErrorView(kBorrowed);
  }
}

void QVBSCloudViewController::getBuyBookListFailed() {
  // A refresh that replaced this one is still running: it will report.
  if (container()->isUpdatingBuyBooks()) return;
  hideLoadingGIF();
  buyBookRefreshControl_->endRefreshing();
  // A failure is shown just for an empty list; books already loaded stay in place without a
  // message.
  if (listIsEmpty(kBought)) showErrorViewWithErrorType(QVLoadingErrorLoadFailed);
}

void QVBSCloudViewController::getBorrowBookListFailed() {
  // When a newer borrowed update is running, its own callback will end the loading display; ending
  // it here would hide work still in progress.
  if (container()->isUpdatingBorrowBooks()) return;
  hideLoadingGIF();
  borrowBookRefreshControl_->endRefreshing();
  if (listIsEmpty(kBorrowed)) showErrorViewWithErrorType(QVLoadingErrorLoadFailed);
}

void QVBSCloudViewController::refreshControlDidLoadding(QVRefreshControl& control) {
  // The tab decides what is updated, not the control passed in. The update's callbacks then end
  // the refreshing.
  if (QVNavigation::isLogin() && !isLoadding()) {
    if (bookType_ == kBought) {
      updateBuyBookList();
    } else {
      updateBorrowBookList();
    }
    return;
  }
  // Without a login, or while another load is running, no update begins here, so the control is
  // released at once.
  control.endRefreshing();
}

// ---- Tabs

void QVBSCloudViewController::scrollToTab(int tab, bool animated) {
  // Page 0 is the bought list and page 1 the borrowed one: with a width of 320, tab 1 scrolls to x
  // = 320.
  contentView_->setContentOffset_animated(pf::Point{tab * contentView_->frame().width(), 0}, animated);
}

void QVBSCloudViewController::changeSelectedBookType(pf::ui::Control*) {
  if (segmentControl_) didSelectedNavigationTitleIndex(segmentControl_->selectedSegmentIndex());
}

void QVBSCloudViewController::didSelectedNavigationTitleIndex(int index) {
  // Drops an index that names neither list, such as the -1 a segmented control reports when
  // nothing is selected.
  if (index != kBought && index != kBorrowed) return;
  if (index == kBorrowed) {
    QVBSCloudDataClick::cloudBorrowPageOpenFrom(fromType_);
  } else {
    QVBSCloudDataClick::cloudPuchasePageOpenFrom(fromType_);
  }
  // Set before the calls below, since the updates, the emptiness tests and the placeholder all
  // read bookType_.
  bookType_ = index;
  scrollToTab(index, true);
  if (index == kBorrowed) {
    updateBorrowBookList();
  } else {
    updateBuyBookList();
  }
  // A tap on the status bar scrolls to the top only if a single scroll view accepts it, so the
  // flag moves with the tab; contentView_ has it switched off for good.
  buyBookListView_->setScrollsToTop(index == kBought);
  borrowBookListView_->setScrollsToTop(index == kBorrowed);
  // The update call above has already returned without a request in this case, so the placeholder
  // is what tells the user to log in.
  if (!QVNavigation::isLogin()) {
    showErrorViewWithErrorType(QVLoadingErrorNotLoggedIn);
    return;
  }
  // For an empty list the update has just put up the loading picture. While isLoadding() holds,
  // the placeholder call does nothing and the answer decides later what to show.
  if (listIsEmpty(index)) {
    showErrorViewWithErrorType(QVLoadingErrorNoBooks);
  } else {
    removeErrorView(index);
  }
  if (index == kBorrowed) borrowBookListView_->reloadData();
}

// ---- Pushed screens

void QVBSCloudViewController::searchBookShelf(pf::ui::Control*) {
  auto* navigation = navigationController();
  auto screen = QVControllerManager::shareManager()->controllerWithClassName("QVBSCloudSearchViewController");
  if (!navigation || !screen) return;  // the search is not in this build yet
  // The screen was created from its class name and its type is not known here, so the property is
  // set by key path. That has to happen before the push.
  QVNavigation::inner_Safe_value_forKeyPath(screen, pf::Value(1), "comeFrom");
  screen->setHidesBottomBarWhenPushed(true);
  navigation->pushViewController_animated(screen, true);
}

void QVBSCloudViewController::showAppStoreBook(pf::ui::TapGestureRecognizer* recognizer) {
  // A gesture reports several states; acting on the ended one opens the screen once per tap. A
  // null recognizer is let through, so the method can also be called directly.
  if (recognizer && recognizer->state() != pf::ui::GestureRecognizerState::Ended) return;
  QVBSCloudDataClick::appStoreButtonClick();
  auto* navigation = navigationController();
  auto screen = QVControllerManager::shareManager()->controllerWithClassName("QVBSAppStoreViewController");
  if (!navigation || !screen) return;
  screen->setHidesBottomBarWhenPushed(true);
  navigation->pushViewController_animated(screen, true);
}

void QVBSCloudViewController::gotoLoginController(pf::ui::Control*) {
  auto login = QVNavigation::openLoginViewControllerWithDelegate_FormType(self(), kLoginFormType);
  auto* navigation = navigationController();
  // Either part may be missing: no login screen may have been created, or this screen may stand
  // outside a navigation controller.
  if (login && navigation) navigation->presentViewController_animated_completion(login, true, nullptr);
}

// Just logs. The lists do not depend on this callback, as the screen observes the login
// notification separately.
void QVBSCloudViewController::loginViewControllerDidSuccessLogin(QVH5LoginViewController&) {
  pf::logInfo(kLog, "%s,%@", "loginViewControllerDidSuccessLogin", className());
}

void QVBSCloudViewController::loginViewControllerDidFailedLogin(QVH5LoginViewController&) {
  pf::logInfo(kLog, "%s,%@", "loginViewControllerDidFailedLogin", className());
}

// ---- Rows

pf::Ref<pf::ui::TableView> QVBSCloudViewController::currentTableView() {
  // Also used by the list delegate to turn a clicked cell into a row, so it must return the table
  // the user is looking at.
  return bookType_ != kBought ? borrowBookListView_ : buyBookListView_;
}

void QVBSCloudViewController::didSelectedHasDownloadRowAtIndexPath(const pf::ui::IndexPath& path) {
  auto book = container()->cloudBookAtIndex_bookType(static_cast<int>(path.row), bookType_);
  if (!book) return;
  // The cloud book only says that it was downloaded; opening needs the shelf record, which may be
  // gone, for example after the book was deleted from the shelf.
  auto record = container()->ebookModelWithProductID(book->bookID().utf8());
  if (!record) {
    pf::logInfo(kLog, "%@", kNotInShelfLine);
    return;
  }
  QVBSCloudBookOpener::openRecord(record, *this, false);
}

void QVBSCloudViewController::reloadBorrowList() {
  // Called after a book has left the container. The table is reloaded first, and if that was the
  // last book the placeholder takes over.
  borrowBookListView_->reloadData();
  if (listIsEmpty(kBorrowed)) showErrorViewWithErrorType(QVLoadingErrorNoBooks);
}

// The waiting picture goes up here, and all three outcome callbacks below begin by hiding it. A
// new way for a purchase to end has to do the same.
void QVBSCloudViewController::didStartBuyBookAtIndex(int) { showLoadingGIFOnWindowWithTip(pf::String(kBuyingTip)); }

// The index is not used, as the whole table is reloaded; it may be -1 when the row was already
// gone.
void QVBSCloudViewController::buyBorrowBookSucceedAtIndex(int) {
  hideLoadingGIF();
  // The list delegate has removed the bought book from the container by now, so this reload drops
  // its row without waiting for the network.
  borrowBookListView_->reloadData();
  pf::Weak<pf::ui::TableView> table = borrowBookListView_;
  // A quiet update that brings the list in line with the server. It has no failure callback, so an
  // error leaves the rows as they are, and the block holds the table weakly rather than the
  // screen.
  container()->updateBorrowBookListWithCompletionBlock_failedBlock_fromType(
      [table](int, int) {
        if (auto list = table.lock()) list->reloadData();
      },
      nullptr, fromType_);
  showAlert(kBoughtMessage);
}

void QVBSCloudViewController::buyBorrowBookFailedAtIndex(int) {
  hideLoadingGIF();
  showAlert(kBuyFailedMessage);
}

// Separate from the failure path, so that a purchase still pending does not get the message that
// buying failed.
void QVBSCloudViewController::buyBorrowBookUnsettledAtIndex(int, QVPurchaseOutcome outcome) {
  hideLoadingGIF();
  showPurchaseOutcomeAlert(outcome);
}

void QVBSCloudViewController::downloadFinished(const pf::Notification& n) {
  downloadStateChanged(n, QVBSCloudBook::kCloudDownloaded);
}

void QVBSCloudViewController::downloadPause(const pf::Notification& n) {
  downloadStateChanged(n, QVBSCloudBook::kCloudPaused);
}

void QVBSCloudViewController::downloadStateChanged(const pf::Notification& n, int state) {
  // The notification carries the shelf record; one with any other object, or none, is ignored.
  auto record = pf::cast<QVEBook>(n.object);
  if (!record) return;
  // A record of type 2 is a borrowed copy and is looked for in the borrowed list; every other type
  // is looked for in the bought one.
  modifyCloudBookDownloadState_productID_bookType(state, record->bookId().utf8(),
                                                  record->type() == 2 ? kBorrowed : kBought);
}

void QVBSCloudViewController::modifyCloudBookDownloadState_productID_bookType(int state, const std::string& productId,
                                                                              int bookType) {
  int found = -1;
  auto shared = container();
  // Updates the first book with this id in memory and through the container, then stops. If the
  // chosen list does not hold the id, nothing is stored and `found` stays -1.
  auto visit = [&](const pf::Ref<QVBSCloudBook>& book, size_t index, bool* stop) {
    if (book->bookID().utf8() != productId) return;
    book->setDownloadState(state);
    shared->modifyCloudBookDownloadStateWithProductID_downloadState(productId, state);
    found = static_cast<int>(index);
    *stop = true;
  };
  const bool borrowed = bookType == kBorrowed;
  if (borrowed) {
    shared->enumerateBorrowBooksUsingBlock(visit);
  } else {
    shared->enumerateBuyBooksUsingBlock(visit);
  }
  // The state is already saved at this point, so a notification that arrives before the view has
  // loaded still counts; just the redrawing is skipped.
  if (found < 0 || !isViewLoaded()) return;
  auto table = borrowed ? borrowBookListView_ : buyBookListView_;
  // Redraws the one row that changed, so the rest of the list keeps its cells and scroll position.
  table->reloadRowsAtIndexPaths_withRowAnimation({pf::ui::IndexPath::forRow_inSection(found, 0)},
                                                 pf::ui::TableViewRowAnimation::Automatic);
}
