// QVMainTabBarController: the application's root, a content area showing the
// selected tab's controller with a 49-point bar of four buttons
// (QVMainTabBar) laid over its bottom. Screens keep that strip free
// themselves; the bar slides away below the bottom edge for screens that
// hide it and comes back for those that do not.
//
// Selecting a tab that is already shown pops its navigation stack to the
// root. Selecting from code goes through the same path as a tap (display,
// then the button, which tells the controller again), so a programmatic
// selection pops the newly selected tab too.
//
// QVMainTabBar lays its buttons out as a 320-point row centred in the bar,
// 80 points a button, and keeps a badge per button (a dot or a number).
// Main thread only.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/core/value.h"
#include "platform/gfx/font.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/view_controller.h"
#include "app/frame/qv_navigation_view_controller.h"
#include "ui/qv_book_reviews_superscript.h"

class QVMainTabBar;
class QVMainTabBarController;

// Keys of a tab item dictionary.
inline constexpr const char* kQVTabNormalImageKey = "normalImage";
inline constexpr const char* kQVTabSelectedImageKey = "selectedImage";
inline constexpr const char* kQVTabTitleKey = "tabTitle";

class QVMainTabBarDelegate {
 public:
  virtual ~QVMainTabBarDelegate() = default;
  // nullopt: the delegate does not answer (the tab is selected).
  virtual std::optional<bool> tabBar_shouldSelectIndex(QVMainTabBar& bar, size_t index) {
    return std::nullopt;
  }
  virtual void tabBar_didSelectIndex(QVMainTabBar& bar, size_t index) {}
};

class QVTabbarButton : public pf::ui::Button {
 public:
  std::string className() const override { return "QVTabbarButton"; }
  bool initWithFrame(const pf::Rect& frame) override;

  // Number badge: hidden at 0, else the count ("99+" from 100 on).
  void setEdgeValue(unsigned value);
  // Dot badge on or off.
  void setEdgeTag(bool on);
  pf::Point edgePoint() const { return edgePoint_; }
  void setEdgePoint(pf::Point point) { edgePoint_ = point; }
  const pf::Ref<QVBookReviewsSuperscript>& superscripte() const { return superscripte_; }

 private:
  pf::Ref<QVBookReviewsSuperscript> superscripte_;
  pf::Point edgePoint_;
};

class QVMainTabBar : public pf::ui::View {
 public:
  static constexpr double kRowWidth = 320;
  static constexpr double kButtonWidth = 80;

  std::string className() const override { return "QVMainTabBar"; }
  // `items`: one tab item dictionary per button.
  bool initWithFrame_buttonImages(const pf::Rect& frame, const pf::Array& items);

  const pf::Ref<pf::ui::ImageView>& backgroundView() const { return backgroundView_; }
  pf::Weak<QVMainTabBarDelegate> delegate() const { return delegate_; }
  void setDelegate(const pf::Weak<QVMainTabBarDelegate>& delegate) { delegate_ = delegate; }
  const std::vector<pf::Ref<QVTabbarButton>>& buttons() const { return buttons_; }
  const pf::Ref<pf::ui::ImageView>& animatedView() const { return animatedView_; }
  void setAnimatedView(const pf::Ref<pf::ui::ImageView>& view);
  // The bar keeps its own background picture.
  void setBackgroundImage(const pf::Ref<pf::gfx::Image>&) {}
  pf::Size titleSize() const { return titleSize_; }
  pf::Size imageSize() const { return imageSize_; }
  const pf::Ref<pf::gfx::Font>& tabFont() const { return tabFont_; }

  void selectTabAtIndex(size_t index);
  void tabBarButtonClicked(pf::ui::Button* button);
  // Every button at once.
  void setEnabled(bool enabled);
  // Badges; an index outside the buttons changes nothing.
  void setTabIndex_withTag(long index, bool on);
  void setTabIndex_withEdgeValue(long index, unsigned value);

  pf::Ref<QVTabbarButton> inner_ButtonWithDictionary_withTag_withSize_withLeft(
      const pf::Dictionary& item, long tag, pf::Size size, double left);
  void inner_EdgeInsets(QVTabbarButton& button);

 private:
  QVTabbarButton* buttonAt(long index) const;

