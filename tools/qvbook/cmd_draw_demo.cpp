// qvbook draw-demo OUT.png: draws a test sheet with every drawing primitive
// of the output system (fills, strokes, clips, gradients, pictures, tiles and
// glyphs) so a person can look at it.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/text_utils.h"
#include "engine/render/font_engine.h"
#include "engine/render/font_locator.h"
#include "engine/render/output_system.h"
#include "tools/qvbook/command.h"

namespace {

constexpr int kWidth = 1000;
// The sections use fixed vertical bands from the first label at y 30 to the clipped glyphs, whose
// hole ends at 1260. A new row at the bottom needs a larger height.
constexpr int kHeight = 1290;

// Cairo hands over the PNG in pieces, so each call appends to what is already there. The closure
// must point to a std::vector<unsigned char>.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::vector<unsigned char>*>(closure)->insert(static_cast<std::vector<unsigned char>*>(closure)->end(),
                                                            data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

// A small picture whose orientation shows at a glance: an arrow pointing
// right and up on a two-colour background, encoded as PNG.
std::vector<unsigned char> arrowPicture() {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 30);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1.0, 0.85, 0.3);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.3, 0.6, 1.0);
  // Blue covers only the upper left quarter of the 40x30 picture. With the arrows this makes a
  // mirrored or turned copy easy to tell from a plain one.
  cairo_rectangle(cr, 0, 0, 20, 15);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.6, 0.1, 0.1);
  cairo_set_line_width(cr, 3);
  cairo_move_to(cr, 5, 25);
  cairo_line_to(cr, 33, 25);
  cairo_line_to(cr, 27, 19);
  cairo_move_to(cr, 5, 25);
  cairo_line_to(cr, 5, 5);
  cairo_line_to(cr, 1, 10);
  cairo_stroke(cr);
  cairo_destroy(cr);
  std::vector<unsigned char> bytes;
  cairo_surface_write_to_png_stream(s, appendBytes, &bytes);
  cairo_surface_destroy(s);
  return bytes;
}

// Borrows the output system and the font engine, so both must outlive it. The brush and pen belong
// to the output system and are shared by the whole sheet: a setting one section leaves behind also
// acts on the next.
struct Sheet {
  IQVOutputSystem* out = nullptr;
  CQVFontEngine* fonts = nullptr;
  std::string latinFamily;

  // The caller owns the new path. It is freed by fill() or stroke(), or by the caller where it is
  // used for something else, such as a clip.
  IQVOutputPath* path() { return out->createPath(nullptr); }

  // Takes ownership of the path, which must not be used again after the call.
  void fill(IQVOutputPath* p, QVColor color) {
    out->brush()->setColor(color);
    out->fillPath(p);
    delete p;
  }

  // Takes ownership of the path, as fill() does. Only colour and width are set here; caps, joins
  // and dashes stay as the caller left them on the shared pen.
  void stroke(IQVOutputPath* p, QVColor color, double width) {
    out->pen()->setColor(color);
    out->pen()->setWidth(width);
    out->strokePath(p);
    delete p;
  }

  void rect(double x, double y, double w, double h, QVColor color) {
    IQVOutputPath* p = path();
    p->addRect(x, y, w, h);
    fill(p, color);
  }

  // Draws UTF-8 text the way the page renderer does: slot 2 for ASCII
  // letters and digits, slot 1 for the rest.
  double text(const std::string& utf8, double x, double baseline, double size, int style, QVColor color) {
    DynamicArray<unsigned short> units;
    appendUtf8AsUtf16(utf8, units);
    out->brush()->setColor(color);
    for (int i = 0; i < units.length; ++i) {
      const unsigned short c = units.data[i];
      const int slot = (isAsciiLetter(c) || isAsciiDigit(c)) ? 2 : 1;
      // As a style sheet would say: the Latin family first, and for the rest
      // nothing registered, which falls back to default slot 0 (Chinese).
      fonts->selectFontByFamilies(slot == 2 ? std::vector<std::string>{latinFamily} : std::vector<std::string>{},
                                  size, slot, style);
      __QV_GLYPH_IMAGE glyph;
      int32_t left = 0;
      int32_t top = 0;
      // The glyph's offsets are taken from the pen position and the baseline. As y grows downward,
      // top is subtracted: a top of 20 on baseline 945 puts the image's upper edge at 925.
      if (fonts->renderGlyph(c, static_cast<int32_t>(size), 1, 0, 0, &glyph, &left, &top) == 0) {
        out->drawGlyph(&glyph, x + left, baseline - top);
      }
      fonts->releaseGlyph(&glyph);
      // The advance is cut to whole pixels, so a width of 14.8 moves the pen by 14. A glyph that
      // fails to render still takes up its width.
      x += std::trunc(fonts->charWidth(c));
    }
    return x;
  }

