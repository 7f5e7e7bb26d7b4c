// pf::gfx::Context: drawing onto a bitmap, over cairo.
//
// Coordinates are points with the origin at the top left and y growing
// downwards; the context maps them to pixels with its scale (an image context
// of 100 x 50 points at scale 2 has 200 x 100 pixels). Everything a drawing
// call uses lives in the graphics state: transform, clip, colours, line
// style, alpha, shadow and mask. saveGState/restoreGState keep and bring back
// a copy of it.
//
// Shadows: cairo has none, so a drawing call with a shadow set is drawn
// aside first; its coverage, blurred, is painted in the shadow colour at the
// offset, and the drawing goes on top. Masks (clipToMask) work the same way:
// the drawing is painted through the mask instead of straight.
//
// A context belongs to one thread at a time. Every thread has its own stack
// of current contexts (pushContext/popContext and the image contexts), read
// by getCurrentContext; drawing helpers that take no context (BezierPath's
// fill, stroke and addClip, TextLayout drawing at a point) use it.
#pragma once

#include <functional>
#include <vector>

#include "platform/core/geometry.h"
#include "platform/core/object.h"
#include "platform/gfx/affine_transform.h"
#include "platform/gfx/bezier_path.h"
#include "platform/gfx/color.h"
#include "platform/gfx/image.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace pf::gfx {

// Colours spread between locations 0...1 along a line or between circles.
class Gradient : public Object {
 public:
  struct Stop {
    double location;
    Ref<Color> color;
  };
  // `locations` may be empty: the colours are then spread evenly. Null when
  // there is no colour or the two lists differ in length.
  static Ref<Gradient> gradientWithColors_locations(const std::vector<Ref<Color>>& colors,
                                                    const std::vector<double>& locations);
  std::string className() const override { return "Gradient"; }
  const std::vector<Stop>& stops() const { return stops_; }

 private:
  std::vector<Stop> stops_;
};

enum GradientDrawingOptions : unsigned {
  GradientDrawsBeforeStartLocation = 1 << 0,
  GradientDrawsAfterEndLocation = 1 << 1,
};

class Context : public Object {
 public:
  ~Context() override;
  std::string className() const override { return "Context"; }

  // A context drawing onto `surface` (an image surface; one reference is
  // taken) whose pixels are `scale` per point. Null for a surface that is
  // not an image or a scale that is not positive.
  static Ref<Context> contextWithSurface(cairo_surface_t* surface, double scale);

  double scale() const { return scale_; }
  // The target's size in points.
  Size size() const { return size_; }

  void saveGState();
  // A restore without a matching save does nothing.
  void restoreGState();

  void translateCTM(double tx, double ty);
  void scaleCTM(double sx, double sy);
  void rotateCTM(double angle);
  void concatCTM(const AffineTransform& transform);
  // The current transform from user space to the target's points.
  AffineTransform getCTM() const;

  void setFillColor(const Ref<Color>& color);
  void setStrokeColor(const Ref<Color>& color);
  void setAlpha(double alpha);
  void setLineWidth(double width);
  void setLineCap(LineCap cap);
  void setLineJoin(LineJoin join);
  void setMiterLimit(double limit);
  void setLineDash(double phase, const std::vector<double>& lengths);
  // Offset and blur in points of the target (the transform does not apply);
  // a positive height moves the shadow down. A null or clear colour, or a
  // zero offset and blur, turn shadows off.
  void setShadow_blur_color(Size offset, double blur, const Ref<Color>& color);
  // Black at a third of full alpha, the usual default.
  void setShadow_blur(Size offset, double blur);

  void fillRect(const Rect& rect);
  void strokeRect(const Rect& rect);
  // Makes the rectangle transparent (no shadow, no alpha).
  void clearRect(const Rect& rect);
  void fillEllipseInRect(const Rect& rect);
  // Fill and stroke take the path's own fill rule and line style.
  void fillPath(const BezierPath& path);
  void strokePath(const BezierPath& path);
  // Fill with an explicit rule, whatever the path says.
  void fillPath_evenOdd(const BezierPath& path, bool evenOdd);

