/*
 * Runs the paged store screen, with the segment control's current type as the hub of page changes.
 * A tap or a finished swipe sets that type, the control sends value-changed, and
 * topSegmentTyepChaned places the page or asks it to load again, then moves the pager to it. Pages
 * are cached in iControllers_ by type and reused. Screens opened by pages arrive as notifications,
 * while search, cart and the shelf's keyword push their screens directly. viewDidLoad has to run
 * before a page can be placed, as it makes the pager.
 */
#include "store/web/qv_book_store_view_controller.h"

#include <cmath>
#include <vector>

#include "app/frame/qv_controller_manager.h"
#include "app/frame/qv_main_tab_bar_controller.h"
#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/core/key_value.h"
#include "platform/core/logger.h"
#include "platform/system/application.h"
#include "platform/ui/gestures.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"
#include "ui/qv_navigation_bar_button.h"

using pf::makeRect;

namespace {
constexpr const char* kStoreLog = "QVBookStore";
constexpr const char* kHotWordsClass = "QVHotWordViewController";
}  // namespace

bool QVBookStoreViewController::init() {
  if (!QVBaseViewController::init()) return false;
  if (QVIsIOS7OrLater()) {
    setAutomaticallyAdjustsScrollViewInsets(false);
    setEdgesForExtendedLayout(0);
  }
  // The block must not own the screen: the screen holds the token of this observation, so a strong
  // reference here could keep both alive.
  pf::Weak<QVBookStoreViewController> weak = self<QVBookStoreViewController>();
  pushToken_ = pf::NotificationCenter::defaultCenter()->addObserverForName(
      QVBookStoreWebViewController::kPushNotification, nullptr, [weak](const pf::Notification& n) {
        if (auto store = weak.lock()) store->observerSelecterPushVC(n);
      });
  return true;
}

// The push token goes with the screen, and with it the observation.
QVBookStoreViewController::~QVBookStoreViewController() = default;

// Pages and the cart button share this height, so the button's bottom margin is measured from the
// page's lower edge. An application frame 548 high gives 548 - 44 - 49 = 455.
double QVBookStoreViewController::pageHeight() const {
  return pf::Application::sharedApplication()->applicationFrame().height() - 44 - 49;
}

void QVBookStoreViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  const pf::Rect bounds = view()->bounds();
  mainPageScrollView_ = pf::make<pf::ui::ScrollView>(&pf::ui::View::initWithFrame, bounds);
  mainPageScrollView_->setBounces(false);
  mainPageScrollView_->setPagingEnabled(true);
  mainPageScrollView_->setShowsHorizontalScrollIndicator(false);
  mainPageScrollView_->setShowsVerticalScrollIndicator(false);
  mainPageScrollView_->setDirectionalLockEnabled(true);
  mainPageScrollView_->setClipsToBounds(false);
  mainPageScrollView_->setDelegate(pf::Weak<pf::ui::ScrollViewDelegate>(self<QVBookStoreViewController>()));
  // Four page widths by one view height leaves only sideways scrolling; at 320 wide the content is
  // 1280.
  mainPageScrollView_->setContentSize(pf::Size{bounds.width() * kPageCount, bounds.height()});
  // Index 0 puts the pager beneath whatever subviews the base class has already added.
  view()->insertSubview_atIndex(mainPageScrollView_, 0);
  // Placed directly, because the segment control starts at type 0 and sends no event for it.
  if (auto first = getSubViwControllerWithType(0)) placePage(*first, 0);

  std::vector<pf::String> titles;
  for (const char* title : kPageTitles) titles.emplace_back(title);
  // The last of the four titles ends at 15 + 65 * 3 + 50 = 260, inside the 275 given here.
  topSegmentTypeControl_ = QVBookStoreCustomSegmentControl::controlWithFrame_Titles(makeRect(0, 0, 275, 44), titles);
  topSegmentTypeControl_->addTarget_action_forControlEvents(
      self(), pf::ui::Action(&QVBookStoreViewController::topSegmentTyepChaned), pf::ui::ControlEventValueChanged);
  navigationItem()->setLeftBarButtonItems({pf::ui::BarButtonItem::fixedSpace(QVIsIOS7OrLater() ? -16 : -4),
                                           pf::ui::BarButtonItem::itemWithCustomView(topSegmentTypeControl_)});
  setRightButton(QVNavigationBarButtonStyleStoreSearch);
}

