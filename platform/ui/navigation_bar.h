// pf::ui::NavigationBar with its NavigationItem and BarButtonItem: the bar
// across the top of a navigation stack.
//
// The bar is kHeight points high and sits right below the status bar (at
// the top of the screen when the status bar is hidden); its background runs
// up under the status bar. It shows its top item: the title view (or the
// title in the bar's title attributes) in the middle, the left items from
// the left edge and the right items from the right edge, each side in the
// order the item lists them, kItemSpacing apart, starting kEdgeMargin from
// the edge. A fixed space takes its width (a negative one pulls the next item
// towards the edge); a flexible space takes nothing. Without left items and
// below another item the bar shows a back button titled with the item below
// (or its back item's title), which pops the stack.
//
// Translucent by default: the background is then a little see-through and
// the stack's views run under it. A background image replaces the colour; a
// shadow image replaces the hairline under the bar (an empty picture hides
// it). Main thread only.
#pragma once

#include <functional>
#include <vector>

#include "platform/core/pf_string.h"
#include "platform/gfx/attributed_string.h"
#include "platform/gfx/image.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/responder.h"
#include "platform/ui/view.h"

namespace pf::ui {

class NavigationBar;

enum class BarButtonItemStyle { Plain, Bordered, Done };
enum class BarButtonSystemItem { Done, Cancel, Edit, Save, Add, FlexibleSpace, FixedSpace };
enum class BarMetrics { Default, LandscapePhone };

class BarButtonItem : public Object {
 public:
  std::string className() const override { return "BarButtonItem"; }
  bool initWithTitle_style_target_action(const String& title, BarButtonItemStyle style,
                                         const Ref<Object>& target, const Action& action);
  bool initWithImage_style_target_action(const Ref<gfx::Image>& image, BarButtonItemStyle style,
                                         const Ref<Object>& target, const Action& action);
  bool initWithCustomView(const Ref<View>& view);
  bool initWithBarButtonSystemItem_target_action(BarButtonSystemItem item,
                                                 const Ref<Object>& target, const Action& action);
  static Ref<BarButtonItem> itemWithTitle(const String& title, const Ref<Object>& target,
                                          const Action& action);
  static Ref<BarButtonItem> itemWithCustomView(const Ref<View>& view);
  static Ref<BarButtonItem> fixedSpace(double width);

  const String& title() const { return title_; }
  void setTitle(const String& title);
  const Ref<gfx::Image>& image() const { return image_; }
  BarButtonItemStyle style() const { return style_; }
  void setStyle(BarButtonItemStyle style) { style_ = style; }
  const Ref<View>& customView() const { return customView_; }
  void setCustomView(const Ref<View>& view);
  // The width a fixed space takes (0 for other items: their own size).
  double width() const { return width_; }
  void setWidth(double width);
  bool isSpace() const;
  bool isFixedSpace() const { return system_ && *system_ == BarButtonSystemItem::FixedSpace; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);
  int64_t tag() const { return tag_; }
  void setTag(int64_t tag) { tag_ = tag; }
  Ref<Object> target() const { return target_.lock(); }
  void setTarget(const Ref<Object>& target) { target_ = target; }
  const Action& action() const { return action_; }
  void setAction(const Action& action) { action_ = action; }

  // The view the bar shows for the item: its custom view, or a button made
  // once (null for spaces).
  Ref<View> barView();
  // What a tap on the made button does: the action to the target (or along
  // the responder chain without one).
  void sendAction();

 private:
  void changed();
  friend class NavigationBar;
  friend class NavigationItem;

  String title_;
  Ref<gfx::Image> image_;
  BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
  std::optional<BarButtonSystemItem> system_;
  Ref<View> customView_;
  Ref<Button> button_;
  double width_ = 0;
  bool enabled_ = true;
  int64_t tag_ = 0;
  Weak<Object> target_;
  Action action_;
  Weak<NavigationBar> bar_;
};

class NavigationItem : public Object {
 public:
  std::string className() const override { return "NavigationItem"; }
  bool initWithTitle(const String& title);

