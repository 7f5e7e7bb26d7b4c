// What the picture tests of ui/ check in the pictures they take: that what
// a person should see is there, not only that a file was written.
//
// Rectangles are in points of the pictured root view; the picture's scale
// turns them into pixels. Luminance runs from 0 (black) to 255 (white).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/image.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"
#include "ui/qv_color_contrast.h"

namespace qv_picture {

// Lightest and darkest pixels a control or text must span to be seen.
constexpr double kMinContrast = 24;

inline double luma(uint32_t argb) {
  return 0.299 * ((argb >> 16) & 0xFF) + 0.587 * ((argb >> 8) & 0xFF) + 0.114 * (argb & 0xFF);
}

// Calls `each` with every pixel inside `r` (clipped to the picture).
inline void forPixels(const pf::Ref<pf::gfx::Image>& image, const pf::Rect& r,
                      const std::function<void(int, int, uint32_t)>& each) {
  const double s = image->scale();
  const int x0 = std::max(0, static_cast<int>(std::floor(r.minX() * s)));
  const int y0 = std::max(0, static_cast<int>(std::floor(r.minY() * s)));
  const int x1 = std::min(image->pixelWidth(), static_cast<int>(std::ceil(r.maxX() * s)));
  const int y1 = std::min(image->pixelHeight(), static_cast<int>(std::ceil(r.maxY() * s)));
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) each(x, y, image->pixelAt(x, y));
  }
}

// The lightest minus the darkest luminance inside `r`.
inline double contrastIn(const pf::Ref<pf::gfx::Image>& image, const pf::Rect& r) {
  double low = 255, high = 0;
  forPixels(image, r, [&](int, int, uint32_t p) {
    low = std::min(low, luma(p));
    high = std::max(high, luma(p));
  });
  return high >= low ? high - low : 0;
}

// The same picture: same size and the same pixels (two nulls are not).
inline bool samePicture(const pf::Ref<pf::gfx::Image>& a, const pf::Ref<pf::gfx::Image>& b) {
  if (!a || !b) return false;
  if (a->pixelWidth() != b->pixelWidth() || a->pixelHeight() != b->pixelHeight()) return false;
  for (int y = 0; y < a->pixelHeight(); ++y) {
    for (int x = 0; x < a->pixelWidth(); ++x) {
      if (a->pixelAt(x, y) != b->pixelAt(x, y)) return false;
    }
  }
  return true;
}

// Pixels inside `r` whose every channel is within `tolerance` of `rgb`.
inline size_t pixelsNear(const pf::Ref<pf::gfx::Image>& image, const pf::Rect& r, uint32_t rgb,
                         int tolerance = 24) {
  size_t n = 0;
  forPixels(image, r, [&](int, int, uint32_t p) {
    bool near = true;
    for (int shift : {16, 8, 0}) {
      near &= std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((rgb >> shift) & 0xFF)) <= tolerance;
    }
    n += near;
  });
  return n;
}

// The bands of pixel rows inside `r` that hold ink (a pixel whose luminance
// differs from `background`'s by more than kMinContrast), as [top, bottom)
// in points: the lines of a text.
inline std::vector<std::pair<double, double>> inkBands(const pf::Ref<pf::gfx::Image>& image, const pf::Rect& r,
                                                       uint32_t background) {
  const double s = image->scale();
  const int y0 = std::max(0, static_cast<int>(std::floor(r.minY() * s)));
  const int y1 = std::min(image->pixelHeight(), static_cast<int>(std::ceil(r.maxY() * s)));
  std::vector<bool> inked(static_cast<size_t>(std::max(0, y1 - y0)), false);
  forPixels(image, r, [&](int, int y, uint32_t p) {
    if (std::abs(luma(p) - luma(background)) > kMinContrast) inked[static_cast<size_t>(y - y0)] = true;
  });
  std::vector<std::pair<double, double>> bands;
  for (size_t i = 0; i < inked.size(); ++i) {
    if (!inked[i]) continue;
    size_t j = i;
    while (j < inked.size() && inked[j]) ++j;
    bands.emplace_back((y0 + static_cast<double>(i)) / s, (y0 + static_cast<double>(j)) / s);
    i = j;
  }
  return bands;
}

// `view`'s bounds in the coordinates of `root`.
inline pf::Rect frameIn(const pf::ui::View& view, const pf::ui::View& root) {
  return view.convertRect_toView(view.bounds(), &root);
}

