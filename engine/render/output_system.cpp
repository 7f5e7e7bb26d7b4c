/*
 * Draws paths, pictures and glyphs into a pixel buffer that the caller owns, using cairo through a
 * canvas. Creating a system only checks the surface description; attachSurface binds the memory,
 * either directly or through an aligned shadow copy, and detaching flushes cairo and writes that
 * copy back. Without a canvas the drawing and clipping calls do nothing. Pen, brush and image
 * paints are kept between calls, and setRenderFlags updates their flags together. Glyphs skip
 * cairo's drawing: their coverage bytes go through a cached colour table and are blended straight
 * into the pixels within the clip.
 */
#include "engine/render/output_system.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "base/log/log.h"

namespace {

constexpr const char* kLogComponent = "output";
// cairo draws into images of at most this many pixels a side.
constexpr int32_t kMaxSurfaceSide = 32767;

int bytesPerPixel(int32_t format) { return format == kQVSurfaceRgb565 ? 2 : 4; }

cairo_format_t cairoFormat(int32_t format) {
  switch (format) {
    case kQVSurfaceOpaque32:
      return CAIRO_FORMAT_RGB24;
    case kQVSurfaceRgb565:
      return CAIRO_FORMAT_RGB16_565;
    default:
      return CAIRO_FORMAT_ARGB32;
  }
}

// Halves move away from zero, so 2.5 gives 3 and -2.5 gives -3, and NaN or infinity gives 0. The
// clamp keeps the cast inside int64 range and leaves room for callers to add a glyph's size
// without overflow.
int64_t roundHalfAway64(double v) {
  if (!std::isfinite(v)) return 0;
  const double r = v >= 0.0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
  return static_cast<int64_t>(std::clamp(r, -4.0e18, 4.0e18));
}

// a * c / 255 rounded, as 8-bit colour arithmetic does it.
uint32_t mulDiv255Round(uint32_t a, uint32_t c) {
  const uint32_t p = a * c + 128;
  return (p + (p >> 8)) >> 8;
}

// Each colour channel ends up no larger than alpha, which the glyph blend relies on.
// Half-transparent red 0x80FF0000 becomes 0x80800000.
uint32_t premultiplied(QVColor color) {
  const uint32_t a = color >> 24;
  const uint32_t r = mulDiv255Round(a, (color >> 16) & 0xFF);
  const uint32_t g = mulDiv255Round(a, (color >> 8) & 0xFF);
  const uint32_t b = mulDiv255Round(a, color & 0xFF);
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// Computes a * b / (2^n - 1), rounded. With n = 5 it multiplies a 5-bit channel by b and scales it
// to b's range in one step: 31 with 255 gives 255.
uint32_t mulShiftRound(uint32_t a, uint32_t b, int n) {
  const uint32_t p = a * b + (1u << (n - 1));
  return (p + (p >> n)) >> n;
}

}  // namespace

// A stride of 0 is allowed and stands for tightly packed rows; otherwise a row must hold at least
// width pixels.
bool CQVSkiaOutputSystem::isValidSurface(int32_t kind, const __QV_SURFACE* s) {
  if (kind != kQVSurfacePixelBuffer || s == nullptr) return false;
  if (s->width < 1 || s->height < 1 || s->resolution < 1 || s->pixels == nullptr) return false;
  if (s->format < kQVSurfaceOpaque32 || s->format > kQVSurfaceRgb565) return false;
  // A buffer cairo cannot address, or rows that overlap or run backwards,
  // would be drawn wrongly or outside the caller's memory.
  if (s->width > kMaxSurfaceSide || s->height > kMaxSurfaceSide) return false;
  const int64_t rowBytes = int64_t{s->width} * bytesPerPixel(s->format);
  if (s->stride < 0 || (s->stride != 0 && s->stride < rowBytes)) return false;
  return true;
}

// The surface is checked but not attached, so the caller still has to call attachSurface before
// drawing.
CQVSkiaOutputSystem* CQVSkiaOutputSystem::create(int mode, int32_t kind, const __QV_SURFACE* surface) {
  if (mode > 1 || !isValidSurface(kind, surface)) return nullptr;
  return new CQVSkiaOutputSystem();
}

// Returns 0 on success and 7 on refusal. Unless out itself is null, *out is cleared first, so a
// refused call leaves null there; on success the caller owns the new system.
int createOutputSystem(int32_t kind, const __QV_SURFACE* surface, IQVOutputSystem** out) {
  constexpr int kRefused = 7;
  if (out == nullptr) return kRefused;
  *out = nullptr;
  if (surface == nullptr) return kRefused;
  if (kind == 1) {
    if (surface->pixels == nullptr) return kRefused;
    *out = CQVSkiaOutputSystem::create(1, 1, surface);
    return *out != nullptr ? 0 : kRefused;
  }
  if (kind == 2) {
    if (surface->width == 0) return kRefused;
    *out = CQVSkiaOutputSystem::create(1, 2, surface);
    return *out != nullptr ? 0 : kRefused;
  }
  return kRefused;
}

CQVSkiaOutputSystem::CQVSkiaOutputSystem() {
  // An identity table passes glyph coverage through unchanged until setGamma builds another.
  for (int i = 0; i < 256; ++i) gammaTable_[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  imagePaint_.color = 0xFF000000;
  imagePaint_.flags = 0;
}

CQVSkiaOutputSystem::~CQVSkiaOutputSystem() { detachSurface(); }

// The pixel memory must stay valid until the surface is detached or replaced. An invalid
// description returns before anything changes, so the current surface stays attached; after that
// check the old one is released first, since its shadow has to be written back using the old
// attachedSurface_.
bool CQVSkiaOutputSystem::attachSurface(int32_t kind, const __QV_SURFACE* s, int32_t, const void* extra) {
  if (!isValidSurface(kind, s)) return false;
  releaseSurface();
  resolutionX_ = resolutionY_ = s->resolution;
  format_ = s->format;
  const cairo_format_t format = cairoFormat(format_);
  const int rowBytes = s->width * bytesPerPixel(format_);
  const int stride = s->stride != 0 ? s->stride : rowBytes;
  const int cairoStride = cairo_format_stride_for_width(format, s->width);
  unsigned char* target = static_cast<unsigned char*>(s->pixels);
  int targetStride = stride;
  if (cairoStride < 0) return false;
  if (stride % 4 != 0 || stride < cairoStride) {
    // cairo wants rows on 4-byte boundaries (an odd-width 5-6-5 buffer has
    // none): draw on an aligned copy and copy it back on detach.
    shadow_.assign(static_cast<size_t>(cairoStride) * static_cast<size_t>(s->height), 0);
    // Existing pixels are copied in so that drawing blends over them and untouched ones return
    // unchanged. A packed 5-6-5 row of 3 pixels has 6 bytes here and 8 in the shadow.
    for (int y = 0; y < s->height; ++y) {
      std::memcpy(shadow_.data() + static_cast<size_t>(y) * cairoStride,
                  target + static_cast<size_t>(y) * static_cast<size_t>(stride), static_cast<size_t>(rowBytes));
    }
    target = shadow_.data();
    targetStride = cairoStride;
  }
  surface_ = cairo_image_surface_create_for_data(target, format, s->width, s->height, targetStride);
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    QV_LOG_WARN(kLogComponent, "cannot draw into a %dx%d surface of format %d", s->width, s->height, s->format);
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    // A shadow left behind here would be copied to the previously described surface by the next
    // release.
    shadow_.clear();
    resolutionX_ = resolutionY_ = 0;
    format_ = 0;
    return false;
  }
  attachedSurface_ = *s;
  // Stores the real row length in place of a possible 0, because copyShadowBack multiplies by it
  // to find each row.
  attachedSurface_.stride = stride;
  canvas_ = std::make_unique<QVCanvas>(surface_);
  if (extra != nullptr) {
    extra_ = std::make_unique<std::array<uint8_t, 24>>();
    // Reads exactly 24 bytes, so a non-null extra must point to at least that many.
    std::memcpy(extra_->data(), extra, 24);
  }
  return true;
}

void CQVSkiaOutputSystem::copyShadowBack() {
  // An empty shadow means cairo drew straight into the caller's memory. Otherwise only the pixel
  // bytes of each row are written, leaving the caller's padding alone, and clearing the shadow
  // afterwards prevents a second copy.
  if (shadow_.empty()) return;
  const int rowBytes = attachedSurface_.width * bytesPerPixel(attachedSurface_.format);
  const int cairoStride = cairo_format_stride_for_width(cairoFormat(attachedSurface_.format), attachedSurface_.width);
  auto* target = static_cast<unsigned char*>(attachedSurface_.pixels);
  for (int y = 0; y < attachedSurface_.height; ++y) {
    std::memcpy(target + static_cast<size_t>(y) * static_cast<size_t>(attachedSurface_.stride),
                shadow_.data() + static_cast<size_t>(y) * cairoStride, static_cast<size_t>(rowBytes));
  }
  shadow_.clear();
}

// The order matters: the canvas goes before the surface it draws on, cairo must finish pending
// drawing before the surface is destroyed, and only then does the shadow hold the final pixels to
// copy back.
void CQVSkiaOutputSystem::releaseSurface() {
  glyphColors_.reset();
  canvas_.reset();
  if (surface_ != nullptr) {
    cairo_surface_flush(surface_);
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
  }
  copyShadowBack();
  extra_.reset();
}

// Also resets the render flags and text mode, which attaching another surface directly does not.
// Gamma, pen and brush are kept. It returns true even when nothing was attached.
bool CQVSkiaOutputSystem::detachSurface() {
  releaseSurface();
  resolutionX_ = resolutionY_ = 0;
  renderFlags_ = 0;
  textMode_ = 0;
  return true;
}

// Reports 96 for both axes while nothing is attached; either pointer may be null.
void CQVSkiaOutputSystem::getResolution(double* x, double* y) const {
  const bool have = canvas_ != nullptr;
  if (x != nullptr) *x = have ? resolutionX_ : 96.0;
  if (y != nullptr) *y = have ? resolutionY_ : 96.0;
}

IQVOutputBrush* CQVSkiaOutputSystem::brush() {
  if (!brush_) brush_ = std::make_unique<CSkiaOutputBrush>();
  return brush_.get();
}

IQVOutputPen* CQVSkiaOutputSystem::pen() {
  if (!pen_) pen_ = std::make_unique<CSkiaOutputPen>();
  return pen_.get();
}

// Call this after attachSurface, because the text mode depends on the attached format. Bit 0x4
// selects smoothing and 0x2 bitmap filtering.
void CQVSkiaOutputSystem::setRenderFlags(int32_t flags) {
  renderFlags_ = flags;
  const uint32_t paintFlags = ((flags & 0x4) ? kPaintAntiAlias : 0u) | ((flags & 0x2) ? kPaintFilterBitmap : 0u);
  // These calls create the pen and brush if they don't exist yet; the lines below dereference
  // both.
  pen();
  brush();
  imagePaint_.flags = paintFlags;
  pen_->paint().flags = paintFlags;
  brush_->fillPaint().flags = paintFlags;
  textMode_ = 0;
  if ((flags & 0x8) && format_ == kQVSurfaceOpaque32) {
    // Bit 0x10 wins over 0x20, so flags 0x38 on an opaque 32-bit surface give mode 1.
    textMode_ = (flags & 0x10) ? 1 : (flags & 0x20) ? 2 : 0;
  }
}

void CQVSkiaOutputSystem::setGamma(double g) {
  if (g == gamma_) return;
  // Written as a negated range test so that NaN, which fails both comparisons, also falls back to
  // 1.0.
  if (!(g >= 0.1 && g <= 10.0)) g = 1.0;
  gamma_ = g;
  for (int i = 0; i < 256; ++i) {
    // Gamma above 1 raises partial coverage: with 2.0, entry 64 becomes sqrt(64 / 255) * 255 =
    // 127.7, stored as 127.
    const double v = std::pow(i / 255.0, 1.0 / g) * 255.0;
    gammaTable_[static_cast<size_t>(i)] = v < 0.0 ? 0 : v > 255.0 ? 255 : static_cast<uint8_t>(v);
  }
}

IQVOutputPath* CQVSkiaOutputSystem::createPath(const IQVOutputPath* from) {
  auto* path = new CSkiaOutputPath();
  if (from != nullptr) path->appendPath(from, 0);
  return path;
}

// Draws nothing until a pen exists, which takes a call to pen() or setRenderFlags. A null path or
// another path class fails the cast and is ignored too.
void CQVSkiaOutputSystem::strokePath(const IQVOutputPath* path) {
  const auto* p = dynamic_cast<const CSkiaOutputPath*>(path);
  if (!canvas_ || p == nullptr || !pen_) return;
  canvas_->drawPath(p->data(), pen_->paint());
}

void CQVSkiaOutputSystem::fillPath(const IQVOutputPath* path) {
  const auto* p = dynamic_cast<const CSkiaOutputPath*>(path);
  if (!canvas_ || p == nullptr || !brush_) return;
  canvas_->drawPath(p->data(), brush_->fillPaint());
}

// The caller owns the returned copy and must pass it once to restoreClip or discardClip, both of
// which delete it.
IQVOutputRegion* CQVSkiaOutputSystem::saveClip() {
  if (!canvas_) return nullptr;
  return new CSkiaOutputRegion(canvas_->clip());
}

void CQVSkiaOutputSystem::restoreClip(IQVOutputRegion* saved) {
  if (saved == nullptr) return;
  const auto* region = dynamic_cast<const CSkiaOutputRegion*>(saved);
  if (canvas_ && region != nullptr) canvas_->combineClip(region->pixels(), QVRegionOp::Replace);
  // The handle is freed even when nothing is attached any more, so it never leaks.
  delete saved;
}

void CQVSkiaOutputSystem::discardClip(IQVOutputRegion* saved) { delete saved; }

__QV_BOX CQVSkiaOutputSystem::clipBounds() const {
  __QV_BOX box;
  if (!canvas_ || !canvas_->clipBounds(&box)) return {0.0, 0.0, 0.0, 0.0};
  return box;
}

void CQVSkiaOutputSystem::clipPath(const IQVOutputPath* path, int op) {
  const auto* p = dynamic_cast<const CSkiaOutputPath*>(path);
  if (!canvas_ || p == nullptr) return;
  canvas_->clipPath(p->data(), regionOpFromCode(op));
}

void CQVSkiaOutputSystem::clipRegion(const IQVOutputRegion* region, int op) {
  const auto* r = dynamic_cast<const CSkiaOutputRegion*>(region);
  if (!canvas_ || r == nullptr) return;
  canvas_->combineClip(r->pixels(), regionOpFromCode(op));
}

void CQVSkiaOutputSystem::clipRect(double left, double top, double right, double bottom, int op) {
  if (!canvas_) return;
  // The edges pass through float first, so they keep only single precision.
  const __QV_BOX box{static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                     static_cast<float>(bottom)};
  canvas_->clipRect(box, regionOpFromCode(op));
}

IQVOutputRegion* CQVSkiaOutputSystem::createRegion() { return new CSkiaOutputRegion(); }

IQVOutputImage* CQVSkiaOutputSystem::createImage(const void* bytes, int length, int wantedWidth, int wantedHeight,
                                                 int formatHint) {
  auto* image = new CQVSkiaOutputImage(bytes, length, wantedWidth, wantedHeight, formatHint, false);
  // An image without pixels is deleted here, so callers get either a usable image or null.
  if (image->pixels() == nullptr) {
    delete image;
    return nullptr;
  }
  return image;
}

void CQVSkiaOutputSystem::releaseImage(IQVOutputImage* image) { delete image; }

void CQVSkiaOutputSystem::drawImageAt(IQVOutputImage* image, const __QV_POS* at, float alpha,
                                      const __QV_MATRIX* matrix) {
  if (image == nullptr || at == nullptr) return;
  const __QV_BOX box{at->x, at->y, at->x + image->width(), at->y + image->height()};
  drawImageInRect(image, &box, alpha, matrix);
}

void CQVSkiaOutputSystem::drawImageInRect(IQVOutputImage* image, const __QV_BOX* box, float alpha,
                                          const __QV_MATRIX* matrix) {
  const auto* img = dynamic_cast<const CSkiaOutputImage*>(image);
  // The negated comparison on alpha turns away NaN as well as negative values.
  if (!canvas_ || img == nullptr || box == nullptr || img->bitmap() == nullptr || !img->bitmap()->hasPixels() ||
      !(alpha >= 0.0f)) {
    return;
  }
  const QVBitmap& bitmap = *img->bitmap();
  if (alpha < 1.0f) {
    // Truncates, so an alpha of 0.5 gives 127.
    const double a = std::clamp(static_cast<double>(alpha) * 255.0, 0.0, 255.0);
    imagePaint_.setAlpha(static_cast<uint8_t>(a));
  }
  if (matrix != nullptr && matrix->isGeneral()) {
    // Rotated, skewed or mirrored: draw through the transform, unrounded.
    canvas_->save();
    canvas_->setMatrix(QVAffine::fromMatrix(*matrix));
    canvas_->drawBitmapRect(bitmap, *box, imagePaint_);
    canvas_->restore();
  } else {
    __QV_BOX target = *box;
    if (matrix != nullptr) {
      const QVAffine m = QVAffine::fromMatrix(*matrix);
      // Without rotation or skew the box stays upright, so mapping two opposite corners is enough.
      const __QV_POS a = m.map({box->left, box->top});
      const __QV_POS b = m.map({box->right, box->bottom});
      target = {a.x, a.y, b.x, b.y};
    }
    target.snapToPixels();
    canvas_->drawBitmapRect(bitmap, target, imagePaint_);
  }
  // imagePaint_ is shared by later calls, and those with alpha 1 or more don't set it, so full
  // opacity must be put back here. Keep early returns out of the code between.
  if (alpha < 1.0f) imagePaint_.setAlpha(255);
}

void CQVSkiaOutputSystem::drawGlyph(const __QV_GLYPH_IMAGE* glyph, double x, double y) {
  if (!canvas_ || glyph == nullptr || glyph->width < 1 || glyph->rows < 1 || glyph->buffer == nullptr ||
      glyph->pixelKind != 0 || glyph->pitch < glyph->width) {
    return;
  }
  const int64_t gx = roundHalfAway64(x);
  const int64_t gy = roundHalfAway64(y);
  const int64_t left = std::max<int64_t>(gx, 0);
  const int64_t top = std::max<int64_t>(gy, 0);
  const int64_t right = std::min<int64_t>(gx + glyph->width, canvas_->width());
  const int64_t bottom = std::min<int64_t>(gy + glyph->rows, canvas_->height());
  // Past this check the glyph overlaps the canvas, so gx and gy are small enough for the int casts
  // below. At gx = -3 and width 10, the target runs from 0 to 7.
  if (right - left < 1 || bottom - top < 1) return;
  const QVPixelBox rect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                        static_cast<int32_t>(bottom)};
  const QVPixelRegion& clip = canvas_->clip();
  if (!clip.intersectsBox(rect)) return;