  const String& title() const { return title_; }
  void setTitle(const String& title);
  const Ref<View>& titleView() const { return titleView_; }
  void setTitleView(const Ref<View>& view);
  const std::vector<Ref<BarButtonItem>>& leftBarButtonItems() const { return left_; }
  void setLeftBarButtonItems(const std::vector<Ref<BarButtonItem>>& items);
  void setLeftBarButtonItems_animated(const std::vector<Ref<BarButtonItem>>& items, bool animated) {
    setLeftBarButtonItems(items);
  }
  Ref<BarButtonItem> leftBarButtonItem() const { return left_.empty() ? nullptr : left_.front(); }
  void setLeftBarButtonItem(const Ref<BarButtonItem>& item);
  const std::vector<Ref<BarButtonItem>>& rightBarButtonItems() const { return right_; }
  void setRightBarButtonItems(const std::vector<Ref<BarButtonItem>>& items);
  void setRightBarButtonItems_animated(const std::vector<Ref<BarButtonItem>>& items, bool animated) {
    setRightBarButtonItems(items);
  }
  Ref<BarButtonItem> rightBarButtonItem() const { return right_.empty() ? nullptr : right_.front(); }
  void setRightBarButtonItem(const Ref<BarButtonItem>& item);
  // The item whose title the back button of the item above shows.
  const Ref<BarButtonItem>& backBarButtonItem() const { return back_; }
  void setBackBarButtonItem(const Ref<BarButtonItem>& item) { back_ = item; changed(); }
  bool hidesBackButton() const { return hidesBackButton_; }
  void setHidesBackButton(bool hides);

 private:
  friend class NavigationBar;
  void changed();

  String title_;
  Ref<View> titleView_;
  std::vector<Ref<BarButtonItem>> left_;
  std::vector<Ref<BarButtonItem>> right_;
  Ref<BarButtonItem> back_;
  bool hidesBackButton_ = false;
  Weak<NavigationBar> bar_;
};

class NavigationBar : public View {
 public:
  static constexpr double kHeight = 44;
  static constexpr double kEdgeMargin = 16;
  static constexpr double kItemSpacing = 8;

  std::string className() const override { return "NavigationBar"; }
  bool initWithFrame(const Rect& frame) override;

  // -- Items, bottom first.
  const std::vector<Ref<NavigationItem>>& items() const { return items_; }
  void setItems_animated(const std::vector<Ref<NavigationItem>>& items, bool animated);
  Ref<NavigationItem> topItem() const { return items_.empty() ? nullptr : items_.back(); }
  Ref<NavigationItem> backItem() const;
  // Called when the back button is tapped (the navigation controller pops).
  void setBackAction(std::function<void()> action) { backAction_ = std::move(action); }

  // -- Look.
  bool isTranslucent() const { return translucent_; }
  void setTranslucent(bool translucent);
  const Ref<gfx::Color>& barTintColor() const { return barTintColor_; }
  void setBarTintColor(const Ref<gfx::Color>& color);
  const Ref<gfx::Color>& tintColor() const { return tintColor_; }
  void setTintColor(const Ref<gfx::Color>& color);
  Ref<gfx::Image> backgroundImageForBarMetrics(BarMetrics metrics) const;
  void setBackgroundImage_forBarMetrics(const Ref<gfx::Image>& image, BarMetrics metrics);
  const Ref<gfx::Image>& shadowImage() const { return shadowImage_; }
  void setShadowImage(const Ref<gfx::Image>& image);
  const gfx::TextAttributes& titleTextAttributes() const { return titleAttributes_; }
  void setTitleTextAttributes(const gfx::TextAttributes& attributes);

  // Told whenever the look above changes (the navigation controller keeps
  // its stack's default look by it).
  void setLookObserver(std::function<void()> observer) { lookObserver_ = std::move(observer); }

  // -- What shows (for tests and the harness).
  // The views of the top item's items as shown, spaces left out, in the
  // item's order (the back button first on the left when it shows).
  std::vector<Ref<View>> leftViews() const;
  std::vector<Ref<View>> rightViews() const;
  const Ref<Label>& titleLabel() const { return titleLabel_; }
  const Ref<Button>& backButton() const { return backButton_; }

  void layoutSubviews() override;

  // The items tell the bar they changed.
  void itemChanged();

 private:
  void rebuild();
  void backTapped();

  std::vector<Ref<NavigationItem>> items_;
  bool translucent_ = true;
  Ref<gfx::Color> barTintColor_;
  Ref<gfx::Color> tintColor_;
  Ref<gfx::Image> backgroundImage_;
  Ref<gfx::Image> shadowImage_;
  gfx::TextAttributes titleAttributes_;
  Ref<ImageView> background_;
  Ref<ImageView> shadow_;
  Ref<Label> titleLabel_;
  Ref<Button> backButton_;
  Ref<View> shownTitleView_;
  std::vector<Ref<View>> shownLeft_;
  std::vector<Ref<View>> shownRight_;
  std::function<void()> backAction_;
  std::function<void()> lookObserver_;
};

}  // namespace pf::ui
