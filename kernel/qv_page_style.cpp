/*
 * Keeps the page geometry, font and colours behind one mutex and turns the layout part into a text
 * used as a name. Defaults are worked out from the main screen, and callers then change them
 * through the setters. Sizes and margins are narrowed to single precision on the way in, and the
 * text is built from those stored values, so equal settings give equal names. The mutex is not
 * recursive, so code holding it reads the fields directly and does not call the accessors.
 */
#include "kernel/qv_page_style.h"

#include <charconv>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "kernel/qv_point_pixel.h"
#include "platform/core/path.h"
#include "platform/system/screen.h"

namespace {

// Shortest text that reads back to the same single-precision value, so the
// description (and the cache file named by it) is the same on every run.
std::string number(double value) {
  // Narrowing first keeps the text short: 0.1 held as a float prints as "0.1", while the same
  // value printed as a double would show the rounding error in many more digits.
  float f = static_cast<float>(value);
  // Negative zero compares equal to 0, so it is replaced by plain zero here.
  if (f == 0)
    f = 0;  // no "-0"
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, f);
  // to_chars writes no terminating null, so the end pointer sets the length. The buffer is far
  // larger than the shortest form of a float.
  return std::string(buffer, result.ptr);
}

// "{a, b, ...}". Appended piece by piece: GCC 12 warns of an overlapping
// copy (-Wrestrict) that is not there in "{" + std::string&&.
std::string braced(std::initializer_list<double> values) {
  std::string text = "{";
  bool first = true;
  for (const double value : values) {
    // The separator goes before each value but the first, so 640 and 1136 give "{640, 1136}" with
    // no trailing comma.
    if (!first) text += ", ";
    first = false;
    text += number(value);
  }
  text += "}";
  return text;
}

std::string sizeText(pf::Size s) { return braced({s.width, s.height}); }

// The order top, left, bottom, right is part of the layout name; changing it would rename the
// layout whenever the sides differ.
std::string insetsText(const pf::EdgeInsets& e) { return braced({e.top, e.left, e.bottom, e.right}); }

pf::Size singlePrecision(pf::Size s) {
  return pf::Size{static_cast<float>(s.width), static_cast<float>(s.height)};
}

}  // namespace

pf::Ref<QVPageStyle> QVPageStyle::pageStyleUsingBlock(const Block& block) {
  auto style = pf::make<QVPageStyle>();
  // Runs without the style's lock held, so the block is free to call the setters. An empty
  // function would throw if called, hence the test.
  if (block)
    block(style);
  return style;
}

// On a screen of 320 by 568 points at two pixels a point, the size is 640 by 1136 and the margins
// are 80, 40, 80, 40. The page is then 640 - 40 - 40 = 560 wide and 1136 - 80 - 80 = 976 high.
bool QVPageStyle::init() {
  pf::Size screen;
  if (const auto main = pf::Screen::mainScreen()) {
    const pf::Size points = main->bounds().size;
    screen = QVPixelSizeFromPointSize(static_cast<float>(points.width),
                                      static_cast<float>(points.height));
  }
  pf::EdgeInsets margins;
  margins.top = static_cast<float>(QVPixelsFromPoints(40));
  margins.left = static_cast<float>(QVPixelsFromPoints(20));
  margins.bottom = static_cast<float>(QVPixelsFromPoints(40));
  margins.right = static_cast<float>(QVPixelsFromPoints(20));

  // Taken only after the screen has been queried and the points converted, so no outside call
  // happens under the leaf lock.
  std::lock_guard<std::mutex> lock(mutex_);
  screenSize_ = singlePrecision(screen);
  margine_ = margins;
  pageSize_ = singlePrecision(pf::Size{screen.width - margins.left - margins.right,
                                       screen.height - margins.top - margins.bottom});
  fontSize_ = kDefaultFontSize;
  numberOfCharsOneLine_ = kDefaultCharsOneLine;
  return true;
}

std::string QVPageStyle::description() const {
  // Held to the end so that the name describes one state of the style, not a mix from before and
  // after a change.
  std::lock_guard<std::mutex> lock(mutex_);
  char factor[64];
  // Six decimals are kept, so 0.25 becomes "0.250000" and factors that differ only beyond the
  // sixth decimal share a name.
  std::snprintf(factor, sizeof factor, "%f", static_cast<double>(verticalSpaceFactor_));
  // Only the last path component counts: the same file name in another folder gives the same
  // layout name.
  const std::string font =
      fontFilePath_.empty() ? std::string("(null)") : pf::path::lastComponent(fontFilePath_);
  return sizeText(screenSize_) + "-" + sizeText(pageSize_) + "-" +
         std::to_string(numberOfCharsOneLine_) + "-" + insetsText(margine_) + "-" + factor + "-" +
         font;
}

// Each getter locks for itself, so values fetched by separate calls may come from different
// moments.
pf::Size QVPageStyle::screenSize() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return screenSize_;
}
void QVPageStyle::setScreenSize(pf::Size size) {
  std::lock_guard<std::mutex> lock(mutex_);
  screenSize_ = singlePrecision(size);
}
pf::Size QVPageStyle::pageSize() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pageSize_;
}
void QVPageStyle::setPageSize(pf::Size size) {
  std::lock_guard<std::mutex> lock(mutex_);
  pageSize_ = singlePrecision(size);
}
uint32_t QVPageStyle::numberOfCharsOneLine() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return numberOfCharsOneLine_;
}
void QVPageStyle::setNumberOfCharsOneLine(uint32_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  numberOfCharsOneLine_ = count;
}
pf::EdgeInsets QVPageStyle::margine() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return margine_;
}
// Narrowed side by side like the sizes, so the stored margins match the precision that the
// description prints.
void QVPageStyle::setMargine(pf::EdgeInsets insets) {
  std::lock_guard<std::mutex> lock(mutex_);
  margine_ = pf::EdgeInsets{static_cast<float>(insets.top), static_cast<float>(insets.left),
                            static_cast<float>(insets.bottom), static_cast<float>(insets.right)};
}
float QVPageStyle::verticalSpaceFactor() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return verticalSpaceFactor_;
}
// Part of the description, so a new factor generally means a new layout name.
void QVPageStyle::setVerticalSpaceFactor(float factor) {
  std::lock_guard<std::mutex> lock(mutex_);
  verticalSpaceFactor_ = factor;
}
float QVPageStyle::fontSize() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fontSize_;
}
void QVPageStyle::setFontSize(float size) {
  std::lock_guard<std::mutex> lock(mutex_);
  fontSize_ = size;
}
// The lock protects the reference, not the colour object, which the caller then shares with the
// style.
pf::Ref<pf::gfx::Color> QVPageStyle::foregroundColor() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return foregroundColor_;
}
void QVPageStyle::setForegroundColor(pf::Ref<pf::gfx::Color> color) {
  std::lock_guard<std::mutex> lock(mutex_);
  foregroundColor_ = std::move(color);
}
pf::Ref<pf::gfx::Color> QVPageStyle::backgroundColor() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return backgroundColor_;
}
void QVPageStyle::setBackgroundColor(pf::Ref<pf::gfx::Color> color) {
  std::lock_guard<std::mutex> lock(mutex_);
  backgroundColor_ = std::move(color);
}
std::string QVPageStyle::fontFilePath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fontFilePath_;
}
// An empty path clears the font, and the description then shows "(null)" in its place.
void QVPageStyle::setFontFilePath(std::string path) {
  std::lock_guard<std::mutex> lock(mutex_);
  fontFilePath_ = std::move(path);
}
