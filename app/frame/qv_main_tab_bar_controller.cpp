/*
 * Builds the tab bar and its badges, and swaps the content of the root controller when a tab is
 * chosen. A tap asks the bar's delegate for permission, marks the button, then tells the
 * controller, which puts the tab's view into transitionView_. Shown state is held in
 * selectedIndex_ together with the subviews of transitionView_, and both are needed to tell a
 * first display from a repeated selection. Init creates the views, loadView only assembles them,
 * and viewDidLoad selects the first tab. Badge positions are worked out once per button during
 * layout and kept as its edge point for later badge changes.
 */
#include "app/frame/qv_main_tab_bar_controller.h"

#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "base/log/log.h"
#include "platform/system/screen.h"
#include "platform/ui/control.h"
#include "ui/qv_text_colors.h"

using pf::Ref;
using pf::ui::ViewController;

namespace {

constexpr const char* kLog = "frame";
constexpr double kSelectSlideDuration = 0.2;
constexpr double kBarSlideDuration = 0.3;
// Style value for the dot badge; the vertical placement code compares against it to tell a dot
// from a number.
constexpr unsigned kBadgeDot = 1;

// The result can be null; inner_EdgeInsets then counts the picture as 0 by 0.
Ref<pf::gfx::Image> imageOf(const pf::Value& value) { return value.object<pf::gfx::Image>(); }

}  // namespace

// ---------------------------------------------------------------------------
// QVTabbarButton

bool QVTabbarButton::initWithFrame(const pf::Rect& frame) {
  if (!Button::initWithFrame(frame)) return false;
  // Created together with the button, since the badge setters use it without a null check.
  superscripte_ = QVBookReviewsSuperscript::superscript();
  addSubview(superscripte_);
  return true;
}

// Switches the badge to number style and sets the count, but does not move it;
// setTabIndex_withEdgeValue places it first.
void QVTabbarButton::setEdgeValue(unsigned value) {
  superscripte_->setSuperscriptStyle(QVBookReviewsSuperscript::kStyleNumber);
  superscripte_->setISuperscriptValue(value);
}

// The dot has no state of its own: on and off are stored as the values 1 and 0, replacing a number
// the badge held before.
void QVTabbarButton::setEdgeTag(bool on) {
  superscripte_->setSuperscriptStyle(kBadgeDot);
  superscripte_->setISuperscriptValue(on ? 1 : 0);
}

// ---------------------------------------------------------------------------
// QVMainTabBar

bool QVMainTabBar::initWithFrame_buttonImages(const pf::Rect& frame, const pf::Array& items) {
  if (!View::initWithFrame(frame)) return false;
  setBackgroundColor(pf::gfx::Color::clearColor());
  backgroundView_ = pf::make<pf::ui::ImageView>(&pf::ui::ImageView::initWithFrame, bounds());
  backgroundView_->setImage(QVUtility::imageNamed("QV_TAB_BG"));
  // Added before the buttons so that it lies behind them.
  addSubview(backgroundView_);

  imageSize_ = pf::Size{25, 25};
  // Must be set before the loop below: building a button uses this font both for its label and for
  // measuring its title.
  tabFont_ = QVFont::systemFontOfSize(10);
  titleSize_ = QVSingleLineTextSize(pf::String("标题"), tabFont_);

  // Centres the row. A bar 375 wide gives 27.5, so button 3 starts at 27.5 + 240 = 267.5; at 320
  // wide the margin is 0.
  const double left = (frame.width() - kRowWidth) * 0.5;
  for (size_t i = 0; i < items.count(); ++i) {
    const pf::Value entry = items.at(i);
    const pf::Dictionary* item = entry.dictionary();
    // An entry that is not a dictionary still gets a button, without title or pictures, so the
    // tabs after it keep their places.
    auto button = inner_ButtonWithDictionary_withTag_withSize_withLeft(
        item ? *item : pf::Dictionary(), static_cast<long>(i), imageSize_, left);
    if (!button) continue;
    buttons_.push_back(button);
    addSubview(button);
  }
  return true;
}

