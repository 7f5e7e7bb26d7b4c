/*
 * Shows one category's books by swapping embedded list controllers under a sort bar. viewDidLoad
 * builds the bar and shows the list for its current type, and later changes of the bar go through
 * the same showCatagoryListWithType. The cart button is a single shared view, so this screen takes
 * it over on each appearance and gives it up on destruction only if it still holds it. The
 * category code is read when a list is made, so it has to be set before the view loads.
 */
#include "store/qv_category_list_view_controller.h"

#include <algorithm>

#include "app/frame/qv_controller_manager.h"
#include "foundation/qv_functions.h"
#include "platform/core/logger.h"
#include "platform/gfx/color.h"
#include "platform/runtime/notification_center.h"
#include "platform/system/screen.h"
#include "platform/ui/navigation_controller.h"
#include "ui/qv_navigation_bar_button.h"

using pf::makeRect;

namespace {
constexpr const char* kLog = "QVCategoryListViewController";
constexpr double kToolbarHeight = 44;
}  // namespace

// The cart button outlives this screen and may already sit in another one, so it is removed only
// while this view is its parent. isViewLoaded() is asked before view(), which could otherwise
// build the view just to compare it.
QVCategoryListViewController::~QVCategoryListViewController() {
  if (auto cart = QVShoppingCarBtn::sharedShoppingCarBtn(); cart && isViewLoaded()) {
    if (cart->superview() == view().get())
      cart->removeFromSuperview();
  }
}

bool QVCategoryListViewController::init() {
  if (!QVBaseViewController::init())
    return false;
  // From iOS 7 the system extends content under the bars and insets scroll views by itself. Both
  // are turned off so that y = 0 lies below the navigation bar and the frames computed here hold.
  if (QVIsIOS7OrLater()) {
    setAutomaticallyAdjustsScrollViewInsets(false);
    setEdgesForExtendedLayout(0);
  }
  return true;
}

void QVCategoryListViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  view()->setBackgroundColor(pf::gfx::Color::clearColor());
  topTypeBar_ = pf::make<QVStoreCatagoryTopSegmentControl>(
      &QVStoreCatagoryTopSegmentControl::initWithFrame,
      makeRect(0, 0, pf::Screen::mainScreen()->bounds().width(),
               QVStoreCatagoryTopSegmentControl::kHeight));
  topTypeBar_->addTarget_action_forControlEvents(
      self(), pf::ui::Action(&QVCategoryListViewController::topTypeBarValueChanged),
      pf::ui::ControlEventValueChanged);
  view()->addSubview(topTypeBar_);
  // The first list needs a direct call, since the action above answers only to a change of value.
  showCatagoryListWithType(topTypeBar_->currentType());
  setLeftButton(QVNavigationBarButtonStyleBackWhite);
  setRightButton(QVNavigationBarButtonStyleSearchWhite);
}

void QVCategoryListViewController::viewWillAppear(bool animated) {
  QVBaseViewController::viewWillAppear(animated);
  addShoppingCarButton();
}

