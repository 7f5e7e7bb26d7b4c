// What the rows and pages of a book's reviews and of the review search
// share: a device pixel, a plain clear label, a frame of a layout, and the
// community's dark navigation bar. Main thread only.
#pragma once

#include <string>

#include "platform/core/geometry.h"
#include "platform/gfx/color.h"
#include "platform/gfx/font.h"
#include "platform/gfx/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "reviews/qv_book_reviews_cell.h"

// One pixel of the main screen, in points.
double QVBookReviewsDevicePixel();
// A label on a clear background.
pf::Ref<pf::ui::Label> QVBookReviewsClearLabel(const pf::Ref<pf::gfx::Font>& font,
                                               const pf::Ref<pf::gfx::Color>& color);
// The shadow at its image's size, centred on the cover; nothing without an image.
void QVBookReviewsCentreShadowOnCover(pf::ui::ImageView& shadow, const pf::Rect& cover);
// The frame under `key`, the zero rectangle without one.
pf::Rect QVBookReviewsFrameOf(const QVBookReviewsCellLayout& layout, const char* key);
// The bar's background cut from `background`, no line under it, and a white
// title. Nothing without a navigation controller.
void QVBookReviewsStyleNavigationBar(pf::ui::NavigationController* navigation,
                                     const pf::Ref<pf::gfx::Image>& background);