void QVBookStoreViewController::viewWillAppear(bool animated) {
  QVBaseViewController::viewWillAppear(animated);
  if (auto* tabs = UIViewController_QVMainTabBarControllerSupport::qvMainTabBarController(*this)) tabs->setTabBarTransparent(false);
  // The button is shared, so each appearance claims it again: frame, delegate and superview are
  // all set anew.
  auto cart = QVShoppingCarBtn::sharedShoppingCarBtn();
  pf::Rect frame = cart->frame();
  const double screenWidth = pf::Application::sharedApplication()->applicationFrame().width();
  frame.origin.x = screenWidth - kCartMargin - frame.width();
  frame.origin.y = pageHeight() - kCartMargin - frame.height();
  cart->setFrame(frame);
  cart->setIshopCarBtnDelegate(pf::Weak<QVShoppingCarBtnEventCallBack>(self<QVBookStoreViewController>()));
  view()->addSubview(cart);
  if (auto* navigation = navigationController()) {
    // The bar serves the whole navigation stack, so its look is set on each appearance, in case a
    // pushed screen has changed it.
    auto bar = navigation->navigationBar();
    bar->setBackgroundImage_forBarMetrics(QVUtility::getImage(kNavigationBackgroundKey), pf::ui::BarMetrics::Default);
    pf::gfx::TextAttributes attributes;
    attributes.foregroundColor = pf::gfx::Color::whiteColor();
    attributes.font = QVFont::systemFontOfSize(18);
    bar->setTitleTextAttributes(attributes);
  }
}

pf::Ref<QVBookStoreWebViewController> QVBookStoreViewController::getSubViwControllerWithType(unsigned type) {
  if (type >= kPageCount) return nullptr;
  auto it = iControllers_.find(type);
  if (it != iControllers_.end()) return it->second;
  auto page = pf::cast<QVBookStoreWebViewController>(
      QVControllerManager::shareManager()->controllerWithClassName(kPageClasses[type]));
  // A failure is not cached, so the next selection tries again; callers must expect null.
  if (!page) {
    pf::logWarning(kStoreLog, "no store page %@ in this build", kPageClasses[type]);
    return nullptr;
  }
  iControllers_[type] = page;
  return page;
}

void QVBookStoreViewController::placePage(QVBookStoreWebViewController& page, unsigned type) {
  const double width = mainPageScrollView_->frame().width();
  // At 320 wide, type 2 starts at x = 640, the same offset topSegmentTyepChaned scrolls to.
  page.view()->setFrame(makeRect(width * type, 0, width, pageHeight()));
  mainPageScrollView_->addSubview(page.view());
  const pf::Weak<pf::ui::GestureRecognizerDelegate> gate = self<QVBookStoreViewController>();
  // Walks the page's whole view tree with an explicit stack, reaching the scroll views that exist
  // at this moment.
  std::vector<pf::ui::View*> pending{page.view().get()};
  while (!pending.empty()) {
    pf::ui::View* view = pending.back();
    pending.pop_back();
    if (auto* scroll = dynamic_cast<pf::ui::ScrollView*>(view)) {
      // A pan that already answers to someone is theirs to gate.
      if (!scroll->panGestureRecognizer()->delegate().lock()) scroll->panGestureRecognizer()->setDelegate(gate);
    }
    for (const auto& subview : view->subviews()) pending.push_back(subview.get());
  }
}