  const QVColor color = brush_ ? brush_->fillPaint().color : 0xFF000000;
  // The table holds the brush colour at each of the 256 coverage levels and is rebuilt only when
  // the colour or gamma changes or a release has dropped it.
  if (!glyphColors_ || glyphColorsFor_ != color || glyphColorsGamma_ != gamma_) {
    if (!glyphColors_) glyphColors_ = std::make_unique<std::array<uint32_t, 256>>();
    const uint32_t p = premultiplied(color);
    for (size_t i = 0; i < 256; ++i) {
      // Adding 1 makes full coverage multiply by 256, which returns the colour exactly, while a
      // table value of 0 yields 0. Opaque red at coverage 128 gives 255 * 129 >> 8 = 128, or
      // 0x80800000.
      const uint32_t scale = gammaTable_[i] + 1u;
      const uint32_t a = ((p >> 24) * scale) >> 8;
      const uint32_t r = (((p >> 16) & 0xFF) * scale) >> 8;
      const uint32_t g = (((p >> 8) & 0xFF) * scale) >> 8;
      const uint32_t b = ((p & 0xFF) * scale) >> 8;
      (*glyphColors_)[i] = (a << 24) | (r << 16) | (g << 8) | b;
    }
    glyphColorsFor_ = color;
    glyphColorsGamma_ = gamma_;
  }

