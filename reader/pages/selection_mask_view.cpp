#include "reader/pages/selection_mask_view.h"

#include "platform/gfx/color.h"
#include "platform/gfx/context.h"

void SelectionMaskView::noteButtonClicked(NoteButton* button) {
  if (auto d = delegate_.lock()) d->noteButtonClicked(button);
}

void SelectionMaskView::drawRect(const pf::Rect&) {
  auto context = pf::gfx::getCurrentContext();
  if (!context || !underLinePath_) return;
  auto lines = pf::gfx::BezierPath::bezierPath();
  lines->appendPath(underLinePath_);
  if (activeUnderLinePath_) lines->appendPath(activeUnderLinePath_);
  lines->setLineWidth(1.0);
  context->setStrokeColor(pf::gfx::Color::colorWithRed_green_blue_alpha(1, 23 / 255.0, 23 / 255.0, 1));
  context->strokePath(*lines);
}
