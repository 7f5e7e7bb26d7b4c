/*
 * Keeps three lists in step: the controllers in tabs_, their items in the bar, and one button with
 * one badge per item. Items and the selected index flow down from controller to bar; an item's
 * setters reach the bar through a weak link and make it rebuild. Taps flow up from a button's tag
 * through the tap action to tabTapped, which consults the delegate and ends in setSelectedIndex
 * and show. show finds the leaving controller from the views in content_, not from selected_, so
 * selected_ can change first. Until the view is loaded, a selection is merely stored, and loadView
 * picks it up.
 */
#include "platform/ui/tab_bar_controller.h"

#include <algorithm>

#include "platform/core/logger.h"
#include "platform/gfx/font.h"
#include "platform/system/screen.h"
#include "platform/ui/navigation_controller.h"

namespace pf::ui {

namespace {

constexpr const char* kLog = "ui";

}  // namespace

// ---------------------------------------------------------------------------
// TabBarItem

bool TabBarItem::initWithTitle_image_selectedImage(const String& title, const Ref<gfx::Image>& image,
                                                   const Ref<gfx::Image>& selectedImage) {
  title_ = title;
  image_ = image;
  selectedImage_ = selectedImage;
  return true;
}

// The link to the bar is weak because the bar owns its items. An item that is in no bar, or whose
// bar has gone, changes silently.
void TabBarItem::changed() {
  if (auto bar = bar_.lock()) bar->itemChanged();
}

void TabBarItem::setTitle(const String& title) {
  title_ = title;
  changed();
}

void TabBarItem::setImage(const Ref<gfx::Image>& image) {
  image_ = image;
  changed();
}

void TabBarItem::setSelectedImage(const Ref<gfx::Image>& image) {
  selectedImage_ = image;
  changed();
}

void TabBarItem::setBadgeValue(const String& value) {
  badgeValue_ = value;
  changed();
}

// ---------------------------------------------------------------------------
// TabBar

bool TabBar::initWithFrame(const Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  selectedTint_ = gfx::Color::colorWithHex(0x007AFF);
  background_ = View::viewWithFrame(bounds());
  background_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  hairline_ = View::viewWithFrame(makeRect(0, 0, bounds().width(), 0.5));
  hairline_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  hairline_->setBackgroundColor(gfx::Color::colorWithWhite_alpha(0, 0.3));
  // The order of adding sets the stacking: the hairline lies over the background, and the buttons
  // that rebuild adds later lie over both.
  addSubview(background_);
  addSubview(hairline_);
  // Comes last because it ends in setBarTintColor, which paints background_ and needs it to exist.
  // With no tint set yet, this gives the default grey at alpha 0.92.
  setTranslucent(true);
  return true;
}

void TabBar::setTranslucent(bool translucent) {
  translucent_ = translucent;
  setBarTintColor(barTintColor_);
}

void TabBar::setBarTintColor(const Ref<gfx::Color>& color) {
  barTintColor_ = color;
  background_->setBackgroundColor(color ? color : gfx::Color::colorWithHex(0xF7F7F7));
  // The alpha goes on the background view alone, so titles, pictures and badges stay fully opaque
  // on a translucent bar.
  background_->setAlpha(translucent_ ? 0.92 : 1);
}

void TabBar::setSelectedTintColor(const Ref<gfx::Color>& color) {
  selectedTint_ = color ? color : gfx::Color::colorWithHex(0x007AFF);
  restyle();
}

void TabBar::setItems(const std::vector<Ref<TabBarItem>>& items) {
  // Old links are cleared before new ones are set. In the other order, an item present in both
  // lists would end up with no bar and its changes would go unseen.
  for (auto& item : items_) item->bar_.reset();
  items_ = items;
  for (auto& item : items_) item->bar_ = self<TabBar>();
  // The selection is kept by position, not by item. With index 3 selected, a new list of three
  // items leaves nothing selected.
  if (selected_ && *selected_ >= items_.size()) selected_.reset();
  rebuild();
}

void TabBar::setSelectedIndex(std::optional<size_t> index) {
  selected_ = index && *index < items_.size() ? index : std::nullopt;
  restyle();
}

// Changing one item replaces all buttons and badges, so a button fetched from buttons() earlier is
// no longer on the bar.
void TabBar::itemChanged() { rebuild(); }

void TabBar::rebuild() {
  for (auto& b : buttons_) b->removeFromSuperview();
  for (auto& b : badges_) b->removeFromSuperview();
  buttons_.clear();
  badges_.clear();
  for (size_t i = 0; i < items_.size(); ++i) {
    auto button = Button::buttonWithType(ButtonType::Custom);
    // The tag carries the tab's index; buttonTapped reads it back to tell the tabs apart.
    button->setTag(static_cast<int64_t>(i));
    button->titleLabel()->setFont(gfx::Font::systemFontOfSize(10));
    button->addTarget_action_forControlEvents(self(), Action(&TabBar::buttonTapped),
                                              ControlEventTouchUpInside);
    auto badge = make<BadgeView>(&BadgeView::initWithFrame, Rect{});
    // The badge lies above its button, so it must not take touches meant for the tab.
    badge->setUserInteractionEnabled(false);
    addSubview(button);
    addSubview(badge);
    buttons_.push_back(button);
    badges_.push_back(badge);
  }
  restyle();
  setNeedsLayout();
}

// Updates the existing buttons in place, which is enough when only selection or tint changes. It
// relies on badges_ being as long as buttons_, which rebuild ensures.
void TabBar::restyle() {
  for (size_t i = 0; i < buttons_.size() && i < items_.size(); ++i) {
    const auto& item = items_[i];
    auto& button = buttons_[i];
    const bool selected = selected_ && *selected_ == i;
    button->setTitle_forState(item->title(), ControlStateNormal);
    button->setTitleColor_forState(selected ? selectedTint_ : gfx::Color::colorWithHex(0x929292),
                                   ControlStateNormal);
    // An item without a selected picture keeps its normal one when selected, and shows its
    // selection by title colour.
    auto image = selected && item->selectedImage() ? item->selectedImage() : item->image();
    button->setImage_forState(image, ControlStateNormal);
    button->setSelected(selected);
    badges_[i]->setText(item->badgeValue());
  }
  // Title width and picture size feed the insets worked out in layoutSubviews, so new content
  // needs a new layout.
  setNeedsLayout();
}

void TabBar::layoutSubviews() {
  const Rect b = bounds();
  if (buttons_.empty()) return;
  // The tabs share the width equally: 320 points over 4 tabs gives 80 each, so tab 2 starts at
  // 160. The return above keeps an empty bar from dividing by zero.
  const double width = b.width() / static_cast<double>(buttons_.size());
  for (size_t i = 0; i < buttons_.size(); ++i) {
    const Rect f = makeRect(width * static_cast<double>(i), 0, width, b.height());
    buttons_[i]->setFrame(f);
    // Picture above, title below, as the tabs show them.
    const auto image = buttons_[i]->currentImage();
    const Size imageSize = image ? image->size() : Size{0, 0};
    const double titleWidth = buttons_[i]->titleLabel()->sizeThatFits(Size{width, 20}).width;
    // The negative side insets cancel the room that picture and title take from each other, so
    // both can sit on the tab's centre line. With a 25 by 25 picture, the title gets a top inset
    // of 29 and a left inset of -25.
    buttons_[i]->setImageEdgeInsets(EdgeInsets{-12, 0, 0, -titleWidth});
    buttons_[i]->setTitleEdgeInsets(EdgeInsets{imageSize.height + 4, -imageSize.width, 0, 0});
    auto& badge = badges_[i];
    badge->sizeToFit();
    Rect bf = badge->frame();
    // The badge starts 6 points right of the tab's centre: for tab 1 at width 80 that is 80 + 40 +
    // 6 = 126.
    bf.origin.x = f.minX() + width / 2 + 6;
    bf.origin.y = 2;
    badge->setFrame(bf);
  }
}

void TabBar::buttonTapped(Button* button) {
  if (button == nullptr || !tapAction_) return;
  tapAction_(static_cast<size_t>(button->tag()));
}

// ---------------------------------------------------------------------------
// TabBarController

bool TabBarController::initWithNibName_bundle(const std::string& nibName, const Ref<Bundle>& bundle) {
  if (!ViewController::initWithNibName_bundle(nibName, bundle)) return false;
  // The bar is made here rather than in loadView so that tabs can be set before the view is
  // loaded. The width of 320 is provisional; layoutViews sets the real one.
  bar_ = make<TabBar>(&TabBar::initWithFrame, makeRect(0, 0, 320, TabBar::kHeight));
  // The controller owns the bar and the bar owns this action, so a strong reference here would
  // keep both alive for good.
  Weak<TabBarController> weak = self<TabBarController>();
  bar_->setTapAction([weak](size_t index) {
    if (auto tab = weak.lock()) tab->tabTapped(index);
  });
  return true;
}

void TabBarController::loadView() {
  auto view = makeContainerView(content_);
  view->addSubview(bar_);
  setView(view);
  if (auto selected = selectedViewController()) content_->addSubview(selected->view());
  layoutViews();
}

// Gives null when there are no tabs, since selected_ is then 0 and 0 is not below the size.
Ref<ViewController> TabBarController::selectedViewController() const {
  return selected_ < tabs_.size() ? tabs_[selected_] : nullptr;
}

// Filters the list, detaches controllers that left, adopts new ones, hands the items to the bar
// and then restores the selection by identity. With A, B, C and B selected, setting C, B selects
// index 1, while setting A, C falls back to 0.
void TabBarController::setViewControllers(const std::vector<Ref<ViewController>>& controllers) {
  const auto previous = selectedViewController();
  std::vector<Ref<ViewController>> accepted;
  for (const auto& c : controllers) {
    // Nulls and repeats are dropped without a log line; a controller can be in just one tab.
    if (!c || std::find(accepted.begin(), accepted.end(), c) != accepted.end()) continue;
    // Refuses a controller that would make the hierarchy circular, belongs to another parent or is
    // being presented. One that is already a child of this controller passes.
    if (isSelfOrAncestor(c.get()) ||
        (c->parentViewController() != nullptr && c->parentViewController() != this) ||
        c->presentingViewController() != nullptr) {
      logError(kLog, "refused %s as a tab of %s", c->className().c_str(), className().c_str());
      continue;
    }
    accepted.push_back(c);
  }
  const bool shown = appearState() == AppearState::Appeared || appearState() == AppearState::Appearing;
  // Runs over a copy, so a callback that changes tabs_ cannot upset the loop. Views of leaving
  // controllers must come out here, because show looks for the current one among the new tabs_
  // alone.
  for (const auto& old : std::vector<Ref<ViewController>>(tabs_)) {
    if (std::find(accepted.begin(), accepted.end(), old) != accepted.end()) continue;
    old->willMoveToParentViewController(nullptr);
    if (old->isViewLoaded() && old->view()->superview() == content_.get()) {
      if (shown) old->beginAppearanceTransition(false, false);
      old->view()->removeFromSuperview();
      if (shown) old->endAppearanceTransition();
    }
    old->removeFromParentViewController();
  }
  for (const auto& c : accepted) {
    if (c->parentViewController() != this) addChildViewController(c);
  }
  tabs_ = accepted;
  std::vector<Ref<TabBarItem>> items;
  for (const auto& c : tabs_) items.push_back(c->tabBarItem());
  bar_->setItems(items);
  for (const auto& c : accepted) c->didMoveToParentViewController(this);
  auto it = std::find(tabs_.begin(), tabs_.end(), previous);
  selected_ = it != tabs_.end() ? static_cast<size_t>(it - tabs_.begin()) : 0;
  // An index of 0 cannot express "no tab", so an empty list is passed on as no selection.
  bar_->setSelectedIndex(tabs_.empty() ? std::nullopt : std::optional<size_t>(selected_));
  if (isViewLoaded()) show(selected_);
}

void TabBarController::tabBarItemsChanged() {
  std::vector<Ref<TabBarItem>> items;
  for (const auto& c : tabs_) items.push_back(c->tabBarItem());
  bar_->setItems(items);
  bar_->setSelectedIndex(tabs_.empty() ? std::nullopt : std::optional<size_t>(selected_));
}

void TabBarController::setSelectedIndex(size_t index) {
  if (index >= tabs_.size()) {
    logWarning(kLog, "%s has no tab %zu", className().c_str(), index);
    return;
  }
  // Set before show, because layoutViews takes the controller to place from selected_.
  selected_ = index;
  bar_->setSelectedIndex(index);
  if (isViewLoaded()) show(index);
}

void TabBarController::setSelectedViewController(const Ref<ViewController>& controller) {
  auto it = std::find(tabs_.begin(), tabs_.end(), controller);
  if (it == tabs_.end()) {
    logWarning(kLog, "%s does not hold %s", className().c_str(),
               controller ? controller->className().c_str() : "nothing");
    return;
  }
  setSelectedIndex(static_cast<size_t>(it - tabs_.begin()));
}

void TabBarController::tabTapped(size_t index) {
  if (index >= tabs_.size()) return;
  // Holds the controller through the delegate calls, which may replace the tabs.
  auto controller = tabs_[index];
  if (auto d = delegate_.lock()) {
    // Only an explicit false refuses the tap; a delegate that gives no answer compares unequal to
    // false and so allows it.
    if (d->tabBarController_shouldSelectViewController(*this, *controller) == false) return;
  }
  if (index == selected_) {
    if (auto nav = cast<NavigationController>(controller)) nav->popToRootViewControllerAnimated(true);
  } else {
    setSelectedIndex(index);
  }
  if (auto d = delegate_.lock()) d->tabBarController_didSelectViewController(*this, *controller);
}

void TabBarController::show(size_t index) {
  // Appearance callbacks may drop the last outside reference to this controller, so it holds
  // itself until the switch is done.
  Ref<ViewController> keep = self<ViewController>();
  auto to = index < tabs_.size() ? tabs_[index] : nullptr;
  Ref<ViewController> from;
  for (const auto& sub : content_->subviews()) {
    for (const auto& c : tabs_) {
      // isViewLoaded is tested first because asking for view() would load the views of tabs nobody
      // has opened.
      if (c->isViewLoaded() && c->view() == sub) from = c;
    }
  }
  if (from == to) {
    layoutViews();
    return;
  }
  const bool shown = appearState() == AppearState::Appeared || appearState() == AppearState::Appearing;
  if (to) to->view();  // loaded before it hears it will appear
  if (shown) {
    if (from) from->beginAppearanceTransition(false, false);
    if (to) to->beginAppearanceTransition(true, false);
  }
  for (const auto& sub : std::vector<Ref<View>>(content_->subviews())) sub->removeFromSuperview();
  if (to) {
    to->view()->setFrame(frameForViewController(*to));
    content_->addSubview(to->view());
  }
  if (from) from->endAppearanceTransition();
  if (to) to->endAppearanceTransition();
  auto nav = cast<NavigationController>(to);
  // The bar follows the incoming tab. If its visibility changes, setTabBarHidden lays out again,
  // which corrects the frame given above.
  setTabBarHidden(nav && nav->hidesBottomBar());
  if (shown) setNeedsStatusBarAppearanceUpdate();
}

Rect TabBarController::frameForViewController(ViewController& controller) {
  const Rect b = isViewLoaded() ? view()->bounds() : Rect{};
  // A navigation controller places its own views around the bar.
  if (dynamic_cast<NavigationController*>(&controller) != nullptr || bar_->isHidden()) return b;
  if (bar_->isTranslucent() && (controller.edgesForExtendedLayout() & RectEdgeBottom)) return b;
  // Under an opaque bar a view 568 points high leaves 568 - 49 = 519. The lower bound of 0 covers
  // a view shorter than the bar.
  return makeRect(0, 0, b.width(), std::max(0.0, b.height() - TabBar::kHeight));
}

void TabBarController::setTabBarHidden(bool hidden) {
  if (bar_->isHidden() == hidden) return;
  bar_->setHidden(hidden);
  if (isViewLoaded()) layoutViews();
}

// Needs a loaded view, so callers check first or, as loadView does, set the view beforehand.
void TabBarController::layoutViews() {
  const Rect b = view()->bounds();
  bar_->setFrame(makeRect(0, b.height() - TabBar::kHeight, b.width(), TabBar::kHeight));
  if (auto selected = selectedViewController(); selected && selected->isViewLoaded() &&
                                               selected->view()->superview() == content_.get()) {
    selected->view()->setFrame(frameForViewController(*selected));
  }
}

void TabBarController::relayoutForBars() {
  if (isViewLoaded()) layoutViews();
}

}  // namespace pf::ui