// Every control and every label with text that is shown under `root`
// (not hidden, not transparent, not clipped away by a scroll view or
// another clipping parent) lies inside the picture and shows: its pixels and
// a 2-point ring around them span kMinContrast. Names each one that fails.
// `leaveOut` names views that need not show (and are not looked into).
inline ::testing::AssertionResult everyControlAndTextShows(
    const pf::Ref<pf::gfx::Image>& image, const pf::ui::View& root,
    const std::function<bool(const pf::ui::View&)>& leaveOut = nullptr) {
  std::vector<std::string> failures;
  size_t checked = 0;
  const pf::Rect picture = pf::makeRect(0, 0, image->size().width, image->size().height);
  auto clip = [](const pf::Rect& a, const pf::Rect& b) {
    const double x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
    const double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
    return pf::makeRect(x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0));
  };
  std::function<void(const pf::ui::View&, const pf::Rect*)> walk = [&](const pf::ui::View& view,
                                                                        const pf::Rect* visible) {
    if (view.isHidden() || view.alpha() < 0.01 || (leaveOut && leaveOut(view))) return;
    const pf::Rect frame = frameIn(view, root);
    const pf::Rect shown = visible ? clip(frame, *visible) : frame;
    if (visible && (shown.width() <= 0 || shown.height() <= 0)) return;
    const auto* label = dynamic_cast<const pf::ui::Label*>(&view);
    const auto* control = dynamic_cast<const pf::ui::Control*>(&view);
    if ((control != nullptr || (label != nullptr && !label->text().isEmpty())) && frame.width() > 0 &&
        frame.height() > 0) {
      ++checked;
      std::string name = view.className();
      if (label != nullptr) name += " \"" + label->text().utf8() + "\"";
      if (const auto* button = dynamic_cast<const pf::ui::Button*>(&view)) {
        name += " \"" + button->currentTitle().utf8() + "\"";
      }
      const double slack = 1;
      if (shown.minX() < picture.minX() - slack || shown.minY() < picture.minY() - slack ||
          shown.maxX() > picture.maxX() + slack || shown.maxY() > picture.maxY() + slack) {
        failures.push_back(name + " lies outside the picture");
      } else {
        const pf::Rect ring = pf::makeRect(shown.minX() - 2, shown.minY() - 2, shown.width() + 4, shown.height() + 4);
        if (contrastIn(image, ring) < kMinContrast) failures.push_back(name + " shows nothing");
      }
    }
    const pf::Rect* inner = visible;
    pf::Rect clipped;
    if (view.clipsToBounds() && &view != &root) {
      clipped = visible ? clip(frame, *visible) : frame;
      inner = &clipped;
    }
    for (const auto& sub : view.subviews()) walk(*sub, inner);
  };
  walk(root, nullptr);
  if (checked == 0) return ::testing::AssertionFailure() << "no control or text to see under " << root.className();
  if (failures.empty()) return ::testing::AssertionSuccess();
  auto result = ::testing::AssertionFailure();
  for (const auto& f : failures) result << f << "\n";
  return result;
}

// The contrast ratio (1 to 21) of the text inside `r` over its background,
// by the rule the tour's picture check applies: the background is the most
// common colour, the ink every pixel at least 1.2:1 from it, and the text's
// contrast the one the strongest tenth of the ink reaches (glyph edges are
// blended, their cores solid). 1 when there is next to no ink.
inline double textContrastRatio(const pf::Ref<pf::gfx::Image>& image, const pf::Rect& r) {
  std::map<uint32_t, size_t> counts;
  size_t area = 0;
  forPixels(image, r, [&](int, int, uint32_t p) {
    ++counts[p & 0xFFFFFF];
    ++area;
  });
  if (counts.empty()) return 1;
  const auto background =
      std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  const double back = QVRelativeLuminanceOfPixel(background->first);
  std::vector<std::pair<double, size_t>> ink;
  size_t total = 0;
  for (const auto& [colour, count] : counts) {
    const double ratio = QVContrastRatio(QVRelativeLuminanceOfPixel(colour), back);
    if (ratio < 1.2) continue;
    ink.emplace_back(ratio, count);
    total += count;
  }
  if (total < std::max<double>(4, area * 0.005)) return 1;
  std::sort(ink.rbegin(), ink.rend());
  const double wanted = std::max(1.0, total * 0.1);
  size_t seen = 0;
  for (const auto& [ratio, count] : ink) {
    seen += count;
    if (seen >= wanted) return ratio;
  }
  return ink.back().first;
}

}  // namespace qv_picture
