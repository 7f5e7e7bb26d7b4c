/*
 * Draws the text selection handles and a round magnifier. A handle paints itself from its type,
 * colour and bar height. The magnifier is one shared instance made on first use: a caller gives it
 * the view to magnify, and each finger position then moves it and asks for a redraw, which renders
 * that view's layer again, enlarged around the finger.
 */
#include "reader/selection/qv_tag_view.h"

#include <algorithm>

#include "foundation/qv_utility.h"
#include "platform/gfx/context.h"
#include "platform/ui/layer.h"

using pf::Ref;
using pf::makeRect;

bool QVTagView::initWithFrame(const pf::Rect& frame) {
  if (!pf::ui::View::initWithFrame(frame)) return false;
  setBackgroundColor(pf::gfx::Color::clearColor());
  // The disc may reach outside the bounds: in a frame only as tall as the bar it sticks out by 3
  // points.
  setClipsToBounds(false);
  return true;
}

Ref<QVTagView> QVTagView::tagViewWithType(int32_t type) {
  auto tag = pf::make<QVTagView>(&QVTagView::initWithFrame, pf::Rect{});
  tag->setType(type);
  return tag;
}

void QVTagView::drawRect(const pf::Rect&) {
  auto context = pf::gfx::getCurrentContext();
  if (!context || !tagColor_ || (type_ != 0 && type_ != 1)) return;
  const double w = bounds().width(), h = bounds().height(), t = tagHeight_;
  context->setFillColor(tagColor_);
  if (type_ == 0) {
    // The disc is centred on the bar's top end and the bar stands on the bottom edge. A 20 x 33
    // frame with a 30-point bar gives centre (17, 3) and a bar from y 3 to 33.
    context->fillEllipseInRect(makeRect(w - 3 - 3, h - t - 3, 6, 6));
    context->fillRect(makeRect(w - 4, h - t, 2, t));
  } else {
    // Here the bar hangs from the top edge and the disc is centred on its lower end, (3, 30) for a
    // 30-point bar.
    context->fillEllipseInRect(makeRect(3 - 3, t - 3, 6, 6));
    context->fillRect(makeRect(2, 0, 2, t));
  }
}

// ---------------------------------------------------------------------------

bool Loupe::initWithFrame(const pf::Rect& frame) {
  if (!pf::ui::View::initWithFrame(frame)) return false;
  // Half the width as radius turns the square frame into a circle, and clipping keeps the
  // magnified drawing inside it.
  layer()->setCornerRadius(frame.width() / 2);
  setClipsToBounds(true);
  setBackgroundColor(pf::gfx::Color::clearColor());
  skin_ = pf::make<pf::ui::ImageView>(&pf::ui::View::initWithFrame, bounds());
  skin_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth |
                             pf::ui::ViewAutoresizingFlexibleHeight);
  auto glass = QVUtility::getImage("READER_MAGNIFYING_GLASS");
  skin_->setImage(glass);
  if (!glass) {
    // Without the glass picture a plain rim still shows where the loupe ends.
    skin_->layer()->setBorderWidth(1);
    skin_->layer()->setBorderColor(pf::gfx::Color::colorWithWhite_alpha(0.6, 1));
  }
  skin_->layer()->setCornerRadius(bounds().width() / 2);
  skin_->setClipsToBounds(true);
  addSubview(skin_);
  return true;
}

namespace {

// On the main thread only, as every view.
Ref<Loupe>& sharedLoupe() {
  // The holder is never deleted, so no destructor runs for it at program exit.
  static auto* shared = new Ref<Loupe>();
  return *shared;
}

}  // namespace

const Ref<Loupe>& Loupe::loupe() {
  Ref<Loupe>& shared = sharedLoupe();
  if (!shared) shared = pf::make<Loupe>(&Loupe::initWithFrame, makeRect(0, 0, kSize, kSize));
  return shared;
}

bool Loupe::made() { return sharedLoupe() != nullptr; }

const Ref<Loupe>& Loupe::loupeWithView(const Ref<pf::ui::View>& view) {
  const auto& l = loupe();
  l->setMagnificatedView(view);
  return l;
}

void Loupe::updateWithPoint(pf::Point point) {
  // The point is read in the superview's coordinates for the centre and in the magnified view's
  // when drawing, so the two systems have to agree.
  focusPoint_ = point;
  // The limit holds for the centre, not the top edge: a finger at y 30 gives 30 - 80 - 20 = -70,
  // which becomes 10.
  setCenter(pf::Point{point.x, std::max(point.y - frame().height() - kGap, kTopFloor)});
  setNeedsDisplay();
}

void Loupe::drawRect(const pf::Rect&) {
  auto context = pf::gfx::getCurrentContext();
  // The loupe may sit on the view it magnifies: rendering that view draws
  // the loupe again, which must not magnify itself.
  static bool rendering = false;
  if (!context || !magnificatedView_ || rendering) return;
  rendering = true;
  // Read from the last call to the first: the focus moves to the origin, is scaled there, then
  // lands in the loupe's middle. At 1.4, a spot 2 points right of the focus shows 2.8 points right
  // of the middle.
  context->translateCTM(bounds().width() / 2, bounds().height() / 2);
  context->scaleCTM(scaleFactor_, scaleFactor_);
  context->translateCTM(-focusPoint_.x, -focusPoint_.y);
  magnificatedView_->layer()->renderInContext(*context);
  rendering = false;
}
