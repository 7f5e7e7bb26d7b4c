/*
 * Draws a rounded rectangle in three steps on one path: clip, fill, outline. The look holds just
 * values, so one drawing serves both the view and the button.
 */
#include "ui/qv_border_view.h"

#include "foundation/uiview_categories.h"
#include "platform/gfx/context.h"

QVBorderLook QVBorderLook::standard() {
  QVBorderLook look;
  look.borderColor = pf::gfx::Color::blackColor();
  look.innerColor = pf::gfx::Color::clearColor();
  return look;
}

QVBorderLook QVBorderLook::shape(double cornerRadius, double borderWidth) {
  QVBorderLook look;
  look.cornerRadius = cornerRadius;
  look.borderWidth = borderWidth;
  return look;
}

void QVBorderLook::draw(const pf::ui::View& view, pf::gfx::Context& context) const {
  // The clip set below must not outlive this drawing, hence the save here and the restore at the
  // end.
  context.saveGState();
  auto path = UIView_Ext::bezierPathWithCorner(view, cornerRadius);
  // Clips to the path first: the fill then stays inside the corners, and
  // the border's outer half falls outside.
  UIView_Ext::drawColorBorder_path_borderWidth_cornerRadius_inContext(view, nullptr, path, 0,
                                                                     cornerRadius, context);
  // Filled before the outline, whose visible half lies inside the path and would otherwise be
  // painted over.
  UIView_Ext::fillInnerWithColor_path_inContext(view, innerColor, path, context);
  if (borderColor) {
    UIView_Ext::drawColorBorder_path_borderWidth_cornerRadius_inContext(
        view, borderColor, path, borderWidth, cornerRadius, context);
  }
  context.restoreGState();
}
