/*
 * Gives screens their common behaviour: bar buttons, layout rectangles, a loading HUD and picture,
 * an information view, observations tied to the screen's lifetime, and click records. Rectangles
 * are worked out from the screen size, the visible bars and the chain of parent controllers, and
 * resetFrame() hands the result to layoutControllerView(). One HUD, made during initialisation,
 * serves both loading and tips, so each use sets it up anew. The loading picture and the
 * information view are instead built on demand and dropped when hidden.
 */
#include "app/screens/qv_base_view_controller.h"

#include <algorithm>

#include "foundation/qv_bar_appearance.h"
#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_global.h"
#include "foundation/qv_images_manager.h"
#include "foundation/qv_sandbox.h"
#include "foundation/qv_sandbox_helper.h"
#include "foundation/qv_utility.h"
#include "model/qv_database_manager.h"
#include "app/frame/qv_main_tab_bar_controller.h"
#include "app/screens/qv_h5_login_view_controller.h"
#include "app/screens/qv_navigation.h"
#include "app/screens/qv_table_view_controller.h"
#include "platform/core/class_registry.h"
#include "platform/core/format.h"
#include "platform/core/key_value.h"
#include "platform/core/logger.h"
#include "platform/system/application.h"
#include "platform/system/bundle.h"
#include "platform/system/screen.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/tab_bar_controller.h"
#include "ui/qv_alert_view.h"
#include "ui/qv_label.h"

namespace {

constexpr const char* kLog = "QVBaseViewController";
constexpr double kBarHeight = 44;
constexpr double kLandscapeBarHeight = 32;
constexpr size_t kPrefixLength = 9;  // "bundle://"

bool isLandscape(pf::InterfaceOrientation o) {
  return o == pf::InterfaceOrientation::LandscapeLeft ||
         o == pf::InterfaceOrientation::LandscapeRight;
}

// Without an application object the orientation counts as portrait, so the sizes below fall back
// to their upright values.
pf::InterfaceOrientation currentOrientation() {
  auto app = pf::Application::sharedApplication();
  return app ? app->statusBarOrientation() : pf::InterfaceOrientation::Portrait;
}

pf::Rect screenBounds() {
  auto screen = pf::Screen::mainScreen();
  return screen ? screen->bounds() : pf::Rect{};
}

}  // namespace

// The HUD may be held elsewhere and outlive the controller, so its delegate is cleared. The
// observations are removed for the same reason: an observed object that lives on must not call a
// handler made for this screen.
QVBaseViewController::~QVBaseViewController() {
  pf::logInfo(kLog, "%@---->>>>>dealloc", className());
  if (hud_) hud_->setDelegate({});
  for (auto& publisher : publishers_) publisher.observation.remove();
}

bool QVBaseViewController::init() {
  // An empty nib name sends plain init through the same path as a named one, so the HUD is set up
  // in either case.
  if (!initWithNibName_bundle("", nullptr)) return false;
  oldRect_ = pf::Rect{};
  return true;
}

bool QVBaseViewController::initWithNibName_bundle(const std::string& nibName,
                                                  const pf::Ref<pf::Bundle>& bundle) {
  if (!ViewController::initWithNibName_bundle(nibName, bundle)) return false;
  // The check keeps a single HUD if initialisation runs more than once.
  if (!hud_) {
    hud_ = QVLoadingHUD::hud();
    // The controller owns the HUD, so the way back is weak; a strong reference would keep both
    // alive.
    hud_->setDelegate(pf::Weak<QVLoadingHUDDelegate>(self<QVBaseViewController>()));
    hud_->setCaptionFont(QVFont::systemFontOfSize(QVLoadingHUD::kCaptionFontSize));
  }
  // The rectangles computed below already allow for the bars; automatic insets would move scroll
  // content a second time.
  setAutomaticallyAdjustsScrollViewInsets(false);
  return true;
}

void QVBaseViewController::loadView() {
  ViewController::loadView();
  view()->setBackgroundColor(pf::gfx::Color::whiteColor());
}

