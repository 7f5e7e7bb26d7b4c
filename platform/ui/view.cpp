/*
 * Implements the base view: a tree of views kept in step with a tree of layers, and the geometry,
 * layout, hit testing and responder lookup that work on it. Frame, bounds and transform live in
 * the layer, while the view keeps its subview list, a raw pointer to its superview and its layout
 * marks. The other insertion methods end in insertSubview_atIndex, which like removeFromSuperview
 * announces a move, changes both trees and then reports it. setNeedsLayout marks the path up to
 * the root, and layoutMarked later follows the marks down. initWithFrame must succeed first,
 * because the other methods use the layer without checking it.
 */
#include "platform/ui/view.h"

#include <algorithm>

#include "platform/core/class_registry.h"
#include "platform/core/logger.h"
#include "platform/ui/animation.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/render.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace pf::ui {

namespace detail {
// Raised by View::drawRect, which draws nothing. An override that does not call the base version
// leaves it alone, and each thread has its own flag.
extern thread_local bool drewNothing;
}

namespace {

constexpr const char* kLog = "ui";

// Calls `f` on `view` and every view below it, parents first.
template <class F>
void forEachInTree(View& view, const F& f) {
  f(view);
  // Copied after `f` has run on the parent, so subviews added by that call are visited too. The
  // copy also keeps each subview alive during the walk.
  const auto subviews = view.subviews();  // a call may change the list
  for (const auto& sub : subviews) forEachInTree(*sub, f);
}

}  // namespace

// A null view stands for window coordinates, both as the argument here and in the call to
// convertPoint_fromView.
Point Touch::locationInView(const View* v) const {
  return v == nullptr ? locationInWindow : v->convertPoint_fromView(locationInWindow, nullptr);
}

Point Touch::previousLocationInView(const View* v) const {
  // A touch without a previous place reports the present one, so the movement between the two is
  // zero.
  const Point p = previousLocationInWindow.value_or(locationInWindow);
  return v == nullptr ? p : v->convertPoint_fromView(p, nullptr);
}

namespace {
// A first responder that leaves its window stops being first responder: it
// is asked as usual (so it can tidy up), and taken off even if it refuses.
void resignIfLeaving(View& view, const Ref<Window>& oldWindow) {
  if (!oldWindow || oldWindow->firstResponder().get() != &view) return;
  view.resignFirstResponder();
  // Tested again because resignFirstResponder may already have cleared the role or passed it to
  // another view.
  if (oldWindow->firstResponder().get() == &view) oldWindow->setFirstResponder(nullptr);
}
}  // namespace

View::~View() {
  // A subview held elsewhere can outlive this view, and its raw pointer would then dangle.
  for (auto& sub : subviews_) sub->superview_ = nullptr;
}

bool View::initWithFrame(const Rect& frame) {
  layer_ = makeLayer();
  if (!layer_) return false;
  // self needs an object that a Ref already owns, so this step belongs here and not in a
  // constructor.
  layer_->attachToView(self<View>());
  layer_->setFrame(frame);
  return true;
}

// ---------------------------------------------------------------------------
// Geometry

void View::setFrame(const Rect& frame) {
  // An unchanged frame sends no notifications. The two calls below must enclose the change, so
  // that observers can be told of the value before and after it.
  if (frame == layer_->frame()) return;
  willChangeValueForKey("frame");
  layer_->setFrame(frame);
  didChangeValueForKey("frame");
}

void View::setBounds(const Rect& bounds) { layer_->setBounds(bounds); }
void View::setCenter(Point center) { layer_->setPosition(center); }
void View::setTransform(const gfx::AffineTransform& transform) {
  layer_->setAffineTransform(transform);
}

void View::setContentMode(ContentMode mode) {
  contentMode_ = mode;
  layer_->setContentsGravity(mode);
}

bool View::valueForUndefinedKey(std::string_view key, Value* out) const {
  if (key == "frame") {
    // A null `out` only asks whether the key exists. The frame is given as text.
    if (out != nullptr) *out = Value(describe(frame()));
    return true;
  }
  return Object::valueForUndefinedKey(key, out);
}

