// pf::ui::View: a rectangle of the screen with its subviews.
//
// A view owns a layer (layer.h) and keeps its geometry and look there: frame,
// bounds, center and transform are the layer's, alpha is its opacity. A
// view adds the tree of subviews (mirrored in the layers), layout, drawing
// and touches.
//
// Layout and display are passes of the main loop: setNeedsLayout and
// setNeedsDisplay only mark the view, and one pass per loop turn lays out
// every marked tree (layoutSubviews, parents before children) and then draws
// every marked view (drawRect into the layer's backing store). Marking twice
// in one turn costs one pass. layoutIfNeeded runs the layout at once.
//
// Autoresizing follows the phone: when a view's bounds change size, each
// subview's frame is changed by its autoresizingMask; the change on one axis
// is shared among the flexible parts (left margin, width, right margin) in
// proportion to their sizes, or evenly when those are all 0.
//
// Hit-testing looks at the last subview first and skips views that are
// hidden, do not take touches, or are almost transparent (alpha below
// 0.01); a point outside a view's bounds reaches none of its subviews.
//
// `frame` is observable: setFrame announces "frame" (its value reads as the
// rectangle's text, "{{x, y}, {w, h}}"). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/geometry.h"
#include "platform/core/object.h"
#include "platform/gfx/affine_transform.h"
#include "platform/gfx/color.h"
#include "platform/gfx/context.h"
#include "platform/ui/layer.h"
#include "platform/ui/responder.h"

namespace pf::ui {

class Window;
class Event;
class GestureRecognizer;

enum AutoresizingMask : unsigned {
  ViewAutoresizingNone = 0,
  ViewAutoresizingFlexibleLeftMargin = 1 << 0,
  ViewAutoresizingFlexibleWidth = 1 << 1,
  ViewAutoresizingFlexibleRightMargin = 1 << 2,
  ViewAutoresizingFlexibleTopMargin = 1 << 3,
  ViewAutoresizingFlexibleHeight = 1 << 4,
  ViewAutoresizingFlexibleBottomMargin = 1 << 5,
};

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

// One finger on the screen: where it is in the window and the view it
// started on (set by the window).
struct Touch {
  Point locationInWindow;
  // Where it was at the event before (its own location at Began; set by the
  // window when left as it is).
  std::optional<Point> previousLocationInWindow;
  TouchPhase phase = TouchPhase::Began;
  int tapCount = 1;
  uint64_t identifier = 0;  // the same for one finger from Began to Ended
  double timestamp = 0;     // the event's time (set by the window when 0)
  Weak<View> view;
  Weak<Window> window;
  // Its location in `view`'s coordinates (the window's for null).
  Point locationInView(const View* view) const;
  Point previousLocationInView(const View* view) const;
};

// A touch event: the fingers that changed, sent through Window::sendEvent.
class Event : public Object {
 public:
  std::string className() const override { return "Event"; }
  std::vector<Touch> touches;
  double timestamp = 0;
};

// What a view tells the controller set on it (View::setController) about
// its own life: view controllers answer these to time their appearance and
// layout calls.
class ViewOwner {
 public:
  virtual ~ViewOwner() = default;
  virtual void ownedViewWillMoveToWindow(Window* newWindow) {}
  virtual void ownedViewDidMoveToWindow() {}
  virtual void ownedViewWillLayoutSubviews() {}
  virtual void ownedViewDidLayoutSubviews() {}
};

enum class StatusBarStyle;  // window.h

class View : public Responder {
 public:
  ~View() override;
  std::string className() const override { return "View"; }
  bool init() override { return initWithFrame(Rect{}); }
  virtual bool initWithFrame(const Rect& frame);
  static Ref<View> viewWithFrame(const Rect& frame) {
    return make<View>(&View::initWithFrame, frame);
  }

  const Ref<Layer>& layer() const { return layer_; }

  // -- Geometry (all stored in the layer).
  Rect frame() const { return layer_->frame(); }
  void setFrame(const Rect& frame);
  Rect bounds() const { return layer_->bounds(); }
  void setBounds(const Rect& bounds);
  Point center() const { return layer_->position(); }
  void setCenter(Point center);
  const gfx::AffineTransform& transform() const { return layer_->affineTransform(); }
  void setTransform(const gfx::AffineTransform& transform);

