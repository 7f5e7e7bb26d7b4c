// QVGlobalUI: factory methods for the plain controls of the screens,
// pictures of views, the bars' dress, and drawing text and pictures into a
// context. Class methods only. A *picture by name* is the file of that name
// among the application's images (QVGlobal::getImagePath through
// QVURLCache). Main thread only, except the two drawing helpers, which draw
// into the context they are given on any thread.
#pragma once

#include <optional>
#include <string>

#include "platform/core/data.h"
#include "platform/core/pf_string.h"
#include "platform/gfx/color.h"
#include "platform/gfx/context.h"
#include "platform/gfx/font.h"
#include "platform/gfx/image.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/text_view.h"
#include "platform/ui/view.h"

class QVGlobalUI {
 public:
  // The face the text drawing helper prefers; the application font stands
  // in while fontconfig has no such face.
  static constexpr const char* kDrawingFontName = "LTHYSZK";

  // The view (its layer tree) as a picture of its frame's size at the
  // screen's scale, opaque when its background is.
  static pf::Ref<pf::gfx::Image> screenShotFromView(pf::ui::View& view);
  // The view drawn at scale 1 and the size of its frame, then `frame` of it
  // cut out; null when the rectangle misses the picture.
  static pf::Ref<pf::gfx::Image> captureView_frame(pf::ui::View& view, const pf::Rect& frame);

  // A custom button with exclusive touch and the frame; the picture by name as background for
  // the normal and the highlighted state, and title and colour for both,
  // each when given.
  static pf::Ref<pf::ui::Button> CreateButtonWithTitle_BackgroundImageName_TitleColor_Frame(
      const std::optional<pf::String>& title, const std::optional<std::string>& imageName,
      const pf::Ref<pf::gfx::Color>& titleColor, const pf::Rect& frame);
  // The same with the given type and the background for the normal state only.
  static pf::Ref<pf::ui::Button> CreateButtonWithTitle_ButtonType_BackgroundImageName_TitleColor_Frame(
      const std::optional<pf::String>& title, pf::ui::ButtonType type,
      const std::optional<std::string>& imageName, const pf::Ref<pf::gfx::Color>& titleColor,
      const pf::Rect& frame);
  static pf::Ref<pf::ui::ImageView> CreateImageViewFrame_Image(
      const pf::Rect& frame, const std::optional<std::string>& imageName);
  static pf::Ref<pf::ui::Label> CreateUILabelFrame_Font_BackgroundColor_textColor(
      const pf::Rect& frame, const pf::Ref<pf::gfx::Font>& font,
      const pf::Ref<pf::gfx::Color>& backgroundColor, const pf::Ref<pf::gfx::Color>& textColor);
  static pf::Ref<pf::ui::TextView> CreateUITextViewFrame_Font_BackgroundColor_textColor_delegate(
      const pf::Rect& frame, const pf::Ref<pf::gfx::Font>& font,
      const pf::Ref<pf::gfx::Color>& backgroundColor, const pf::Ref<pf::gfx::Color>& textColor,
      const pf::Weak<pf::ui::TextViewDelegate>& delegate);

  // Every navigation bar: the picture by name as background, the colour as
  // the buttons' tint, each when given.
  static void UpdateUINavigationBarBackimage_Color(const std::optional<std::string>& imageName,
                                                   const pf::Ref<pf::gfx::Color>& color);
  // The tab bar of the controller (the second subview of its view) gets the
  // picture by name as background. Nothing without a controller or a name,
  // or when the second subview is no tab bar. The colour is not used.
  static void UpdateUITabBarController_Backimage_Color(
      const pf::Ref<pf::ui::TabBarController>& controller,
      const std::optional<std::string>& imageName, const pf::Ref<pf::gfx::Color>& color);
  // An image view of the frame showing the picture by name, put behind the
  // view's other subviews. Nothing without a view or a name.
  static pf::Ref<pf::ui::ImageView> setBackgroundImage_Frame_Image(
      const pf::Ref<pf::ui::View>& view, const pf::Rect& frame,
      const std::optional<std::string>& imageName);

  // Draws one line of text with its baseline's left end at (x, y).
  static void drawTextAtPointX_PointY_Context_Text_FontSize_FontColor(
      double x, double y, pf::gfx::Context& context, const pf::String& text, double fontSize,
      const pf::Ref<pf::gfx::Color>& color);
  // Draws the picture in `data` into (x, y, width, height); nothing when the
  // data is no picture.
  static void drawImageWithStartX_StartY_Context_RealWidth_RealHeight_ImageData(
      double x, double y, const pf::Ref<pf::gfx::Context>& context, double width, double height,
      const pf::Data& data);

  // The font the text drawing helper uses at `size`.
  static pf::Ref<pf::gfx::Font> drawingFontOfSize(double size);
  // The picture by name (null when there is no such file).
  static pf::Ref<pf::gfx::Image> pictureNamed(const std::string& name);
};
