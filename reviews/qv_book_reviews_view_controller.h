// The reviews tab's root screen and its tool bar.
//
// QVBookReviewsViewController shows the bar titled "书评" with the search
// button on its right, a tool bar of three buttons under it ("热门" hot,
// "名家" celebrities, "我的" the user's own page) and the list area below,
// in which the chosen button's screen is shown through a
// QVBookReviewsControllerManager. The hot list opens on the first
// appearance. Each child is made by class name on its button's first choice
// and kept as long as the home; the tool bar stays in front of them.
//
// An upward swipe on the shown list slides the tool bar out of view (0.3 s)
// and the list area up into its place; a downward swipe brings the bar back.
// While the bar is hidden a list switch lays the list area out from y 0.
//
// A button whose screen is not in this build (the person page, until it is
// registered) is not left chosen: the tool bar goes back to the button that
// was chosen before, and the list area keeps its list.
//
// QVBookReviewsToolView is the tool bar: its background strip is cut from
// "BR_HOME_TOOL_BG" at clipTop, the three QVBookReviewsToolButton share the
// width left between 25-point margins, and the indicator "BR_HOME_SELECTED"
// sits under the chosen button: placed at once the first time, slid in
// 0.3 s after. A tap on the chosen button does nothing.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/screens/qv_base_view_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/view.h"
#include "reviews/qv_book_reviews_controller_manager.h"
#include "reviews/qv_scroll_monitor.h"

enum QVBookReviewsToolButtonType : unsigned {
  kQVBookReviewsToolButtonHot = 1,
  kQVBookReviewsToolButtonCelebrity = 2,
  kQVBookReviewsToolButtonPerson = 3,
};

class QVBookReviewsToolButton : public pf::ui::Button {
 public:
  std::string className() const override { return "QVBookReviewsToolButton"; }
  // Title colours, insets and the bold 14-point font.
  bool initWithFrame(const pf::Rect& frame) override;

  unsigned iButtonType() const { return iButtonType_; }
  void setIButtonType(unsigned type) { iButtonType_ = type; }

 private:
  unsigned iButtonType_ = 0;
};

class QVBookReviewsToolView;

class QVBookReviewsToolViewDelegate {
 public:
  virtual ~QVBookReviewsToolViewDelegate() = default;
  // A button that was not chosen has been chosen, by a tap or the program.
  virtual void bookReviewsToolView_withButtonType(QVBookReviewsToolView& view, unsigned type) {}
};

class QVBookReviewsToolView : public pf::ui::View {
 public:
  static constexpr double kToolHeight = 58;
  static constexpr double kClipTop = 64;
  static constexpr double kButtonHeight = 50;
  static constexpr double kMargin = 25;
  static constexpr double kSlideSeconds = 0.3;
  static double toolHeight() { return kToolHeight; }

  std::string className() const override { return "QVBookReviewsToolView"; }
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVBookReviewsToolView> viewWithFrame(const pf::Rect& frame) {
    return pf::make<QVBookReviewsToolView>(&QVBookReviewsToolView::initWithFrame, frame);
  }
  void layoutSubviews() override;

  // As a tap on that type's button would (without sliding the indicator when
  // `animation` is NO); nothing for a type without a button.
  void setButtonSelectedWithButtonType(unsigned type) { setButtonSelectedWithButtonType_animation(type, false); }
  void setButtonSelectedWithButtonType_animation(unsigned type, bool animation);
  void inner_ButtonAction(pf::ui::Control* sender);

  // The button of that type, or null.
  pf::Ref<QVBookReviewsToolButton> buttonWithType(unsigned type) const;
  // The chosen button's type; 0 before any choice.
  unsigned selectedButtonType() const;

  const std::vector<pf::Ref<QVBookReviewsToolButton>>& buttons() const { return buttons_; }
  pf::Weak<QVBookReviewsToolViewDelegate> delegate() const { return delegate_; }
  void setDelegate(const pf::Weak<QVBookReviewsToolViewDelegate>& delegate) { delegate_ = delegate; }
  const pf::Ref<pf::ui::View>& clientView() const { return clientView_; }
  const pf::Ref<pf::ui::ImageView>& backgroundView() const { return backgroundView_; }
  const pf::Ref<pf::ui::ImageView>& selectedView() const { return selectedView_; }
  bool animationMove() const { return animationMove_; }
  double clipTop() const { return clipTop_; }

 private:
  void inner_CreateButtons();

  std::vector<pf::Ref<QVBookReviewsToolButton>> buttons_;
  pf::Weak<QVBookReviewsToolViewDelegate> delegate_;
  pf::Ref<pf::ui::View> clientView_;
  pf::Ref<pf::ui::ImageView> backgroundView_;
  bool animationMove_ = false;
  double clipTop_ = kClipTop;
  pf::Ref<pf::ui::ImageView> selectedView_;
};

class QVBookReviewsViewController : public QVBaseViewController,
                                    public QVBookReviewsToolViewDelegate,
                                    public QVScrollMonitorDelegate {
 public:
  static constexpr const char* kSearchClassName = "QVBookReviewsSearchViewController";
  static constexpr const char* kNavigationBackground = "QV_NAVI_BR_BG";

  std::string className() const override { return "QVBookReviewsViewController"; }
  bool init() override;
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewWillLayoutSubviews() override;
  // The home lays its views out itself.
  void layoutControllerView(const pf::Rect& rect) override {}
  // Pushes the search for the two search styles; the tab bar stays.
  void navigationBarButtonAction(QVNavigationBarButton* button) override;

  void bookReviewsToolView_withButtonType(QVBookReviewsToolView& view, unsigned type) override;
  // 1 hides the tool bar, 2 brings it back, while a list is chosen.
  void scrollMonitor_directionChanged(QVScrollMonitor& monitor, unsigned direction) override;

  // The child of a button type (1 to 3), made on first use and shown in the
  // list area; null for another type or a class not in this build.
  pf::Ref<pf::ui::ViewController> inner_ControllerWithButtonType(unsigned type);
  void inner_SetNavigationBar();

  // The class of each button's child.
  static const char* childClassName(unsigned type);

  unsigned iCurrentButton() const { return iCurrentButton_; }
  const pf::Ref<QVBookReviewsToolView>& iToolView() const { return iToolView_; }
  bool iFirstLoad() const { return iFirstLoad_; }
  const std::map<unsigned, pf::Ref<pf::ui::ViewController>>& iControllers() const { return iControllers_; }
  const pf::Ref<pf::ui::ViewController>& iSelectedViewController() const { return iSelectedViewController_; }
  const pf::Ref<pf::ui::View>& iControllerView() const { return iControllerView_; }
  const pf::Ref<QVBookReviewsControllerManager>& iControllerManager() const { return iControllerManager_; }

 private:
  unsigned iCurrentButton_ = 0;
  pf::Ref<QVBookReviewsToolView> iToolView_;
  bool iFirstLoad_ = false;
  std::map<unsigned, pf::Ref<pf::ui::ViewController>> iControllers_;
  pf::Ref<pf::ui::ViewController> iSelectedViewController_;
  pf::Ref<pf::ui::View> iControllerView_;
  pf::Ref<QVBookReviewsControllerManager> iControllerManager_;
};

void registerBookReviewsHomeClasses();
