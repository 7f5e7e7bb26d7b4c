// pf::shell::Compositor: the screen's pixels, kept up to date by damage.
//
// It holds one picture of the whole screen at a scale of its own (the
// window's drawable may have more pixels per point than the screen) and
// redraws only what changed: the damage every visible window reports, and
// the whole screen when the windows themselves change (one shown, hidden,
// moved or restacked, the status bar shown, hidden or restyled). It draws
// with the same renderer as a snapshot, so a region it redraws holds the
// pixels a snapshot has there.
//
// It also keeps the pixels painted under the first layer that changed in a
// frame (paint_order.h). While the next frames change nothing painted before
// that layer, they copy those pixels back and paint from the layer on: a
// menu fading over a still shelf repaints the menu, not the shelf. Main
// thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/geometry.h"
#include "platform/gfx/image.h"
#include "platform/ui/layer.h"
#include "platform/ui/window.h"

typedef struct _cairo_surface cairo_surface_t;

namespace pf::shell {

// Whole pixels, top left origin.
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

class Compositor {
 public:
  // `pixelScale`: pixels per point of the picture.
  Compositor(Size points, double pixelScale);
  ~Compositor();
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;

  // Takes the windows' damage; true when something is left to draw.
  bool collectDamage();
  bool hasDamage() const { return !pending_.empty(); }
  // Everything is drawn again at the next draw (a resized or exposed window).
  void damageAll();
  // Draws what is damaged; answers the pixel rectangles that changed.
  std::vector<PixelRect> draw();

  int pixelWidth() const { return width_; }
  int pixelHeight() const { return height_; }
  double pixelScale() const { return scale_; }
  // Rows of 32-bit pixels (0xAARRGGBB, opaque), `stride` bytes apart.
  const uint8_t* pixels() const;
  int stride() const;
  // A copy of the picture.
  Ref<gfx::Image> image() const;
  // Writes the memory for the pixels kept under a change (a whole screen)
  // ahead of the first frame that keeps any, which would otherwise fault it
  // in page by page; the host calls it once its first frame is on screen,
  // so that the first frame does not wait for it either. Idempotent.
  void prepareKeptPixels();
  // Bytes held for kept pixels (0 until prepared or first kept).
  size_t keptPixelBytes() const { return backdrop_.pixels.size(); }
  // How many draws changed pixels (an idle screen makes none).
  uint64_t drawCount() const { return draws_; }
  // How many of them painted from kept pixels, not from the bottom.
  uint64_t resumedCount() const { return resumed_; }

 private:
  struct WindowState {
    const ui::Window* window;
    Rect frame;
    ui::WindowLevel level;
    bool identity;
    friend bool operator==(const WindowState&, const WindowState&) = default;
  };
  struct ScreenState {
    std::vector<WindowState> windows;
    bool barHidden = false;
    ui::StatusBarStyle barStyle = ui::StatusBarStyle::Default;
    friend bool operator==(const ScreenState&, const ScreenState&) = default;
  };
  static ScreenState currentState();
  void addDamage(const Rect& points);
  // Painting of `rects` (already the clip of `context`), from the kept
  // pixels when they serve, keeping them anew otherwise.
  void paint(gfx::Context& context, const std::vector<PixelRect>& rects);
  void copyRects(const std::vector<PixelRect>& rects, bool toBackdrop);

  // The pixels painted under `split` in `rects`, as they were at `stamp`.
  struct Backdrop {
    std::vector<uint8_t> pixels;
    Weak<ui::Layer> split;
    std::vector<PixelRect> rects;
    uint64_t stamp = 0;
    bool valid = false;
  };
  Backdrop backdrop_;
  uint64_t lastPaintStamp_ = 0;
  uint64_t resumed_ = 0;

  Size points_;
  double scale_;
  int width_, height_;
  cairo_surface_t* surface_ = nullptr;
  std::vector<PixelRect> pending_;
  ScreenState last_;
  bool first_ = true;
  uint64_t draws_ = 0;
};

}  // namespace pf::shell