void QVBaseViewController::viewWillAppear(bool animated) {
  auto app = pf::Application::sharedApplication();
  // Read before the base class runs, so it records the status bar as it was before this screen's
  // own appearance work.
  lastStatusBarHidden_ = app && app->isStatusBarHidden();
  ViewController::viewWillAppear(animated);
}

void QVBaseViewController::viewWillLayoutSubviews() {
  auto v = view();
  if (GIFView_) {
    auto window = v->window();
    pf::Point centre{v->bounds().width() * 0.5, v->bounds().height() * 0.5};
    GIFView_->setCenter(window ? v->convertPoint_fromView(centre, window.get()) : centre);
  }
  // Views added after the HUD would cover it, so each layout pass raises it again, but only while
  // it is a direct child of this view.
  if (hud_->superview() == v.get()) v->bringSubviewToFront(hud_);
}

// -- Title and bar buttons.

void QVBaseViewController::setTitle_withColor(const pf::String& title,
                                              const pf::Ref<pf::gfx::Color>& color) {
  const auto& item = navigationItem();
  // A screen without a navigation item has nowhere to put the title, and the call does nothing.
  if (!item) return;
  pf::Rect frame = pf::makeRect(0, 0, 120, 44);
  auto titleView = pf::ui::View::viewWithFrame(frame);
  titleView->setBackgroundColor(pf::gfx::Color::clearColor());
  auto label = QVLabel::labelWithFrame(frame);
  label->setBackgroundColor(pf::gfx::Color::clearColor());
  // The look first: the label sets its text with the font, colour and
  // alignment it has at that moment.
  label->setFont(QVFont::systemFontOfSize(18));
  label->setTextColor(color);
  label->setTextAlignment(pf::gfx::TextAlignment::Center);
  label->setText(title);
  titleView->addSubview(label);
  item->setTitleView(titleView);
}

void QVBaseViewController::setNavBarTitleStyle() {
  auto* nav = navigationController();
  // Outside a navigation stack, or with its bar hidden, nothing is styled.
  if (!nav || nav->isNavigationBarHidden()) return;
  pf::gfx::TextAttributes attributes;
  attributes.font = QVFont::systemFontOfSize(18);
  attributes.foregroundColor = pf::gfx::Color::blackColor();
  nav->navigationBar()->setTitleTextAttributes(attributes);
}

void QVBaseViewController::setLeftButtons_withButtonCount(const std::vector<unsigned>* styles,
                                                          size_t count) {
  setButtons(styles, count, 0);
}

void QVBaseViewController::setRightButtons_withButtonCount(const std::vector<unsigned>* styles,
                                                           size_t count) {
  setButtons(styles, count, 1);
}

void QVBaseViewController::setLeftButton(unsigned style) {
  std::vector<unsigned> row{style};
  // Style 0 stands for no button: the null row makes setButtons() clear this side.
  setButtons(style == 0 ? nullptr : &row, 1, 0);
}

void QVBaseViewController::setRightButton(unsigned style) {
  std::vector<unsigned> row{style};
  setButtons(style == 0 ? nullptr : &row, 1, 1);
}

// Replaces one side of the bar: position 0 is the left, any other value the right. The old buttons
// are first detached from this controller, then the new row is built and set. A null style list or
// a count of 0 leaves the row empty, which clears the side.
void QVBaseViewController::setButtons(const std::vector<unsigned>* styles, size_t count,
                                      unsigned position) {
  const auto& item = navigationItem();
  const auto& old = position == 0 ? item->leftBarButtonItems() : item->rightBarButtonItems();
  // The old row's buttons may still be held elsewhere (a snapshot, an
  // animation); they must stop reaching this controller.
  for (const auto& barItem : old) {
    if (!barItem->customView()) continue;
    for (const auto& sub : barItem->customView()->subviews()) {
      if (auto button = std::dynamic_pointer_cast<QVNavigationBarButton>(sub)) {
        // Target, action and event must be the same three that
        // inner_ItemWithButtons_withCount_withPosition() registered, or the removal matches
        // nothing.
        button->removeTarget_action_forControlEvents(
            self(), pf::ui::Action(&QVBaseViewController::navigationBarButtonAction),
            pf::ui::ControlEventTouchUpInside);
      }
    }
  }
  std::vector<pf::Ref<pf::ui::BarButtonItem>> items;
  if (styles != nullptr && count > 0) {
    // The negative space comes before the container and draws the row 13 points closer to the edge
    // of the bar.
    items = {pf::ui::BarButtonItem::fixedSpace(-13),
             inner_ItemWithButtons_withCount_withPosition(*styles, count, position)};
  }
  if (position == 0) {
    item->setLeftBarButtonItems(items);
  } else {
    item->setRightBarButtonItems(items);
  }
}

