/*
 * Runs the reviews home: a choice on the tool bar becomes a child screen in the list area. A tap
 * and a choice made by the program both go through the button's touch event to inner_ButtonAction,
 * which updates the selection and the indicator and then tells the home. The home lays out the
 * list area, takes the child from its map or makes it by class name, and hands it to the
 * controller manager. Swipes on a list come back through the scroll monitor and move the bar and
 * the area together. viewDidLoad has to build these parts before viewDidAppear makes the first
 * choice.
 */
#include "reviews/qv_book_reviews_view_controller.h"

#include <cmath>

#include "app/frame/qv_controller_manager.h"
#include "app/frame/qv_navigation_view_controller.h"
#include "foundation/qv_bar_appearance.h"
#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/core/class_registry.h"
#include "platform/core/class_registry_marks.h"
#include "platform/core/logger.h"
#include "platform/gfx/color.h"
#include "platform/runtime/main_loop.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"
#include "reviews/qv_book_reviews_hot_view_controller.h"
#include "reviews/qv_book_reviews_sub_base_view_controller.h"

using pf::makeRect;
using pf::Rect;
namespace ui = pf::ui;

namespace {

constexpr const char* kLog = "QVBookReviewsViewController";
constexpr const char* kTitle = "书评";

// One row ties a button to the screen it opens. The tool bar reads the titles and pictures, the
// home reads the class names, and the type is the key they share.
struct ToolButtonSpec {
  unsigned type;
  const char* title;
  const char* normalImage;
  const char* selectedImage;
  const char* childClass;
};

// The row order is the order of the buttons from left to right. layoutSubviews divides the free
// width by two gaps, so it counts on exactly three rows.
constexpr ToolButtonSpec kToolButtons[] = {
    {kQVBookReviewsToolButtonHot, "热门", "BR_HOT_NORMAL", "BR_HOT_SELECTED", "QVBookReviewsHotViewController"},
    {kQVBookReviewsToolButtonCelebrity, "名家", "BR_CELEBRITY_NORMAL", "BR_CELEBRITY_SELECTED",
     "QVBookReviewsCelebrityViewController"},
    {kQVBookReviewsToolButtonPerson, "我的", "BR_PERSON_NORMAL", "BR_PERSON_SELECTED",
     "QVBookReviewsPersonContainerViewController"},
};

// Null means that no button has this type; the home uses that to turn away values such as 0, its
// state before any choice.
const ToolButtonSpec* toolButtonSpec(unsigned type) {
  for (const ToolButtonSpec& spec : kToolButtons) {
    if (spec.type == type) return &spec;
  }
  return nullptr;
}

}  // namespace

// -- Tool button.

bool QVBookReviewsToolButton::initWithFrame(const Rect& frame) {
  if (!Button::initWithFrame(frame)) return false;
  setTitleColor_forState(QVColorFromHexString(std::string("#b7ffea")), ui::ControlStateSelected);
  setTitleColor_forState(QVColorFromHexString(std::string("#ffffff")), ui::ControlStateNormal);
  setTitleEdgeInsets(pf::EdgeInsets{4, 6, 0, 0});
  setImageEdgeInsets(pf::EdgeInsets{0, -4, 0, 0});
  titleLabel()->setFont(QVFont::boldSystemFontOfSize(14));
  return true;
}

// -- Tool bar.

bool QVBookReviewsToolView::initWithFrame(const Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  // False makes the first choice put the indicator straight on its button; inner_ButtonAction then
  // turns the flag on for later taps.
  animationMove_ = false;
  clipTop_ = kClipTop;
  backgroundView_ = ui::ImageView::imageViewWithImage(nullptr);
  if (auto picture = QVUtility::imageNamed("BR_HOME_TOOL_BG")) {
    // The strip runs from y 64 to y 122 of the picture (64 + 58) over its full width. Without the
    // picture the view stays empty and layoutSubviews gives it an empty frame.
    backgroundView_->setImage(
        QVCropImage(picture, makeRect(0, clipTop_, picture->size().width, kToolHeight)));
  }
  addSubview(backgroundView_);
  clientView_ = pf::make<ui::View>(&ui::View::initWithFrame, frame);
  clientView_->setClipsToBounds(true);
  addSubview(clientView_);
  setBackgroundColor(pf::gfx::Color::clearColor());
  selectedView_ = ui::ImageView::imageViewWithImage(QVUtility::imageNamed("BR_HOME_SELECTED"));
  // No button is chosen yet, so the indicator has no size until inner_ButtonAction gives it one.
  selectedView_->setFrame(Rect{});
  // Added before the buttons are made, so the indicator lies behind their titles and images.
  clientView_->addSubview(selectedView_);
  inner_CreateButtons();
  return true;
}