  // -- Look.
  double alpha() const { return layer_->opacity(); }
  void setAlpha(double alpha) { layer_->setOpacity(alpha); }
  bool isHidden() const { return layer_->isHidden(); }
  void setHidden(bool hidden) { layer_->setHidden(hidden); }
  const Ref<gfx::Color>& backgroundColor() const { return layer_->backgroundColor(); }
  void setBackgroundColor(const Ref<gfx::Color>& color) { layer_->setBackgroundColor(color); }
  bool clipsToBounds() const { return layer_->masksToBounds(); }
  void setClipsToBounds(bool clips) { layer_->setMasksToBounds(clips); }
  ContentMode contentMode() const { return contentMode_; }
  void setContentMode(ContentMode mode);
  bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
  int64_t tag() const { return tag_; }
  void setTag(int64_t tag) { tag_ = tag; }
  // A view with exclusive touch takes a finger only while no other finger is
  // down in its window, and while it holds one no other view takes a new
  // finger (two buttons pressed at once would both act).
  bool isExclusiveTouch() const { return exclusiveTouch_; }
  void setExclusiveTouch(bool exclusive) { exclusiveTouch_ = exclusive; }

  // -- Tree.
  View* superview() const { return superview_; }
  const std::vector<Ref<View>>& subviews() const { return subviews_; }
  // The window at the root of the tree; null when the tree has none.
  Ref<Window> window() const;
  // Adds on top (last). A view in another superview moves here; one already
  // here moves to the top without move calls. The view itself or one of its
  // ancestors is refused with a log line (false).
  bool addSubview(const Ref<View>& view);
  bool insertSubview_atIndex(const Ref<View>& view, size_t index);
  bool insertSubview_belowSubview(const Ref<View>& view, const Ref<View>& sibling);
  bool insertSubview_aboveSubview(const Ref<View>& view, const Ref<View>& sibling);
  void removeFromSuperview();
  void bringSubviewToFront(const Ref<View>& view);
  void sendSubviewToBack(const Ref<View>& view);
  // This view or the first of its descendants (depth first) with the tag.
  Ref<View> viewWithTag(int64_t tag);
  bool isDescendantOfView(const View* view) const;

  // Called around a move, for subclasses: the superview's calls go to the
  // moving view, the window's to it and every view below it.
  virtual void willMoveToSuperview(View* newSuperview) {}
  virtual void didMoveToSuperview() {}
  virtual void willMoveToWindow(Window* newWindow) {}
  virtual void didMoveToWindow() {}
  virtual void didAddSubview(View* subview) {}

  // A view laid straight on a window, over the screens of its controllers
  // (a full-window guide), answers the status bar's text it wants while it
  // lies above the controller that decides; nothing by default. Such a view
  // asks for a new decision as it comes and goes
  // (ViewController::setNeedsStatusBarAppearanceUpdate).
  virtual std::optional<StatusBarStyle> statusBarStyleOverScreens() const { return std::nullopt; }
  virtual void willRemoveSubview(View* subview) {}

  // -- Coordinates. A null view means the window (the root of the tree).
  Point convertPoint_toView(Point p, const View* view) const;
  Point convertPoint_fromView(Point p, const View* view) const;
  Rect convertRect_toView(const Rect& r, const View* view) const;
  Rect convertRect_fromView(const Rect& r, const View* view) const;

  // -- Autoresizing.
  unsigned autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
  bool autoresizesSubviews() const { return autoresizesSubviews_; }
  void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }

  // -- Layout.
  void setNeedsLayout();
  bool needsLayout() const { return needsLayout_; }
  // Lays out this view (when marked) and its marked descendants now.
  void layoutIfNeeded();
  // What the update pass lays out of a view while nothing within its bounds
  // can show (it or a view above it hidden or transparent, out of every
  // window, or wholly outside its window): everything (the default); only
  // the view itself, its subviews once it may show; or nothing until it may
  // show. For views built ahead of being shown (bars that come up on a tap,
  // a panel parked off the screen), whose subviews lie within their bounds.
  // What is left is laid out by the first pass after it may show, before it
  // is drawn; layoutIfNeeded still lays out all.
  enum class UnseenLayout { All, OwnOnly, None };
  void setUnseenLayout(UnseenLayout what);
  UnseenLayout unseenLayout() const { return unseenLayout_; }
  // Places the subviews; nothing by default.
  virtual void layoutSubviews() {}
  // The size the view would like within `size`; its current size by default.
  virtual Size sizeThatFits(Size size) const;
  void sizeToFit();

  // -- Drawing.
  void setNeedsDisplay() { layer_->setNeedsDisplay(); }
  void setNeedsDisplayInRect(const Rect& rect);
  // Draws the view's picture into the current context (gfx::getCurrentContext),
  // in bounds coordinates. A view that does not override it has no backing
  // store (so an override does not call this one).
  virtual void drawRect(const Rect& rect);