// Packs a whole row of buttons into one container view, so the bar sees a single item.
// buttonWithStyle_position() and the clean-up in setButtons() rely on this shape when they look
// for buttons among the custom view's subviews.
pf::Ref<pf::ui::BarButtonItem> QVBaseViewController::inner_ItemWithButtons_withCount_withPosition(
    const std::vector<unsigned>& styles, size_t count, unsigned position) {
  auto container = pf::ui::View::viewWithFrame({});
  double x = 0;
  // The smaller of the two limits wins, so a count of 5 with two styles makes two buttons and
  // reads nothing past the end.
  for (size_t i = 0; i < std::min(count, styles.size()); ++i) {
    auto button = QVNavigationBarButton::buttonWithFrame(pf::makeRect(x, 0, 44, 44), styles[i]);
    // The button starts 44 wide and then takes the width its style asks for. That width also sets
    // where the next one begins: widths of 44 and 60 put the buttons at 0 and 44 and make the
    // container 104 wide.
    button->setFrame(pf::makeRect(x, 0, button->navigationBarButtonWidth(), 44));
    button->setNavigationPosition(position);
    button->addTarget_action_forControlEvents(
        self(), pf::ui::Action(&QVBaseViewController::navigationBarButtonAction),
        pf::ui::ControlEventTouchUpInside);
    container->addSubview(button);
    x += button->frame().width();
  }
  // Centres the 44-point row on the bar's height: y is 0 for a 44-point bar and (32 - 44) * 0.5 =
  // -6 for the landscape one.
  container->setFrame(pf::makeRect(0, (navigationBarHeight() - 44) * 0.5, x, 44));
  return pf::ui::BarButtonItem::itemWithCustomView(container);
}

pf::Ref<QVNavigationBarButton> QVBaseViewController::buttonWithStyle_position(unsigned style,
                                                                              unsigned position) {
  // Only 0 (left) and 1 (right) are accepted here, unlike setButtons(), which takes any non-zero
  // value as the right.
  if (position > 1) return nullptr;
  const auto& item = navigationItem();
  const auto& items = position == 0 ? item->leftBarButtonItems() : item->rightBarButtonItems();
  for (const auto& barItem : items) {
    if (!barItem->customView() || barItem->customView()->subviews().empty()) continue;
    for (const auto& sub : barItem->customView()->subviews()) {
      auto button = std::dynamic_pointer_cast<QVNavigationBarButton>(sub);
      if (button && button->style() == style) return button;
    }
    // The first container with subviews is taken as the whole row, so a miss in it ends the search
    // without looking at later items.
    return nullptr;
  }
  return nullptr;
}

void QVBaseViewController::navigationBarButtonAction(QVNavigationBarButton* button) {
  if (!button) return;
  // Only the two back styles act here, and only inside a navigation stack; a touch on any other
  // style is ignored.
  if (button->style() == QVNavigationBarButtonStyleBack ||
      button->style() == QVNavigationBarButtonStyleBackWhite) {
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
  }
}

// -- Frames.

double QVBaseViewController::navigationBarHeight() const {
  auto* nav = navigationController();
  // The lower landscape height applies only inside a navigation stack. Without one the answer
  // stays 44, whichever way the device is turned.
  bool landscape = nav && isLandscape(currentOrientation());
  return landscape ? kLandscapeBarHeight : kBarHeight;
}