  pf::Ref<pf::ui::ImageView> backgroundView_;
  pf::Weak<QVMainTabBarDelegate> delegate_;
  std::vector<pf::Ref<QVTabbarButton>> buttons_;
  pf::Ref<pf::ui::ImageView> animatedView_;
  pf::Size titleSize_;
  pf::Size imageSize_;
  pf::Ref<pf::gfx::Font> tabFont_;
};

class QVMainTabBarControllerDelegate {
 public:
  virtual ~QVMainTabBarControllerDelegate() = default;
  virtual std::optional<bool> tabBarController_shouldSelectViewController(
      QVMainTabBarController& tabBarController, pf::ui::ViewController& controller) {
    return std::nullopt;
  }
  virtual void tabBarController_didSelectViewController(QVMainTabBarController& tabBarController,
                                                        pf::ui::ViewController& controller) {}
};

class QVMainTabBarController : public pf::ui::ViewController,
                               public pf::ui::NavigationControllerDelegate,
                               public QVMainTabBarDelegate,
                               public QVNavigationViewControllerDelegate {
 public:
  static constexpr double kTabBarHeight = 49;

  std::string className() const override { return "QVMainTabBarController"; }
  bool initWithViewControllers_imageArray(const std::vector<pf::Ref<pf::ui::ViewController>>& controllers,
                                          const pf::Array& items);

  const pf::Ref<QVMainTabBar>& tabBar() const { return tabBar_; }
  const std::vector<pf::Ref<pf::ui::ViewController>>& viewControllers() const { return viewControllers_; }
  const pf::Ref<pf::ui::View>& containerView() const { return containerView_; }
  const pf::Ref<pf::ui::View>& transitionView() const { return transitionView_; }
  const pf::Array& imageArr() const { return imageArr_; }
  bool tabBarTransparent() const { return tabBarTransparent_; }
  bool tabBarHidden() const { return tabBarHidden_; }
  size_t selectedIndex() const { return selectedIndex_; }
  pf::Weak<QVMainTabBarControllerDelegate> delegate() const { return delegate_; }
  void setDelegate(const pf::Weak<QVMainTabBarControllerDelegate>& delegate) { delegate_ = delegate; }

  // Null when the index is past the tabs.
  pf::Ref<pf::ui::ViewController> selectedViewController() const;
  void setSelectedIndex(size_t index);
  void displayViewAtIndex(size_t index);
  void hidesTabBar_animated(bool hide, bool animated);
  // The content always fills the container: the bar lies over it.
  void setTabBarTransparent(bool transparent);
  double tabBarHeight() const { return kTabBarHeight; }

  // QVMainTabBarDelegate.
  std::optional<bool> tabBar_shouldSelectIndex(QVMainTabBar& bar, size_t index) override;
  void tabBar_didSelectIndex(QVMainTabBar& bar, size_t index) override;
  // QVNavigationViewControllerDelegate: no tab switch while a push slides in.
  void navigationControllerWillShowSubController(QVNavigationViewController& navigation) override;
  void navigationControllerDidShowSubController(QVNavigationViewController& navigation) override;

  // ViewController.
  void loadView() override;
  void viewDidLoad() override;
  pf::ui::StatusBarStyle preferredStatusBarStyle() override;
  pf::Ref<pf::ui::ViewController> childViewControllerForStatusBarStyle() override {
    return selectedViewController();
  }
  pf::Ref<pf::ui::ViewController> visibleChildViewController() override {
    return selectedViewController();
  }

 private:
  std::vector<pf::Ref<pf::ui::ViewController>> viewControllers_;
  pf::Ref<pf::ui::View> containerView_;
  pf::Ref<pf::ui::View> transitionView_;
  pf::Ref<QVMainTabBar> tabBar_;
  pf::Array imageArr_;
  bool tabBarTransparent_ = false;
  bool tabBarHidden_ = false;
  size_t selectedIndex_ = 0;
  pf::Weak<QVMainTabBarControllerDelegate> delegate_;
};

namespace UIViewController_QVMainTabBarControllerSupport {
// The main tab bar controller among the controller's parents; null when
// there is none.
QVMainTabBarController* qvMainTabBarController(const pf::ui::ViewController& controller);
}  // namespace UIViewController_QVMainTabBarControllerSupport
