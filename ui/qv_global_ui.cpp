/*
 * Builds controls, pictures of views and drawings from the toolkit's own classes. Both button
 * factories end in dressButton and both captures in renderView, so the treatment of states and the
 * rendering each sit in one place. Pictures given by name all come from pictureNamed, through the
 * shared cache, while drawImage decodes the bytes it is handed. An optional argument that is
 * absent skips its setter, so the control keeps its own default. The lasting effect to watch is
 * the shared navigation bar appearance, which keeps what a call sets.
 */
#include "ui/qv_global_ui.h"

#include "foundation/qv_bar_appearance.h"
#include "foundation/qv_font.h"
#include "foundation/qv_global.h"
#include "foundation/qv_url_cache.h"
#include "platform/gfx/attributed_string.h"
#include "platform/gfx/text_layout.h"
#include "platform/ui/render.h"

using pf::ui::ControlStateHighlighted;
using pf::ui::ControlStateNormal;

namespace {

// The frame's size is in points and the scale turns it into pixels: a 50 by 20 view at scale 2
// gives 100 by 40 pixels. The result is null when no context can be made, so callers have to pass
// that on.
pf::Ref<pf::gfx::Image> renderView(pf::ui::View& view, bool opaque, double scale) {
  const pf::Size size = view.frame().size;
  auto context = pf::gfx::ImageContext::imageContextWithSize_opaque_scale(size, opaque, scale);
  if (!context) return nullptr;
  pf::ui::render(view, *context);
  return context->image();
}

// Title and colour go to both states whatever the flag says; highlightedToo governs the picture
// alone. It is the one difference between the dress of the two button factories.
void dressButton(pf::ui::Button& button, const std::optional<pf::String>& title,
                 const std::optional<std::string>& imageName,
                 const pf::Ref<pf::gfx::Color>& titleColor, bool highlightedToo) {
  // One button of a screen acts at a time.
  button.setExclusiveTouch(true);
  if (imageName) {
    auto picture = QVGlobalUI::pictureNamed(*imageName);
    button.setBackgroundImage_forState(picture, ControlStateNormal);
    if (highlightedToo) button.setBackgroundImage_forState(picture, ControlStateHighlighted);
  }
  if (title) {
    button.setTitle_forState(*title, ControlStateNormal);
    button.setTitle_forState(*title, ControlStateHighlighted);
  }
  if (titleColor) {
    button.setTitleColor_forState(titleColor, ControlStateNormal);
    button.setTitleColor_forState(titleColor, ControlStateHighlighted);
  }
}

}  // namespace

pf::Ref<pf::gfx::Image> QVGlobalUI::pictureNamed(const std::string& name) {
  return QVURLCache::sharedCache()->imageForURL(QVGlobal::getImagePath(name));
}

pf::Ref<pf::gfx::Image> QVGlobalUI::screenShotFromView(pf::ui::View& view) {
  const auto background = view.backgroundColor();
  // With no background, or one of alpha 0.5, the picture needs an alpha channel to keep what shows
  // through. An opaque context is asked for just when the background covers everything.
  const bool opaque = background && background->alpha() >= 1;
  return renderView(view, opaque, pf::ui::screenScale());
}

pf::Ref<pf::gfx::Image> QVGlobalUI::captureView_frame(pf::ui::View& view, const pf::Rect& frame) {
  // At scale 1 a point is a pixel, so the rectangle means the same in both units: x 35 and width
  // 15 take columns 35 to 49 of a 50 wide view.
  auto whole = renderView(view, false, 1);
  return whole ? whole->imageByCroppingToRect(frame) : nullptr;
}

pf::Ref<pf::ui::Button> QVGlobalUI::CreateButtonWithTitle_BackgroundImageName_TitleColor_Frame(
    const std::optional<pf::String>& title, const std::optional<std::string>& imageName,
    const pf::Ref<pf::gfx::Color>& titleColor, const pf::Rect& frame) {
  auto button = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
  button->setFrame(frame);
  dressButton(*button, title, imageName, titleColor, true);
  return button;
}

pf::Ref<pf::ui::Button>
QVGlobalUI::CreateButtonWithTitle_ButtonType_BackgroundImageName_TitleColor_Frame(
    const std::optional<pf::String>& title, pf::ui::ButtonType type,
    const std::optional<std::string>& imageName, const pf::Ref<pf::gfx::Color>& titleColor,
    const pf::Rect& frame) {
  auto button = pf::ui::Button::buttonWithType(type);
  button->setFrame(frame);
  dressButton(*button, title, imageName, titleColor, false);
  return button;
}

pf::Ref<pf::ui::ImageView> QVGlobalUI::CreateImageViewFrame_Image(
    const pf::Rect& frame, const std::optional<std::string>& imageName) {
  auto view = pf::ui::ImageView::imageViewWithImage(nullptr);
  view->setFrame(frame);
  if (imageName) view->setImage(pictureNamed(*imageName));
  return view;
}