bool QVBaseViewController::showsNavigationBar() const {
  auto* nav = navigationController();
  return nav && !nav->isNavigationBarHidden();
}

bool QVBaseViewController::inPlatformTabBarShowingBar() const {
  return tabBarController() != nullptr && !hidesBottomBarWhenPushed();
}

// Climbs the parent chain and returns the nearest match, or null at the top. The search starts at
// the parent, so the controller never finds itself.
QVMainTabBarController* QVBaseViewController::mainTabBarController() const {
  for (auto* p = parentViewController(); p != nullptr; p = p->parentViewController()) {
    if (auto* main = dynamic_cast<QVMainTabBarController*>(p)) return main;
  }
  return nullptr;
}

// True when the screen is in effect one scroll view: the view itself, its only subview, or one of
// two subviews where the other is the HUD. The HUD is discounted because it joins the view at its
// first use, and the layout must not change because of that.
bool QVBaseViewController::inner_HasScroll() {
  auto v = view();
  auto isScroll = [](const pf::Ref<pf::ui::View>& x) {
    return std::dynamic_pointer_cast<pf::ui::ScrollView>(x) != nullptr;
  };
  if (isScroll(v)) return true;
  const auto& subs = v->subviews();
  if (subs.size() == 1) return isScroll(subs[0]);
  if (subs.size() == 2) {
    return (isScroll(subs[0]) && subs[1] == hud_) || (isScroll(subs[1]) && subs[0] == hud_);
  }
  return false;
}

pf::Rect QVBaseViewController::baseFrame() {
  pf::Rect r = screenBounds();
  auto v = view();
  auto window = v->window();
  // A view placed straight in the key window in landscape gives its own frame with the sides
  // exchanged: a frame of 320 by 480 yields 480 by 320. In all other cases the screen's bounds are
  // used.
  if (window && v->superview() == window.get() && window == pf::ui::keyWindow() &&
      isLandscape(currentOrientation())) {
    r.size = {v->frame().height(), v->frame().width()};
  }
  r.origin = {0, 0};
  return r;
}

// Takes the bars off the base frame, except on an edge where a scroll view is allowed to extend
// beneath them. For example, a plain view in a portrait stack loses the status bar's height and 44
// points at the top, while a scroll view with the top edge extended keeps both.
pf::Rect QVBaseViewController::inner_SubFrame() {
  pf::Rect r = baseFrame();
  bool scroll = inner_HasScroll();
  unsigned edges = edgesForExtendedLayout();
  if (!(scroll && (edges & pf::ui::RectEdgeTop))) {
    if (!prefersStatusBarHidden()) {
      r.origin.y += kStatusBarHeight;
      r.size.height -= kStatusBarHeight;
    }
    if (showsNavigationBar()) {
      double h = navigationBarHeight();
      r.origin.y += h;
      r.size.height -= h;
    }
  }
  if (!(scroll && (edges & pf::ui::RectEdgeBottom)) && inPlatformTabBarShowingBar()) {
    r.size.height -= kTabBarHeight;
  }
  // A scroll view starts at the origin even when the top bars were deducted; in that case only its
  // height keeps the deduction.
  if (scroll) r.origin = {0, 0};
  return r;
}

// Unlike inner_SubFrame(), this takes off the visible bars without asking about scroll views or
// extended edges. showInforamtion_withTip_offsetTop() uses it to place its view.
pf::Rect QVBaseViewController::subViewLayoutFrame() {
  pf::Rect r = baseFrame();
  if (!prefersStatusBarHidden()) {
    r.origin.y += kStatusBarHeight;
    r.size.height -= kStatusBarHeight;
  }
  if (showsNavigationBar()) {
    double h = navigationBarHeight();
    r.origin.y += h;
    r.size.height -= h;
  }
  if (inPlatformTabBarShowingBar()) {
    r.size.height -= kTabBarHeight;
  } else if (auto* main = mainTabBarController(); main && main->tabBarHidden()) {
    r.size.height -= main->tabBarHeight();
  }
  auto* nav = navigationController();
  // Under an opaque bar the controller's view already begins below the bar, so the offset goes
  // back to 0 while the height stays reduced.
  if (nav && !nav->navigationBar()->isTranslucent()) r.origin.y = 0;
  return r;
}

