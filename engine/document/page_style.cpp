#include "engine/document/page_style.h"

#include <atomic>
#include <cmath>
#include <limits>

#include "engine/document/engine_start.h"

namespace {

std::atomic<PageStyle::BookCssSource> gBookCssSource{nullptr};

// Truncation toward zero that cannot overflow on absurd margins.
int32_t truncToInt32(double v) {
  if (std::isnan(v))
    return 0;
  if (v <= std::numeric_limits<int32_t>::min())
    return std::numeric_limits<int32_t>::min();
  if (v >= std::numeric_limits<int32_t>::max())
    return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

}  // namespace

void PageStyle::markChanged() {
  changed_ = true;
  // Until the next fontSize() the margin in use is the one asked for.
  marginSide_ = requestedMarginSide_;
}

void PageStyle::setPageWidth(int32_t width) {
  if (width != pageWidth_) {
    pageWidth_ = width;
    markChanged();
  }
}

void PageStyle::setPageHeight(int32_t height) {
  if (height != pageHeight_) {
    pageHeight_ = height;
    markChanged();
  }
}

void PageStyle::setCharsPerLine(int32_t chars) {
  if (chars != charsPerLine_) {
    charsPerLine_ = chars;
    markChanged();
  }
}

void PageStyle::setMarginTop(double margin) {
  if (margin != marginTop_) {
    marginTop_ = margin;
    markChanged();
  }
}

void PageStyle::setMarginBottom(double margin) {
  if (margin != marginBottom_) {
    marginBottom_ = margin;
    markChanged();
  }
}

void PageStyle::setMarginSide(double margin) {
  if (margin != requestedMarginSide_) {
    requestedMarginSide_ = margin;
    markChanged();
  }
}

void PageStyle::setVerticalSpaceFactor(double factor) {
  verticalSpaceFactor_ = factor;
}

void PageStyle::setColors(int32_t background, int32_t text) {
  backgroundColor_ = background;
  textColor_ = text;
}

void PageStyle::setCssPath(const char* path) {
  if (path == nullptr || *path == '\0') {
    // No sheet of the reader's own: the book's sheet takes its place, now
    // and for every book opened after (see followsBookCss()).
    followsBookCss_ = true;
    ensureEngineStarted();
    const BookCssSource source = gBookCssSource.load();
    cssPath_ = source != nullptr ? source() : std::string();
    return;
  }
  followsBookCss_ = false;
  cssPath_ = path;
}

int32_t PageStyle::contentWidth() const {
  const int32_t w = truncToInt32(pageWidth_ - 2.0 * marginSide_);
  return w > 0 ? w : 0;
}

int32_t PageStyle::contentHeight() const {
  const int32_t h = truncToInt32(pageHeight_ - marginTop_ - marginBottom_);
  return h > 0 ? h : 0;
}

double PageStyle::fontSize() {
  if (!changed_ && fontSizeCache_ != -1.0) {
    return fontSizeCache_;
  }
  const double margin = requestedMarginSide_;
  marginSide_ = margin;
  const int32_t w = truncToInt32(pageWidth_ - 2.0 * margin);
  double size;
  if (w < 1) {
    // No text area at all: keep a usable size rather than 0 or a negative one.
    size = 1.0;
  } else {
    // At least one character per line, and no more than one per pixel: the
    // size never reaches 0 and nothing divides by 0.
    int32_t n = charsPerLine_;
    if (n < 1)
      n = 1;
    if (n > w)
      n = w;
    const int32_t r = w % n;
    if (r == 0) {
      size = w / n;
    } else if (r <= margin / 2.0 || margin - (n - r) < 0.0) {
      size = (w - r) / n;
      marginSide_ = margin + r / 2.0;  // the text area narrows to a multiple of the size
    } else {
      size = (w + n - r) / n;
      marginSide_ = margin - (n - r) / 2.0;  // the text area widens to a multiple
    }
  }
  fontSizeCache_ = size;
  changed_ = false;
  return size;
}

void PageStyle::setBookCssSource(BookCssSource source) { gBookCssSource.store(source); }

PageStyle* sharedPageStyle() {
  ensureEngineStarted();
  // Never destroyed: a render may still be running while the process exits.
  static PageStyle* const style = new PageStyle();
  return style;
}