void QVBookReviewsToolView::inner_CreateButtons() {
  // The old buttons leave the client view first; clearing the vector alone would leave them on
  // screen beneath the new ones.
  for (const auto& button : buttons_) button->removeFromSuperview();
  buttons_.clear();
  for (const ToolButtonSpec& spec : kToolButtons) {
    auto button = pf::make<QVBookReviewsToolButton>(&QVBookReviewsToolButton::initWithFrame, Rect{});
    button->setIButtonType(spec.type);
    button->setTitle_forState(pf::String(spec.title), ui::ControlStateNormal);
    button->setImage_forState(QVUtility::imageNamed(spec.normalImage), ui::ControlStateNormal);
    button->setImage_forState(QVUtility::imageNamed(spec.selectedImage), ui::ControlStateSelected);
    buttons_.push_back(button);
    button->addTarget_action_forControlEvents(self(), ui::Action(&QVBookReviewsToolView::inner_ButtonAction),
                                              ui::ControlEventTouchUpInside);
    clientView_->addSubview(button);
  }
}

void QVBookReviewsToolView::layoutSubviews() {
  View::layoutSubviews();
  const Rect bar = bounds();
  std::vector<double> widths;
  double total = 0;
  for (const auto& button : buttons_) {
    // The width follows the normal title plus 41 points, so a title 28 points wide gives a button
    // of 69.
    const double width =
        QVSingleLineTextSize(button->titleForState(ui::ControlStateNormal), button->titleLabel()->font()).width + 8 +
        33;
    widths.push_back(width);
    total += width;
  }
  // The free width is shared by the two gaps, rounded up.
  const double gap = std::ceil((bar.width() - 2 * kMargin - total) / 2);
  // With a 320-point bar and three buttons of 69, the free width is 320 - 50 - 207 = 63 and each
  // gap is 32. The buttons start at 25, 126 and 227, and the last one ends at 296, a point past
  // the margin.
  double x = kMargin;
  for (size_t i = 0; i < buttons_.size(); ++i) {
    buttons_[i]->setFrame(makeRect(x, (bar.height() - kButtonHeight) / 2, widths[i], kButtonHeight));
    x += widths[i] + gap;
  }
  clientView_->setFrame(makeRect(0, 0, bar.width(), bar.height()));
  // The strip keeps the picture's own size and is not stretched to the bar.
  const auto& picture = backgroundView_->image();
  backgroundView_->setFrame(picture ? Rect{{0, 0}, picture->size()} : Rect{});
}

pf::Ref<QVBookReviewsToolButton> QVBookReviewsToolView::buttonWithType(unsigned type) const {
  for (const auto& button : buttons_) {
    if (button->iButtonType() == type) return button;
  }
  return nullptr;
}

// inner_ButtonAction leaves one button selected at a time, so the first match is the answer.
unsigned QVBookReviewsToolView::selectedButtonType() const {
  for (const auto& button : buttons_) {
    if (button->isSelected()) return button->iButtonType();
  }
  return 0;
}

void QVBookReviewsToolView::setButtonSelectedWithButtonType_animation(unsigned type, bool animation) {
  // Stored before the event is sent, because inner_ButtonAction reads the flag while handling it.
  animationMove_ = animation;
  if (auto button = buttonWithType(type)) button->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
}

void QVBookReviewsToolView::inner_ButtonAction(ui::Control* sender) {
  auto* chosen = dynamic_cast<QVBookReviewsToolButton*>(sender);
  // A choice is reported once: without the test for the selected state, a second tap would make
  // the home push the same child again.
  if (chosen == nullptr || chosen->isSelected()) return;
  // A choice made before the bar was first laid out places the indicator
  // on the button's real place.
  layoutIfNeeded();
  // The selection changes before the delegate is told, because the home may choose another button
  // from inside that call. By then the earlier button is no longer selected, so the nested choice
  // is not turned away.
  for (const auto& button : buttons_) button->setSelected(button.get() == chosen);
  const auto& picture = selectedView_->image();
  const pf::Size size = picture ? picture->size() : pf::Size{};
  const pf::Point centre = chosen->center();
  if (animationMove_) {
    pf::Ref<ui::ImageView> indicator = selectedView_;
    ui::View::animateWithDuration_animations(kSlideSeconds, [indicator, size, centre] {
      // Only the size is set here, with the origin kept; the centre set next is what moves the
      // indicator to the button.
      indicator->setFrame(Rect{indicator->frame().origin, size});
      indicator->setCenter(centre);
    });
  } else {
    selectedView_->setFrame(Rect{chosen->frame().origin, size});
    selectedView_->setCenter(centre);
    animationMove_ = true;
  }
  if (auto delegate = delegate_.lock()) delegate->bookReviewsToolView_withButtonType(*this, chosen->iButtonType());
}

// -- Home.