  void clipToRect(const Rect& rect);
  void clipToPath(const BezierPath& path);
  // Later drawing shows only where the image, drawn into `rect`, is opaque:
  // by its alpha, or by its luminance when it has no alpha (white shows,
  // black hides). Masks set one after another combine.
  void clipToMask(const Rect& rect, const Ref<Image>& mask);
  // The clip's bounding box in user space.
  Rect clipBoundingBox() const;

  void drawLinearGradient(const Ref<Gradient>& gradient, Point start, Point end,
                          unsigned options);
  void drawRadialGradient(const Ref<Gradient>& gradient, Point startCenter, double startRadius,
                          Point endCenter, double endRadius, unsigned options);

  // The image scaled to fill `rect`; an image with cap insets keeps its edges
  // and stretches its middle (when `rect` is smaller than the edges, they
  // shrink in proportion).
  void drawImageInRect(const Ref<Image>& image, const Rect& rect);
  void drawImageAtPoint(const Ref<Image>& image, Point point);

  // Runs `draw` on the cairo context as one drawing call: through the
  // context's alpha, shadow and mask, in user space. Text drawing goes
  // through here.
  void drawWithCairo(const std::function<void(cairo_t*)>& draw);

  // Borrowed; valid while the context lives.
  cairo_t* cairo() const { return cr_; }
  cairo_surface_t* targetSurface() const;

 protected:
  bool initWithSurface(cairo_surface_t* surface, double scale);
  // Draws from here on through `cr` (taken over), the old one let go.
  void replaceCairo(cairo_t* cr);

 private:
  struct State {
    Ref<Color> fillColor;
    Ref<Color> strokeColor;
    double alpha = 1;
    Size shadowOffset;
    double shadowBlur = 0;
    Ref<Color> shadowColor;
    cairo_surface_t* mask = nullptr;  // A8 in device pixels; owned (one reference)
  };
  void setSource(const Ref<Color>& color);
  void replayPath(const BezierPath& path);
  void applyLineStyle(const BezierPath& path);
  void paintShadow(cairo_surface_t* group);
  void drawPiece(cairo_surface_t* surface, double sx, double sy, double sw, double sh,
                 const Rect& dest);
  cairo_t* cr_ = nullptr;
  double scale_ = 1;
  Size size_;
  State state_;
  std::vector<State> saved_;
};

// A context drawing into a fresh bitmap, to be made into an Image.
class ImageContext : public Context {
 public:
  // `size` in points; scale 0 takes the main screen's (1 without one). An
  // opaque context starts black and gives images without alpha; otherwise
  // it starts transparent. Null for an empty size or one whose pixels would
  // be beyond Image's limits.
  static Ref<ImageContext> imageContextWithSize_opaque_scale(Size size, bool opaque, double scale);
  // A context drawing again into `image`'s own pixels, cleared to
  // transparent, at its size and scale, when nothing else holds the image
  // or its pixels: `image` is let go and its pixels, already in memory, are
  // written again rather than a fresh bitmap's being faulted in page by
  // page. Null (and `image` left as it is) otherwise.
  static Ref<ImageContext> imageContextReusingImage(Ref<Image>& image);
  std::string className() const override { return "ImageContext"; }
  // A copy of what has been drawn so far: later drawing does not change it.
  Ref<Image> image() const;
  // What has been drawn, as image() gives it, for a context that is done:
  // the image takes the bitmap itself rather than a copy of it (a layer's
  // whole picture, allocated and written once more for nothing), and the
  // context is left drawing into a bitmap of one pixel.
  Ref<Image> takeImage();

 private:
  bool opaque_ = false;
};

// The calling thread's current context; null when its stack is empty.
Ref<Context> getCurrentContext();
void pushContext(const Ref<Context>& context);
// Does nothing on an empty stack.
void popContext();
// Makes an image context and pushes it; null (and nothing pushed) when it
// cannot be made.
Ref<ImageContext> beginImageContextWithOptions(Size size, bool opaque, double scale);
// The image of the current context when it is an image context, else null.
Ref<Image> getImageFromCurrentImageContext();
// Pops the current context.
void endImageContext();

}  // namespace pf::gfx
