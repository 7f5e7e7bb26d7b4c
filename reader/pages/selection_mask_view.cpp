/*
 * Paints the highlight first and the underlines over it, both from state set beforehand, and
 * passes marker touches to a weakly held delegate.
 */
#include "reader/pages/selection_mask_view.h"

#include "platform/gfx/color.h"
#include "platform/gfx/context.h"

void SelectionMaskView::noteButtonClicked(NoteButton* button) {
  if (auto d = delegate_.lock()) d->noteButtonClicked(button);
}

void SelectionMaskView::clearMask(bool redraw) {
  selectedRects_.clear();
  if (redraw) setNeedsDisplay();
}

void SelectionMaskView::drawRect(const pf::Rect&) {
  auto context = pf::gfx::getCurrentContext();
  if (context && !selectedRects_.empty()) {
    auto highlight = pf::gfx::BezierPath::bezierPath();
    // The rectangles are gathered into one path and filled once, rather than laying translucent
    // red per rectangle.
    for (const auto& r : selectedRects_) highlight->appendPath(pf::gfx::BezierPath::bezierPathWithRect(r));
    context->setFillColor(
        pf::gfx::Color::colorWithRed_green_blue_alpha(1, 23 / 255.0, 23 / 255.0, 100 / 255.0));
    context->fillPath(*highlight);
  }
  if (!context || !underLinePath_) return;
  auto lines = pf::gfx::BezierPath::bezierPath();
  // Appended to a fresh path, so the line width set below does not touch the stored ones.
  lines->appendPath(underLinePath_);
  if (activeUnderLinePath_) lines->appendPath(activeUnderLinePath_);
  lines->setLineWidth(1.0);
  context->setStrokeColor(pf::gfx::Color::colorWithRed_green_blue_alpha(1, 23 / 255.0, 23 / 255.0, 1));
  context->strokePath(*lines);
}
