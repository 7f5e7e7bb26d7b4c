// pf::ui::MenuController: the edit menu, a black bar of commands shown over
// a target rectangle of a view.
//
// The menu offers the standard edit commands (cut, copy, paste, select,
// select all) followed by the custom menuItems, keeping only those the key
// window's first responder (or a responder after it in the chain) can
// perform at the moment it shows or updates. A tapped item's action goes to
// that responder and the menu hides.
//
// Placement: kHeight points high plus an arrow of kArrowSize, each item as
// wide as its title plus kItemPadding on both sides. Pointing down the menu
// sits above the target rectangle; pointing up, below it; left and right,
// beside it, vertically centred. The default direction is down when there
// is room above the rectangle (below the status bar), else up. The menu is
// centred on the rectangle's middle and kept kScreenMargin points inside
// the window. Main thread only.
#pragma once

#include <vector>

#include "platform/core/pf_string.h"
#include "platform/ui/responder.h"
#include "platform/ui/view.h"

namespace pf::ui {

class MenuItem : public Object {
 public:
  std::string className() const override { return "MenuItem"; }
  bool initWithTitle_action(const String& title, const Action& action);
  static Ref<MenuItem> itemWithTitle_action(const String& title, const Action& action) {
    return make<MenuItem>(&MenuItem::initWithTitle_action, title, action);
  }
  const String& title() const { return title_; }
  void setTitle(const String& title) { title_ = title; }
  const Action& action() const { return action_; }
  void setAction(const Action& action) { action_ = action; }

 private:
  String title_;
  Action action_;
};

enum class MenuControllerArrowDirection { Default, Up, Down, Left, Right };

inline constexpr const char* MenuControllerWillShowMenuNotification =
    "MenuControllerWillShowMenuNotification";
inline constexpr const char* MenuControllerDidShowMenuNotification =
    "MenuControllerDidShowMenuNotification";
inline constexpr const char* MenuControllerWillHideMenuNotification =
    "MenuControllerWillHideMenuNotification";
inline constexpr const char* MenuControllerDidHideMenuNotification =
    "MenuControllerDidHideMenuNotification";

class MenuController : public Object {
 public:
  static constexpr double kHeight = 36;
  static constexpr double kArrowSize = 10;
  static constexpr double kItemPadding = 12;
  static constexpr double kScreenMargin = 4;
  static constexpr double kStatusBarHeight = 20;
  static constexpr double kAnimationDuration = 0.1;

  static Ref<MenuController> sharedMenuController();
  std::string className() const override { return "MenuController"; }

  const std::vector<Ref<MenuItem>>& menuItems() const { return items_; }
  void setMenuItems(const std::vector<Ref<MenuItem>>& items);
  // `rect` in `view`'s coordinates; the menu shows in the view's window.
  void setTargetRect_inView(const Rect& rect, const Ref<View>& view);
  Rect targetRect() const { return targetRect_; }
  MenuControllerArrowDirection arrowDirection() const { return arrowDirection_; }
  void setArrowDirection(MenuControllerArrowDirection direction) { arrowDirection_ = direction; }

  bool isMenuVisible() const { return visible_; }
  void setMenuVisible(bool visible) { setMenuVisible_animated(visible, false); }
  // Showing needs a target view in a window and at least one item the
  // responder can perform; otherwise the menu stays hidden.
  void setMenuVisible_animated(bool visible, bool animated);
  // Filters and places the items again.
  void update();

  // Where the menu is (window coordinates, arrow included); empty while hidden.
  Rect menuFrame() const;
  // The direction the arrow points in now (never Default while visible).
  MenuControllerArrowDirection effectiveArrowDirection() const { return shownDirection_; }
  // The items shown, standard ones first.
  const std::vector<Ref<MenuItem>>& visibleItems() const { return shown_; }
  // Performs a shown item (what a tap on it does) and hides the menu.
  bool performItem(Ref<MenuItem> item);
  // The view of the menu (null until first shown).
  const Ref<View>& menuView() const { return view_; }

  // The standard edit commands, in the order they show.
  static std::vector<Ref<MenuItem>> standardItems();

 private:
  Responder* responderFor(const Action& action) const;
  void layOut();
  void hideMenu(bool animated);

  std::vector<Ref<MenuItem>> items_;
  std::vector<Ref<MenuItem>> shown_;
  Rect targetRect_;
  Weak<View> targetView_;
  MenuControllerArrowDirection arrowDirection_ = MenuControllerArrowDirection::Default;
  MenuControllerArrowDirection shownDirection_ = MenuControllerArrowDirection::Default;
  bool visible_ = false;
  Ref<View> view_;
};

}  // namespace pf::ui