void View::boundsSizeChanged(Size old) {
  // The masks are applied first and layout is only marked, so a later layoutSubviews has the last
  // word on the frames.
  if (autoresizesSubviews_) resizeSubviewsFrom(old);
  setNeedsLayout();
}

void View::resizeSubviewsFrom(Size old) {
  const Size now = bounds().size;
  const auto subviews = subviews_;
  for (const auto& sub : subviews) sub->resizeWithOldSuperviewSize(old, now);
}

namespace {

// One axis of autoresizing: the change of the superview's size shared among
// the flexible parts in proportion to their sizes (evenly when all are 0).
void resizeAxis(double& origin, double& size, double oldSuper, double newSuper, bool flexLead,
                bool flexSize, bool flexTrail) {
  // Say the superview grows from 100 to 150 around a view at 10 with size 60, which leaves 30
  // behind it. With both margins flexible the sum is 40, so the lead takes 50 x 10 / 40 = 12.5:
  // the origin becomes 22.5, the size stays 60 and 67.5 is left behind.
  const double delta = newSuper - oldSuper;
  const int count = int(flexLead) + int(flexSize) + int(flexTrail);
  // With no flexible part, origin and size stay and the trailing margin takes up the whole change.
  if (delta == 0 || count == 0) return;
  const double lead = origin, trail = oldSuper - origin - size;
  const double sum = (flexLead ? lead : 0) + (flexSize ? size : 0) + (flexTrail ? trail : 0);
  auto share = [&](bool flexible, double part) {
    if (!flexible) return 0.0;
    return sum != 0 ? delta * part / sum : delta / count;
  };
  const double leadShare = share(flexLead, lead);
  const double sizeShare = share(flexSize, size);
  // The trailing share needs no step of its own: it is whatever origin and size leave over.
  origin += leadShare;
  size = std::max(0.0, size + sizeShare);
}

}  // namespace

void View::resizeWithOldSuperviewSize(Size old, Size now) {
  const unsigned m = autoresizingMask_;
  if (m == ViewAutoresizingNone) return;
  Rect f = frame();
  resizeAxis(f.origin.x, f.size.width, old.width, now.width, m & ViewAutoresizingFlexibleLeftMargin,
             m & ViewAutoresizingFlexibleWidth, m & ViewAutoresizingFlexibleRightMargin);
  resizeAxis(f.origin.y, f.size.height, old.height, now.height,
             m & ViewAutoresizingFlexibleTopMargin, m & ViewAutoresizingFlexibleHeight,
             m & ViewAutoresizingFlexibleBottomMargin);
  const gfx::AffineTransform& t = transform();
  // A rotated or skewed view, or one with a zero scale that could not be divided by below, takes
  // the new frame directly.
  if (t.isIdentity() || t.b != 0 || t.c != 0 || t.a == 0 || t.d == 0) {
    setFrame(f);
    return;
  }
  // A scaled view keeps its scale: its centre moves with the frame and its
  // bounds take the size change unscaled.
  const Rect before = frame();
  const Point c = center();
  // The centre moves by the shift of the left edge plus half the growth. At scale 2 with bounds 50
  // wide, a frame growing from 100 to 120 with its left edge fixed moves the centre by 10 and
  // makes the bounds 50 + 20 / 2 = 60.
  setCenter(Point{c.x + (f.minX() - before.minX()) + (f.width() - before.width()) / 2,
                  c.y + (f.minY() - before.minY()) + (f.height() - before.height()) / 2});
  if (f.size != before.size) {
    const Rect b = bounds();
    // Absolute scales let a mirrored view, whose scale is negative, grow in the same direction as
    // its frame.
    setBounds(Rect{b.origin, Size{std::max(0.0, b.width() + (f.width() - before.width()) / std::abs(t.a)),
                                  std::max(0.0, b.height() + (f.height() - before.height()) / std::abs(t.d))}});
  }
}

// ---------------------------------------------------------------------------
// Tree

Ref<Window> View::window() const {
  // The window is found by climbing to the root on each call, not from a stored pointer. A tree
  // whose root is a plain view has none, and a window answers itself.
  const View* v = this;
  while (v->superview_ != nullptr) v = v->superview_;
  const auto* w = dynamic_cast<const Window*>(v);
  if (w == nullptr) return nullptr;
  // A window being destroyed takes its views with it; those asking on the
  // way out (a controller clearing a footer) find no window.
  auto strong = std::const_pointer_cast<Object>(w->weak_from_this().lock());
  return std::static_pointer_cast<Window>(strong);
}