pf::Ref<pf::ui::Label> QVGlobalUI::CreateUILabelFrame_Font_BackgroundColor_textColor(
    const pf::Rect& frame, const pf::Ref<pf::gfx::Font>& font,
    const pf::Ref<pf::gfx::Color>& backgroundColor, const pf::Ref<pf::gfx::Color>& textColor) {
  auto label = pf::ui::Label::labelWithFrame(frame);
  if (font) label->setFont(font);
  if (backgroundColor) label->setBackgroundColor(backgroundColor);
  if (textColor) label->setTextColor(textColor);
  return label;
}

pf::Ref<pf::ui::TextView> QVGlobalUI::CreateUITextViewFrame_Font_BackgroundColor_textColor_delegate(
    const pf::Rect& frame, const pf::Ref<pf::gfx::Font>& font,
    const pf::Ref<pf::gfx::Color>& backgroundColor, const pf::Ref<pf::gfx::Color>& textColor,
    const pf::Weak<pf::ui::TextViewDelegate>& delegate) {
  auto view = pf::ui::TextView::textViewWithFrame(frame);
  if (font) view->setFont(font);
  if (backgroundColor) view->setBackgroundColor(backgroundColor);
  if (textColor) view->setTextColor(textColor);
  // An expired reference covers both no delegate given and one already destroyed.
  if (!delegate.expired()) view->setDelegate(delegate);
  return view;
}

void QVGlobalUI::UpdateUINavigationBarBackimage_Color(const std::optional<std::string>& imageName,
                                                      const pf::Ref<pf::gfx::Color>& color) {
  // This object is shared, so what is set here stays until another call replaces it. Passing
  // nothing cannot clear an earlier picture or tint.
  auto appearance = QVBarAppearance::navigationBarAppearance();
  if (imageName) appearance->setBackgroundImage(pictureNamed(*imageName));
  if (color) appearance->setTintColor(color);
}

void QVGlobalUI::UpdateUITabBarController_Backimage_Color(
    const pf::Ref<pf::ui::TabBarController>& controller,
    const std::optional<std::string>& imageName, const pf::Ref<pf::gfx::Color>&) {
  if (!controller || !imageName) return;
  // Held in a local so that the view outlives the subview list taken from it.
  const auto view = controller->view();
  const auto& subviews = view->subviews();
  // Index 1 is read below, which needs at least two subviews; a controller given another view may
  // have fewer.
  if (subviews.size() < 2) return;
  if (auto bar = std::dynamic_pointer_cast<pf::ui::TabBar>(subviews[1])) {
    bar->setBackgroundImage(pictureNamed(*imageName));
  }
}

pf::Ref<pf::ui::ImageView> QVGlobalUI::setBackgroundImage_Frame_Image(
    const pf::Ref<pf::ui::View>& view, const pf::Rect& frame,
    const std::optional<std::string>& imageName) {
  if (!view || !imageName) return nullptr;
  auto background = CreateImageViewFrame_Image(frame, imageName);
  // Index 0 is the back of the stack. Each call inserts a new image view and removes none, so
  // repeated calls pile them up.
  view->insertSubview_atIndex(background, 0);
  return background;
}

pf::Ref<pf::gfx::Font> QVGlobalUI::drawingFontOfSize(double size) {
  if (auto font = pf::gfx::Font::fontWithName_size(kDrawingFontName, size)) return font;
  return QVFont::systemFontOfSize(size);
}

void QVGlobalUI::drawTextAtPointX_PointY_Context_Text_FontSize_FontColor(
    double x, double y, pf::gfx::Context& context, const pf::String& text, double fontSize,
    const pf::Ref<pf::gfx::Color>& color) {
  auto font = drawingFontOfSize(fontSize);
  if (!font || text.isEmpty()) return;
  pf::gfx::TextAttributes attributes;
  attributes.font = font;
  attributes.foregroundColor = color ? color : pf::gfx::Color::blackColor();
  auto layout = pf::gfx::TextLayout::layoutWithAttributedString_size_maximumLines(
      pf::gfx::AttributedString::attributedStringWithString_attributes(text, attributes),
      pf::Size{0, 0}, 1);
  // The baseline is read from the first line, so a layout without lines must stop here. With that
  // line's origin at 16 and y 40, drawing starts at 24 and the baseline lands on 40.
  if (!layout || layout->lines().empty()) return;
  // The layout's origin is its top; (x, y) is where the baseline starts.
  layout->drawAtPoint(context, pf::Point{x, y - layout->lines().front().origin.y});
}

void QVGlobalUI::drawImageWithStartX_StartY_Context_RealWidth_RealHeight_ImageData(
    double x, double y, const pf::Ref<pf::gfx::Context>& context, double width, double height,
    const pf::Data& data) {
  if (!context) return;
  // Decoded before the context is pushed, so that bad data can return without leaving a push
  // unmatched.
  auto image = pf::gfx::Image::imageWithData(data);
  if (!image) return;
  // The context is current just for the drawing; without the matching pop it would stay current
  // for whatever this thread draws next.
  pf::gfx::pushContext(context);
  context->drawImageInRect(image, pf::makeRect(x, y, width, height));
  pf::gfx::popContext();
}
