// pf::ui::Layer: the geometry and the look of one rectangle of the screen.
//
// Every view owns one layer and keeps all of its geometry and look there, so
// views and bare layers change, draw and (later) animate through the same
// fields. A layer sits in its superlayer at `position`, which is where its
// `anchorPoint` (a fraction of its bounds, the middle by default) lands; its
// `transform` turns the layer about that point. Its `frame` is the upright
// box of its bounds as the superlayer sees them.
//
// Drawing: a layer shows, from back to front, its background (rounded by
// `cornerRadius`), its contents (a picture placed by `contentsGravity`, or
// what drawInContext draws into a backing store), its sublayers, and its
// border. `masksToBounds` clips contents and sublayers to the rounded
// bounds, `mask` to the mask layer's coverage; `opacity` and the shadow
// apply to the layer and its sublayers as one picture.
//
// A layer that draws keeps the drawing in a backing store at the screen's
// scale; it is drawn again only after setNeedsDisplay() or a change of size,
// at the next display pass of the main loop (or when rendered before that).
// While an animation runs on a key the layer needs display for, it is drawn
// every frame with that key's presented value in place.
// Keyed values (setValue_forKey) hold anything else a drawing needs; a class
// answers needsDisplayForKey to have a change of such a key redraw it.
//
// Every change that shows is reported as damage, in the root layer's
// coordinates, to the window at the root of the tree (window.h), so a host
// redraws only what changed. Main thread only.
#pragma once

#include <map>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/core/geometry.h"
#include "platform/core/object.h"
#include "platform/core/value.h"
#include "platform/gfx/affine_transform.h"
#include "platform/gfx/bezier_path.h"
#include "platform/gfx/color.h"
#include "platform/gfx/context.h"
#include "platform/gfx/image.h"
#include "platform/runtime/main_loop.h"

namespace pf::ui {

class View;
class Animation;
class PresentedValues;

// Where a layer's picture goes in its bounds (and an image view's picture).
enum class ContentMode {
  ScaleToFill,
  ScaleAspectFit,
  ScaleAspectFill,
  Redraw,  // stretched like ScaleToFill; a view in this mode redraws on resize
  Center,
  Top,
  Bottom,
  Left,
  Right,
  TopLeft,
  TopRight,
  BottomLeft,
  BottomRight,
};

// The rectangle a picture of `content` points takes in `bounds` under `mode`.
Rect rectForContentMode(ContentMode mode, Size content, const Rect& bounds);

class Layer : public Object {
 public:
  static Ref<Layer> layer() { return make<Layer>(); }
  ~Layer() override;
  std::string className() const override { return "Layer"; }

  // -- Geometry.
  Rect bounds() const { return bounds_; }
  void setBounds(const Rect& bounds);
  Point position() const { return position_; }
  void setPosition(Point position);
  Point anchorPoint() const { return anchorPoint_; }
  void setAnchorPoint(Point anchor);
  const gfx::AffineTransform& affineTransform() const { return transform_; }
  void setAffineTransform(const gfx::AffineTransform& transform);
  // The upright box of the transformed bounds in the superlayer. Setting it
  // sets the bounds' size and the position (the transform stays).
  Rect frame() const;
  void setFrame(const Rect& frame);
  // Maps the layer's own coordinates to its superlayer's.
  gfx::AffineTransform transformToSuperlayer() const;

  // -- Tree. A layer already in a tree is taken out of it first; a layer
  // cannot go into itself or one of its own sublayers (refused and logged).
  Layer* superlayer() const { return superlayer_; }
  const std::vector<Ref<Layer>>& sublayers() const { return sublayers_; }
  bool addSublayer(const Ref<Layer>& layer);
  bool insertSublayer_atIndex(const Ref<Layer>& layer, size_t index);
  void removeFromSuperlayer();
  // The view that owns this layer; null for a bare layer.
  Ref<View> delegate() const { return delegate_.lock(); }
  // Tells the update pass when the layer's place or look changes (for a
  // view that defers its subviews' layout while unseen).
  void setReportsShowing(bool on) { reportsShowing_ = on; }

  // Coordinates between two layers of one tree (through the root for two
  // layers of different trees, which is only meaningful for screen roots).
  Point convertPoint_toLayer(Point p, const Layer* layer) const;
  Point convertPoint_fromLayer(Point p, const Layer* layer) const;
  Rect convertRect_toLayer(const Rect& r, const Layer* layer) const;
  Rect convertRect_fromLayer(const Rect& r, const Layer* layer) const;
  // From this layer's coordinates to the root layer's.
  gfx::AffineTransform transformToRoot() const;