// Finds the part of this view that neither bar covers, in the view's own coordinates. It first
// works out how far down the view lies, then turns the navigation bar's lower edge and the tab
// bar's upper edge into offsets from there. Unlike the frames above, it measures the bars where
// they are instead of using constants.
pf::Rect QVBaseViewController::areaBetweenBars() {
  auto v = view();
  const pf::Rect bounds = v->bounds();
  auto* nav = navigationController();
  // The screen of the stack this view belongs to (this one, or the
  // container it is embedded in), and where this view lies within it.
  pf::ui::ViewController* member = this;
  while (member != nullptr && member->parentViewController() != nav) member = member->parentViewController();
  // Enough when this controller is itself the stack's member. An embedded one adds its offset
  // within the member's view below, or, while it is not yet in that view's tree, uses the member's
  // position alone.
  double originY = v->frame().minY();
  if (member != nullptr && member != this && member->isViewLoaded()) {
    auto outer = member->view();
    originY = v->isDescendantOfView(outer.get())
                  ? outer->frame().minY() + v->convertPoint_toView(pf::Point{0, 0}, outer.get()).y
                  : outer->frame().minY();
  }
  double top = 0;
  // The stack is asked how the bar looks for this member, not whether the bar is hidden at this
  // moment, so the answer follows the screen being measured.
  if (nav != nullptr && member != nullptr && nav->isViewLoaded() && !*nav->barAppearanceFor(*member).hidden) {
    // With the bar ending at 64, a view that starts at 0 gets a top of 64; one that starts at 64
    // or lower gets 0, since nothing of it is covered.
    top = std::max(0.0, nav->navigationBar()->frame().maxY() - originY);
  }
  double bottom = bounds.height();
  if (auto* main = mainTabBarController(); main && main->isViewLoaded()) {
    bool hidesTabs = false;
    // One controller on the way up that hides the bottom bar is enough to leave the view its full
    // height.
    for (pf::ui::ViewController* c = this; c != nullptr && c != main; c = c->parentViewController()) {
      hidesTabs = hidesTabs || c->hidesBottomBarWhenPushed();
    }
    if (!hidesTabs) {
      const double tabTop = main->view()->bounds().height() - main->tabBarHeight();
      // With a main view 568 high, a tab bar of 49 and this view starting at 64, the tab bar
      // begins at 519, which is 519 - 64 = 455 in the view. A view that ends above that point
      // keeps its own height.
      bottom = std::min(bottom, std::max(0.0, tabTop - originY));
    }
  }
  // When the bars meet or overlap, top is pulled up to bottom, so the height comes out as 0 and
  // not negative.
  top = std::min(top, bottom);
  return pf::makeRect(0, top, bounds.width(), bottom - top);
}

void QVBaseViewController::setNavigationBarPicture(const pf::Ref<pf::gfx::Image>& picture) {
  // A temporary object lets the shared helper turn the picture into a bar background. Only that
  // image is then copied into this screen's appearance, so its other settings stay as they were.
  auto look = pf::make<QVBarAppearance>();
  QVSetNavigationBarBackground(look, picture);
  pf::ui::BarAppearance bar = navigationBarAppearance();
  bar.backgroundImage = look->backgroundImage();
  setNavigationBarAppearance(bar);
}

double QVBaseViewController::tabBarHeight() {
  auto* main = mainTabBarController();
  if (!main || hidesBottomBarWhenPushed()) return 0;
  return main->tabBarHeight();
}

// Lays out again only if the computed rectangle differs from the last one, so repeated calls cost
// little. With an externally set frame the comparison is skipped: contentRect_ is passed on
// unchanged at each call, and oldRect_ is left alone.
void QVBaseViewController::resetFrame() {
  if (externalAdjustmentFrame_) {
    layoutControllerView(contentRect_);
    return;
  }
  pf::Rect r = inner_SubFrame();
  if (r == oldRect_) return;
  oldRect_ = r;
  contentRect_ = r;
  layoutControllerView(r);
}

