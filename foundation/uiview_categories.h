// Frame arithmetic, simple drawing and a picture of a view.
//
// The readers follow the phone's habit: origin and position come from the
// frame, width and height from the bounds (so a view turned by its transform
// reads its own size, not its frame's), and right/bottom add the two. The
// setters change one thing of the frame and keep the rest. Main thread only,
// like the views.
#pragma once

#include "platform/core/geometry.h"
#include "platform/gfx/bezier_path.h"
#include "platform/gfx/color.h"
#include "platform/gfx/context.h"
#include "platform/gfx/image.h"
#include "platform/ui/view.h"

namespace UIView_Ext {

pf::Point origin(const pf::ui::View& view);  // the frame's
void setOrigin(pf::ui::View& view, pf::Point origin);
pf::Size size(const pf::ui::View& view);  // the bounds'
// Sets the frame's size; the frame's origin stays.
void setSize(pf::ui::View& view, pf::Size size);

double x(const pf::ui::View& view);
double y(const pf::ui::View& view);
void setX(pf::ui::View& view, double x);
void setY(pf::ui::View& view, double y);
double width(const pf::ui::View& view);   // the bounds'
double height(const pf::ui::View& view);  // the bounds'
void setWidth(pf::ui::View& view, double width);
void setHeight(pf::ui::View& view, double height);
double right(const pf::ui::View& view);   // x + width
double bottom(const pf::ui::View& view);  // y + height

double centerX(const pf::ui::View& view);
double centerY(const pf::ui::View& view);
void setCenterX(pf::ui::View& view, double centerX);
void setCenterY(pf::ui::View& view, double centerY);

void clearBackgroundColor(pf::ui::View& view);

// A rounded rectangle around the view's bounds.
pf::Ref<pf::gfx::BezierPath> bezierPathWithCorner(const pf::ui::View& view, double radius);

// Clips `context` to the path (for the rest of the drawing, until the caller
// restores its state) and, when a colour is given, strokes the path with it
// `borderWidth` wide. The radius is the caller's business (it went into the
// path); it is taken for the callers' sake and not used. A null path clips
// and strokes nothing.
void drawColorBorder_path_borderWidth_cornerRadius_inContext(
    const pf::ui::View& view, const pf::Ref<pf::gfx::Color>& color,
    const pf::Ref<pf::gfx::BezierPath>& path, double borderWidth, double cornerRadius,
    pf::gfx::Context& context);

// Fills the view's whole bounds with the colour, within the context's clip
// (which is how the path counts: set it with the call above first). A null
// colour fills nothing.
void fillInnerWithColor_path_inContext(const pf::ui::View& view,
                                       const pf::Ref<pf::gfx::Color>& color,
                                       const pf::Ref<pf::gfx::BezierPath>& path,
                                       pf::gfx::Context& context);

}  // namespace UIView_Ext

namespace UIView_CaptureImage {

// The view and its subviews as they are now (model values, not an animation
// in flight), drawn into a picture of its bounds at the main screen's scale,
// with alpha: what the view shows, whatever its bounds' origin. A window's
// picture is the window alone (no status bar, no other window). Null for an
// empty view.
pf::Ref<pf::gfx::Image> captureImage(pf::ui::View& view);

}  // namespace UIView_CaptureImage
