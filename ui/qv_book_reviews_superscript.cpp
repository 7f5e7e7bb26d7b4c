/*
 * Sizes and draws a small count badge. Setting the count does the measuring: it hides or shows the
 * view, builds and measures the text, and sets the frame; drawRect then paints from what was
 * stored. The base size, style and font must therefore be in place before the count is set.
 * clientSize_ holds either the number style's base or the dot's size, and dotSized_ tells which.
 */
#include "ui/qv_book_reviews_superscript.h"

#include <algorithm>
#include <string>

#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "platform/gfx/attributed_string.h"
#include "platform/gfx/bezier_path.h"
#include "platform/gfx/context.h"
#include "platform/gfx/text_layout.h"
#include "ui/qv_book_reviews_rounded_path.h"

namespace {
constexpr unsigned kLargestShown = 99;
constexpr double kFontSize = 10;
// Room the text leaves in the capsule, 4 points each side.
constexpr double kTextRoom = 8;
double midX(const pf::Rect& r) { return r.minX() + r.width() / 2; }
double midY(const pf::Rect& r) { return r.minY() + r.height() / 2; }
}  // namespace

bool QVBookReviewsSuperscript::initWithFrame(const pf::Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  setBackgroundColor(pf::gfx::Color::clearColor());
  // A badge sits on a button; taps belong to the button.
  setUserInteractionEnabled(false);
  iBGColor_ = pf::gfx::Color::colorWithRed_green_blue_alpha(253 / 255.0, 89 / 255.0, 93 / 255.0, 1);
  iWordColor_ = pf::gfx::Color::whiteColor();
  font_ = QVFont::systemFontOfSize(kFontSize);
  setHidden(true);
  return true;
}

void QVBookReviewsSuperscript::setILeftTop(pf::Point point) {
  iLeftTop_ = point;
  setFrame(pf::Rect{point, frame().size});
}

void QVBookReviewsSuperscript::setClientSize(pf::Size size) {
  clientSize_ = size;
  // The new size becomes the number style's base; with the flag left on, the next number would put
  // numberBase_ back over it.
  dotSized_ = false;
}

void QVBookReviewsSuperscript::setISuperscriptValue(unsigned value) {
  iSuperscriptValue_ = value;
  setHidden(value == 0);
  double width = 0;
  if (superscriptStyle_ == kStyleNumber) {
    // A number after a dot: the dot's 9 x 9 would cut the text.
    if (dotSized_) {
      clientSize_ = numberBase_;
      dotSized_ = false;
    }
    stringValue_ = pf::String(value > kLargestShown ? std::to_string(kLargestShown) + "+" : std::to_string(value));
    stringSize_ = QVSingleLineTextSize(stringValue_, font_);
    width = clientSize_.width;
    // With the 20 point base, text over 12 wide widens the badge: 17 gives 25. clientSize_ itself
    // stays at 20, so a shorter count later shrinks the badge again.
    if (stringSize_.width > width - kTextRoom) width = stringSize_.width + kTextRoom;
  } else {
    // Only the first dot count saves the base; a second one would otherwise save 9 x 9 over it.
    if (!dotSized_) {
      numberBase_ = clientSize_;
      dotSized_ = true;
    }
    clientSize_ = pf::Size{kDotSide, kDotSide};
    width = clientSize_.width;
  }
  setFrame(pf::makeRect(iLeftTop_.x, iLeftTop_.y, width, clientSize_.height));
  setNeedsDisplay();
}

void QVBookReviewsSuperscript::drawRect(const pf::Rect&) {
  auto context = pf::gfx::getCurrentContext();
  const pf::Rect b = bounds();
  const pf::Rect r = pf::makeRect(b.minX() + kInset, b.minY() + kInset, b.width() - 2 * kInset,
                                  b.height() - 2 * kInset);
  if (!context || r.width() <= 0 || r.height() <= 0) return;
  const bool number = superscriptStyle_ == kStyleNumber;
  // Half the shorter side: a 20 x 20 view leaves 16 x 16 and a radius of 8, a circle; a wider
  // badge gets straight top and bottom edges.
  const double radius = std::min(r.width(), r.height()) / 2;
  auto capsule = QVBookReviewsRoundedRectPath(r, radius);
  capsule->setLineWidth(1);
  context->saveGState();
  context->setFillColor(iBGColor_);
  context->setStrokeColor(number ? iWordColor_ : iBGColor_);
  context->fillPath(*capsule);
  // Stroked after the fill so that the outline lies on top; the half point of it outside the path
  // fits within the inset.
  context->strokePath(*capsule);
  context->restoreGState();

  if (!number || iSuperscriptValue_ == 0 || !font_) return;
  // Text larger than the capsule is cut to it by the clip below.
  const pf::Size size{std::min(stringSize_.width, r.width()), std::min(stringSize_.height, r.height())};
  const pf::Rect box = pf::makeRect(midX(r) - size.width / 2, midY(r) - size.height / 2, size.width,
                                    size.height);
  pf::gfx::TextAttributes attributes;
  attributes.font = font_;
  attributes.foregroundColor = iWordColor_;
  auto layout = pf::gfx::TextLayout::layoutWithAttributedString_size_maximumLines(
      pf::gfx::AttributedString::attributedStringWithString_attributes(stringValue_, attributes), pf::Size{0, 0},
      1);
  if (!layout) return;
  context->saveGState();
  context->clipToRect(box);
  layout->drawAtPoint(*context, box.origin);
  context->restoreGState();
}