void QVBaseViewController::layoutControllerView(const pf::Rect& rect) {
  // Only logs the rectangle; no view is moved here.
  pf::logInfo(kLog, "%@.rect:%@", className(), pf::describe(rect));
}

// -- Loading HUD and tips.

void QVBaseViewController::putHUDInFront() {
  auto v = view();
  // The HUD joins the view at its first use and stays there; later calls only raise it above newer
  // subviews.
  if (!hud_->superview()) v->addSubview(hud_);
  v->bringSubviewToFront(hud_);
}

void QVBaseViewController::showLoadingWithTip(const std::optional<pf::String>& tip) {
  putHUDInFront();
  // A missing tip becomes an empty caption, so the text of an earlier tip does not show beside the
  // spinner.
  hud_->setCaption(tip.value_or(pf::String()));
  hud_->setActivityIndicatorOn(true);
  hud_->setIndicatorStyle(pf::ui::ActivityIndicatorViewStyle::WhiteLarge);
  hud_->setAccessoryPosition(pf::ui::HUDAccessoryPosition::Top);
  hud_->show();
}

void QVBaseViewController::hideLoading() { hud_->hide(); }

void QVBaseViewController::hideLoadingAfterDelay(double seconds) { hud_->hideAfterDelay(seconds); }

void QVBaseViewController::showTips_withImage_withOffset_hideAfterDelay(
    const pf::String& tip, const pf::Ref<pf::gfx::Image>& image, pf::Point offset, double delay) {
  putHUDInFront();
  hud_->setCaption(tip);
  // The spinner may still be on from showLoadingWithTip(), which uses the same HUD.
  hud_->setActivityIndicatorOn(false);
  hud_->setImage(image);
  pf::Rect b = view()->bounds();
  // The offset counts from the middle of the view: in bounds of 320 by 480, an offset of (0, -40)
  // puts the HUD's centre at (160, 200).
  hud_->setCenter({b.minX() + b.width() * 0.5 + offset.x, b.minY() + b.height() * 0.5 + offset.y});
  // While the flag is set, the HUD is refreshed in place and not shown anew.
  if (isShowingTip_) {
    hud_->update();
  } else {
    hud_->show();
  }
  hud_->hideAfterDelay(delay);
  isShowingTip_ = true;
}

// -- Loading picture.

std::string QVBaseViewController::loadingGIFPath(const std::string& name) const {
  std::string file = QVImagesManager::defaultImageManager()->getImageName(name).value_or("");
  std::string address = QVGlobal::getImagePath(file);
  std::string rest = address.size() > kPrefixLength ? address.substr(kPrefixLength) : "";
  return pf::Bundle::mainBundle()->resourcePath() + "/" + rest;
}

// Needs GIFView_ to exist; both callers create it first. The view gets the whole area below the
// offset to begin with, and is cut to the picture's height at the end, because that height depends
// on the path set in between.
void QVBaseViewController::configureGIF(const std::string& name,
                                        const std::optional<pf::String>& tip, double offset) {
  pf::Rect frame = pf::makeRect(0, offset, view()->frame().width(), view()->frame().height() - offset);
  GIFView_->setGIFPath(loadingGIFPath(name));
  GIFView_->setMessage(tip.value_or(pf::String()));
  GIFView_->setFrame(frame);
  GIFView_->setOffsetTop(offset);
  GIFView_->setFrame(pf::makeRect(0, offset, frame.width(), GIFView_->imageSize().height));
}

void QVBaseViewController::showLoadingGIFWithName_withTip_offsetTop_canTouch(
    const std::string& name, const std::optional<pf::String>& tip, double offset, bool) {
  auto v = view();
  // An existing picture view is reused with the new name and tip, and stays under the parent it
  // already has, be it this view or the window.
  if (!GIFView_) {
    GIFView_ = QVSimpleGIFView::viewWithFrame(
        pf::makeRect(0, offset, v->frame().width(), v->frame().height() - offset));
    v->addSubview(GIFView_);
  }
  configureGIF(name, tip, offset);
  GIFView_->setUserInteractionEnabled(true);
  // Layout is forced at once, so the new message and sizes are in place before the animation
  // starts.
  GIFView_->setNeedsLayout();
  GIFView_->layoutIfNeeded();
  GIFView_->startAnimating();
}