  void label(const std::string& s, double x, double y) { text(s, x, y, 15, 0, 0xFF333333); }
};

void drawFills(Sheet& s) {
  s.label("fills", 20, 30);
  s.rect(20, 40, 80, 60, 0xFF3366CC);
  IQVOutputPath* p = s.path();
  // The box is given as left, top, right, bottom, so this one is 100x60. addRect and addEllipse
  // take a width and a height instead.
  p->addRoundRect({120, 40, 220, 100}, 15, 15, nullptr);
  s.fill(p, 0xFF33AA55);
  p = s.path();
  p->addEllipse(240, 40, 100, 60);
  s.fill(p, 0xCCCC3333);
  p = s.path();
  p->moveTo(360, 100);
  // The control point at y 0 is not reached: the curve peaks halfway between it and the base line,
  // at y 50, clear of the label.
  p->quadTo({410, 0}, {460, 100});
  p->closeFigure();
  s.fill(p, 0xFFAA66CC);
  // A five-pointed star: even-odd leaves the centre empty, non-zero fills it.
  for (int rule = 0; rule < 2; ++rule) {
    p = s.path();
    const double cx = 520 + rule * 90, cy = 70, r = 38;
    for (int k = 0; k < 5; ++k) {
      // Each step turns 144 degrees, two fifths of a circle, so the lines join every second point
      // and cross. The centre is wound twice, which is what makes the two fill rules differ there.
      // The start at -90 degrees puts the first point on top.
      const double a = -M_PI / 2 + k * 4 * M_PI / 5;
      if (k == 0) {
        p->moveTo(cx + r * std::cos(a), cy + r * std::sin(a));
      } else {
        p->lineTo(cx + r * std::cos(a), cy + r * std::sin(a));
      }
    }
    p->closeFigure();
    p->setFillRule(rule);
    s.fill(p, 0xFFDD8800);
  }
  // Half-transparent over both.
  s.rect(700, 40, 120, 60, 0xFF000000);
  // Alpha 0x80 is about half: over the black the overlap turns dark red, near (128, 0, 0), and
  // over the white page the rest turns pink, near (255, 127, 127).
  s.rect(760, 55, 120, 60, 0x80FF0000);
}