Ref<QVTabbarButton> QVMainTabBar::inner_ButtonWithDictionary_withTag_withSize_withLeft(
    const pf::Dictionary& item, long tag, pf::Size size, double left) {
  auto button = pf::make<QVTabbarButton>(
      &QVTabbarButton::initWithFrame,
      pf::makeRect(left + kButtonWidth * static_cast<double>(tag), 0, kButtonWidth, bounds().height()));
  if (!button) return nullptr;
  // The tag is the tab index; the click handler and the per-tab corrections in inner_EdgeInsets
  // both depend on it.
  button->setTag(tag);
  button->setImage_forState(imageOf(item.get(kQVTabNormalImageKey)), pf::ui::ControlStateNormal);
  button->setImage_forState(imageOf(item.get(kQVTabSelectedImageKey)), pf::ui::ControlStateSelected);
  const pf::Value title = item.get(kQVTabTitleKey);
  const pf::String text = title.string() ? *title.string() : pf::String();
  button->setTitle_forState(text, pf::ui::ControlStateNormal);
  button->setTitle_forState(text, pf::ui::ControlStateSelected);
  button->titleLabel()->setFont(tabFont_);
  button->setTitleColor_forState(QVColorFromHexString(std::string("#1ec7b8")), pf::ui::ControlStateSelected);
  button->setTitleColor_forState(QVSecondaryTextColor(), pf::ui::ControlStateNormal);
  // Set before the insets are computed, because the badge's height on the button depends on its
  // style.
  button->superscripte()->setSuperscriptStyle(kBadgeDot);
  // Has to follow the pictures, title and tag, all of which it reads.
  inner_EdgeInsets(*button);
  button->setBackgroundColor(pf::gfx::Color::clearColor());
  button->addTarget_action_forControlEvents(self(), pf::ui::Action(&QVMainTabBar::tabBarButtonClicked),
                                            pf::ui::ControlEventTouchUpInside);
  return button;
}

// Turns the button's usual side-by-side layout into a picture above a title, and derives the badge
// position from the same widths. For tab 0 with a 25 by 25 picture, w becomes 30 and x is 30 + (80
// - 30) * 0.5 = 55. The picture's top inset is 10 - 25 = -15 and the title's is 25 + 7 = 32, which
// moves one up and the other down.
void QVMainTabBar::inner_EdgeInsets(QVTabbarButton& button) {
  auto picture = button.imageForState(pf::ui::ControlStateNormal);
  double w = picture ? picture->size().width : 0;
  const double h = picture ? picture->size().height : 0;
  double tw = QVSingleLineTextSize(button.titleForState(pf::ui::ControlStateNormal), tabFont_).width;
  // Corrections per tab to the measured widths; w also feeds the badge position, so changing one
  // moves the badge as well. Tags beyond 3 use the plain measurements.
  switch (button.tag()) {
    case 0:
      w += 5;
      tw -= 2;
      break;
    case 1:
    case 2:
      w -= 4;
      tw += 4;
      break;
    case 3:
      w -= 14;
      tw += 10;
      break;
    default:
      break;
  }
  const double b = button.bounds().width();
  double x = w + (b - w) * 0.5;
  auto badge = button.superscripte();
  badge->setILeftTop(pf::Point{x, 2});
  if (button.tag() == 1) x += 5;
  // Stores the position with y at 2 whatever the style; the code that shows a badge later adds its
  // own offset for a dot.
  button.setEdgePoint(pf::Point{x, 2});
  badge->setILeftTop(pf::Point{x, badge->superscriptStyle() == kBadgeDot ? 5.0 : 2.0});

  const pf::EdgeInsets imageInsets{10 - h, w, 0, 0};
  const pf::EdgeInsets titleInsets{h + 7, -tw, 0, 0};
  button.setImageEdgeInsets(imageInsets);
  button.setTitleEdgeInsets(titleInsets);
  QV_LOG_DEBUG(kLog, "tab %ld picture insets %s, title insets %s", static_cast<long>(button.tag()),
               pf::describe(imageInsets).c_str(), pf::describe(titleInsets).c_str());
}

// Returns a pointer that buttons_ still owns, or null for an index outside it. The index is signed
// so that a negative one is refused before the cast.
QVTabbarButton* QVMainTabBar::buttonAt(long index) const {
  if (index < 0 || static_cast<size_t>(index) >= buttons_.size()) return nullptr;
  return buttons_[static_cast<size_t>(index)].get();
}

