/*
 * Chooses what a button shows for its control state and places it. Setters store a value under a
 * state and call applyState(), which pushes the looked-up title, colour and pictures into three
 * subviews and asks for layout. layoutSubviews() then refreshes those subviews and computes their
 * frames from the content rectangle. Measuring reads the label's own text, so showState() has to
 * run before titleSize() gives the width of the current title.
 */
#include "platform/ui/button.h"

#include <algorithm>
#include <cmath>

namespace pf::ui {

namespace {

Rect inset(const Rect& r, const EdgeInsets& e) {
  return makeRect(r.minX() + e.left, r.minY() + e.top, r.width() - e.left - e.right,
                  r.height() - e.top - e.bottom);
}

// Fill places like Left; stretching is left to titleRectForContentRect(). Centre example: a width
// of 40 in a rectangle starting at 10 and 100 wide gives 10 + 60 / 2 = 40.
double placeX(ControlContentHorizontalAlignment a, const Rect& r, double width) {
  switch (a) {
    case ControlContentHorizontalAlignment::Left:
    case ControlContentHorizontalAlignment::Fill:
      return r.minX();
    case ControlContentHorizontalAlignment::Right:
      return r.maxX() - width;
    case ControlContentHorizontalAlignment::Center:
      break;
  }
  return r.minX() + (r.width() - width) / 2;
}

// The y and height of something `height` high in `r`.
std::pair<double, double> placeY(ControlContentVerticalAlignment a, const Rect& r, double height) {
  switch (a) {
    case ControlContentVerticalAlignment::Top:
      return {r.minY(), height};
    case ControlContentVerticalAlignment::Bottom:
      return {r.maxY() - height, height};
    case ControlContentVerticalAlignment::Fill:
      // Fill is the one case that replaces the given height, so a picture or title is stretched to
      // the rectangle.
      return {r.minY(), r.height()};
    case ControlContentVerticalAlignment::Center:
      break;
  }
  return {r.minY() + (r.height() - height) / 2, height};
}

}  // namespace

bool Button::initWithFrame(const Rect& frame) {
  if (!Control::initWithFrame(frame)) return false;
  // Needed before a state is shown: currentTitleColor() dereferences the tint for a highlighted
  // system button.
  tintColor_ = gfx::Color::colorWithRed_green_blue_alpha(0, 122 / 255.0, 1, 1);
  backgroundView_ = make<ImageView>(&ImageView::initWithFrame, bounds());
  backgroundView_->setUserInteractionEnabled(false);
  backgroundView_->setHidden(true);
  imageView_ = make<ImageView>(&ImageView::initWithFrame, Rect{});
  imageView_->setUserInteractionEnabled(false);
  imageView_->setHidden(true);
  titleLabel_ = Label::labelWithFrame(Rect{});
  titleLabel_->setFont(gfx::Font::systemFontOfSize(15));
  titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
  titleLabel_->setTextColor(gfx::Color::whiteColor());
  titleLabel_->setHidden(true);
  // The order sets the stacking, with the background at the back.
  addSubview(backgroundView_);
  addSubview(imageView_);
  addSubview(titleLabel_);
  return true;
}

Ref<Button> Button::buttonWithType(ButtonType type) {
  auto button = make<Button>(&Button::initWithFrame, Rect{});
  if (!button) return nullptr;
  button->type_ = type;
  // The type has to be set first, since it decides the default title colour.
  button->applyState();
  return button;
}

// Tries the exact state, then the selected entry if that bit is set, then normal, then an empty
// value. Example: selected and highlighted together, with entries for normal and selected, gives
// the selected one. The first entry found wins, even an empty title, so setting an empty title for
// a state hides the normal title there.
template <class T>
T Button::lookup(const std::map<unsigned, T>& values, unsigned state) {
  if (auto it = values.find(state); it != values.end()) return it->second;
  if ((state & ControlStateSelected) != 0 && state != ControlStateSelected) {
    if (auto it = values.find(ControlStateSelected); it != values.end()) return it->second;
  }
  if (auto it = values.find(ControlStateNormal); it != values.end()) return it->second;
  return T{};
}

void Button::setTitle_forState(const String& title, unsigned state) {
  titles_[state] = title;
  applyState();
}

void Button::setTitleColor_forState(const Ref<gfx::Color>& color, unsigned state) {
  detail::setForState(titleColors_, color, state);
  applyState();
}

void Button::setImage_forState(const Ref<gfx::Image>& image, unsigned state) {
  detail::setForState(images_, image, state);
  applyState();
}

void Button::setBackgroundImage_forState(const Ref<gfx::Image>& image, unsigned state) {
  detail::setForState(backgrounds_, image, state);
  applyState();
}

String Button::titleForState(unsigned state) const {
  auto it = titles_.find(state);
  return it == titles_.end() ? String() : it->second;
}

Ref<gfx::Color> Button::titleColorForState(unsigned state) const {
  auto it = titleColors_.find(state);
  return it == titleColors_.end() ? nullptr : it->second;
}

Ref<gfx::Image> Button::imageForState(unsigned state) const {
  auto it = images_.find(state);
  return it == images_.end() ? nullptr : it->second;
}

Ref<gfx::Image> Button::backgroundImageForState(unsigned state) const {
  auto it = backgrounds_.find(state);
  return it == backgrounds_.end() ? nullptr : it->second;
}

String Button::currentTitle() const { return lookup(titles_, state()); }

Ref<gfx::Color> Button::currentTitleColor() const {
  // A colour set for the state wins over the type's defaults. Disabled is tested before
  // highlighted, so a system button that is both shows grey.
  if (auto set = lookup(titleColors_, state())) return set;
  if (type_ == ButtonType::Custom) return gfx::Color::whiteColor();
  if (!isEnabled()) return gfx::Color::colorWithWhite_alpha(0.56, 1);
  if (!isHighlighted()) return tintColor_;
  return gfx::Color::colorWithRed_green_blue_alpha(tintColor_->red(), tintColor_->green(),
                                                   tintColor_->blue(), 0.2);
}

Ref<gfx::Image> Button::currentImage() const { return lookup(images_, state()); }
Ref<gfx::Image> Button::currentBackgroundImage() const { return lookup(backgrounds_, state()); }

void Button::setTintColor(const Ref<gfx::Color>& color) {
  // Null is ignored, which keeps tintColor_ usable by currentTitleColor().
  if (color) tintColor_ = color;
  applyState();
}

void Button::setContentEdgeInsets(const EdgeInsets& insets) {
  contentInsets_ = insets;
  setNeedsLayout();
}

void Button::setTitleEdgeInsets(const EdgeInsets& insets) {
  titleInsets_ = insets;
  setNeedsLayout();
}

void Button::setImageEdgeInsets(const EdgeInsets& insets) {
  imageInsets_ = insets;
  setNeedsLayout();
}

Size Button::titleSize(double maxWidth) const {
  if (titleLabel_->text().isEmpty()) return Size{};
  // Measured with practically unlimited room, then cut in width; the height stays that of the
  // uncut title. A negative maxWidth, from a picture wider than the area, becomes 0.
  const Size natural = titleLabel_->sizeThatFits(Size{1e6, 1e6});
  return Size{std::max(0.0, std::min(natural.width, maxWidth)), natural.height};
}

Size Button::imageSize() const {
  const auto image = currentImage();
  return image ? image->size() : Size{};
}

Rect Button::contentRectForBounds(const Rect& bounds) const { return inset(bounds, contentInsets_); }

Rect Button::imageRectForContentRect(const Rect& contentRect) const {
  const Size image = imageSize();
  if (image.width <= 0 && image.height <= 0) return Rect{};
  const Rect titleArea = inset(contentRect, titleInsets_);
  // The group is measured with the title's insets but placed with the picture's. Example: a
  // content width of 100, a picture 20 wide, a title 50 wide, no insets, centred: the group is 70,
  // the picture starts at 15 and the title at 35.
  const double groupWidth = image.width + titleSize(titleArea.width() - image.width).width;
  const Rect area = inset(contentRect, imageInsets_);
  const auto [y, height] = placeY(contentVerticalAlignment(), area, image.height);
  return makeRect(placeX(contentHorizontalAlignment(), area, groupWidth), y, image.width, height);
}

Rect Button::titleRectForContentRect(const Rect& contentRect) const {
  const double imageWidth = imageSize().width;
  const Rect area = inset(contentRect, titleInsets_);
  Size title = titleSize(area.width() - imageWidth);
  if (title.width <= 0 && title.height <= 0) return Rect{};
  if (contentHorizontalAlignment() == ControlContentHorizontalAlignment::Fill) {
    // Fill gives the title the whole room beside the picture, so the group spans the area.
    title.width = std::max(0.0, area.width() - imageWidth);
  }
  const double groupWidth = imageWidth + title.width;
  const auto [y, height] = placeY(contentVerticalAlignment(), area, title.height);
  return makeRect(placeX(contentHorizontalAlignment(), area, groupWidth) + imageWidth, y,
                  title.width, height);
}

void Button::showState() {
  const String title = currentTitle();
  titleLabel_->setText(title);
  titleLabel_->setTextColor(currentTitleColor());
  titleLabel_->setHidden(title.isEmpty());
  const auto image = currentImage();
  imageView_->setImage(image);
  imageView_->setHidden(!image);
  const auto background = currentBackgroundImage();
  backgroundView_->setImage(background);
  backgroundView_->setHidden(!background);
}

void Button::applyState() {
  showState();
  setNeedsLayout();
}

void Button::layoutSubviews() {
  // Marking itself again here would have every ancestor lay out again too,
  // round after round: a button deep in a tree took seconds.
  showState();
  const Rect content = contentRectForBounds(bounds());
  backgroundView_->setFrame(backgroundRectForBounds(bounds()));
  imageView_->setFrame(imageRectForContentRect(content));
  titleLabel_->setFrame(titleRectForContentRect(content));
}

// The offered size is ignored, and the title and picture insets do not count. Example: a picture
// of 20 x 20, a title of 50 x 18 and content insets of 5 on each side give 80 x 30; a 100 x 24
// background raises that to 100 x 30.
Size Button::sizeThatFits(Size) const {
  const Size image = imageSize();
  const Size title = titleSize(1e6);
  Size size{image.width + title.width + contentInsets_.left + contentInsets_.right,
            std::max(image.height, title.height) + contentInsets_.top + contentInsets_.bottom};
  if (const auto background = currentBackgroundImage()) {
    size.width = std::max(size.width, background->size().width);
    size.height = std::max(size.height, background->size().height);
  }
  return size;
}

}  // namespace pf::ui
