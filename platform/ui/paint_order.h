// Where a frame's changes begin in the order the screen is painted, and
// painting a frame from there on.
//
// Every change that damages a layer also stamps it (its own look, or the
// place it takes in its superlayer) and every layer above it (something in
// its tree) with a number that only grows. A host that keeps the pixels it
// had painted just before some layer can paint a later frame from that layer
// on over those kept pixels, as long as nothing painted before that layer
// was stamped since: a menu or a sheet fading over a still shelf then costs
// the menu alone, not the shelf under it, and the pixels are the same as
// those of a whole painting, since painting is one pass in a fixed order.
//
// Painting before a layer excludes the borders of the layers above it, which
// are painted after their sublayers. A layer painted through a picture of
// its own (translucent, shadowed or masked), or that is animating, is where
// a split stops descending: what lies inside it is painted together with it.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/core/object.h"

typedef struct _cairo cairo_t;

namespace pf::ui {

class Layer;
class Window;

// The newest stamp given out.
uint64_t changeStamp();

// Painting the windows of `stack`, bottom to top, the first layer that was
// stamped after `since`: the first change in painting order. Null when no
// window's tree holds a change made after it.
Ref<Layer> firstChangeInPaintOrder(const std::vector<Ref<Window>>& stack, uint64_t since);

// While one lives, painting into `target` divides at `layer`:
// - Capture: everything is painted as usual, and `reached` is called just
//   before anything of the layer is painted (the target then holds all that
//   comes before it).
// - Resume: nothing before the layer is painted (the target already holds
//   it), the layer and everything after it are.
class PaintSplit {
 public:
  enum class Mode { Capture, Resume };
  PaintSplit(const Ref<Layer>& layer, Mode mode, cairo_t* target, std::function<void()> reached = {});
  ~PaintSplit();
  PaintSplit(const PaintSplit&) = delete;
  PaintSplit& operator=(const PaintSplit&) = delete;
  // Whether painting arrived at the layer; a resumed painting that did not
  // painted nothing after it either.
  bool reached() const { return reached_; }

  // Internal, for the renderer.
  static PaintSplit* active(cairo_t* target);
  // Painting is about to arrive at `layer`; answers whether to paint it.
  bool enter(const Layer& layer);
  // `layer` is passed over unpainted (hidden, or outside the clip).
  void passOver(const Layer& layer);
  // Whether painting leaves things out for now: a resumed painting that has
  // not reached the split yet paints only the way to it (the layers above
  // it, without their own look).
  bool skips() const { return mode_ == Mode::Resume && !reached_; }

 private:
  bool leadsTo(const Layer& layer) const;
  void arrive();
  Ref<Layer> layer_;
  std::vector<const Layer*> above_;  // the layer's superlayers
  Mode mode_;
  cairo_t* target_;
  std::function<void()> reachedCall_;
  bool reached_ = false;
  PaintSplit* outer_;
};

namespace detail {
// Stamps `layer` as changed: its own look when `own`, else only its tree.
void stampChange(const Layer& layer, bool own);
// Stamps every layer with a running animation: what it shows moves with the
// clock, not only with damage.
void stampAnimatingLayers();
}  // namespace detail

}  // namespace pf::ui