// Added after the buttons, so the view lies above them. With null stored, selectTabAtIndex skips
// the slide.
void QVMainTabBar::setAnimatedView(const Ref<pf::ui::ImageView>& view) {
  animatedView_ = view;
  if (view) addSubview(view);
}

// Marks the button, tells the delegate and moves the slider. It does not ask for permission, so
// calls from code bypass the should-select check that a tap goes through.
void QVMainTabBar::selectTabAtIndex(size_t index) {
  // Cleared before the index is checked: an index past the buttons leaves none selected and the
  // delegate untold.
  for (const auto& b : buttons_) b->setSelected(false);
  QVTabbarButton* button = buttonAt(static_cast<long>(index));
  if (button == nullptr) return;
  button->setSelected(true);
  const auto tag = static_cast<size_t>(button->tag());
  // Holds the bar for the rest of the method, as the delegate may release it while switching
  // content.
  Ref<pf::Object> keep = self();
  if (auto d = delegate_.lock()) d->tabBar_didSelectIndex(*this, tag);
  if (animatedView_) {
    // Only x follows the button; the slider keeps its own height, size and vertical position. In a
    // 320-point bar, tab 2 puts it at 160.
    const pf::Rect target = pf::makeRect(button->frame().minX(), animatedView_->frame().minY(),
                                         animatedView_->frame().width(), animatedView_->frame().height());
    auto slider = animatedView_;
    // The block refers to locals, so it relies on being run before this call returns.
    pf::ui::View::animateWithDuration_animations(kSelectSlideDuration, [&] { slider->setFrame(target); });
  }
  QV_LOG_INFO(kLog, "Select index: %d", static_cast<int>(tag));
}

void QVMainTabBar::tabBarButtonClicked(pf::ui::Button* button) {
  if (button == nullptr) return;
  const auto tag = static_cast<size_t>(button->tag());
  // Three outcomes: true and no answer both select, and only an explicit false stops the tap. A
  // missing delegate counts as no answer.
  std::optional<bool> should;
  if (auto d = delegate_.lock()) should = d->tabBar_shouldSelectIndex(*this, tag);
  if (!should || *should) selectTabAtIndex(tag);
}

void QVMainTabBar::setEnabled(bool enabled) {
  for (const auto& b : buttons_) b->setEnabled(enabled);
}

void QVMainTabBar::setTabIndex_withTag(long index, bool on) {
  QVTabbarButton* button = buttonAt(index);
  if (button == nullptr) return;
  pf::Point p = button->edgePoint();
  auto badge = button->superscripte();
  // A dot sits slightly lower than a number: an edge point with y 2 gives 4 here, while the number
  // setter uses it unchanged.
  if (badge->superscriptStyle() == kBadgeDot) p.y += 2;
  badge->setILeftTop(p);
  button->setEdgeTag(on);
}

void QVMainTabBar::setTabIndex_withEdgeValue(long index, unsigned value) {
  QVTabbarButton* button = buttonAt(index);
  if (button == nullptr) return;
  button->superscripte()->setILeftTop(button->edgePoint());
  button->setEdgeValue(value);
}

// ---------------------------------------------------------------------------
// QVMainTabBarController