const char* QVBookReviewsViewController::childClassName(unsigned type) {
  const ToolButtonSpec* spec = toolButtonSpec(type);
  return spec ? spec->childClass : nullptr;
}

bool QVBookReviewsViewController::init() {
  if (!QVBaseViewController::init()) return false;
  // With no edges extended, the view starts below the navigation bar, so a tool bar at y 0 is not
  // covered by it.
  if (QVIsIOS7OrLater()) setEdgesForExtendedLayout(0);
  return true;
}

void QVBookReviewsViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  // Despite its name, this turns true once the first appearance has chosen the hot list.
  iFirstLoad_ = false;
  view()->setBackgroundColor(pf::gfx::Color::whiteColor());
  // The tool bar slid away above stays out of sight under the navigation bar.
  view()->setClipsToBounds(true);
  navigationItem()->setTitle(pf::String(kTitle));
  // Only this navigation class has the drag-back switch; under another one the cast gives null and
  // the step is skipped.
  if (auto* navigation = dynamic_cast<QVNavigationViewController*>(navigationController()))
    navigation->setICanDragBack(true);
  setRightButton(QVNavigationBarButtonStyleSearchWhite);

  if (!iControllerView_) {
    iControllerView_ = pf::make<ui::View>(&ui::View::initWithFrame, Rect{});
    iControllerView_->setClipsToBounds(false);
  }
  if (!iToolView_) {
    iToolView_ = QVBookReviewsToolView::viewWithFrame(Rect{});
    // The home owns the tool bar, so the way back is weak; a strong reference would keep both
    // alive.
    iToolView_->setDelegate(pf::Weak<QVBookReviewsToolViewDelegate>(self<QVBookReviewsViewController>()));
  }
  iControllers_.clear();
  view()->addSubview(iToolView_);
  // Added last, the list area lies over the tool bar at first; inner_ControllerWithButtonType
  // brings the bar to the front once a child is shown.
  view()->addSubview(iControllerView_);

  Rect content = subViewFrame();
  content.size.height -= tabBarHeight();
  iToolView_->setFrame(makeRect(0, 0, content.width(), QVBookReviewsToolView::kToolHeight));
  // For a content height of 504 and a tab bar of 49, 455 points remain; the tool bar takes 58 and
  // the list area gets 397.
  const double below = iToolView_->frame().maxY();
  iControllerView_->setFrame(makeRect(0, below, content.width(), content.height() - below));

  iControllerManager_ =
      pf::make<QVBookReviewsControllerManager>(&QVBookReviewsControllerManager::initWithContainer, iControllerView_);
  inner_SetNavigationBar();
}

void QVBookReviewsViewController::viewDidAppear(bool animated) {
  QVBaseViewController::viewDidAppear(animated);
  // Screens pushed on the same navigation controller share its bar and may restyle it, so the look
  // is set again at each appearance.
  inner_SetNavigationBar();
  if (iFirstLoad_) return;
  iFirstLoad_ = true;
  // The event is handled within this call, so the hot child has been made and handed to the
  // manager when it returns.
  iToolView_->setButtonSelectedWithButtonType(kQVBookReviewsToolButtonHot);
}

void QVBookReviewsViewController::viewWillLayoutSubviews() {
  QVBaseViewController::viewWillLayoutSubviews();
  resetFrame();
}

void QVBookReviewsViewController::inner_SetNavigationBar() {
  auto* navigation = navigationController();
  if (navigation == nullptr) return;
  auto look = pf::make<QVBarAppearance>();
  QVSetNavigationBarBackground(look, QVUtility::imageNamed(kNavigationBackground));
  QVSetNavigationBarTitleColor(look, pf::gfx::Color::whiteColor());
  const auto& bar = navigation->navigationBar();
  bar->setBackgroundImage_forBarMetrics(look->backgroundImage(), ui::BarMetrics::Default);
  bar->setShadowImage(look->shadowImage());
  pf::gfx::TextAttributes title;
  title.font = look->titleTextAttributes().font;
  title.foregroundColor = look->titleTextAttributes().textColor;
  bar->setTitleTextAttributes(title);
}

void QVBookReviewsViewController::navigationBarButtonAction(QVNavigationBarButton* button) {
  const unsigned style = button ? button->style() : 0;
  if (style != QVNavigationBarButtonStyleSearchGreen && style != QVNavigationBarButtonStyleSearchWhite) return;
  // The search is looked up by name at each press, so a class registered later is found without
  // reopening the home.
  auto search = QVControllerManager::shareManager()->controllerWithClassName(kSearchClassName);
  if (!search) {
    pf::logInfo(kLog, "no review search in this build");
    return;
  }
  search->setHidesBottomBarWhenPushed(false);
  QVControllerManager::shareManager()->navigateTo_parent(search, self<ui::ViewController>());
}

