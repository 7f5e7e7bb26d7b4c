// Putting view trees on pixels: the per-turn update pass, render and snapshot.
//
// Views and layers that need layout or display ask for the update pass; the
// first such request of a main-loop turn posts one pass to the main loop,
// which lays out every marked tree and then draws every marked layer. So a
// test sees the result after settle() or advance(), and a burst of changes
// costs one pass.
//
// render() draws a view's layer tree into a context as the screen shows it
// at the clock's time: each layer's running animations applied to its model
// values (animation.h), so a snapshot taken midway shows the motion midway.
// snapshot() makes a picture of a view at the screen's scale; for a window
// it shows what the screen shows there: the status bar and any window
// above it too. Main thread only.
#pragma once

#include "platform/core/geometry.h"
#include "platform/core/object.h"
#include "platform/gfx/context.h"
#include "platform/gfx/image.h"

namespace pf::ui {

class Layer;
class View;
class Window;

// Draws `view` and its subviews into `context`, the view's bounds origin at
// the context's user-space origin. Only what falls inside the context's clip
// costs drawing, so a host clips to the damage before calling it.
void render(View& view, gfx::Context& context);

// A picture of `view` (its bounds) at the main screen's scale (1 without a
// screen); null for an empty view. A window's picture is the screen as it
// would show that rectangle: this window, the windows above it, and the
// status bar unless it is hidden.
Ref<gfx::Image> snapshot(View& view);

// Draws what the screen shows over `window`'s frame, in the window's own
// coordinates: the window, the windows above it, and the status bar at its
// level unless it is hidden. What a window's snapshot shows, and what a host
// puts on its screen when given the bottom window.
void renderWindowStack(Window& window, gfx::Context& context);

// Draws the status bar of the application's style into `context` across
// `width` points (20 points high).
void drawStatusBar(gfx::Context& context, double width);

// The screen's scale, 1 when there is none.
double screenScale();

// -- The update pass.
void requestLayout(View& view);
void requestDisplay(Layer& layer);
// Runs a pass now: layout of every marked tree, then display.
void runUpdatePass();
// Forgets pending requests (tests reset the main loop between cases).
void resetUpdatePass();
// How many passes ran (tests check that a burst of changes costs one).
uint64_t updatePassCount();
// Internal, for views that leave their layout while unseen
// (View::setUnseenLayout): whether nothing within the view's bounds can show
// now, and, from its layer, that its place or look changed, so what it left
// may be due.
bool cannotShowSubviews(const View& view);
void viewMayShow(View& view);
// Runs the pass now when a view that left its layout may show: before a
// picture is taken, so nothing is drawn that was not laid out.
void layOutWhatMayShow();

}  // namespace pf::ui