bool QVMainTabBarController::initWithViewControllers_imageArray(
    const std::vector<Ref<ViewController>>& controllers, const pf::Array& items) {
  // Creates all the views up front, so tabBar() and transitionView() are usable before the
  // controller's own view is loaded.
  if (!ViewController::init()) return false;
  viewControllers_ = controllers;
  for (const auto& c : viewControllers_) {
    // Lets the tab's stack report its pushes, during which the bar is disabled. Tabs of other
    // classes are simply not listened to.
    if (auto nav = pf::cast<QVNavigationViewController>(c)) nav->setIDeleage(self());
    // Every tab is a child from the start, not only once shown, so a screen
    // in a tab never shown yet still finds this controller (and a push
    // there is refused like one on any other tab that is not selected).
    if (addChildViewController(c)) c->didMoveToParentViewController(this);
  }
  imageArr_ = items;
  auto screen = pf::Screen::mainScreen();
  pf::Rect frame = screen ? screen->bounds() : pf::makeRect(0, 0, 320, 568);
  // Before iOS 7 the content starts below the 20-point status bar: 320 by 568 becomes 320 by 548
  // at y 20.
  if (!QVUtility::iOS_7_0()) frame = pf::makeRect(0, 20, frame.width(), frame.height() - 20);
  containerView_ = pf::make<pf::ui::View>(&pf::ui::View::initWithFrame, frame);
  transitionView_ = pf::make<pf::ui::View>(&pf::ui::View::initWithFrame,
                                           pf::makeRect(0, 0, frame.width(), containerView_->frame().height()));
  transitionView_->setBackgroundColor(pf::gfx::Color::clearColor());
  transitionView_->setClipsToBounds(false);
  // Placed along the bottom edge of the container: with a height of 568 the bar starts at 519. The
  // content view keeps its full height underneath.
  tabBar_ = pf::make<QVMainTabBar>(
      &QVMainTabBar::initWithFrame_buttonImages,
      pf::makeRect(0, containerView_->frame().height() - kTabBarHeight, frame.width(), kTabBarHeight), items);
  tabBar_->setDelegate(self<QVMainTabBarController>());
  return true;
}

void QVMainTabBarController::loadView() {
  // The content goes in first so that the bar is drawn over it.
  containerView_->addSubview(transitionView_);
  containerView_->addSubview(tabBar_);
  setView(containerView_);
}

void QVMainTabBarController::viewDidLoad() {
  ViewController::viewDidLoad();
  // selectedIndex_ is already 0 here, but the content area is still empty, so this counts as a
  // first display and not as a repeated selection.
  setSelectedIndex(0);
}

Ref<ViewController> QVMainTabBarController::selectedViewController() const {
  return selectedIndex_ < viewControllers_.size() ? viewControllers_[selectedIndex_] : nullptr;
}

// The content is switched first, so when the bar reports the selection back, displayViewAtIndex
// finds the tab already on show and takes its pop branch.
void QVMainTabBarController::setSelectedIndex(size_t index) {
  displayViewAtIndex(index);
  tabBar_->selectTabAtIndex(index);
}

void QVMainTabBarController::displayViewAtIndex(size_t index) {
  if (index >= viewControllers_.size()) return;
  // Keeps this controller alive through the delegate call further down.
  Ref<ViewController> keep = self<ViewController>();
  auto controller = viewControllers_[index];
  view();  // the content area exists before anything goes in
  // The index alone is not enough: it starts at 0, so without the subview test the first display
  // of tab 0 would be taken for a repeat and show nothing.
  if (index == selectedIndex_ && !transitionView_->subviews().empty()) {
    if (auto nav = pf::cast<pf::ui::NavigationController>(controller)) {
      nav->popToRootViewControllerAnimated(true);
      if (QVUtility::iOS_7_0()) {
        // The pop may uncover a screen that wants a different status bar.
        if (auto top = nav->topViewController()) top->setNeedsStatusBarAppearanceUpdate();
      }
    }
  } else {
    if (QVUtility::iOS_7_0()) controller->setNeedsStatusBarAppearanceUpdate();
    // A tab left with its bar hidden must not pass that on to the next one.
    if (tabBarHidden_) hidesTabBar_animated(false, true);
    selectedIndex_ = index;
    // Walks a copy, because removing a view changes the list being read.
    for (const auto& sub : std::vector<Ref<pf::ui::View>>(transitionView_->subviews())) {
      sub->removeFromSuperview();
    }
    auto content = controller->view();
    content->setFrame(transitionView_->bounds());
    transitionView_->addSubview(content);
    // Reached only when the content was swapped. Selecting from code passes through this method
    // twice, yet the delegate hears of the switch once.
    if (auto d = delegate_.lock()) d->tabBarController_didSelectViewController(*this, *controller);
  }
  QV_LOG_INFO(kLog, "content views: %d", static_cast<int>(transitionView_->subviews().size()));
}