void QVCategoryListViewController::showCatagoryListWithType(unsigned type) {
  // Only the view leaves the screen; the controller stays in iControllers_ with what it has
  // loaded.
  if (currentList_)
    currentList_->view()->removeFromSuperview();
  // operator[] adds an empty entry for a new type, and the reference lets the assignment below
  // fill that entry in place.
  auto& list = iControllers_[type];
  if (!list) {
    list = pf::make<QVStoreBookListViewController>();
    // Style, category and type go in before list->view() is called, because that call starts the
    // first request.
    list->setBookListStyle(QVStoreBookListViewController::kStyleCategory);
    list->setCategoryCat(categoryCatCode_);
    list->setDisplayType(type);
    // Making the view asks for the sort's first page.
    auto listView = list->view();
    // The list fills the screen between the bar and the tab bar: embedded,
    // it sees no tab bar of its own to keep clear of.
    const double barHeight = QVStoreCatagoryTopSegmentControl::kHeight;
    // Space for the tab bar is left only when this screen keeps it visible.
    const double bottomBar = hidesBottomBarWhenPushed() ? 0 : tabBarHeight();
    listView->setFrame(makeRect(0, barHeight, view()->bounds().width(),
                                std::max(0.0, view()->bounds().height() - barHeight - bottomBar)));
    listView->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleHeight);
    listView->setClipsToBounds(true);
    listView->setBackgroundColor(pf::gfx::Color::clearColor());
  }
  view()->addSubview(list->view());
  // The list has just been added above its siblings and would cover the cart button, so a cart
  // held by this view is raised again.
  if (auto cart = QVShoppingCarBtn::sharedShoppingCarBtn(); cart->superview() == view().get()) {
    view()->bringSubviewToFront(cart);
  }
  currentList_ = list;
}

void QVCategoryListViewController::topTypeBarValueChanged(pf::ui::Control*) {
  showCatagoryListWithType(topTypeBar_->currentType());
}

void QVCategoryListViewController::navigationBarButtonAction(QVNavigationBarButton* button) {
  const unsigned style = button ? button->style() : 0;
  if (style == QVNavigationBarButtonStyleSearchGreen ||
      style == QVNavigationBarButtonStyleSearchWhite ||
      style == QVNavigationBarButtonStyleStoreSearch) {
    auto hotWords =
        QVControllerManager::shareManager()->controllerWithClassName("QVHotWordViewController");
    if (!hotWords) {
      pf::logWarning(kLog, "no screen of class %@", "QVHotWordViewController");
      return;
    }
    // Without a navigation controller the search button does nothing, and the base class is not
    // asked either.
    if (auto* navigation = navigationController())
      navigation->pushViewController_animated(hotWords, true);
    return;
  }
  QVBaseViewController::navigationBarButtonAction(button);
}

void QVCategoryListViewController::addShoppingCarButton() {
  auto cart = QVShoppingCarBtn::sharedShoppingCarBtn();
  const pf::Rect frame = cart->frame();
  const double bottomBar = hidesBottomBarWhenPushed() ? 0 : tabBarHeight();
  // The button goes to the bottom right corner. On a 320 point wide screen a 50 point wide button
  // gets x = 320 - 15 - 50 = 255.
  cart->setFrame(makeRect(
      pf::Screen::mainScreen()->bounds().width() - kCartMargin - frame.width(),
      QVApplicationFrameHeight() - frame.height() - kCartMargin - kToolbarHeight - bottomBar,
      frame.width(), frame.height()));
  // Clicks go to the delegate, so each appearance has to claim it again after another screen has
  // used the button.
  cart->setIshopCarBtnDelegate(self<QVCategoryListViewController>());
  view()->addSubview(cart);
  view()->bringSubviewToFront(cart);
}

void QVCategoryListViewController::shoppingCarButtonClicked(QVShoppingCarBtn&) {
  auto cart =
      QVControllerManager::shareManager()->controllerWithClassName("QVShoppingCarViewController");
  if (!cart) {
    pf::logWarning(kLog, "no screen of class %@", "QVShoppingCarViewController");
    return;
  }
  // This has to be set before the push, which reads it to decide whether the tab bar goes.
  cart->setHidesBottomBarWhenPushed(true);
  showScreen(cart);
}

// Pushes the screen when there is a navigation controller; otherwise it posts the screen as the
// notification's object and leaves the push to an observer.
void QVCategoryListViewController::showScreen(const pf::Ref<pf::ui::ViewController>& screen) {
  if (auto* navigation = navigationController()) {
    navigation->pushViewController_animated(screen, true);
  } else {
    pf::NotificationCenter::defaultCenter()->postNotificationName(
        QVStoreBookListViewController::kPushNotification, screen);
  }
}