void QVBookReviewsViewController::bookReviewsToolView_withButtonType(QVBookReviewsToolView&, unsigned type) {
  // Kept for the way back. If 1 is chosen and 3 has no class, this call holds previous 1, gets no
  // child and chooses 1 again, which enters this method a second time and shows the hot list. On
  // the very first choice previous is 0, which has no button to return to.
  const unsigned previous = iCurrentButton_;
  iCurrentButton_ = type;
  if (!toolButtonSpec(type)) return;
  const Rect sub = subViewFrame();
  // Follows the bar's present place: y 0 puts the area at 58, and a hidden bar at -58 puts it at
  // 0.
  const double below = iToolView_->frame().minY() + QVBookReviewsToolView::kToolHeight;
  iControllerView_->setFrame(makeRect(0, below, sub.width(), sub.height() - tabBarHeight() - below));
  iSelectedViewController_ = inner_ControllerWithButtonType(type);
  // A list this build cannot make is not left chosen over the one shown.
  if (!iSelectedViewController_ && toolButtonSpec(previous) && previous != type)
    iToolView_->setButtonSelectedWithButtonType_animation(previous, true);
}

pf::Ref<ui::ViewController> QVBookReviewsViewController::inner_ControllerWithButtonType(unsigned type) {
  const char* name = childClassName(type);
  if (name == nullptr) return nullptr;
  pf::Ref<ui::ViewController> child;
  if (auto found = iControllers_.find(type); found != iControllers_.end()) {
    child = found->second;
  } else {
    child = QVControllerManager::shareManager()->controllerWithClassName(name);
    if (!child) {
      // Nothing is stored for a missing class, so the next choice of this button tries the name
      // again.
      pf::logInfo(kLog, "no %@ in this build", name);
      return nullptr;
    }
    // Only screens built on the shared list class report swipes; another child is shown without
    // moving the tool bar.
    if (auto list = std::dynamic_pointer_cast<QVBookReviewsSubBaseViewController>(child))
      list->setIScrollMonitorDelegate(pf::Weak<QVScrollMonitorDelegate>(self<QVBookReviewsViewController>()));
    iControllers_[type] = child;
    addChildViewController(child);
    // The list follows the list area as the tool bar comes and goes.
    child->view()->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
  }
  // The delayed block below may have hidden this child while another one covered it, so it is
  // shown again before the push.
  child->view()->setHidden(false);
  iControllerManager_->pushController_withIndex(child, type);
  view()->bringSubviewToFront(iToolView_);
  // The lists the chosen one covers (or that slid away) are hidden once the
  // slide is over, so none of their controls lies under it.
  pf::Weak<QVBookReviewsViewController> weak = weakSelf<QVBookReviewsViewController>();
  // The weak reference lets the home go while the block waits. After quick taps on 2 and then 1,
  // the block for 2 finds button 1 current and does nothing, and the block for 1 hides the other
  // lists.
  pf::MainLoop::main().schedule(QVBookReviewsControllerManager::kSlideSeconds + 0.05, [weak, type] {
    auto home = weak.lock();
    if (!home || home->iCurrentButton_ != type) return;
    for (const auto& [other, controller] : home->iControllers_) {
      // Asking an unloaded controller for its view would load it just to hide it.
      if (controller->isViewLoaded()) controller->view()->setHidden(other != type);
    }
  });
  return child;
}

void QVBookReviewsViewController::scrollMonitor_directionChanged(QVScrollMonitor&, unsigned direction) {
  if (!toolButtonSpec(iCurrentButton_)) return;
  if (direction != QVScrollMonitor::kUp && direction != QVScrollMonitor::kDown) return;
  const double height = QVBookReviewsToolView::kToolHeight;
  const Rect sub = subViewFrame();
  const double tabBar = tabBarHeight();
  const double width = view()->frame().width();
  // The frames below are fixed end positions, not steps from the present ones, so repeated swipes
  // in one direction leave the bar where it is.
  const bool hide = direction == QVScrollMonitor::kUp;
  pf::Ref<QVBookReviewsToolView> tool = iToolView_;
  pf::Ref<ui::View> area = iControllerView_;
  ui::View::animateWithDuration_animations_completion(
      QVBookReviewsToolView::kSlideSeconds,
      [=] {
        tool->setFrame(makeRect(0, hide ? -height : 0, width, height));
        area->setFrame(makeRect(sub.minX(), hide ? 0 : height, sub.width(), sub.height() - tabBar));
      },
      [](bool) {});
}

void registerBookReviewsHomeClasses() {
  static pf::RegistrationOnce once;
  once([] {
    // The home makes its lists by class name, so their classes are registered along with its own.
    registerBookReviewsHomeListClasses();
    pf::ClassBuilder<QVBookReviewsViewController, QVBaseViewController>("QVBookReviewsViewController").commit();
  });
}