void drawStrokes(Sheet& s) {
  s.label("strokes: widths, caps, joins, dashes", 20, 150);
  IQVOutputPen* pen = s.out->pen();
  for (int i = 0; i < 3; ++i) {
    IQVOutputPath* p = s.path();
    p->addLine(30, 170 + i * 15, 180, 170 + i * 15);
    s.stroke(p, 0xFF000000, 1 + i * 3);
  }
  static const int kCaps[3] = {0, 2, 1};  // butt, round, square
  for (int i = 0; i < 3; ++i) {
    pen->setStartCap(kCaps[i]);
    IQVOutputPath* p = s.path();
    p->addLine(230, 170 + i * 18, 330, 170 + i * 18);
    s.stroke(p, 0xFF3366CC, 12);
    // The red guides mark the true ends of the lines at x 230 and 330. A butt cap stops at its
    // end, while a round or square one reaches 6 px past it, half the width of 12.
    IQVOutputPath* guide = s.path();
    guide->addLine(230, 160, 230, 225);
    guide->addLine(330, 225, 330, 160);
    s.stroke(guide, 0xFFFF0000, 1);
  }
  pen->setStartCap(0);
  static const int kJoins[3] = {0, 1, 2};  // miter, bevel, round
  for (int i = 0; i < 3; ++i) {
    pen->setJoin(kJoins[i]);
    IQVOutputPath* p = s.path();
    p->moveTo(380 + i * 90, 225);
    p->lineTo(410 + i * 90, 165);
    p->lineTo(440 + i * 90, 225);
    s.stroke(p, 0xFF33AA55, 12);
  }
  pen->setJoin(0);
  const double dashes[2] = {6, 6};
  const double dots[2] = {0, 8};
  // Style 3 makes the pen follow the pattern given to setDash. Style 1 at the end of the function
  // stops the dashing for whatever is stroked later.
  pen->setStyle(3);
  pen->setDash(dashes, 2, 0);
  IQVOutputPath* p = s.path();
  p->addLine(680, 170, 960, 170);
  s.stroke(p, 0xFF000000, 2);
  pen->setDash(dots, 2, 0);
  // The dots are dashes of length zero, which show only through their caps. With butt caps this
  // line would be empty, so the round cap is set first and taken back afterwards.
  pen->setStartCap(2);
  p = s.path();
  p->addLine(680, 190, 960, 190);
  s.stroke(p, 0xFFCC3333, 4);
  pen->setStartCap(0);
  pen->setDash(dashes, 2, 0);
  p = s.path();
  p->addEllipse(700, 200, 240, 30);
  s.stroke(p, 0xFF3366CC, 2);
  pen->setStyle(1);
}

void drawClips(Sheet& s) {
  s.label("clips: replace, intersect, union, xor, difference, reverse difference", 20, 270);
  // The operation numbers follow the order of the label, from 0 for replace to 5 for reverse
  // difference. Other sections rely on them too: 1 keeps a gradient in its cell, 4 cuts the hole
  // in the glyph row.
  for (int op = 0; op <= 5; ++op) {
    const double x = 20 + op * 160;
    const double y = 290;
    s.rect(x, y, 140, 110, 0xFFEEEEEE);
    IQVOutputRegion* saved = s.out->saveClip();
    s.out->clipRect(x + 10, y + 10, x + 90, y + 80, 1);
    IQVOutputPath* circle = s.path();
    circle->addEllipse(x + 50, y + 30, 80, 70);
    s.out->clipPath(circle, op);
    delete circle;
    // The fill covers the whole cell, so the purple that shows is exactly the combined clip. For
    // operation 4 that is the rectangle without the ellipse, for 5 the ellipse without the
    // rectangle.
    s.rect(x, y, 140, 110, 0xFF884499);
    // The clip goes back before the outlines are drawn, or they would be cut by the very shape
    // they are there to explain.
    s.out->restoreClip(saved);
    IQVOutputPath* outline = s.path();
    outline->addRect(x + 10, y + 10, 80, 70);
    s.out->pen()->setStyle(3);
    const double d[2] = {3, 3};
    s.out->pen()->setDash(d, 2, 0);
    s.stroke(outline, 0xFF000000, 1);
    outline = s.path();
    outline->addEllipse(x + 50, y + 30, 80, 70);
    s.stroke(outline, 0xFF000000, 1);
    s.out->pen()->setStyle(1);
  }
}

int redBlueSamples(void*, int32_t, int32_t, __QV_SHADING_STOP* stops, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const double t = stops[i].position;
    // The sine runs through three full waves from 0 to 1 and the result stays within 0 to 255, so
    // it fits its colour byte. At position 0 it is 127, giving 0xFF7F2880; at 1/12 it is 255,
    // giving pure red over the fixed green of 40.
    const auto g = static_cast<uint32_t>(127.5 + 127.5 * std::sin(t * 6 * M_PI));
    stops[i].color = 0xFF000000u | (g << 16) | (40u << 8) | (255u - g);
  }
  return 0;
}