  // -- Touches.
  // The deepest view under `point` (in this view's coordinates) that takes
  // touches, or null.
  virtual Ref<View> hitTest_withEvent(Point point, const Event* event);
  virtual bool pointInside_withEvent(Point point, const Event* event) const;
  // Touches the view does not handle go to the next responder (Responder).

  // -- Responder chain: the controller, when set, comes right after the view.
  Responder* nextResponder() const override;
  Ref<Window> responderWindow() const override { return window(); }
  // The responder that sits between this view and its superview (a view's
  // controller); held weakly, as the controller owns the view.
  Ref<Responder> controller() const { return controller_.lock(); }
  void setController(const Ref<Responder>& controller) { controller_ = controller; }

  // -- Gesture recognizers: they see the touches of this view and of its
  // subviews before the views do. The view holds them; each holds its view
  // weakly.
  const std::vector<Ref<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }
  void addGestureRecognizer(const Ref<GestureRecognizer>& recognizer);
  void removeGestureRecognizer(const Ref<GestureRecognizer>& recognizer);
  // Whether a recognizer may begin on this view; yes by default.
  virtual bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) { return true; }

  // -- Animation blocks (animation.h). Changes of frame, bounds, center,
  // transform and alpha made inside `animations` animate over `duration`
  // after `delay` (the model values change at once); `completion` comes
  // later from the clock: YES when every animation the block made ran to
  // its end, NO when one was removed or replaced first. A block that changes
  // nothing still calls it after the duration. Options: ViewAnimationOptions.
  static void animateWithDuration_delay_options_animations_completion(
      double duration, double delay, unsigned options, const std::function<void()>& animations,
      const std::function<void(bool)>& completion);
  static void animateWithDuration_animations_completion(double duration,
                                                        const std::function<void()>& animations,
                                                        const std::function<void(bool)>& completion);
  static void animateWithDuration_animations(double duration, const std::function<void()>& animations);
  static void performWithoutAnimation(const std::function<void()>& changes);
  // The animation a change of `key` on the view's layer makes: one only
  // inside an animation block.
  virtual Ref<Animation> actionForLayer_forKey(Layer& layer, std::string_view key);

  // Key-value coding of "frame" (its text).
  bool valueForUndefinedKey(std::string_view key, Value* out) const override;

  // Internal, for the layout pass and the layer.
  bool subtreeNeedsLayout() const { return subtreeNeedsLayout_; }
  // The pass's layout: as layoutIfNeeded, but what a view leaves while
  // unseen (setUnseenLayout) stays marked and the view is handed to `park`.
  void layoutForPass(const std::function<void(View&)>& park);
  // Marks the way from the window down to this view again, so the next
  // pass reaches the subviews it left.
  void remarkForLayout();

 protected:
  // Makes the view's layer; a view class with a layer of its own kind
  // overrides it.
  virtual Ref<Layer> makeLayer() const { return Layer::layer(); }
  // The size of the bounds changed from `old`.
  virtual void boundsSizeChanged(Size old);

 private:
  friend class Layer;
  bool canAdopt(const View* view) const;
  // The controller set on the view when it follows the view's life.
  Ref<Responder> owner(ViewOwner** hooks) const;
  void insertAt(const Ref<View>& view, size_t index);
  void detachFromSuperview(bool notifySuperview);
  void resizeSubviewsFrom(Size old);
  void resizeWithOldSuperviewSize(Size old, Size now);
  void sizeMayHaveChanged(Size old);
  void layoutMarked(const std::function<void(View&)>* park);

  Ref<Layer> layer_;
  Weak<Responder> controller_;
  std::vector<Ref<GestureRecognizer>> recognizers_;
  View* superview_ = nullptr;  // the superview owns this view
  std::vector<Ref<View>> subviews_;
  ContentMode contentMode_ = ContentMode::ScaleToFill;
  bool userInteractionEnabled_ = true;
  int64_t tag_ = 0;
  unsigned autoresizingMask_ = ViewAutoresizingNone;
  bool exclusiveTouch_ = false;
  bool autoresizesSubviews_ = true;
  bool needsLayout_ = true;
  bool subtreeNeedsLayout_ = true;
  UnseenLayout unseenLayout_ = UnseenLayout::All;
};

// Registers the classes of this module (views, layers) with the class registry.
void registerUiClasses();

}  // namespace pf::ui