  unsigned char* pixels = canvas_->beginPixelAccess();
  const int stride = canvas_->stride();
  // Each target box finds its source bytes from the glyph's own origin
  // (which may lie left of or above the device).
  if (clip.containsBox(rect)) {
    blendGlyphRect(*glyph, static_cast<int>(gx), static_cast<int>(gy), rect, pixels, stride);
  } else {
    // The glyph is cut to each clip rectangle in turn. This needs rectangles that don't overlap,
    // since a pixel in two of them would be blended twice.
    for (const QVPixelBox& r : clip.rectangles()) {
      const QVPixelBox part{std::max(r.left, rect.left), std::max(r.top, rect.top), std::min(r.right, rect.right),
                            std::min(r.bottom, rect.bottom)};
      if (!part.isEmpty()) blendGlyphRect(*glyph, static_cast<int>(gx), static_cast<int>(gy), part, pixels, stride);
    }
  }
  canvas_->endPixelAccess(rect);
}

// Blends premultiplied colour over the existing pixels. The target must lie inside both the canvas
// and the glyph's box, as nothing is checked here, and glyphColors_ must already be built.
void CQVSkiaOutputSystem::blendGlyphRect(const __QV_GLYPH_IMAGE& glyph, int originX, int originY,
                                         const QVPixelBox& target, unsigned char* pixels, int stride) {
  const std::array<uint32_t, 256>& table = *glyphColors_;
  for (int y = target.top; y < target.bottom; ++y) {
    const unsigned char* src = glyph.buffer + static_cast<size_t>(y - originY) * static_cast<size_t>(glyph.pitch);
    unsigned char* rowStart = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
    if (format_ == kQVSurfaceRgb565) {
      auto* row = reinterpret_cast<uint16_t*>(rowStart);
      for (int x = target.left; x < target.right; ++x) {
        const uint32_t s = table[src[x - originX]];
        if (s == 0) continue;
        const uint32_t isa = 255 - (s >> 24);
        const uint32_t d = row[x];
        // The old channel is widened to 8 bits while being weighted, added, and cut back to 5
        // bits. Color 0x80800000 over white gives 128 + 127 = 255, then 31. The limit of 31 stops
        // a rounded-up sum from spilling into the neighbouring channel.
        const uint32_t r = std::min<uint32_t>(31, (((s >> 16) & 0xFF) + mulShiftRound(d >> 11, isa, 5)) >> 3);
        const uint32_t g = std::min<uint32_t>(63, (((s >> 8) & 0xFF) + mulShiftRound((d >> 5) & 0x3F, isa, 6)) >> 2);
        const uint32_t b = std::min<uint32_t>(31, ((s & 0xFF) + mulShiftRound(d & 0x1F, isa, 5)) >> 3);
        row[x] = static_cast<uint16_t>((r << 11) | (g << 5) | b);
      }
    } else {
      auto* row = reinterpret_cast<uint32_t*>(rowStart);
      for (int x = target.left; x < target.right; ++x) {
        const uint32_t s = table[src[x - originX]];
        if (s == 0) continue;
        const uint32_t scale = 256 - (s >> 24);
        const uint32_t d = row[x];
        // Two channels are scaled in one multiplication, with the gaps between them holding the
        // products. Alpha and green are shifted down first so theirs fit as well.
        const uint32_t rb = ((d & 0x00FF00FFu) * scale >> 8) & 0x00FF00FFu;
        const uint32_t ag = (((d >> 8) & 0x00FF00FFu) * scale) & 0xFF00FF00u;
        // No channel can carry into the next, because s has no channel above its alpha and the old
        // pixel is scaled to at most 255 minus that alpha. Color 0x80800000 over white gives
        // 0x80800000 + 0x7F7F7F7F = 0xFFFF7F7F.
        row[x] = s + rb + ag;
      }
    }
  }
}