void drawGradients(Sheet& s) {
  s.label("gradients: extend none, before, after, both; repeat; mirrored; sampled; diagonal", 20, 440);
  __QV_SHADING_STOP stops[3] = {{0.0, 0xFFFF3333}, {0.5, 0xFFFFFF66}, {1.0, 0xFF3333FF}};
  for (int i = 0; i < 8; ++i) {
    const double x = 20 + i * 120;
    const double y = 455;
    s.rect(x, y, 110, 90, 0xFFDDDDDD);
    IQVOutputRegion* saved = s.out->saveClip();
    // fillShading is given no area, so this clip is what keeps an extended gradient inside its
    // cell.
    s.out->clipRect(x, y, x + 110, y + 90, 1);
    __QV_SHADING sh;
    sh.stops = stops;
    sh.stopCount = 3;
    // The axis covers only the middle 50 px of the 110 px cell. The 30 px left free on either side
    // show whether the end colours are extended or the grey stays.
    sh.start = {x + 30, y};
    sh.end = {x + 80, y};
    sh.extend = i < 4 ? i : 3;
    // Declared outside the branches because sh.function points to it and it must still exist when
    // fillShading runs.
    __QV_SHADING_FUNCTION fn;
    if (i == 4 || i == 5) {
      sh.repeatKind = i == 4 ? 1 : 2;
      sh.period = 15;
      sh.start = {x, y};
      sh.end = {x + 110, y};
    } else if (i == 6) {
      fn.callback = redBlueSamples;
      fn.context = &fn;
      sh.function = &fn;
      sh.start = {x, y};
      sh.end = {x + 110, y};
    } else if (i == 7) {
      sh.start = {x + 20, y + 80};
      sh.end = {x + 90, y + 10};
      // Without extension the corners beyond both ends of the diagonal stay grey.
      sh.extend = 0;
    }
    s.out->fillShading(&sh);
    s.out->restoreClip(saved);
  }
}

void drawPictures(Sheet& s, const std::vector<unsigned char>& png) {
  s.label("pictures: natural, scaled, half alpha, rotated; tiles plain, mirrored x, y, both", 20, 585);
  IQVOutputImage* image = s.out->createImage(png.data(), static_cast<int>(png.size()), 0, 0, 1);
  // If the picture cannot be decoded only the label appears, and the rest of the sheet is still
  // drawn.
  if (image == nullptr) return;
  const __QV_POS at{20, 600};
  s.out->drawImageAt(image, &at, 1.0f, nullptr);
  // Boxes hold left, top, right and bottom: 120x90 here, three times the picture's own size.
  const __QV_BOX scaled{80, 600, 200, 690};
  s.out->drawImageInRect(image, &scaled, 1.0f, nullptr);
  // The black ground makes the half alpha visible as a darkened picture.
  s.rect(220, 600, 120, 90, 0xFF000000);
  const __QV_BOX half{220, 600, 340, 690};
  s.out->drawImageInRect(image, &half, 0.5f, nullptr);
  const double a = 30 * M_PI / 180;
  __QV_MATRIX turn;
  turn.a = static_cast<float>(std::cos(a));
  turn.b = static_cast<float>(std::sin(a));
  turn.c = static_cast<float>(-std::sin(a));
  turn.d = static_cast<float>(std::cos(a));
  turn.tx = 400;
  turn.ty = 600;
  // The box starts at the origin, so the picture turns about its upper left corner, which the
  // matrix then moves to (400, 600). Its upper right corner lands near (469, 640) and its lower
  // left near (370, 652), clear of the box ending at 340.
  const __QV_BOX box{0, 0, 80, 60};
  s.out->drawImageInRect(image, &box, 1.0f, &turn);
  for (int mode = 0; mode < 4; ++mode) {
    const double x = 20 + mode * 240;
    const double y = 720;
    const __QV_POS origin{x, y};
    const __QV_BOX area{x, y, x + 220, y + 150};
    __QV_MATRIX identity;
    s.out->tileImage(image, 0, 0, &origin, &area, mode, &identity);
  }
  s.out->releaseImage(image);
}