void QVBaseViewController::showLoadingGIFOnWindowWithName_withTip_offsetTop_canTouch(
    const std::string& name, const std::optional<pf::String>& tip, double offset, bool canTouch) {
  auto v = view();
  if (!GIFView_) {
    GIFView_ = QVSimpleGIFView::viewWithFrame(
        pf::makeRect(0, offset, v->frame().width(), v->frame().height() - offset));
    if (auto window = v->window()) window->addSubview(GIFView_);
  }
  configureGIF(name, tip, offset);
  GIFView_->setTextOffsetTop(36);
  // With canTouch set, the picture takes no touches itself, so they reach what lies beneath it.
  GIFView_->setUserInteractionEnabled(!canTouch);
  GIFView_->setNeedsLayout();
  GIFView_->layoutIfNeeded();
  GIFView_->startAnimating();
}

void QVBaseViewController::hideLoadingGIF() {
  if (!GIFView_) return;
  GIFView_->stopAnimating();
  GIFView_->removeFromSuperview();
  // Dropping the view lets the next show call build a new one and choose its parent again.
  GIFView_ = nullptr;
}

// Speaks of the loading picture only; a HUD put up by showLoadingWithTip() does not count.
bool QVBaseViewController::isLoadding() const { return GIFView_ && GIFView_->isAnimating(); }

// -- Information view.

pf::Ref<QVInformationView> QVBaseViewController::showInforamtion_withTip_offsetTop(
    unsigned type, const std::optional<pf::String>& tip, double offset) {
  // The previous view goes first, so at most one information view is up at a time.
  hideInformation();
  auto v = view();
  pf::Rect r = subViewLayoutFrame();
  auto window = v->window();
  pf::Rect inWindow = window ? v->convertRect_toView(r, window.get()) : r;
  // Keeps the view above the tab bar and within the screen. On a screen 568 high, with the area
  // starting at 64 in the window and a tab bar of 49, the limit is 568 - 64 - 49 = 455, and a
  // taller area is cut to it.
  double limit = screenBounds().height() - inWindow.minY() - tabBarHeight();
  r.size.height = std::min(r.height(), limit);
  informationView_ = QVInformationView::viewWithFrame(r);
  informationView_->setIDelegate(pf::Weak<QVInformationDelegate>(self<QVBaseViewController>()));
  informationView_->setTips(tip);
  // The hook runs after the tips are set but before the offset and the type, so those two come
  // from this call's arguments whatever the hook does.
  doSomethingWithInformationView(*informationView_);
  informationView_->setOffsetTop(offset);
  informationView_->setInformationType(type);
  v->addSubview(informationView_);
  informationView_->setNeedsLayout();
  informationView_->layoutIfNeeded();
  return informationView_;
}

void QVBaseViewController::hideInformation() {
  if (!informationView_) return;
  informationView_->removeFromSuperview();
  informationView_ = nullptr;
}

// -- Observed publishers.

void QVBaseViewController::addPublisher_withKeyPath_handler(const pf::Ref<pf::Object>& object,
                                                            const std::string& keyPath,
                                                            pf::ObserverHandler handler) {
  if (!object) return;
  // The entry keeps the observation so that the destructor or inner_RemovePublisher_withKeyPath()
  // can end it. Nothing looks for duplicates: adding the same object and path twice makes two
  // entries, and one removal takes both.
  publishers_.push_back(
      {object, keyPath, pf::addObserver(object, keyPath, pf::kObserveNew | pf::kObserveOld,
                                        std::move(handler), pf::Weak<void>(self()))});
}

void QVBaseViewController::inner_RemovePublisher_withKeyPath(const pf::Ref<pf::Object>& object,
                                                             const std::string& keyPath) {
  if (!object) return;
  std::erase_if(publishers_, [&](Publisher& p) {
    auto observed = p.object.lock();
    // Entries of objects that ended go too.
    if (observed && !(observed == object && p.keyPath == keyPath)) return false;
    p.observation.remove();
    return true;
  });
}

