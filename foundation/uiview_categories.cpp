/*
 * Reads and changes a view's geometry, paints a clipped border and fill, and renders a view into
 * an image. The single-coordinate setters take the other coordinate from the current frame or
 * centre and hand both back, so one setFrame or setCenter call does the work. Nothing is kept
 * between calls; what carries over from the border drawing to the fill is the clip left in the
 * caller's context.
 */
#include "foundation/uiview_categories.h"

#include "platform/ui/render.h"

namespace UIView_Ext {

pf::Point origin(const pf::ui::View& view) {
  return view.frame().origin;
}

void setOrigin(pf::ui::View& view, pf::Point origin) {
  pf::Rect frame = view.frame();
  frame.origin = origin;
  view.setFrame(frame);
}

pf::Size size(const pf::ui::View& view) {
  return view.bounds().size;
}

void setSize(pf::ui::View& view, pf::Size size) {
  pf::Rect frame = view.frame();
  frame.size = size;
  view.setFrame(frame);
}

double x(const pf::ui::View& view) {
  return view.frame().origin.x;
}

double y(const pf::ui::View& view) {
  return view.frame().origin.y;
}

void setX(pf::ui::View& view, double x) {
  setOrigin(view, pf::Point{x, view.frame().origin.y});
}

void setY(pf::ui::View& view, double y) {
  setOrigin(view, pf::Point{view.frame().origin.x, y});
}

double width(const pf::ui::View& view) {
  return view.bounds().size.width;
}

double height(const pf::ui::View& view) {
  return view.bounds().size.height;
}

void setWidth(pf::ui::View& view, double width) {
  // The height comes from the frame, not from height(), which reads the bounds: for a view with
  // 100x50 bounds scaled by 2 the frame is 100 high, and passing 50 would shrink it.
  setSize(view, pf::Size{width, view.frame().size.height});
}

void setHeight(pf::ui::View& view, double height) {
  setSize(view, pf::Size{view.frame().size.width, height});
}

double right(const pf::ui::View& view) {
  return x(view) + width(view);
}

double bottom(const pf::ui::View& view) {
  return y(view) + height(view);
}

double centerX(const pf::ui::View& view) {
  return view.center().x;
}

double centerY(const pf::ui::View& view) {
  return view.center().y;
}

void setCenterX(pf::ui::View& view, double centerX) {
  view.setCenter(pf::Point{centerX, view.center().y});
}

void setCenterY(pf::ui::View& view, double centerY) {
  view.setCenter(pf::Point{view.center().x, centerY});
}

void clearBackgroundColor(pf::ui::View& view) {
  view.setBackgroundColor(pf::gfx::Color::clearColor());
}

pf::Ref<pf::gfx::BezierPath> bezierPathWithCorner(const pf::ui::View& view, double radius) {
  return pf::gfx::BezierPath::bezierPathWithRoundedRect_cornerRadius(view.bounds(), radius);
}

void drawColorBorder_path_borderWidth_cornerRadius_inContext(
    const pf::ui::View&, const pf::Ref<pf::gfx::Color>& color,
    const pf::Ref<pf::gfx::BezierPath>& path, double borderWidth, double,
    pf::gfx::Context& context) {
  if (!path)
    return;
  // Clipping comes before the colour check so that a call without a colour still confines the
  // later fill. A stroke is centred on its path, so only its inner half survives: a width of 4
  // shows as 2.
  context.clipToPath(*path);
  if (!color)
    return;
  // A path strokes with its own line style: a copy carries the width, and
  // the caller's path stays as it was.
  auto stroked = path->copy();
  stroked->setLineWidth(borderWidth);
  context.setStrokeColor(color);
  context.strokePath(*stroked);
}

void fillInnerWithColor_path_inContext(const pf::ui::View& view,
                                       const pf::Ref<pf::gfx::Color>& color,
                                       const pf::Ref<pf::gfx::BezierPath>&,
                                       pf::gfx::Context& context) {
  if (!color)
    return;
  context.setFillColor(color);
  context.fillRect(view.bounds());
}

}  // namespace UIView_Ext

namespace UIView_CaptureImage {

pf::Ref<pf::gfx::Image> captureImage(pf::ui::View& view) {
  const pf::Rect bounds = view.bounds();
  // Written as negated comparisons so that a NaN side is refused along with zero and negative
  // ones.
  if (!(bounds.size.width > 0) || !(bounds.size.height > 0))
    return nullptr;
  auto context = pf::gfx::ImageContext::imageContextWithSize_opaque_scale(bounds.size, false,
                                                                          pf::ui::screenScale());
  if (!context)
    return nullptr;
  // Moves the bounds' origin to the picture's corner: with an origin of (5, 0), content at x = 5
  // lands at x = 0.
  context->translateCTM(-bounds.origin.x, -bounds.origin.y);
  pf::ui::render(view, *context);
  return context->image();
}

}  // namespace UIView_CaptureImage