void drawText(Sheet& s) {
  s.label("glyphs", 20, 905);
  s.text("Quorvina reads books 0123456789", 20, 945, 28, 0, 0xFF000000);
  s.text("阅读器：你好，世界！「引号」《书名》", 20, 990, 28, 0, 0xFF000000);
  s.text("Bold 粗体", 20, 1035, 28, kFontBold, 0xFF883300);
  s.text("Italic 斜体", 240, 1035, 28, kFontItalic, 0xFF003388);
  s.text("Heavy", 480, 1035, 28, kFontHeavy, 0xFF000000);
  for (int i = 0; i < 6; ++i) {
    s.text("Size 字号", 20 + i * 160, 1090, 10 + i * 4, 0, 0xFF000000);
  }
  s.rect(20, 1110, 960, 60, 0xFF223344);
  s.text("White on dark 深色上的白字", 30, 1150, 30, 0, 0xFFFFFFFF);
  s.text("Translucent 半透明", 560, 1150, 30, 0, 0x80FFFF00);
  // Glyphs clipped by a region with a hole: only the spans outside the hole show.
  IQVOutputRegion* saved = s.out->saveClip();
  // Operation 4 takes this 200x70 box out of the clip. The text starts at x 20, so its first 80 px
  // show and it vanishes from 100 to 300.
  s.out->clipRect(100, 1190, 300, 1260, 4);
  s.text("Clipped glyphs 被剪切的字", 20, 1240, 36, 0, 0xFF000000);
  s.out->restoreClip(saved);
}

int runDrawDemo(const qvbook::Args& args) {
  if (args.size() != 1) return qvbook::usageError("draw-demo");
  const auto latin = qvDefaultLatinFont();
  const auto cjk = qvDefaultCjkFont();
  if (!latin || !cjk) {
    std::fprintf(stderr, "draw-demo: no Latin or CJK font installed\n");
    return 1;
  }
  // The buffer starts opaque white, which is the sheet's background; no section paints one.
  std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight, 0xFFFFFFFF);
  __QV_SURFACE surface;
  surface.width = kWidth;
  surface.height = kHeight;
  surface.format = kQVSurfaceOpaque32;
  surface.resolution = 132;
  surface.pixels = pixels.data();
  IQVOutputSystem* out = nullptr;
  // Attaching is tried only when creation succeeded. The pointer starts as null and deleting null
  // does nothing, so one branch serves both failures.
  if (createOutputSystem(kQVSurfacePixelBuffer, &surface, &out) != 0 ||
      !out->attachSurface(kQVSurfacePixelBuffer, &surface, 0, nullptr)) {
    std::fprintf(stderr, "draw-demo: cannot draw into the page buffer\n");
    delete out;
    return 1;
  }
  out->setRenderFlags(14);
  out->setGamma(1.0);

  CQVFontEngine fonts;
  fonts.registerFont(nullptr, cjk->enginePath().c_str(), 1, false);
  // The family name must match the one given to Sheet below, since text() selects the Latin font
  // by it. The slots match too: 1 for Chinese, 2 for ASCII letters and digits.
  fonts.registerFont("Latin", latin->enginePath().c_str(), 2, false);
  fonts.setFallbackFont(cjk->enginePath());

  Sheet sheet{out, &fonts, "Latin"};
  drawFills(sheet);
  drawStrokes(sheet);
  drawClips(sheet);
  drawGradients(sheet);
  drawPictures(sheet, arrowPicture());
  drawText(sheet);
  // The surface is detached and the output system deleted while the pixel buffer still exists, and
  // before cairo reads the finished sheet from it.
  out->detachSurface();
  delete out;

  // Cairo wraps the same pixels without copying them, so the vector must outlive this image. A row
  // is 4000 bytes, and RGB24 ignores the top byte, so whatever alpha the drawing left does not
  // reach the PNG.
  cairo_surface_t* image = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                                               CAIRO_FORMAT_RGB24, kWidth, kHeight, kWidth * 4);
  const cairo_status_t status = cairo_surface_write_to_png(image, args[0].c_str());
  cairo_surface_destroy(image);
  if (status != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "draw-demo: cannot write %s: %s\n", args[0].c_str(), cairo_status_to_string(status));
    return 1;
  }
  std::printf("%s: %dx%d test sheet (Latin %s, CJK %s)\n", args[0].c_str(), kWidth, kHeight,
              latin->enginePath().c_str(), cjk->enginePath().c_str());
  return 0;
}

}  // namespace

QVBOOK_COMMAND("draw-demo", "OUT.png", "draw a test sheet with every drawing primitive", runDrawDemo);
