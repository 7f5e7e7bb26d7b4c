// For tests: a renderer with fixed metrics, and the block layout over it
// behind the reader seam, so that line and page breaks do not depend on the
// fonts a machine has.
//
// Metrics at the selected font size s: a full-width unit (CJK ideographs,
// punctuation and kana, the curly quotes, either half of a surrogate pair)
// advances by s, an invisible format character (U+200B and the like) by 0,
// any other unit by s / 2 truncated. Side bearings are 0 and every picture
// is pictureWidth x pictureHeight; subclasses override what they need.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/text_utils.h"
#include "engine/document/reader_layout.h"
#include "engine/layout/block_layout.h"
#include "engine/render/book_render.h"

class FixedMetricsRender : public IBookRender {
 public:
  int drawPage(qv_shared_ptr<Reader>, const RenderContext*, const CEBookParams*, int32_t) override {
    return -1;
  }
  int32_t registerFontFile(const char*, const char*, int32_t, int32_t) override { return -1; }
  int32_t registerFontReplacing(const char*, const char*, int32_t) override { return -1; }
  int32_t addLastResortFontFile(const char*) override { return -1; }
  int setDefaultFontSize(int32_t) override { return 0; }
  int32_t selectFont(const std::vector<std::string>&, int32_t size, int32_t, int32_t) override {
    size_ = size;
    return 1;
  }
  double charWidth(unsigned short c) override {
    if (onCharWidth) onCharWidth();
    if (isInvisibleFormatChar(c)) return 0.0;
    const bool full = c >= 0x2E80 || (c >= 0x2018 && c <= 0x201D) || (c >= 0xD800 && c <= 0xDFFF);
    return full ? size_ : std::trunc(size_ / 2.0);
  }
  double glyphAscent(unsigned short) override { return size_; }
  double glyphDescent(unsigned short) override { return 0; }
  double leftBearing(unsigned short, double) override { return 0.0; }
  double rightBearing(unsigned short, double) override { return 0.0; }
  int imageSize(const std::string&, int32_t* w, int32_t* h) override {
    *w = pictureWidth;
    *h = pictureHeight;
    return 1;
  }
  int reserved() override { return 0; }
  int decodeImage(const std::string&, int32_t, int32_t, void*, int32_t) override { return 1; }

  int32_t pictureWidth = 0;
  int32_t pictureHeight = 0;
  // Runs before every character is measured (tests cancel layouts from it).
  std::function<void()> onCharWidth;

 protected:
  double size_ = 12;
};

// The block layout over one shared FixedMetricsRender; `hook` (when set) runs
// before each layout starts. Install with
// setReaderLayoutFactory(FixedMetricsLayout::create) and put the previous
// factory back afterwards.
class FixedMetricsLayout : public CReaderBlockLayout {
 public:
  explicit FixedMetricsLayout(const ReaderLayoutRequest& request)
      : CReaderBlockLayout(request, &render()) {}
  void layoutLabel(BaseLabel* root) override {
    if (hook) hook(this);
    CReaderBlockLayout::layoutLabel(root);
  }

  static IReaderLayout* create(const ReaderLayoutRequest& request) {
    return new FixedMetricsLayout(request);
  }
  static FixedMetricsRender& render() {
    static FixedMetricsRender shared;
    return shared;
  }
  static inline std::function<void(FixedMetricsLayout*)> hook;
};
