// pf::ui::TabBarController: a row of tabs along the bottom, one controller
// shown at a time.
//
// The bar (TabBar) is kHeight points at the bottom of the controller's view,
// one button per controller from its tabBarItem (title, picture, selected
// picture, badge). The selected controller's view fills the controller's
// view; under a translucent bar (the default) it runs under the bar when its
// extended edges include the bottom, otherwise it stops above it. Switching
// tabs sends the appearance calls at once, the leaving controller's first.
// A tap on a tab asks the delegate whether to select it and tells it after;
// setting the selected index from code asks no one. A tap on the tab already
// selected pops a navigation controller there to its root. Main thread only.
#pragma once

#include <optional>
#include <vector>

#include "platform/core/pf_string.h"
#include "platform/gfx/image.h"
#include "platform/ui/button.h"
#include "platform/ui/small_views.h"
#include "platform/ui/view_controller.h"

namespace pf::ui {

class TabBar;
class TabBarController;

class TabBarItem : public Object {
 public:
  std::string className() const override { return "TabBarItem"; }
  bool initWithTitle_image_selectedImage(const String& title, const Ref<gfx::Image>& image,
                                         const Ref<gfx::Image>& selectedImage);
  const String& title() const { return title_; }
  void setTitle(const String& title);
  const Ref<gfx::Image>& image() const { return image_; }
  void setImage(const Ref<gfx::Image>& image);
  const Ref<gfx::Image>& selectedImage() const { return selectedImage_; }
  void setSelectedImage(const Ref<gfx::Image>& image);
  // Shown in a badge at the top right of the tab; empty hides it.
  const String& badgeValue() const { return badgeValue_; }
  void setBadgeValue(const String& value);
  int64_t tag() const { return tag_; }
  void setTag(int64_t tag) { tag_ = tag; }

 private:
  friend class TabBar;
  void changed();
  String title_;
  Ref<gfx::Image> image_;
  Ref<gfx::Image> selectedImage_;
  String badgeValue_;
  int64_t tag_ = 0;
  Weak<TabBar> bar_;
};

class TabBar : public View {
 public:
  static constexpr double kHeight = 49;

  std::string className() const override { return "TabBar"; }
  bool initWithFrame(const Rect& frame) override;

  const std::vector<Ref<TabBarItem>>& items() const { return items_; }
  void setItems(const std::vector<Ref<TabBarItem>>& items);
  std::optional<size_t> selectedIndex() const { return selected_; }
  void setSelectedIndex(std::optional<size_t> index);
  bool isTranslucent() const { return translucent_; }
  void setTranslucent(bool translucent);
  const Ref<gfx::Color>& barTintColor() const { return barTintColor_; }
  void setBarTintColor(const Ref<gfx::Color>& color);
  const Ref<gfx::Color>& selectedTintColor() const { return selectedTint_; }
  void setSelectedTintColor(const Ref<gfx::Color>& color);

  // The buttons, one per item, and their badges (for tests).
  const std::vector<Ref<Button>>& buttons() const { return buttons_; }
  const std::vector<Ref<BadgeView>>& badges() const { return badges_; }

  // Told the index of a tapped button.
  void setTapAction(std::function<void(size_t)> action) { tapAction_ = std::move(action); }

  void layoutSubviews() override;
  void itemChanged();

 private:
  void rebuild();
  void buttonTapped(Button* button);
  void restyle();

  std::vector<Ref<TabBarItem>> items_;
  std::vector<Ref<Button>> buttons_;
  std::vector<Ref<BadgeView>> badges_;
  std::optional<size_t> selected_;
  bool translucent_ = true;
  Ref<gfx::Color> barTintColor_;
  Ref<gfx::Color> selectedTint_;
  Ref<View> background_;
  Ref<View> hairline_;
  std::function<void(size_t)> tapAction_;
};

class TabBarControllerDelegate {
 public:
  virtual ~TabBarControllerDelegate() = default;
  virtual std::optional<bool> tabBarController_shouldSelectViewController(
      TabBarController& tabBarController, ViewController& controller) {
    return std::nullopt;
  }
  virtual void tabBarController_didSelectViewController(TabBarController& tabBarController,
                                                        ViewController& controller) {}
};

class TabBarController : public ViewController {
 public:
  std::string className() const override { return "TabBarController"; }
  bool initWithNibName_bundle(const std::string& nibName, const Ref<Bundle>& bundle) override;

  const std::vector<Ref<ViewController>>& viewControllers() const { return tabs_; }
  // Controllers refused as children (with a log line) are left out.
  void setViewControllers(const std::vector<Ref<ViewController>>& controllers);
  void setViewControllers_animated(const std::vector<Ref<ViewController>>& controllers, bool) {
    setViewControllers(controllers);
  }
  size_t selectedIndex() const { return selected_; }
  void setSelectedIndex(size_t index);
  Ref<ViewController> selectedViewController() const;
  void setSelectedViewController(const Ref<ViewController>& controller);
  Weak<TabBarControllerDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<TabBarControllerDelegate>& delegate) { delegate_ = delegate; }

  const Ref<TabBar>& tabBar() const { return bar_; }
  // Hides the bar (the stack of a tab whose top hides the bottom bar).
  void setTabBarHidden(bool hidden);
  // A tab's item changed (its controller set a new one).
  void tabBarItemsChanged();

  // What a tap on tab `index` does: ask the delegate, select, tell it.
  void tabTapped(size_t index);

  // The frame the selected controller's view gets.
  Rect frameForViewController(ViewController& controller);

  void loadView() override;
  Ref<ViewController> childViewControllerForStatusBarStyle() override {
    return selectedViewController();
  }
  Ref<ViewController> visibleChildViewController() override { return selectedViewController(); }

 protected:
  void relayoutForBars() override;

 private:
  void show(size_t index);
  void layoutViews();

  std::vector<Ref<ViewController>> tabs_;
  size_t selected_ = 0;
  Weak<TabBarControllerDelegate> delegate_;
  Ref<TabBar> bar_;
  Ref<View> content_;
};

}  // namespace pf::ui