  // -- Look.
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden);
  double opacity() const { return opacity_; }
  void setOpacity(double opacity);  // clamped to 0...1
  const Ref<gfx::Color>& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const Ref<gfx::Color>& color);
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double radius);
  bool masksToBounds() const { return masksToBounds_; }
  void setMasksToBounds(bool masks);
  // Only where the mask layer (in this layer's coordinates) covers shows.
  const Ref<Layer>& mask() const { return mask_; }
  void setMask(const Ref<Layer>& mask);
  double borderWidth() const { return borderWidth_; }
  void setBorderWidth(double width);
  const Ref<gfx::Color>& borderColor() const { return borderColor_; }
  void setBorderColor(const Ref<gfx::Color>& color);
  const Ref<gfx::Color>& shadowColor() const { return shadowColor_; }
  void setShadowColor(const Ref<gfx::Color>& color);
  double shadowOpacity() const { return shadowOpacity_; }
  void setShadowOpacity(double opacity);
  Size shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(Size offset);
  double shadowRadius() const { return shadowRadius_; }
  void setShadowRadius(double radius);
  // When set, the shadow is this path's, not the picture's coverage.
  const Ref<gfx::BezierPath>& shadowPath() const { return shadowPath_; }
  void setShadowPath(const Ref<gfx::BezierPath>& path);
  const Ref<gfx::Image>& contents() const { return contents_; }
  void setContents(const Ref<gfx::Image>& image);
  ContentMode contentsGravity() const { return contentsGravity_; }
  void setContentsGravity(ContentMode gravity);

  // -- Drawing.
  // Marks the layer to be drawn again at the next display pass.
  void setNeedsDisplay();
  bool needsDisplay() const { return needsDisplay_; }
  // Draws now when marked (and when the layer draws at all).
  void displayIfNeeded();
  // Draws the layer's own picture in its bounds' coordinates. By default
  // asks the owning view's drawRect; bare layers draw nothing.
  virtual void drawInContext(gfx::Context& context);
  // Whether a change of the keyed value redraws the layer.
  virtual bool needsDisplayForKey(std::string_view key) const { return false; }
  // The layer and its sublayers drawn into `context`, in this layer's own
  // coordinates (its bounds' origin at the context's user-space origin),
  // every layer as its running animations present it now.
  void renderInContext(gfx::Context& context);
  // The backing store: what drawInContext drew last; null before the first
  // display, for an empty layer, and for a layer that draws nothing.
  const Ref<gfx::Image>& backingStore() const { return backingStore_; }
  // How many times the backing store was drawn (tests, benchmarks).
  uint64_t displayCount() const { return displayCount_; }

  // -- Keyed values for drawing.
  Value valueForKey(std::string_view key) const;
  void setValue_forKey(const Value& value, std::string_view key);
  bool valueForUndefinedKey(std::string_view key, Value* out) const override;
  bool setValueForUndefinedKey(const Value& value, std::string_view key) override;

  // -- Damage: the part of the layer that changes look, in its own
  // coordinates, passed up to the window at the root.
  void damageRect(const Rect& rect);
  // Bounds plus the reach of the shadow, in the layer's own coordinates.
  Rect visibleBounds() const;

  // Internal: called by View when it takes a layer.
  void attachToView(const Ref<View>& view);

  // -- Animations (animation.h). Adding under a key replaces the animation
  // there; an empty key gets one of its own.
  void addAnimation_forKey(const Ref<Animation>& animation, const std::string& key);
  Ref<Animation> animationForKey(std::string_view key) const;
  void removeAnimationForKey(std::string_view key);
  void removeAllAnimations();
  std::vector<std::string> animationKeys() const;
  // A copy of this layer showing what it shows now: the model values with
  // the running animations applied at the clock's time. No sublayers.
  Ref<Layer> presentationLayer() const;
  // Takes over `layer`'s look and keyed values (presentation copies); a
  // subclass with fields of its own extends it and calls this one.
  virtual void initWithLayer(const Layer& layer);
  // The animation a change of `key` makes, or null. A view's layer asks its
  // view; a standalone layer in a tree animates its animatable keys over
  // the transaction's duration unless actions are disabled.
  virtual Ref<Animation> actionForKey(std::string_view key);

  // Internal, for the renderer: puts the presented values in place of the
  // model's for this layer and every animated layer below it; restore()
  // puts the model back. Nothing is damaged or announced either way.
  class PresentationSwap {
   public:
    explicit PresentationSwap(Layer& root);
    ~PresentationSwap();
    PresentationSwap(const PresentationSwap&) = delete;
    PresentationSwap& operator=(const PresentationSwap&) = delete;

   private:
    struct Saved;
    std::vector<Saved> saved_;
  };

 protected:
  // Whether the layer has a picture of its own to draw; a subclass that
  // overrides drawInContext answers true.
  virtual bool drawsContent() const;
  // Called after the layer's size changed from `old`.
  virtual void boundsSizeDidChange(Size old);
  // Whether a redraw at the same size draws into the last picture's own
  // pixels (cleared first) when nothing else holds them, rather than into
  // fresh ones: for layers that paint all their bounds and are drawn again
  // while the user waits, whose fresh pixels would each be faulted in anew.
  virtual bool reusesBackingStore() const { return false; }
  // Paints what the layer draws without a backing store (gradients); after
  // the background, before the contents.
  virtual void drawDirect(gfx::Context& context) {}
  // An empty layer of this layer's class, for presentation copies: by
  // default made through the class registry, a plain Layer when the class is
  // not registered.
  virtual Ref<Layer> makeEmptyCopy() const;

 private:
  friend class View;
  void damageFrame();  // all the layer and its sublayers show, in the superlayer
  Rect extent() const;  // that area in the layer's own coordinates
  // That area carried up to the window, with the values in place (an
  // animation's caller swaps the presented ones in first); false when a layer
  // on the way is hidden or the tree is in no window.
  bool shownInWindow(Ref<View>* window, Rect* rect) const;
  void setSize(Size size);
  void display();
  void scheduleDisplay();
  void renderOwn(gfx::Context& context);
  Ref<gfx::BezierPath> boundsPath() const;
  // Animations.
  struct Running {
    std::string key;
    Ref<Animation> animation;
    double begin = 0;
    MainLoop::TaskId endTask = 0;
    bool stopped = false;  // its delegate has heard the stop
  };
  PresentedValues presentedValues() const;
  Ref<Animation> beginChange(std::string_view key);
  void endChange(std::string_view key, const Ref<Animation>& action);
  void animationEnded(const std::string& key, const Animation* animation);
  bool animatesKeyNeedingDisplay() const;
  friend void animationFrame();
  friend void resetFrameClock();
  std::vector<Running> animations_;
  uint64_t anonymousAnimations_ = 0;

  Rect bounds_;
  Point position_;
  Point anchorPoint_{0.5, 0.5};
  gfx::AffineTransform transform_;
  Layer* superlayer_ = nullptr;  // the superlayer owns this layer
  std::vector<Ref<Layer>> sublayers_;
  Weak<View> delegate_;
  bool reportsShowing_ = false;
  bool hidden_ = false;
  double opacity_ = 1;
  Ref<gfx::Color> backgroundColor_;
  double cornerRadius_ = 0;
  bool masksToBounds_ = false;
  Ref<Layer> mask_;
  double borderWidth_ = 0;
  Ref<gfx::Color> borderColor_;
  Ref<gfx::Color> shadowColor_;
  double shadowOpacity_ = 0;
  Size shadowOffset_{0, -3};
  double shadowRadius_ = 3;
  Ref<gfx::BezierPath> shadowPath_;
  Ref<gfx::Image> contents_;
  ContentMode contentsGravity_ = ContentMode::ScaleToFill;
  bool needsDisplay_ = true;
  mutable bool drawsNothing_ = false;  // learnt at the first display
  bool drawsInPlace_ = false;          // too large for a backing store
  std::type_index drawingClass() const;
  Ref<gfx::Image> backingStore_;
  uint64_t displayCount_ = 0;
  std::map<std::string, Value, std::less<>> values_;
};

// Colours spread along a line from startPoint to endPoint (fractions of the
// bounds), drawn straight at every render (no backing store).
class GradientLayer : public Layer {
 public:
  static Ref<GradientLayer> layer() { return make<GradientLayer>(); }
  std::string className() const override { return "GradientLayer"; }

  const std::vector<Ref<gfx::Color>>& colors() const { return colors_; }
  void setColors(const std::vector<Ref<gfx::Color>>& colors);
  // Empty: spread evenly; otherwise one per colour.
  const std::vector<double>& locations() const { return locations_; }
  void setLocations(const std::vector<double>& locations);
  Point startPoint() const { return startPoint_; }
  void setStartPoint(Point p);
  Point endPoint() const { return endPoint_; }
  void setEndPoint(Point p);

 protected:
  bool drawsContent() const override { return false; }
  void drawDirect(gfx::Context& context) override;

 private:
  std::vector<Ref<gfx::Color>> colors_;
  std::vector<double> locations_;
  Point startPoint_{0.5, 0};
  Point endPoint_{0.5, 1};
};

}  // namespace pf::ui
