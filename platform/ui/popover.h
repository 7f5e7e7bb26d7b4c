// pf::ui::PopoverController: a bubble with an arrow, shown over a window
// and pointing at a rectangle of a view.
//
// The bubble holds the content view at `contentSize`, inset by the theme's
// content insets, and is drawn by its theme: the fill (top to bottom
// colours), a border, rounded corners, an arrow of `arrowHeight` by
// `arrowBase` and an outer shadow. It points at the rectangle from below
// (arrow up) or from above (arrow down), or from a side, among the
// permitted directions: the first of down, up, left, right whose bubble
// fits inside the window less kScreenMargin, else the permitted one with the
// most room. The bubble slides along its edge to stay inside the window;
// the arrow stays on the rectangle.
//
// While shown, a clear view over the whole window catches touches outside
// the bubble: such a tap dismisses it (when the delegate does not object)
// and tells the delegate. Dismissing from code tells no one. Main thread
// only.
#pragma once

#include <optional>

#include "platform/core/geometry.h"
#include "platform/gfx/color.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace pf::ui {

class PopoverController;

enum PopoverArrowDirection : unsigned {
  PopoverArrowDirectionNone = 0,
  PopoverArrowDirectionUp = 1u << 0,
  PopoverArrowDirectionDown = 1u << 1,
  PopoverArrowDirectionLeft = 1u << 2,
  PopoverArrowDirectionRight = 1u << 3,
  PopoverArrowDirectionAny = 0xFu,
};

struct PopoverTheme {
  Ref<gfx::Color> fillTopColor;
  Ref<gfx::Color> fillBottomColor;
  Ref<gfx::Color> borderColor;
  double borderWidth = 1;
  double cornerRadius = 6;
  double arrowHeight = 10;
  double arrowBase = 20;
  EdgeInsets contentInsets{4, 4, 4, 4};
  Ref<gfx::Color> outerShadowColor;
  double outerShadowBlurRadius = 0;
  Size outerShadowOffset{0, 0};
  // The flat look: white fill, grey border, no shadow.
  static PopoverTheme flatTheme();
};

class PopoverControllerDelegate {
 public:
  virtual ~PopoverControllerDelegate() = default;
  virtual std::optional<bool> popoverControllerShouldDismissPopover(PopoverController& popover) {
    return std::nullopt;
  }
  virtual void popoverControllerDidDismissPopover(PopoverController& popover) {}
};

class PopoverController : public Object {
 public:
  static constexpr double kScreenMargin = 10;
  static constexpr double kAnimationDuration = 0.2;

  std::string className() const override { return "PopoverController"; }
  // The content: a view, or a controller whose view is taken when presented.
  bool initWithContentView(const Ref<View>& view);
  bool initWithContentController(const Ref<RootController>& controller);
  ~PopoverController() override;

  Ref<View> contentView() const;
  const Ref<RootController>& contentController() const { return controller_; }
  Size contentSize() const { return contentSize_; }
  void setContentSize(Size size);
  const PopoverTheme& theme() const { return theme_; }
  void setTheme(const PopoverTheme& theme);
  Weak<PopoverControllerDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<PopoverControllerDelegate>& delegate) { delegate_ = delegate; }

  // `rect` in `view`'s coordinates; the view must be in a window.
  void presentPopoverFromRect_inView_permittedArrowDirections_animated(const Rect& rect,
                                                                       const Ref<View>& view,
                                                                       unsigned directions,
                                                                       bool animated);
  void dismissPopoverAnimated(bool animated);
  bool isPopoverVisible() const { return visible_; }
  // The direction of the arrow shown (None while hidden).
  PopoverArrowDirection arrowDirection() const { return arrow_; }
  // The bubble (window coordinates, arrow included, shadow room excluded).
  Rect popoverFrame() const { return visible_ ? bubbleFrame_ : Rect{}; }
  // The view that catches touches over the window (null while hidden).
  const Ref<View>& overlayView() const { return overlay_; }

  // Called by the overlay for a tap outside the bubble.
  void outsideTapped();

 private:
  void place();

  Ref<View> content_;
  Ref<RootController> controller_;
  Size contentSize_{320, 480};
  PopoverTheme theme_ = PopoverTheme::flatTheme();
  Weak<PopoverControllerDelegate> delegate_;
  Weak<View> anchorView_;
  Rect anchorRect_;
  unsigned permitted_ = PopoverArrowDirectionAny;
  PopoverArrowDirection arrow_ = PopoverArrowDirectionNone;
  bool visible_ = false;
  Rect bubbleFrame_;
  Ref<View> overlay_;
  Ref<View> bubble_;
};

}  // namespace pf::ui
