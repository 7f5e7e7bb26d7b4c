/*
 * Supplies the small pieces that review rows and pages share: cells take their hairline height,
 * labels and frame lookups from here, and the search page hands over its navigation controller to
 * have the bar styled.
 */
#include "reviews/qv_book_reviews_row_support.h"

#include "foundation/qv_bar_appearance.h"
#include "foundation/qv_functions.h"
#include "platform/system/screen.h"
#include "platform/ui/navigation_bar.h"

double QVBookReviewsDevicePixel() {
  const auto screen = pf::Screen::mainScreen();
  // With no screen, or a scale that is not positive, the pixel counts as one point, so the
  // division is never by zero; a scale of 2 gives 0.5.
  const double scale = screen ? screen->scale() : 1;
  return scale > 0 ? 1 / scale : 1;
}

pf::Ref<pf::ui::Label> QVBookReviewsClearLabel(const pf::Ref<pf::gfx::Font>& font,
                                               const pf::Ref<pf::gfx::Color>& color) {
  auto label = pf::ui::Label::labelWithFrame(pf::Rect{});
  label->setBackgroundColor(pf::gfx::Color::clearColor());
  label->setFont(font);
  label->setTextColor(color);
  return label;
}

pf::Rect QVBookReviewsFrameOf(const QVBookReviewsCellLayout& layout, const char* key) {
  return layout.frame(key).value_or(pf::Rect{});
}

void QVBookReviewsStyleNavigationBar(pf::ui::NavigationController* navigation,
                                     const pf::Ref<pf::gfx::Image>& background) {
  if (navigation == nullptr) return;
  auto look = pf::make<QVBarAppearance>();
  QVSetNavigationBarBackground(look, background);
  QVSetNavigationBarTitleColor(look, pf::gfx::Color::whiteColor());
  const auto& bar = navigation->navigationBar();
  bar->setBackgroundImage_forBarMetrics(look->backgroundImage(), pf::ui::BarMetrics::Default);
  bar->setShadowImage(look->shadowImage());
  pf::gfx::TextAttributes title;
  title.font = look->titleTextAttributes().font;
  title.foregroundColor = look->titleTextAttributes().textColor;
  bar->setTitleTextAttributes(title);
}

void QVBookReviewsCentreShadowOnCover(pf::ui::ImageView& shadow, const pf::Rect& cover) {
  const auto& image = shadow.image();
  if (!image) return;
  const pf::Size size = image->size();
  // The offset turns negative when the image is larger than the cover: 64 points on a 56-point
  // cover at 15 begin at 15 + (56 - 64) / 2 = 11, 4 points out on either side.
  shadow.setFrame(pf::makeRect(cover.minX() + (cover.width() - size.width) / 2,
                               cover.minY() + (cover.height() - size.height) / 2, size.width, size.height));
}
