// The tap on the sample book's picture as the page controller gets it: the
// sample book opened with its kernel on a page style of the test screen
// (640 x 1136 pixels), its pages drawn until one holds a picture, and the
// kernel's click result for a point on it. For the viewer's tests and its
// benchmark; header-only so both can use it.
#pragma once

#include <optional>

#include "engine/render/font_locator.h"
#include "kernel/qv_kernel.h"
#include "kernel/qv_page_model.h"
#include "platform/gfx/color.h"

namespace pictures_sample {

struct PictureTap {
  pf::Ref<QVKernel> kernel;
  pf::Ref<QVPlainPage> page;
  pf::Point point;
};

// False without a Chinese face to lay the book out with.
inline bool installPageStyle() {
  const auto face = qvDefaultCjkFont();
  if (!face) return false;
  QVKernel::setDefaultPageStyle(QVPageStyle::pageStyleUsingBlock([&](const pf::Ref<QVPageStyle>& s) {
    s->setScreenSize(pf::Size{640, 1136});
    s->setPageSize(pf::Size{560, 956});
    s->setMargine(pf::EdgeInsets{90, 40, 90, 40});
    s->setNumberOfCharsOneLine(16);
    s->setBackgroundColor(pf::gfx::Color::whiteColor());
    s->setForegroundColor(pf::gfx::Color::blackColor());
    s->setFontFilePath(face->enginePath());
  }));
  return true;
}

// The first point (on an 8-point grid) of the first page holding a picture.
inline std::optional<PictureTap> findPictureTap(const std::string& bookPath) {
  auto kernel = QVKernel::kernelByLoadingDocumentPath(bookPath);
  if (!kernel) return std::nullopt;
  for (const auto& outline : kernel->outlines()) {
    // Drawing the first page lays the entry out, which gives its page count.
    if (!kernel->imageOfPageNumber_inChapterNumber(0, outline->outlineIndex())) continue;
    uint32_t pages = kernel->pageCountInChapterNumber(outline->outlineIndex());
    if (pages == QVKernel::kNotFound) pages = 1;
    for (uint32_t n = 0; n < pages && n < 8; ++n) {
      if (n > 0 && !kernel->imageOfPageNumber_inChapterNumber(n, outline->outlineIndex())) break;
      auto page = pf::make<QVPlainPage>();
      page->setOutline(outline);
      page->setPageNumber(static_cast<int32_t>(n));
      for (double y = 4; y < 568; y += 8) {
        for (double x = 4; x < 320; x += 8) {
          auto hit = kernel->clickOnPage_atPoint(page, pf::Point{x, y});
          if (hit && (hit->type() == QVClickResult::kPicture || hit->type() == QVClickResult::kBodyPicture)) {
            return PictureTap{kernel, page, pf::Point{x, y}};
          }
        }
      }
    }
  }
  return std::nullopt;
}

}  // namespace pictures_sample
