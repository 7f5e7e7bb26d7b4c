/*
 * Gives a button one of a fixed set of looks, either a picture or a coloured title. Both
 * initialisers set up the base button first and then go through setStyle, which applies a look
 * only when the style number changes. pictureKey decides the path: a key leads to a picture, null
 * to the title branches.
 */
#include "ui/qv_navigation_bar_button.h"

#include "foundation/qv_font.h"
#include "foundation/qv_utility.h"
#include "ui/qv_book_reviews_ui_property.h"

using pf::ui::ControlStateDisabled;
using pf::ui::ControlStateHighlighted;
using pf::ui::ControlStateNormal;

namespace {

// The picture of each picture style; styles 2 and 3 are titles.
const char* pictureKey(unsigned style) {
  switch (style) {
    case QVNavigationBarButtonStyleBack: return "QV_NAVI_BACK";
    case QVNavigationBarButtonStyleWriteReview: return "QV_NAVI_WRITE_BOOKREVIEWS";
    case QVNavigationBarButtonStyleSearchGreen: return "QV_NAVI_SEARCH_GREEN";
    case QVNavigationBarButtonStyleBackWhite: return "QV_NAVI_BACK_WHITE";
    case QVNavigationBarButtonStyleSearchWhite: return "QV_NAVI_SEARCH_WHITE";
    case QVNavigationBarButtonStyleMessageWhite: return "IPHONE_MESSAGE_WHITE";
    case QVNavigationBarButtonStyleSettingWhite: return "IPHONE_SETINT_WHITE";
    case QVNavigationBarButtonStyleShareWhite: return "IPHONE_SHARE_WHITE";
    case QVNavigationBarButtonStyleStoreSearch: return "IPHONE_STORE_SEARCH_NEW";
    // Null covers the title styles and unknown numbers alike; the caller's title branches tell
    // them apart.
    default: return nullptr;
  }
}

}  // namespace

bool QVNavigationBarButton::initWithFrame(const pf::Rect& frame) {
  if (!Button::initWithFrame(frame)) return false;
  setStyle(QVNavigationBarButtonStyleBack);
  imageSize_ = pf::Size{20, 20};
  return true;
}

bool QVNavigationBarButton::initWithFrame_withStyle(const pf::Rect& frame, unsigned style) {
  if (!Button::initWithFrame(frame)) return false;
  // style_ starts at 0, so passing 0 counts as no change and no look is applied.
  setStyle(style);
  imageSize_ = pf::Size{20, 20};
  setBackgroundColor(pf::gfx::Color::clearColor());
  titleLabel()->setFont(QVFont::systemFontOfSize(16));
  return true;
}

void QVNavigationBarButton::setStyle(unsigned style) {
  if (style == style_) return;
  style_ = style;
  inner_InitializeButtonWithStyle(style);
}

void QVNavigationBarButton::inner_InitializeButtonWithStyle(unsigned style) {
  if (const char* key = pictureKey(style)) {
    setImage_forState(QVUtility::imageNamed(key), ControlStateNormal);
    // Of the picture styles, only this one also gets a picture for the highlighted state.
    if (style == QVNavigationBarButtonStyleStoreSearch) {
      setImage_forState(QVUtility::imageNamed("IPHONE_STORE_SEARCH_GREEN"), ControlStateHighlighted);
    }
    return;
  }
  const auto property = QVBookReviewsUIProperty::shareProperty();
  if (style == QVNavigationBarButtonStyleBackText) {
    setTitle_forState(pf::String("返回"), ControlStateNormal);
    setTitleColor_forState(property->iQVDefaultColor(), ControlStateNormal);
  } else if (style == QVNavigationBarButtonStyleSubmit) {
    setTitle_forState(pf::String("提交"), ControlStateNormal);
    setTitleColor_forState(pf::gfx::Color::colorWithHex(0xffffff), ControlStateNormal);
    // Submit is the one title with its own disabled colour; the back text sets only the normal
    // one.
    setTitleColor_forState(property->iQVDisableColor(), ControlStateDisabled);
  }
}