// -- Usage log.

void QVBaseViewController::saveClickWithAction(const std::optional<std::string>& action) {
  // A missing or empty action leaves no record.
  if (!action || action->empty()) return;
  pf::Dictionary record{{"action", pf::String(*action)},
                        {"operateTime", pf::String(pf::format("%f", pf::Date::now().timeIntervalSince1970()))}};
  if (*action == kWifiImportBookCountSizeAction) {
    // What the user has imported, counted each time the shelf goes out of
    // sight of the user: books by kind, and the bytes their folders hold.
    // Counted on the records' own queue: a shelf of thousands of imports
    // has as many files to walk, and the app is leaving meanwhile.
    record.set("deviceSerialNo", pf::String(QVUtility::getSecureUDID()));
    QVNavigation::saveQVClickDataMadeInBackground(
        [record = std::move(record), txtFolder = QVSandbox::importedTxtBooksDirectory(),
         pdfFolder = QVSandbox::importedPDFBooksDirectory()]() -> std::optional<pf::Dictionary> {
          auto db = QVDatabaseManager::defaultManager();
          const auto folderSize = [](const std::string& folder) {
            // An empty path counts as 0 bytes without a walk. The cast matches the %lld used
            // below.
            return static_cast<long long>(folder.empty() ? 0 : QVSandboxHelper::folderSizeAtPath(folder.c_str()));
          };
          // The captured record is const inside the lambda, so the counts go into a copy.
          pf::Dictionary counted = record;
          counted.set("txtCount", pf::String(pf::format("%d", db->getNumberWithImportType(QVEBook::kImportTypeTxt))));
          counted.set("pdfCount", pf::String(pf::format("%d", db->getNumberWithImportType(QVEBook::kImportTypePdf))));
          counted.set("txtSize", pf::String(pf::format("%lld", folderSize(txtFolder))));
          counted.set("pdfSize", pf::String(pf::format("%lld", folderSize(pdfFolder))));
          return counted;
        });
    // Leaves before the plain save below, which would write a second record for the same action,
    // without the counts.
    return;
  }
  QVNavigation::saveQVClickDataDicInBackground(record);
}

// -- QVViewController.

void QVViewController::showSystemErrorInfo(int state) {
  const char* text = nullptr;
  switch (state) {
    case 3: text = "网络质量差，再好的内容也出不来，Quorvina也帮不了你了"; break;
    case 4:
    case 6: text = "数据格式错误"; break;
    case 5: text = "请检查你的网络连接"; break;
    // A state outside 3 to 6 shows nothing.
    default: return;
  }
  // The application ships one language, so the texts are shown as they are.
  showTips_hideAfterDelay(pf::String(text), 3.0);
}

void QVViewController::showUserErrorInfo(const std::optional<pf::String>& text) {
  // Only an absent text is skipped; an empty one is still passed on as a tip.
  if (!text) return;
  showTips(*text);
}

void QVViewController::showModalUserErrorInfo(const pf::String& text) {
  // Goes through an alert, not the HUD, so it has no hide delay and leaves the tip state
  // untouched.
  QVAlertViewHelper::showMessage(text);
}

// Makes the screen classes available by name, each after the class it names as its parent. The
// base class also publishes iFrom as a property, which can then be read and set by its name.
void registerScreensClasses() {
  pf::ui::registerControllerClasses();
  pf::ClassBuilder<QVBaseViewController, pf::ui::ViewController>("QVBaseViewController")
      .property("iFrom", &QVBaseViewController::iFrom, &QVBaseViewController::setIFrom)
      .commit();
  pf::ClassBuilder<QVViewController, QVBaseViewController>("QVViewController").commit();
  pf::ClassBuilder<QVH5LoginViewController, QVBaseViewController>("QVH5LoginViewController").commit();
  pf::ClassBuilder<QVTableViewController, QVViewController>("QVTableViewController").commit();
}