// A view counts as its own descendant, and null is never found.
bool View::isDescendantOfView(const View* view) const {
  for (const View* v = this; v != nullptr; v = v->superview_) {
    if (v == view) return true;
  }
  return false;
}

// Asks whether the newcomer is this view or one of its ancestors. Adopting it would close a loop,
// and the climbs along superview_ would not end.
bool View::canAdopt(const View* view) const {
  if (isDescendantOfView(view)) {
    logError(kLog, "refused to add a %s inside its own subtree", view->className().c_str());
    return false;
  }
  return true;
}

// Expects a view that has been taken out of its old place, and puts it in both trees without
// sending any calls.
void View::insertAt(const Ref<View>& view, size_t index) {
  index = std::min(index, subviews_.size());
  // The layer goes right under the layer of the subview that will follow
  // it, or on top of all sublayers when it is the last subview.
  if (index < subviews_.size()) {
    // Searched by identity because a layer may have sublayers that belong to no subview, so the
    // position in one list need not match that in the other.
    const auto& sub = layer_->sublayers();
    const Layer* next = subviews_[index]->layer_.get();
    auto it = std::find_if(sub.begin(), sub.end(), [&](const Ref<Layer>& l) { return l.get() == next; });
    layer_->insertSublayer_atIndex(view->layer_, static_cast<size_t>(it - sub.begin()));
  } else {
    layer_->addSublayer(view->layer_);
  }
  subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
  view->superview_ = this;
}

void View::detachFromSuperview(bool notifySuperview) {
  View* parent = superview_;
  if (parent == nullptr) return;
  // removeFromSuperview has sent this call itself and passes false, so that it is not sent twice.
  if (notifySuperview) parent->willRemoveSubview(this);
  layer_->removeFromSuperlayer();
  auto& list = parent->subviews_;
  auto it = std::find_if(list.begin(), list.end(), [&](const Ref<View>& v) { return v.get() == this; });
  // Cleared before the erase, which may drop the last Ref to this view unless the caller holds
  // one. Both callers here do.
  superview_ = nullptr;
  if (it != list.end()) list.erase(it);
  parent->setNeedsLayout();
}

bool View::insertSubview_atIndex(const Ref<View>& view, size_t index) {
  if (!view || !canAdopt(view.get())) return false;
  // Keeps the view alive between the two lists, since the old superview may hold the only other
  // Ref.
  Ref<View> keep = view;
  if (view->superview_ == this) {
    // Only the order changes: no move calls.
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    // `index` counts places after the view has been taken out: moving A to index 2 in A, B, C
    // gives B, C, A. insertAt clamps a larger index to the end.
    subviews_.erase(it);
    view->layer_->removeFromSuperlayer();
    view->superview_ = nullptr;
    insertAt(view, index);
    return true;
  }
  const Ref<Window> oldWindow = view->window();
  const Ref<Window> newWindow = window();
  // A move inside one window, or between two trees without a window, still sends the superview
  // calls but no window calls.
  const bool windowChanges = oldWindow != newWindow;
  view->willMoveToSuperview(this);
  if (windowChanges) {
    forEachInTree(*view, [&](View& v) {
      // Runs while the view is still in its old tree, so a responder that tidies up can still
      // reach its old window.
      resignIfLeaving(v, oldWindow);
      v.willMoveToWindow(newWindow.get());
      // A controller that owns a view hears of the change right after the view does, and `keep`
      // holds it for the length of the call.
      ViewOwner* hooks = nullptr;
      if (auto keep = v.owner(&hooks)) hooks->ownedViewWillMoveToWindow(newWindow.get());
    });
  }
  // The old superview is told here, after the window calls; a view without a superview passes
  // through unchanged.
  view->detachFromSuperview(true);
  insertAt(view, index);
  // The did calls wait until both trees are changed, so window() already gives the new answer in
  // them.
  if (windowChanges) forEachInTree(*view, [](View& v) {
    v.didMoveToWindow();
    ViewOwner* hooks = nullptr;
    if (auto keep = v.owner(&hooks)) hooks->ownedViewDidMoveToWindow();
  });
  view->didMoveToSuperview();
  didAddSubview(view.get());
  view->setNeedsLayout();
  setNeedsLayout();
  return true;
}

