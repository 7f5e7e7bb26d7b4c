/*
 * Shows a bar of editing commands beside a target rectangle and sends the chosen one to the
 * responder that handles it. Showing or updating the menu gathers the standard and added items,
 * keeps those whose action finds a responder from the window's first responder, and builds one
 * button for each. A tap leads from the button's tag back to the item, hides the menu and then
 * performs the action. The list of shown items ties these steps together: tags are indexes into
 * it, so buttons and list are rebuilt together.
 */
#include "platform/ui/menu_controller.h"

#include <algorithm>
#include <cmath>

#include "platform/core/singleton.h"
#include "platform/gfx/bezier_path.h"
#include "platform/gfx/text_layout.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/button.h"
#include "platform/ui/window.h"

namespace pf::ui {

namespace {

using Direction = MenuControllerArrowDirection;

Ref<gfx::Font> itemFont() { return gfx::Font::systemFontOfSize(14); }

// Rounded up so that the title is not squeezed by a fraction: a text of 27.3 gets 28 plus the
// padding on both sides. If no layout can be made, the padding alone remains.
double itemWidth(const MenuItem& item) {
  const auto layout = gfx::TextLayout::layoutWithString_font_size_maximumLines(
      item.title(), itemFont(), Size{0, 0}, 1);
  const double text = layout ? std::ceil(layout->usedSize().width) : 0;
  return text + 2 * MenuController::kItemPadding;
}

// The dark bar with its arrow; the item buttons sit on the bar.
class MenuView : public View {
 public:
  std::string className() const override { return "MenuView"; }
  void drawRect(const Rect&) override {
    auto context = gfx::getCurrentContext();
    if (!context) return;
    const double a = MenuController::kArrowSize;
    context->setFillColor(gfx::Color::colorWithWhite_alpha(0.1, 0.9));
    context->fillPath(*gfx::BezierPath::bezierPathWithRoundedRect_cornerRadius(body, 6));
    auto arrow = gfx::BezierPath::bezierPath();
    // The arrow is a triangle whose base, twice kArrowSize wide, lies on the bar's edge facing the
    // target. layOut turns Default into Up or Down before handing it over, so a laid-out menu
    // always has an arrow.
    switch (direction) {
      case Direction::Down:
        arrow->moveToPoint(Point{tip.x - a, body.maxY()});
        arrow->addLineToPoint(tip);
        arrow->addLineToPoint(Point{tip.x + a, body.maxY()});
        break;
      case Direction::Up:
        arrow->moveToPoint(Point{tip.x - a, body.minY()});
        arrow->addLineToPoint(tip);
        arrow->addLineToPoint(Point{tip.x + a, body.minY()});
        break;
      case Direction::Left:
        arrow->moveToPoint(Point{body.minX(), tip.y - a});
        arrow->addLineToPoint(tip);
        arrow->addLineToPoint(Point{body.minX(), tip.y + a});
        break;
      case Direction::Right:
        arrow->moveToPoint(Point{body.maxX(), tip.y - a});
        arrow->addLineToPoint(tip);
        arrow->addLineToPoint(Point{body.maxX(), tip.y + a});
        break;
      case Direction::Default:
        break;
    }
    arrow->closePath();
    context->fillPath(*arrow);
    context->setFillColor(gfx::Color::colorWithWhite_alpha(1, 0.25));
    // Draws a line at the left edge of each button but the first, half a point to either side of
    // the boundary. This relies on the subviews being the buttons alone, in order from left to
    // right.
    for (size_t i = 1; i < subviews().size(); ++i) {
      const double x = subviews()[i]->frame().minX();
      context->fillRect(makeRect(x - 0.5, body.minY(), 1, body.height()));
    }
  }
  void itemTapped(Button* button) {
    auto menu = MenuController::sharedMenuController();
    if (button == nullptr) return;
    const auto& shown = menu->visibleItems();
    // The list may have changed since the button was made, so the index is checked. A negative tag
    // becomes a huge number here and fails the same check.
    const auto index = static_cast<size_t>(button->tag());
    if (index < shown.size()) menu->performItem(shown[index]);
  }
  // The bar without its arrow, in this view's coordinates; layOut sets it together with tip and
  // direction.
  Rect body;
  Point tip;  // the arrow's point, in this view
  Direction direction = Direction::Down;
};

}  // namespace

bool MenuItem::initWithTitle_action(const String& title, const Action& action) {
  title_ = title;
  action_ = action;
  return true;
}

Ref<MenuController> MenuController::sharedMenuController() {
  return Singleton::shared<MenuController>("ui.MenuController",
                                           [] { return make<MenuController>(); });
}

// These are only candidates: layOut drops those that nobody can handle. Their order is the order
// on the bar, ahead of the added items.
std::vector<Ref<MenuItem>> MenuController::standardItems() {
  return {MenuItem::itemWithTitle_action("剪切", Action("cut:")),
          MenuItem::itemWithTitle_action("拷贝", Action("copy:")),
          MenuItem::itemWithTitle_action("粘贴", Action("paste:")),
          MenuItem::itemWithTitle_action("选择", Action("select:")),
          MenuItem::itemWithTitle_action("全选", Action("selectAll:"))};
}

// Null entries are dropped here because layOut dereferences each item unchecked. A menu already on
// screen keeps its buttons until update is called.
void MenuController::setMenuItems(const std::vector<Ref<MenuItem>>& items) {
  items_.clear();
  for (const auto& item : items) {
    if (item) items_.push_back(item);
  }
}

// The rectangle is in the view's own coordinates and is converted only at layout. The view is held
// weakly, so the menu does not keep it alive.
void MenuController::setTargetRect_inView(const Rect& rect, const Ref<View>& view) {
  targetRect_ = rect;
  targetView_ = view;
}

// Searches from the first responder of the target view's window. The key window stands in only
// when the view is gone; a live view outside a window finds nobody. The result is a bare pointer
// that keeps nothing alive.
Responder* MenuController::responderFor(const Action& action) const {
  auto view = targetView_.lock();
  auto window = view ? view->window() : keyWindow();
  auto first = window ? window->firstResponder() : nullptr;
  if (!first) return nullptr;
  return first->targetForAction_withSender(action, nullptr);
}

// The view outlives hiding and keeps its last frame, so the flag decides whether that frame means
// anything.
Rect MenuController::menuFrame() const { return visible_ && view_ ? view_->frame() : Rect{}; }

void MenuController::setMenuVisible_animated(bool visible, bool animated) {
  if (!visible) {
    hideMenu(animated);
    return;
  }
  auto view = targetView_.lock();
  auto window = view ? view->window() : nullptr;
  if (!window) return;
  // Showing a menu that is already visible only lays it out again, without a second pair of
  // notifications.
  const bool wasVisible = visible_;
  if (!wasVisible) {
    // Posted before the layout, which reads the items and the target afresh, so changes made by an
    // observer still count.
    NotificationCenter::defaultCenter()->postNotificationName(MenuControllerWillShowMenuNotification,
                                                              self());
  }
  // Must be set before layOut: if there is nothing to offer, layOut calls hideMenu, which does
  // nothing unless this is true. Observers told that the menu will show then hear that it hides.
  visible_ = true;
  layOut();
  if (!visible_) return;  // nothing to offer
  if (!wasVisible) {
    NotificationCenter::defaultCenter()->postNotificationName(MenuControllerDidShowMenuNotification,
                                                              self());
  }
}

void MenuController::hideMenu(bool) {
  // Makes repeated calls harmless and keeps the hide notifications from being posted twice.
  if (!visible_) return;
  auto center = NotificationCenter::defaultCenter();
  center->postNotificationName(MenuControllerWillHideMenuNotification, self());
  // Changed between the two notifications: observers of the first still see the menu's items,
  // those of the second find it gone.
  visible_ = false;
  shown_.clear();
  shownDirection_ = Direction::Default;
  if (view_) view_->removeFromSuperview();
  center->postNotificationName(MenuControllerDidHideMenuNotification, self());
}

void MenuController::update() {
  if (visible_) layOut();
}

// Takes its own reference to the item, because the caller passes an element of shown_, which
// hideMenu clears. The menu hides before the action runs, so the action may show it again.
bool MenuController::performItem(Ref<MenuItem> item) {
  if (!item || !visible_) return false;
  // Looked up before hiding, since observers of the hiding may move the first responder.
  Responder* target = responderFor(item->action());
  // The responder may go while the menu hides: keep it.
  Ref<Object> keep = target != nullptr ? target->self() : nullptr;
  const Ref<Object> me = self();
  hideMenu(true);
  if (target == nullptr) return false;
  return performAction(item->action(), *target, item.get());
}

// Rebuilds the menu from the current items, target and responders: filters the items, chooses a
// side, keeps the bar on screen and replaces the buttons. With no window or no usable item it
// hides the menu instead, so callers must check visible_ afterwards.
void MenuController::layOut() {
  auto view = targetView_.lock();
  auto window = view ? view->window() : nullptr;
  shown_.clear();
  std::vector<Ref<MenuItem>> all = standardItems();
  all.insert(all.end(), items_.begin(), items_.end());
  for (const auto& item : all) {
    if (responderFor(item->action()) != nullptr) shown_.push_back(item);
  }
  if (!window || shown_.empty()) {
    hideMenu(false);
    return;
  }
  std::vector<double> widths;
  double width = 0;
  for (const auto& item : shown_) {
    widths.push_back(itemWidth(*item));
    width += widths.back();
  }
  const Rect w = window->bounds();
  // Caps the bar only; the single widths stay as measured, and the loop below trims a button that
  // would run over the end.
  width = std::min(width, w.width() - 2 * kScreenMargin - 2 * kArrowSize);
  const Rect t = view->convertRect_toView(targetRect_, nullptr);
  const double midX = t.minX() + t.width() / 2, midY = t.minY() + t.height() / 2;
  Direction d = arrowDirection_;
  if (d == Direction::Default) {
    // Above the target is preferred, provided the bar and arrow fit there without reaching into
    // the status bar; otherwise the menu goes below.
    d = t.minY() - kHeight - kArrowSize >= kStatusBarHeight ? Direction::Down : Direction::Up;
  }
  // The inner max keeps the upper limit from falling under the lower one, which std::clamp does
  // not permit. Something too wide for the window thus starts at the margin.
  auto clampX = [&](double x, double wide) {
    return std::clamp(x, kScreenMargin, std::max(kScreenMargin, w.maxX() - kScreenMargin - wide));
  };
  auto clampY = [&](double y, double high) {
    return std::clamp(y, kScreenMargin, std::max(kScreenMargin, w.maxY() - kScreenMargin - high));
  };
  Rect frame, body;
  Point tip;
  // The frame covers bar and arrow, the body the bar alone, and the tip is relative to the frame.
  // With the target's middle at 28 and a frame held at 8, tip.x is 20, so the arrow still points
  // at the target.
  switch (d) {
    case Direction::Down:
    case Direction::Default:
      frame = makeRect(clampX(midX - width / 2, width), t.minY() - kHeight - kArrowSize, width,
                       kHeight + kArrowSize);
      body = makeRect(0, 0, width, kHeight);
      tip = Point{midX - frame.minX(), frame.height()};
      break;
    case Direction::Up:
      frame = makeRect(clampX(midX - width / 2, width), t.maxY(), width, kHeight + kArrowSize);
      body = makeRect(0, kArrowSize, width, kHeight);
      tip = Point{midX - frame.minX(), 0};
      break;
    case Direction::Left:
      frame = makeRect(t.maxX(), clampY(midY - kHeight / 2, kHeight), width + kArrowSize, kHeight);
      body = makeRect(kArrowSize, 0, width, kHeight);
      tip = Point{0, midY - frame.minY()};
      break;
    case Direction::Right:
      frame = makeRect(t.minX() - width - kArrowSize, clampY(midY - kHeight / 2, kHeight),
                       width + kArrowSize, kHeight);
      body = makeRect(0, 0, width, kHeight);
      tip = Point{frame.width(), midY - frame.minY()};
      break;
  }
  // The arrow stays on the bar even when the bar was pushed aside.
  tip.x = std::clamp(tip.x, 0.0, frame.width());
  tip.y = std::clamp(tip.y, 0.0, frame.height());
  shownDirection_ = d;

  auto menu = std::dynamic_pointer_cast<MenuView>(view_);
  if (!menu) {
    menu = make<MenuView>(&View::initWithFrame, Rect{});
    // A change of size redraws the bar rather than stretching its old picture.
    menu->setContentMode(ContentMode::Redraw);
    view_ = menu;
  }
  // Walks a copy, because each removal changes the view's own list.
  for (const auto& sub : std::vector<Ref<View>>(menu->subviews())) sub->removeFromSuperview();
  menu->setFrame(frame);
  menu->body = body;
  menu->tip = tip;
  menu->direction = d;
  // Asked for explicitly: body, tip and direction are plain fields, and they can change while the
  // frame stays the same.
  menu->setNeedsDisplay();
  double x = body.minX();
  for (size_t i = 0; i < shown_.size(); ++i) {
    auto button = Button::buttonWithType(ButtonType::Custom);
    // Widths of 60, 60 and 60 on a bar capped at 150 give buttons of 60, 60 and 30.
    button->setFrame(makeRect(x, body.minY(), std::min(widths[i], body.maxX() - x), kHeight));
    // The index into shown_ by which itemTapped finds the item again.
    button->setTag(static_cast<int64_t>(i));
    button->titleLabel()->setFont(itemFont());
    button->setTitle_forState(shown_[i]->title(), ControlStateNormal);
    button->setTitleColor_forState(gfx::Color::colorWithWhite_alpha(1, 0.5), ControlStateHighlighted);
    button->addTarget_action_forControlEvents(menu, Action(&MenuView::itemTapped),
                                              ControlEventTouchUpInside);
    menu->addSubview(button);
    x += widths[i];
  }
  window->addSubview(menu);  // on top of everything in the window
}

}  // namespace pf::ui