std::optional<bool> QVBookStoreViewController::gestureRecognizerShouldBegin(pf::ui::GestureRecognizer& recognizer) {
  auto* pan = dynamic_cast<pf::ui::PanGestureRecognizer*>(&recognizer);
  const auto scroll = pf::cast<pf::ui::ScrollView>(recognizer.view());
  if (!pan || !scroll || scroll == mainPageScrollView_) return std::nullopt;
  const pf::EdgeInsets inset = scroll->contentInset();
  // Insets count towards the width: content of 300 with insets of 10 and 20 makes 330, which can
  // move sideways in a 320-wide view, so that view keeps its pan.
  const bool sideways = scroll->alwaysBounceHorizontal() ||
                        scroll->contentSize().width + inset.left + inset.right > scroll->bounds().width();
  const pf::Point moved = pan->translationInView(scroll.get());
  // A move of (12, 5) is refused when the view cannot follow it. The comparison is strict, so an
  // exact diagonal such as (5, 5) is not refused.
  if (std::abs(moved.x) > std::abs(moved.y) && !sideways) return false;
  return std::nullopt;
}

void QVBookStoreViewController::topSegmentTyepChaned(pf::ui::Control*) {
  const unsigned type = topSegmentTypeControl_->currentType();
  const double width = mainPageScrollView_->frame().width();
  if (auto page = getSubViwControllerWithType(type)) {
    // A view already in the pager means an earlier selection, so the page is asked for its data
    // again. A first selection only places the page, which can start its own load in viewDidLoad,
    // as QVBandListViewController does.
    if (page->view()->superview() == mainPageScrollView_.get()) {
      page->postWebRequest();
    } else {
      placePage(*page, type);
    }
  }
  // Runs even when no page could be made, which keeps the pager in step with the selected title.
  mainPageScrollView_->setContentOffset(pf::Point{type * width, 0});
}

void QVBookStoreViewController::scrollViewDidEndDecelerating(pf::ui::ScrollView& scrollView) {
  const double width = scrollView.frame().width();
  // Guards the division below.
  if (width <= 0) return;
  // An offset of 640 at width 320 gives type 2. Since the setter sends value-changed even for an
  // unchanged type, a swipe that springs back also asks the page shown to load again.
  topSegmentTypeControl_->setCurrentType_animation(uint32_t(scrollView.contentOffset().x / width), true);
}

void QVBookStoreViewController::shoppingCarButtonClicked(QVShoppingCarBtn&) {
  auto cart = QVControllerManager::shareManager()->controllerWithClassName("QVShoppingCarViewController");
  if (!cart || !navigationController()) return;
  // Set before the push, so that it applies to that push.
  cart->setHidesBottomBarWhenPushed(true);
  navigationController()->pushViewController_animated(cart, true);
}

void QVBookStoreViewController::navigationBarButtonAction(QVNavigationBarButton* button) {
  const unsigned style = button ? button->style() : 0;
  if (style != QVNavigationBarButtonStyleSearchGreen && style != QVNavigationBarButtonStyleSearchWhite &&
      style != QVNavigationBarButtonStyleStoreSearch) {
    return;
  }
  auto hotWords = QVControllerManager::shareManager()->controllerWithClassName(kHotWordsClass);
  if (hotWords && navigationController()) navigationController()->pushViewController_animated(hotWords, true);
}

void QVBookStoreViewController::observerSelecterPushVC(const pf::Notification& notification) {
  // A missing object and one of another class both come out null, so both are logged and dropped.
  auto screen = pf::cast<pf::ui::ViewController>(notification.object);
  if (!screen) {
    pf::logWarning(kStoreLog, "%s errorClass......", __func__);
    return;
  }
  if (auto* navigation = navigationController()) navigation->pushViewController_animated(screen, true);
}

void QVBookStoreViewController::bookShelfSearchPageTurnToBookStoreSearchPageWithSearchKeyword(const pf::String& keyword) {
  // Stored before the page is looked up, so searchKeyword() returns it even when nothing can be
  // pushed.
  searchKeyword_ = keyword;
  auto hotWords = QVControllerManager::shareManager()->controllerWithClassName(kHotWordsClass);
  if (!hotWords) {
    pf::logWarning(kStoreLog, "no hot-words page in this build");
    return;
  }
  // Both keys are set before the push, so the page already has them when it goes on screen. They
  // are set by name because the page is known here only by its class name.
  pf::setValueForKey(*hotWords, pf::Value(true), "isNeedGoSearchResultPage");
  pf::setValueForKey(*hotWords, pf::Value(keyword), "searchKeyword");
  if (auto* navigation = navigationController()) navigation->pushViewController_animated(hotWords, false);
}