// A view that is already a subview here moves to the front.
bool View::addSubview(const Ref<View>& view) {
  return insertSubview_atIndex(view, subviews_.size());
}

namespace {
// Gives the size of the list when the view is not in it.
size_t indexOf(const std::vector<Ref<View>>& list, const Ref<View>& v) {
  return static_cast<size_t>(std::find(list.begin(), list.end(), v) - list.begin());
}
}  // namespace

bool View::insertSubview_belowSubview(const Ref<View>& view, const Ref<View>& sibling) {
  if (!sibling || sibling->superview_ != this) return addSubview(view);
  if (view == sibling) return false;
  if (view && view->superview_ == this) {
    // Its own place is about to be taken out of the list.
    const size_t from = indexOf(subviews_, view), to = indexOf(subviews_, sibling);
    // In A, B, C, putting A below C turns 2 into 1 and gives B, A, C. Putting C below A keeps 0
    // and gives C, A, B.
    return insertSubview_atIndex(view, from < to ? to - 1 : to);
  }
  return insertSubview_atIndex(view, indexOf(subviews_, sibling));
}

bool View::insertSubview_aboveSubview(const Ref<View>& view, const Ref<View>& sibling) {
  if (!sibling || sibling->superview_ != this) return addSubview(view);
  if (view == sibling) return false;
  if (view && view->superview_ == this) {
    const size_t from = indexOf(subviews_, view), to = indexOf(subviews_, sibling);
    // In A, B, C, putting A above B uses 1, as B moves down by one, and gives B, A, C. Putting C
    // above A uses 0 + 1 and gives A, C, B.
    return insertSubview_atIndex(view, from < to ? to : to + 1);
  }
  return insertSubview_atIndex(view, indexOf(subviews_, sibling) + 1);
}

void View::bringSubviewToFront(const Ref<View>& view) {
  if (view && view->superview_ == this) insertSubview_atIndex(view, subviews_.size());
}

void View::sendSubviewToBack(const Ref<View>& view) {
  if (view && view->superview_ == this) insertSubview_atIndex(view, 0);
}

void View::removeFromSuperview() {
  if (superview_ == nullptr) return;
  // The superview may hold the last Ref, and the calls after detaching still need this view.
  Ref<View> keep = self<View>();
  const Ref<Window> oldWindow = window();
  // Comes before the view's own calls here, unlike in a move by insertSubview_atIndex, where the
  // old superview hears last.
  superview_->willRemoveSubview(this);
  willMoveToSuperview(nullptr);
  if (oldWindow) {
    forEachInTree(*this, [&](View& v) {
      resignIfLeaving(v, oldWindow);
      v.willMoveToWindow(nullptr);
      ViewOwner* hooks = nullptr;
      if (auto keep = v.owner(&hooks)) hooks->ownedViewWillMoveToWindow(nullptr);
    });
  }
  detachFromSuperview(false);
  if (oldWindow) forEachInTree(*this, [](View& v) {
    v.didMoveToWindow();
    ViewOwner* hooks = nullptr;
    if (auto keep = v.owner(&hooks)) hooks->ownedViewDidMoveToWindow();
  });
  didMoveToSuperview();
}

