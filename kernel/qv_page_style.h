// QVPageStyle: the geometry, colours and font of the page every EPUB and TXT
// kernel lays out and draws for.
//
// One style object is shared: QVKernel keeps it as the class-wide default and
// every EPUB and TXT kernel holds that same object, so a change made through
// any kernel is seen by all. Screens change it on the main thread while
// pagination and render threads read it, so every accessor takes the style's
// own lock (a leaf: nothing else is locked while it is held).
//
// Lengths are pixels, kept in single precision.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "platform/core/geometry.h"
#include "platform/core/object.h"
#include "platform/gfx/color.h"

class QVPageStyle : public pf::Object {
 public:
  using Block = std::function<void(const pf::Ref<QVPageStyle>&)>;

  static constexpr uint32_t kDefaultCharsOneLine = 20;
  static constexpr float kDefaultFontSize = 18.0f;

  // A style with the defaults, handed to `block` (when given) before it is
  // returned: how the reading screen builds its style before any kernel exists.
  static pf::Ref<QVPageStyle> pageStyleUsingBlock(const Block& block);

  // Screen size from the main screen in pixels (0 by 0 without one), margins
  // of 40, 20, 40 and 20 points (top, left, bottom, right) in whole pixels,
  // page size = screen size less the margins, font size 18, 20 characters a line.
  bool init() override;
  std::string className() const override { return "QVPageStyle"; }

  // The name of this style's layout: what makes two layouts differ and nothing
  // else. "{640, 1136}-{560, 976}-20-{80, 40, 80, 40}-0.000000-font.ttf":
  // screen size, page size, characters a line, margins (top, left, bottom,
  // right), vertical space factor, and the font file's name ("(null)" without
  // one). Colours and font size do not change the layout and are left out.
  // Layout cache files are named with it.
  std::string description() const override;

  pf::Size screenSize() const;
  void setScreenSize(pf::Size size);
  // Only the description reads it; it is not recomputed when the screen size
  // or the margins change.
  pf::Size pageSize() const;
  void setPageSize(pf::Size size);
  uint32_t numberOfCharsOneLine() const;
  void setNumberOfCharsOneLine(uint32_t count);
  pf::EdgeInsets margine() const;
  void setMargine(pf::EdgeInsets insets);
  float verticalSpaceFactor() const;
  void setVerticalSpaceFactor(float factor);
  // Kept for the screens; the engine derives its font size from the width,
  // the side margin and the characters a line.
  float fontSize() const;
  void setFontSize(float size);
  // Null when unset.
  pf::Ref<pf::gfx::Color> foregroundColor() const;
  void setForegroundColor(pf::Ref<pf::gfx::Color> color);
  pf::Ref<pf::gfx::Color> backgroundColor() const;
  void setBackgroundColor(pf::Ref<pf::gfx::Color> color);
  // Empty when unset.
  std::string fontFilePath() const;
  void setFontFilePath(std::string path);

 private:
  mutable std::mutex mutex_;  // guards every field below; a leaf lock
  pf::Size screenSize_;
  pf::Size pageSize_;
  uint32_t numberOfCharsOneLine_ = kDefaultCharsOneLine;
  pf::EdgeInsets margine_;
  float verticalSpaceFactor_ = 0;
  float fontSize_ = kDefaultFontSize;
  pf::Ref<pf::gfx::Color> foregroundColor_;
  pf::Ref<pf::gfx::Color> backgroundColor_;
  std::string fontFilePath_;
};