void QVMainTabBarController::hidesTabBar_animated(bool hide, bool animated) {
  // Recorded before a slide starts, since the completion reads it to decide whether the bar should
  // still be hidden.
  tabBarHidden_ = hide;
  const double height = view()->frame().height();
  // In a view 568 high the bar rests at 519 when shown and at 568, just past the bottom edge, when
  // hidden.
  const double top = hide ? height : height - kTabBarHeight;
  const pf::Rect f = tabBar_->frame();
  auto bar = tabBar_;
  // Slid out below the screen the bar is hidden too: its buttons are not
  // offered while they cannot be seen.
  if (!hide) bar->setHidden(false);
  // Already in place, so no animation is started; the hidden flag is still brought into line.
  if (f.minY() == top) {
    if (hide) bar->setHidden(true);
    return;
  }
  const pf::Rect target = pf::makeRect(f.minX(), top, f.width(), f.height());
  pf::Weak<QVMainTabBarController> weak = weakSelf<QVMainTabBarController>();
  // Weak: the completion waits in the bar's own layer.
  pf::Weak<pf::ui::View> weakBar = bar;
  auto done = [weak, weakBar](bool) {
    auto me = weak.lock();
    auto shown = weakBar.lock();
    // Checks the current wish, not the one at the start: if the bar was called back during the
    // slide, a late completion must not hide it.
    if (me && shown && me->tabBarHidden_) shown->setHidden(true);
  };
  if (animated) {
    pf::ui::View::animateWithDuration_animations_completion(kBarSlideDuration, [&] { bar->setFrame(target); }, done);
  } else {
    bar->setFrame(target);
    // Without an animation nothing else would run the completion, so it is called directly.
    done(true);
  }
}

void QVMainTabBarController::setTabBarTransparent(bool) {
  transitionView_->setFrame(containerView_->bounds());
}

// Answers with a definite yes or no in each case, so the bar's no-answer path is not used with
// this delegate. An index past the tabs is refused.
std::optional<bool> QVMainTabBarController::tabBar_shouldSelectIndex(QVMainTabBar&, size_t index) {
  if (index >= viewControllers_.size()) return false;
  if (auto d = delegate_.lock()) {
    // Tests whether the delegate answered, not what it said: a false enters the branch and is
    // returned, while no answer falls through to true.
    if (auto answer = d->tabBarController_shouldSelectViewController(*this, *viewControllers_[index])) {
      return *answer;
    }
  }
  return true;
}

// For a tap this is the step that changes the content; the bar has already marked the button by
// then.
void QVMainTabBarController::tabBar_didSelectIndex(QVMainTabBar&, size_t index) {
  displayViewAtIndex(index);
}

void QVMainTabBarController::navigationControllerWillShowSubController(QVNavigationViewController&) {
  QV_LOG_INFO(kLog, "navigationControllerWillShowSubController");
  // Blocks taps on the whole bar until the matching did-show call enables it again, so the two
  // calls must come in pairs.
  tabBar_->setEnabled(false);
}

void QVMainTabBarController::navigationControllerDidShowSubController(QVNavigationViewController&) {
  QV_LOG_INFO(kLog, "navigationControllerDidShowSubController");
  tabBar_->setEnabled(true);
}

pf::ui::StatusBarStyle QVMainTabBarController::preferredStatusBarStyle() {
  auto selected = selectedViewController();
  // With no tab to ask, light content is the fallback.
  return selected ? selected->preferredStatusBarStyle() : pf::ui::StatusBarStyle::LightContent;
}

namespace UIViewController_QVMainTabBarControllerSupport {

// Walks up from the parent, so a tab bar controller passed in is not its own answer. The nearest
// match is returned as a plain pointer that the caller does not own.
QVMainTabBarController* qvMainTabBarController(const ViewController& controller) {
  const ViewController* previous = &controller;
  for (ViewController* c = controller.parentViewController(); c != nullptr; c = c->parentViewController()) {
    // Stops at a controller that names itself as parent, which would otherwise loop forever.
    if (c == previous) return nullptr;
    if (auto* tabs = dynamic_cast<QVMainTabBarController*>(c)) return tabs;
    previous = c;
  }
  return nullptr;
}

}  // namespace UIViewController_QVMainTabBarControllerSupport
