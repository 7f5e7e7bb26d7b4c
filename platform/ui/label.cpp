/*
 * Lays out, measures and draws plain or attributed text. The setters store a value and call
 * textChanged, which drops the cached layout and asks for a redraw; those for font, colour,
 * alignment and line break also rewrite an attributed text run by run. drawRect finds the text's
 * place and hands it to drawTextInRect, and both steps take their layout from layoutIn, which
 * builds it from effectiveText. sizeThatFits makes a layout of its own, so measuring leaves the
 * cached one in place.
 */
#include "platform/ui/label.h"

#include <cmath>

namespace pf::ui {

bool Label::initWithFrame(const Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  font_ = gfx::Font::systemFontOfSize(17);
  textColor_ = gfx::Color::blackColor();
  setUserInteractionEnabled(false);
  // The layout depends on the bounds, so a new size needs a fresh drawing, not the old pixels
  // stretched.
  setContentMode(ContentMode::Redraw);
  return true;
}

void Label::textChanged() {
  // layoutIn compares just the box and the line limit, so a change of text or style has to empty
  // the cache here.
  cached_ = nullptr;
  setNeedsDisplay();
}

void Label::setText(const String& text) {
  // Equal text is not enough to return early: with the attributed text "rich" set, setText("rich")
  // must still discard its attributes.
  if (text == text_ && !attributedText_) return;
  text_ = text;
  attributedText_ = nullptr;
  textChanged();
}

void Label::setAttributedText(const Ref<gfx::AttributedString>& text) {
  // The copy keeps later edits to the caller's object from changing the label without a redraw.
  attributedText_ = text ? text->copy() : nullptr;
  text_ = text ? text->string() : String();
  textChanged();
}

namespace {

// The attributed text with `change` applied to every run's attributes: a
// font, colour, alignment or line-break mode set after the attributed text
// covers all of it, as it would plain text. The string and every other
// attribute stay; a paragraph style is copied before it changes, since the
// caller may share it with other texts.
template <class Change>
Ref<gfx::AttributedString> restyled(const Ref<gfx::AttributedString>& text, Change change) {
  // Null stays null, so a plain label passes through the style setters without becoming
  // attributed.
  if (!text) return nullptr;
  auto out = make<gfx::AttributedString>();
  for (const auto& run : text->runs()) {
    gfx::TextAttributes attributes = run.attributes;
    change(attributes);
    out->appendString_attributes(text->string().substring(run.range.location, run.range.length),
                                 attributes);
  }
  return out;
}

Ref<gfx::ParagraphStyle> ownStyle(const Ref<gfx::ParagraphStyle>& style) {
  return style ? style->copy() : gfx::ParagraphStyle::defaultParagraphStyle();
}

}  // namespace

void Label::setFont(const Ref<gfx::Font>& font) {
  font_ = font ? font : gfx::Font::systemFontOfSize(17);
  // font_ is assigned first because the change reads it, so a null argument gives the runs the
  // 17-point default too.
  attributedText_ = restyled(attributedText_, [&](gfx::TextAttributes& a) { a.font = font_; });
  textChanged();
}

void Label::setTextColor(const Ref<gfx::Color>& color) {
  textColor_ = color ? color : gfx::Color::blackColor();
  attributedText_ =
      restyled(attributedText_, [&](gfx::TextAttributes& a) { a.foregroundColor = textColor_; });
  textChanged();
}

void Label::setTextAlignment(gfx::TextAlignment alignment) {
  alignment_ = alignment;
  attributedText_ = restyled(attributedText_, [&](gfx::TextAttributes& a) {
    // Each run gets its own style object before the write; a run without one starts from the
    // default.
    a.paragraphStyle = ownStyle(a.paragraphStyle);
    a.paragraphStyle->alignment = alignment_;
  });
  textChanged();
}

void Label::setLineBreakMode(gfx::LineBreakMode mode) {
  lineBreakMode_ = mode;
  attributedText_ = restyled(attributedText_, [&](gfx::TextAttributes& a) {
    a.paragraphStyle = ownStyle(a.paragraphStyle);
    a.paragraphStyle->lineBreakMode = lineBreakMode_;
  });
  textChanged();
}

void Label::setNumberOfLines(int lines) {
  numberOfLines_ = lines < 0 ? 0 : lines;
  textChanged();
}

void Label::setShadowColor(const Ref<gfx::Color>& color) {
  // The shadow reaches plain text alone, through effectiveText; attributed runs keep the shadow
  // they came with.
  shadowColor_ = color;
  textChanged();
}

void Label::setShadowOffset(Size offset) {
  shadowOffset_ = offset;
  textChanged();
}

Ref<gfx::AttributedString> Label::effectiveText() const {
  if (attributedText_) return attributedText_;
  gfx::TextAttributes attributes;
  attributes.font = font_;
  attributes.foregroundColor = textColor_;
  attributes.paragraphStyle = gfx::ParagraphStyle::defaultParagraphStyle();
  attributes.paragraphStyle->alignment = alignment_;
  attributes.paragraphStyle->lineBreakMode = lineBreakMode_;
  if (shadowColor_) attributes.shadow = gfx::TextShadow{shadowOffset_, 0, shadowColor_};
  return gfx::AttributedString::attributedStringWithString_attributes(text_, attributes);
}

Ref<gfx::TextLayout> Label::layoutIn(Size box, int lines) const {
  // A null layout is never a hit, so a failed attempt is tried again on the next call. There is
  // one slot: asking for another box or limit replaces the entry.
  if (cached_ && cachedBox_ == box && cachedLines_ == lines) return cached_;
  cached_ = gfx::TextLayout::layoutWithAttributedString_size_maximumLines(
      effectiveText(), box, static_cast<size_t>(lines));
  cachedBox_ = box;
  cachedLines_ = lines;
  return cached_;
}

Ref<gfx::TextLayout> Label::currentLayout() const {
  return layoutIn(bounds().size, numberOfLines_);
}

Rect Label::textRectForBounds_limitedToNumberOfLines(const Rect& bounds, int lines) const {
  const auto layout = layoutIn(bounds.size, lines < 0 ? 0 : lines);
  if (!layout) return Rect{bounds.origin, Size{}};
  const Size used = layout->usedSize();
  // One 12-point line in bounds 100 high starts (100 - 12) / 2 = 44 points down. The width is
  // capped at the bounds.
  return makeRect(bounds.minX(), bounds.minY() + (bounds.height() - used.height) / 2,
                  std::min(used.width, bounds.width()), used.height);
}

void Label::drawTextInRect(const Rect& rect) {
  auto context = gfx::getCurrentContext();
  if (!context) return;
  // Set in the full width of the bounds, so alignment is kept; only the
  // vertical place comes from `rect`.
  const auto layout = layoutIn(Size{bounds().width(), bounds().height()}, numberOfLines_);
  if (layout) layout->drawAtPoint(*context, Point{bounds().minX(), rect.minY()});
}

void Label::drawRect(const Rect& rect) {
  drawTextInRect(textRectForBounds_limitedToNumberOfLines(bounds(), numberOfLines_));
}

Size Label::sizeThatFits(Size size) const {
  // A width of 0 means unlimited. A one-line label therefore reports its full length even when
  // offered less: 55 points for "hello world" offered 30.
  const double width = numberOfLines_ == 1 || size.width <= 0 ? 0 : size.width;
  const auto layout = gfx::TextLayout::layoutWithAttributedString_size_maximumLines(
      effectiveText(), Size{width, 0}, static_cast<size_t>(numberOfLines_));
  if (!layout) return Size{};
  const Size used = layout->usedSize();
  // Rounded up because a frame a fraction too narrow could truncate or wrap the text it was sized
  // for.
  return Size{std::ceil(used.width), std::ceil(used.height)};
}

}  // namespace pf::ui