// Tests the view itself, then each subview's whole tree in list order, and stops at the first
// match; a tag used twice finds the earlier view.
Ref<View> View::viewWithTag(int64_t tag) {
  if (tag_ == tag) return self<View>();
  for (const auto& sub : subviews_) {
    if (auto found = sub->viewWithTag(tag)) return found;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Coordinates

Point View::convertPoint_toView(Point p, const View* view) const {
  // A null view is passed on as a null layer in all four conversions, which is how touches turn
  // window coordinates into those of a view.
  return layer_->convertPoint_toLayer(p, view != nullptr ? view->layer_.get() : nullptr);
}
Point View::convertPoint_fromView(Point p, const View* view) const {
  return layer_->convertPoint_fromLayer(p, view != nullptr ? view->layer_.get() : nullptr);
}
Rect View::convertRect_toView(const Rect& r, const View* view) const {
  return layer_->convertRect_toLayer(r, view != nullptr ? view->layer_.get() : nullptr);
}
Rect View::convertRect_fromView(const Rect& r, const View* view) const {
  return layer_->convertRect_fromLayer(r, view != nullptr ? view->layer_.get() : nullptr);
}

// ---------------------------------------------------------------------------
// Layout and drawing

void View::setNeedsLayout() {
  // needsLayout_ means this view's own layoutSubviews must run; subtreeNeedsLayout_ means that
  // something at or below the view must. The second mark goes up to the root so that a pass from
  // the top finds its way here without laying out the ancestors themselves.
  needsLayout_ = true;
  for (View* v = this; v != nullptr; v = v->superview_) v->subtreeNeedsLayout_ = true;
  requestLayout(*this);
}

// Without a `park` function no view is put off, even one that cannot show its subviews.
void View::layoutIfNeeded() { layoutMarked(nullptr); }

void View::layoutForPass(const std::function<void(View&)>& park) { layoutMarked(&park); }

// For a view that cannot show its subviews, a pass with `park` follows unseenLayout_: All lays out
// everything, None does nothing yet, and any other setting runs the view's own layoutSubviews but
// leaves the subviews.
void View::layoutMarked(const std::function<void(View&)>* park) {
  Ref<View> keep = self<View>();
  // Whether this pass leaves part of the view's layout for when it may show.
  const bool leaves = park != nullptr && unseenLayout_ != UnseenLayout::All && cannotShowSubviews(*this);
  if (leaves && unseenLayout_ == UnseenLayout::None) {
    // The marks stay set, so the view handed to `park` can still be laid out later.
    if (subtreeNeedsLayout_) (*park)(*this);
    return;
  }
  // A layoutSubviews may mark views again (its own subviews, as it places
  // them); a few rounds settle that, a view that keeps marking itself is cut off.
  for (int round = 0; round < 8 && subtreeNeedsLayout_; ++round) {
    // Both marks are cleared before the calls they lead to, so a mark set during layoutSubviews
    // survives and causes another round.
    subtreeNeedsLayout_ = false;
    if (needsLayout_) {
      needsLayout_ = false;
      ViewOwner* hooks = nullptr;
      // Looked up once, so that the will and did calls reach the same controller even if
      // layoutSubviews changes it.
      const auto owner = this->owner(&hooks);
      if (owner) hooks->ownedViewWillLayoutSubviews();
      layoutSubviews();
      if (owner) hooks->ownedViewDidLayoutSubviews();
    }
    const auto subviews = subviews_;
    if (leaves) {
      // The subviews keep their marks until it may show.
      if (std::any_of(subviews.begin(), subviews.end(), [](const Ref<View>& sub) { return sub->subtreeNeedsLayout_; })) {
        // This round cleared the mark, and without it a later pass would skip the subviews that
        // still wait.
        subtreeNeedsLayout_ = true;
        (*park)(*this);
      }
      return;
    }
    for (const auto& sub : subviews) {
      // Layout may have moved a copied subview elsewhere; it then belongs to the walk of its new
      // superview.
      if (sub->superview_ == this && sub->subtreeNeedsLayout_) sub->layoutMarked(park);
    }
  }
}

// Renews the path of marks to the root without setting needsLayout_, so a view that has already
// run its own layoutSubviews does not run it again for the sake of its subviews.
void View::remarkForLayout() {
  for (View* v = this; v != nullptr; v = v->superview_) v->subtreeNeedsLayout_ = true;
  requestLayout(*this);
}

void View::setUnseenLayout(UnseenLayout what) {
  unseenLayout_ = what;
  // Layout that was put off has to be taken up when the view may show, so the layer reports that
  // unless nothing is put off.
  layer_->setReportsShowing(what != UnseenLayout::All);
}

// `hooks` points into the controller, so it is valid only while the returned Ref is held. Both are
// null when the controller is gone or is no ViewOwner.
Ref<Responder> View::owner(ViewOwner** hooks) const {
  auto controller = controller_.lock();
  *hooks = dynamic_cast<ViewOwner*>(controller.get());
  return *hooks != nullptr ? controller : nullptr;
}

// By default the current size fits, so on an unscaled view sizeToFit changes nothing without an
// override.
Size View::sizeThatFits(Size size) const { return bounds().size; }

void View::sizeToFit() {
  const Size size = sizeThatFits(bounds().size);
  Rect f = frame();
  f.size = size;
  setFrame(f);
}

// The whole layer is marked, whatever rectangle is given.
void View::setNeedsDisplayInRect(const Rect& rect) { layer_->setNeedsDisplay(); }

void View::drawRect(const Rect& rect) { detail::drewNothing = true; }

// ---------------------------------------------------------------------------
// Touches

bool View::pointInside_withEvent(Point p, const Event* event) const {
  const Rect b = bounds();
  // The right and bottom edges are excluded, so a point on the line between two adjoining views
  // belongs to one of them.
  return p.x >= b.minX() && p.x < b.maxX() && p.y >= b.minY() && p.y < b.maxY();
}

Ref<View> View::hitTest_withEvent(Point point, const Event* event) {
  // A view refused here takes its whole subtree with it, as does one that the point misses: a
  // subview reaching outside the bounds is not hit there.
  if (isHidden() || !userInteractionEnabled_ || alpha() < 0.01) return nullptr;
  if (!pointInside_withEvent(point, event)) return nullptr;
  // Goes backwards because the last subview lies in front. The Ref keeps the subview alive during
  // its own test.
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    const Ref<View> sub = *it;
    if (auto hit = sub->hitTest_withEvent(convertPoint_toView(point, sub.get()), event)) return hit;
  }
  return self<View>();
}

Responder* View::nextResponder() const {
  // The controller of a view comes between the view and its superview in the responder chain.
  if (auto controller = controller_.lock()) return controller.get();
  return superview_;
}

void View::addGestureRecognizer(const Ref<GestureRecognizer>& recognizer) {
  if (!recognizer) return;
  // A recognizer serves one view at a time, so it leaves the old one first. Adding it again to the
  // same view does nothing.
  if (auto old = recognizer->view(); old && old.get() != this) old->removeGestureRecognizer(recognizer);
  if (std::find(recognizers_.begin(), recognizers_.end(), recognizer) != recognizers_.end()) return;
  recognizers_.push_back(recognizer);
  recognizer->attachToView(self<View>());
}

void View::removeGestureRecognizer(const Ref<GestureRecognizer>& recognizer) {
  auto it = std::find(recognizers_.begin(), recognizers_.end(), recognizer);
  if (it == recognizers_.end()) return;
  // The list may hold the last Ref, and the recognizer must still be told that it has no view.
  Ref<GestureRecognizer> keep = *it;
  recognizers_.erase(it);
  keep->attachToView(nullptr);
}

// ---------------------------------------------------------------------------

void registerUiClasses() {
  // Makes the classes and the listed properties reachable by name, through the ordinary getters
  // and setters. Layer and View come before the classes that name them as their base.
  ClassBuilder<Layer>("Layer")
      .property("opacity", &Layer::opacity, &Layer::setOpacity)
      .property("hidden", &Layer::isHidden, &Layer::setHidden)
      .property("cornerRadius", &Layer::cornerRadius, &Layer::setCornerRadius)
      .property("borderWidth", &Layer::borderWidth, &Layer::setBorderWidth)
      .commit();
  ClassBuilder<GradientLayer, Layer>("GradientLayer").commit();
  ClassBuilder<View>("View")
      .property("tag", &View::tag, &View::setTag)
      .property("alpha", &View::alpha, &View::setAlpha)
      .property("hidden", &View::isHidden, &View::setHidden)
      .property("clipsToBounds", &View::clipsToBounds, &View::setClipsToBounds)
      .property("userInteractionEnabled", &View::isUserInteractionEnabled,
                &View::setUserInteractionEnabled)
      .commit();
  ClassBuilder<Window, View>("Window").commit();
  ClassBuilder<Label, View>("Label")
      .property("text", &Label::text, &Label::setText)
      .property("numberOfLines", &Label::numberOfLines, &Label::setNumberOfLines)
      .commit();
  ClassBuilder<ImageView, View>("ImageView").commit();
  registerControllerClasses();
}

}  // namespace pf::ui
