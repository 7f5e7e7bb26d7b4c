/*
 * Draws into small in-memory page buffers through the output system and reads the resulting pixels
 * back. Most cases build a Page, which fills a buffer, creates and attaches a system and turns
 * rendering options off, then draw through the interface and compare single pixels. Cases about
 * refusal, resolution and gamma use CQVSkiaOutputSystem directly. Glyph results are checked
 * against expectedBlend, which repeats the blend arithmetic separately. Where a 5-6-5 surface is
 * drawn through an aligned copy, the system is detached before the pixels are read.
 */
#include "engine/render/output_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "engine/render/test_image_writers.h"

namespace {

// A page buffer with an output system attached to it.
struct Page {
  // A stride of 0 makes bytesPerRow the packed row size, while surface.stride still passes the 0
  // on. The buffer starts as 0xAB with 16 spare bytes, and only real pixels get the fill value, so
  // row padding and the tail keep 0xAB and show any stray write.
  Page(int width, int height, int32_t format = kQVSurfaceAlpha32, uint32_t fill = 0, int stride = 0)
      : bytesPerRow(stride != 0 ? stride : width * (format == kQVSurfaceRgb565 ? 2 : 4)),
        buffer(static_cast<size_t>(bytesPerRow) * height + 16, 0xAB) {
    surface.width = width;
    surface.height = height;
    surface.format = format;
    surface.stride = stride;
    surface.resolution = 132;
    surface.pixels = buffer.data();
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (format == kQVSurfaceRgb565) {
          // Copies the first two bytes of fill, which on a little-endian machine are its low 16
          // bits.
          std::memcpy(buffer.data() + y * bytesPerRow + x * 2, &fill, 2);
        } else {
          std::memcpy(buffer.data() + y * bytesPerRow + x * 4, &fill, 4);
        }
      }
    }
    IQVOutputSystem* made = nullptr;
    EXPECT_EQ(createOutputSystem(kQVSurfacePixelBuffer, &surface, &made), 0);
    out.reset(made);
    EXPECT_TRUE(out->attachSurface(kQVSurfacePixelBuffer, &surface, 0, nullptr));
    // Flags 0 and gamma 1.0 give each case hard edges and an identity gamma table unless it asks
    // for something else.
    out->setRenderFlags(0);
    out->setGamma(1.0);
  }

  // Reads through the buffer rather than the system, so it sees what the caller would see. memcpy
  // avoids alignment and aliasing trouble.
  uint32_t at(int x, int y) const {
    uint32_t v = 0;
    std::memcpy(&v, buffer.data() + y * bytesPerRow + x * 4, 4);
    return v;
  }
  uint16_t at565(int x, int y) const {
    uint16_t v = 0;
    std::memcpy(&v, buffer.data() + y * bytesPerRow + x * 2, 2);
    return v;
  }

  // Leaves the brush set to the given colour, so later fills and glyphs on the same page use it
  // too.
  void fillRect(double l, double t, double r, double b, QVColor color) {
    std::unique_ptr<IQVOutputPath> path(out->createPath(nullptr));
    path->addRect(l, t, r - l, b - t);
    out->brush()->setColor(color);
    out->fillPath(path.get());
  }

  // The order of these members matters. bytesPerRow is initialised before buffer, whose size is
  // computed from it, and out comes last so that the system is destroyed while the pixels it was
  // attached to still exist.
  int bytesPerRow;
  std::vector<uint8_t> buffer;
  __QV_SURFACE surface;
  std::unique_ptr<IQVOutputSystem> out;
};

// For 32-bit pixels shift 24 is alpha, 16 red, 8 green and 0 blue.
int channel(uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }

// PNG rows are given as R, G, B, A bytes, unlike the B, G, R, A order that getPixel returns.
std::vector<uint8_t> solidPng(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  qvtest::PngSpec spec;
  spec.width = w;
  spec.height = h;
  spec.rows.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  for (size_t i = 0; i < spec.rows.size(); i += 4) {
    spec.rows[i] = r;
    spec.rows[i + 1] = g;
    spec.rows[i + 2] = b;
    spec.rows[i + 3] = a;
  }
  return qvtest::encodePng(spec);
}

// Runs each surface description through attachSurface, isValidSurface and createOutputSystem,
// which have to agree: 0 and an object for an accepted surface, 7 and null for a refused one.
TEST(OutputSystem, SurfacesThatCannotBeDrawnAreRefused) {
  // 64 words are 256 bytes, exactly what the accepted 8 by 8 surfaces of 32-bit pixels need, and
  // also the 8 padded rows of 32 bytes.
  uint32_t pixels[64] = {};
  struct Case {
    const char* what;
    int32_t kind, width, height, format, stride, resolution;
    bool withPixels;
    bool accepted;
  };
  // The short stride is 28 bytes where 8 pixels of 4 bytes need 32. The width of 40000 is above
  // the 32767 pixels that a cairo image surface can have.
  const Case cases[] = {
      {"opaque 32-bit", 1, 8, 8, 1, 0, 132, true, true},
      {"32-bit with alpha", 1, 8, 8, 2, 0, 132, true, true},
      {"5-6-5", 1, 8, 8, 3, 0, 132, true, true},
      {"padded rows", 1, 4, 8, 2, 32, 132, true, true},
      {"format 4", 1, 8, 8, 4, 0, 132, true, false},
      {"no resolution", 1, 8, 8, 1, 0, 0, true, false},
      {"no pixels", 1, 8, 8, 1, 0, 132, false, false},
      {"kind 2", 2, 8, 8, 1, 0, 132, true, false},
      {"no width", 1, 0, 8, 1, 0, 132, true, false},
      {"negative stride", 1, 8, 8, 1, -32, 132, true, false},
      {"stride shorter than a row", 1, 8, 8, 2, 28, 132, true, false},
      {"wider than cairo draws", 1, 40000, 1, 2, 0, 132, true, false},
  };
  for (const Case& c : cases) {
    __QV_SURFACE s;
    s.width = c.width;
    s.height = c.height;
    s.format = c.format;
    s.stride = c.stride;
    s.resolution = c.resolution;
    s.pixels = c.withPixels ? pixels : nullptr;
    CQVSkiaOutputSystem system;
    EXPECT_EQ(system.attachSurface(c.kind, &s, 0, nullptr), c.accepted) << c.what;
    EXPECT_EQ(CQVSkiaOutputSystem::isValidSurface(c.kind, &s), c.accepted) << c.what;
    IQVOutputSystem* made = nullptr;
    EXPECT_EQ(createOutputSystem(c.kind, &s, &made), c.accepted ? 0 : 7) << c.what;
    EXPECT_EQ(made != nullptr, c.accepted) << c.what;
    delete made;
  }
  // Starts as a non-null junk pointer, so the check for null below holds only if a failed creation
  // writes the output argument.
  IQVOutputSystem* made = reinterpret_cast<IQVOutputSystem*>(&made);
  __QV_SURFACE s;
  s.width = s.height = 8;
  s.format = 1;
  s.resolution = 132;
  s.pixels = pixels;
  EXPECT_EQ(createOutputSystem(3, &s, &made), 7);
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(createOutputSystem(1, nullptr, &made), 7);
  EXPECT_EQ(CQVSkiaOutputSystem::create(2, 1, &s), nullptr) << "modes above 1 are refused";
}

// Uses one system throughout, since resolution depends on the attached surface, while gamma and
// flags can be set with no surface at all.
TEST(OutputSystem, ResolutionGammaAndRenderFlags) {
  CQVSkiaOutputSystem system;
  double x = 0, y = 0;
  system.getResolution(&x, &y);
  EXPECT_EQ(x, 96.0);
  EXPECT_EQ(y, 96.0);

  for (double g : {0.05, 20.0}) {
    // A valid gamma is set first so that the table differs from the identity. The out-of-range
    // value that follows must then reset both the table and the stored gamma, not merely be
    // ignored.
    system.setGamma(2.0);
    system.setGamma(g);
    EXPECT_EQ(system.gamma(), 1.0);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(system.gammaTable()[i], i);
  }
  system.setGamma(2.2);
  // 255 * (128 / 255)^(1 / 2.2) is about 186.4, stored as 186. The ends 0 and 255 stay fixed for
  // such a curve.
  EXPECT_EQ(system.gammaTable()[128], 186);
  EXPECT_EQ(system.gammaTable()[0], 0);
  EXPECT_EQ(system.gammaTable()[255], 255);

  uint32_t pixels[16] = {};
  struct Case {
    int32_t flags, format, textMode;
  };
  // Bit 0x8 turns text mode on, and 0x10 or 0x20 then selects mode 1 or 2. Without 0x8, without a
  // selecting bit, or on a surface with alpha (format 2), the mode stays 0.
  for (const Case& c : {Case{0x18, 1, 1}, Case{0x28, 1, 2}, Case{0x30, 1, 0}, Case{0x18, 2, 0}, Case{0x08, 1, 0}}) {
    __QV_SURFACE s;
    s.width = s.height = 2;
    s.format = c.format;
    s.resolution = 132;
    s.pixels = pixels;
    ASSERT_TRUE(system.attachSurface(1, &s, 0, nullptr));
    system.getResolution(&x, &y);
    EXPECT_EQ(x, 132.0);
    system.setRenderFlags(c.flags);
    EXPECT_EQ(system.textMode(), c.textMode) << std::hex << c.flags;
    EXPECT_EQ(system.textModeEnabled(), (c.flags & 0x8) ? 1 : 0);
    system.detachSurface();
  }
  // 0x6 is filtering (0x2) plus anti-aliasing (0x4). The flags have to reach the pen, the brush
  // and the image paint, since each holds a paint of its own.
  system.setRenderFlags(0x6);
  EXPECT_EQ(system.filtersImages(), 1);
  EXPECT_EQ(system.antialiases(), 1);
  EXPECT_EQ(system.textModeEnabled(), 0);
  auto* pen = dynamic_cast<CSkiaOutputPen*>(system.pen());
  auto* brush = dynamic_cast<CSkiaOutputBrush*>(system.brush());
  EXPECT_EQ(pen->paint().flags, kPaintAntiAlias | kPaintFilterBitmap);
  EXPECT_EQ(brush->fillPaint().flags, kPaintAntiAlias | kPaintFilterBitmap);
  EXPECT_EQ(system.imagePaint().flags, kPaintAntiAlias | kPaintFilterBitmap);
}

TEST(OutputSystem, DetachKeepsPenBrushAndGammaButDropsTheRest) {
  Page page(4, 4);
  page.out->setRenderFlags(0x1E);
  page.out->setGamma(2.0);
  IQVOutputPen* pen = page.out->pen();
  page.out->brush()->setColor(0xFF112233);
  uint8_t extra[24];
  for (int i = 0; i < 24; ++i) extra[i] = static_cast<uint8_t>(i);
  // Attaches again while already attached, this time with 24 extra bytes, which must be readable
  // through surfaceExtra until the detach.
  ASSERT_TRUE(page.out->attachSurface(1, &page.surface, 0, extra));
  ASSERT_NE(page.out->surfaceExtra(), nullptr);
  EXPECT_EQ(std::memcmp(page.out->surfaceExtra(), extra, 24), 0);
  EXPECT_TRUE(page.out->detachSurface());
  EXPECT_EQ(page.out->renderFlags(), 0);
  EXPECT_EQ(page.out->textMode(), 0);
  EXPECT_EQ(page.out->surfaceExtra(), nullptr);
  EXPECT_EQ(page.out->gamma(), 2.0);
  // The same pen object must survive, because callers may still hold the pointer they got before
  // the detach.
  EXPECT_EQ(page.out->pen(), pen);
  EXPECT_EQ(page.out->brush()->color(), 0xFF112233u);
  // Nothing draws or clips while detached.
  page.fillRect(0, 0, 4, 4, 0xFFFFFFFF);
  page.out->clipRect(0, 0, 1, 1, 0);
  EXPECT_EQ(page.out->saveClip(), nullptr);
  EXPECT_EQ(page.at(1, 1), 0u);
}

// The first rectangle covers 10 to 50 and the second 30 to 70 on both axes. The probes at 20, 40,
// 60 and 80 therefore lie in the first only, in both, in the second only and in neither.
TEST(OutputSystem, ClipOperations) {
  struct Case {
    int op;
    bool onlyFirst, both, onlySecond;
  };
  // Operations 0 to 5 are replace, intersect, union, exclusive or, first minus second, and second
  // minus first. An unknown number such as 9 acts as an intersection.
  const Case cases[] = {{0, false, true, true},  {1, false, true, false}, {2, true, true, true},
                        {3, true, false, true},  {4, true, false, false}, {5, false, false, true},
                        {9, false, true, false}};
  for (const Case& c : cases) {
    Page page(100, 100);
    page.out->clipRect(10, 10, 50, 50, 0);
    page.out->clipRect(30, 30, 70, 70, c.op);
    std::unique_ptr<IQVOutputRegion> clip(page.out->saveClip());
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->contains(20, 20), c.onlyFirst) << c.op;
    EXPECT_EQ(clip->contains(40, 40), c.both) << c.op;
    EXPECT_EQ(clip->contains(60, 60), c.onlySecond) << c.op;
    EXPECT_FALSE(clip->contains(80, 80)) << c.op;
    // What is drawn follows the clip exactly.
    page.fillRect(0, 0, 100, 100, 0xFF0000FF);
    EXPECT_EQ(page.at(20, 20) != 0, c.onlyFirst) << c.op;
    EXPECT_EQ(page.at(40, 40) != 0, c.both) << c.op;
    EXPECT_EQ(page.at(60, 60) != 0, c.onlySecond) << c.op;
    EXPECT_EQ(page.at(80, 80), 0u) << c.op;
  }
}

// Covers limits, save and restore, and clips made from a path and a region. The steps build on
// each other, so their order matters.
TEST(OutputSystem, ClipsStayInsideTheDeviceAndRestore) {
  Page page(100, 80);
  std::unique_ptr<IQVOutputRegion> initial(page.out->saveClip());
  EXPECT_EQ(initial->bounds().right, 100);
  page.out->clipRect(-50, -50, 500, 500, 2);
  std::unique_ptr<IQVOutputRegion> united(page.out->saveClip());
  EXPECT_EQ(united->bounds().right, 100) << "a union never reaches past the device";
  EXPECT_EQ(united->bounds().bottom, 80);

  // A raw pointer, which the test hands to restoreClip and does not delete afterwards, unlike the
  // regions it keeps for itself.
  IQVOutputRegion* saved = page.out->saveClip();
  page.out->clipRect(10, 10, 50, 50, 1);
  // clipBounds reports one pixel more on each side than the clip: 10 to 50 comes back as 9 to 51,
  // and the full width of 100 as 101 after the restore.
  __QV_BOX b = page.out->clipBounds();
  EXPECT_EQ(b.left, 9);
  EXPECT_EQ(b.top, 9);
  EXPECT_EQ(b.right, 51);
  EXPECT_EQ(b.bottom, 51);
  // Does not meet the 10 to 50 clip, so the clip becomes empty, and an empty clip reports zeros
  // without the extra pixel.
  page.out->clipRect(60, 60, 70, 70, 1);
  b = page.out->clipBounds();
  EXPECT_EQ(b.left, 0);
  EXPECT_EQ(b.right, 0);
  EXPECT_EQ(b.bottom, 0);
  page.out->restoreClip(saved);
  EXPECT_EQ(page.out->clipBounds().right, 101);

  // A path clip and a region clip.
  std::unique_ptr<IQVOutputPath> triangle(page.out->createPath(nullptr));
  triangle->moveTo(0, 0);
  triangle->lineTo(60, 0);
  triangle->lineTo(0, 60);
  triangle->closeFigure();
  page.out->clipPath(triangle.get(), 1);
  std::unique_ptr<IQVOutputRegion> region(page.out->createRegion());
  // Gives the strip of 20 by 80 pixels only if a newly created region already covers it, so a new
  // region must not start out empty.
  region->intersectRect({0, 0, 20, 80});
  page.out->clipRegion(region.get(), 4);
  page.fillRect(0, 0, 100, 80, 0xFFFFFFFF);
  // The triangle holds points with x + y below 60. (25, 5) is inside it and right of the strip,
  // (5, 5) is in the strip that operation 4 removed, and (40, 40) sums to 80.
  EXPECT_EQ(page.at(25, 5), 0xFFFFFFFFu);
  EXPECT_EQ(page.at(5, 5), 0u) << "taken away by the region";
  EXPECT_EQ(page.at(40, 40), 0u) << "outside the triangle";
}

TEST(OutputSystem, FillsAreExactWithoutAntiAliasing) {
  Page page(40, 40);
  page.fillRect(10, 10, 20, 20, 0xFF336699);
  int changed = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      if (page.at(x, y) != 0) {
        ++changed;
        EXPECT_EQ(page.at(x, y), 0xFF336699u);
      }
    }
  }
  // 10 by 10 pixels, with no partly covered ones, as the edges lie on whole coordinates.
  EXPECT_EQ(changed, 100);

  // Half-transparent red over opaque white.
  Page white(10, 10, kQVSurfaceOpaque32, 0xFFFFFFFF);
  white.fillRect(0, 0, 10, 10, 0x80FF0000);
  EXPECT_EQ(channel(white.at(5, 5), 16), 255);
  // Alpha 0x80 is 128, so white keeps 255 - 128 = 127 in green and blue, while red adds up to 255
  // again.
  EXPECT_NEAR(channel(white.at(5, 5), 8), 127, 1);
  EXPECT_NEAR(channel(white.at(5, 5), 0), 127, 1);

  // With anti-aliasing an ellipse's area matches within a pixel's worth per row.
  Page smooth(100, 100);
  smooth.out->setRenderFlags(0x4);
  std::unique_ptr<IQVOutputPath> ellipse(smooth.out->createPath(nullptr));
  ellipse->addEllipse(10, 20, 80, 60);
  smooth.out->brush()->setColor(0xFF000000);
  smooth.out->fillPath(ellipse.get());
  double coverage = 0;
  int partial = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) {
      const int a = channel(smooth.at(x, y), 24);
      coverage += a / 255.0;
      if (a > 0 && a < 255) ++partial;
    }
  }
  // Summed alpha stands for the area. The half axes are 40 and 30, so about 3770 pixels are
  // expected, give or take 38.
  EXPECT_NEAR(coverage, M_PI * 40 * 30, M_PI * 40 * 30 * 0.01);
  EXPECT_GT(partial, 50) << "edges are blended";
  EXPECT_EQ(smooth.at(50, 50), 0xFF000000u);
}

TEST(OutputSystem, DashedStrokeFollowsThePattern) {
  Page page(80, 10);
  IQVOutputPen* pen = page.out->pen();
  pen->setWidth(1);
  pen->setColor(0xFF000000);
  // Six pixels on and six off from x = 10: columns 10 to 15 are drawn, 16 to 21 are not, and so on
  // up to 70. A width of 1 centred on 5.5 fills row 5 alone.
  const double dashes[2] = {6, 6};
  pen->setStyle(3);
  pen->setDash(dashes, 2, 0);
  std::unique_ptr<IQVOutputPath> line(page.out->createPath(nullptr));
  line->addLine(10, 5.5, 70, 5.5);
  page.out->strokePath(line.get());
  for (int x = 0; x < 80; ++x) {
    const bool inside = x >= 10 && x < 70 && ((x - 10) / 6) % 2 == 0;
    EXPECT_EQ(page.at(x, 5) != 0, inside) << x;
  }
  EXPECT_EQ(page.at(12, 4), 0u);
}

// The blend of one coverage value, computed independently of the system.
uint32_t expectedBlend(uint32_t dst, QVColor color, int gammaEntry) {
  const uint32_t a = color >> 24;
  // Rounded division of a * c by 255 without dividing. For 0xC0204080 the blue channel is 192 *
  // 128 = 24576, which becomes 96.
  auto premul = [a](uint32_t c) {
    const uint32_t p = a * c + 128;
    return (p + (p >> 8)) >> 8;
  };
  const uint32_t ch[4] = {premul(color & 0xFF), premul((color >> 8) & 0xFF), premul((color >> 16) & 0xFF), a};
  uint32_t s[4];
  // Adding 1 makes a table entry of 255 a factor of 256, which leaves the colour unchanged, and an
  // entry of 0 gives 0.
  for (int i = 0; i < 4; ++i) s[i] = (ch[i] * (gammaEntry + 1)) >> 8;
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    const uint32_t d = (dst >> (8 * i)) & 0xFF;
    // The destination is scaled by 256 minus the source alpha. At full coverage of 0xC0204080 over
    // 0x80 this keeps (128 * 64) >> 8 = 32, so blue ends as 96 + 32 = 128.
    out |= ((s[i] + ((d * (256 - s[3])) >> 8)) & 0xFF) << (8 * i);
  }
  return out;
}

// Expected values use the system's own gamma table, so this case checks blending and placement;
// the table's contents are checked in ResolutionGammaAndRenderFlags.
TEST(OutputSystem, GlyphsBlendWithTheGammaTableAndThePlacementRules) {
  const uint8_t coverage[3 * 5] = {0, 64, 128, 200, 255,  //
                                   255, 255, 255, 255, 255,  //
                                   10, 20, 30, 40, 50};
  __QV_GLYPH_IMAGE glyph;
  glyph.width = 5;
  glyph.rows = 3;
  glyph.pitch = 5;
  glyph.buffer = coverage;
  for (double gamma : {1.0, 2.2}) {
    Page page(20, 10, kQVSurfaceAlpha32, 0xFF808080);
    page.out->setGamma(gamma);
    page.out->brush()->setColor(0xC0204080);
    page.out->drawGlyph(&glyph, 3.4, 2.5);  // placed at (3, 3)
    const auto& table = dynamic_cast<CQVSkiaOutputSystem*>(page.out.get())->gammaTable();
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 5; ++x) {
        const int c = coverage[y * 5 + x];
        EXPECT_EQ(page.at(3 + x, 3 + y), expectedBlend(0xFF808080, 0xC0204080, table[c]))
            << gamma << " " << x << "," << y;
      }
    }
    EXPECT_EQ(page.at(2, 3), 0xFF808080u);
    EXPECT_EQ(page.at(3, 2), 0xFF808080u);
  }

  // Half away from zero: -2.5 is -3, so three columns fall off the left edge.
  Page edge(10, 10, kQVSurfaceAlpha32, 0);
  edge.out->brush()->setColor(0xFFFFFFFF);
  edge.out->drawGlyph(&glyph, -2.5, 0);
  EXPECT_EQ(channel(edge.at(0, 0), 24), 200) << "column 3 lands on x = 0";
  EXPECT_EQ(channel(edge.at(1, 0), 24), 255);
  EXPECT_EQ(edge.at(2, 0), 0u);

  // Glyphs draw only inside the clip, span by span.
  Page clipped(20, 10, kQVSurfaceAlpha32, 0);
  clipped.out->brush()->setColor(0xFFFFFFFF);
  // Operation 4 cuts columns 4 and 5 out of the clip, so one glyph row, covering x from 2 to 6,
  // has to be drawn as two separate spans.
  clipped.out->clipRect(4, 0, 6, 10, 4);
  clipped.out->drawGlyph(&glyph, 2, 0);
  EXPECT_EQ(clipped.at(3, 1), 0xFFFFFFFFu);
  EXPECT_EQ(clipped.at(4, 1), 0u);
  EXPECT_EQ(clipped.at(5, 1), 0u);
  EXPECT_EQ(clipped.at(6, 1), 0xFFFFFFFFu);

  // Records the system does not draw.
  __QV_GLYPH_IMAGE lcd = glyph;
  lcd.pixelKind = 1;
  Page untouched(10, 10);
  untouched.out->drawGlyph(&lcd, 0, 0);
  __QV_GLYPH_IMAGE shortPitch = glyph;
  // A pitch of 2 is less than the width of 5, so rows read with it would overlap. The position of
  // 1e12 further down does not fit in an int.
  shortPitch.pitch = 2;
  untouched.out->drawGlyph(&shortPitch, 0, 0);
  untouched.out->drawGlyph(&glyph, 1e12, -1e12);
  EXPECT_EQ(untouched.at(0, 0), 0u);
  EXPECT_EQ(untouched.at(1, 1), 0u);
}

// Five pixels of two bytes make a 10-byte row, while cairo wants strides that are multiples of 4.
// Byte 10 is thus the first one after the only row.
TEST(OutputSystem, GlyphsOn565Surfaces) {
  const uint8_t full[4] = {255, 255, 128, 0};
  __QV_GLYPH_IMAGE glyph;
  glyph.width = 4;
  glyph.rows = 1;
  glyph.pitch = 4;
  glyph.buffer = full;
  Page page(5, 1, kQVSurfaceRgb565, 0);  // odd width: drawn through an aligned copy
  page.out->brush()->setColor(0xFFFF0000);
  page.out->drawGlyph(&glyph, 0, 0);
  page.out->detachSurface();
  EXPECT_EQ(page.at565(0, 0), 0xF800);
  EXPECT_EQ(page.at565(1, 0), 0xF800);
  // Coverage 128 gives (255 * 129) >> 8 = 128, and its top five bits are 16.
  EXPECT_EQ(page.at565(2, 0) >> 11, 16) << "half coverage, half red";
  EXPECT_EQ(page.at565(3, 0), 0);
  EXPECT_EQ(page.buffer[10], 0xAB) << "nothing written past the rows";
}

TEST(OutputSystem, UnalignedAndPaddedRowsAreDrawnInPlace) {
  // 5-6-5 rows of 14 bytes: cairo cannot use them, so a copy is drawn and copied back.
  Page odd(5, 3, kQVSurfaceRgb565, 0, 14);
  EXPECT_TRUE(dynamic_cast<CQVSkiaOutputSystem*>(odd.out.get())->usesShadowBuffer());
  odd.fillRect(0, 0, 5, 3, 0xFF0000FF);
  odd.out->detachSurface();
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(odd.at565(x, y), 0x001F) << x << "," << y;
    EXPECT_EQ(odd.buffer[y * 14 + 10], 0xAB) << "row padding stays";
  }
  // 32-bit rows with padding: drawn directly, padding untouched.
  Page padded(3, 3, kQVSurfaceAlpha32, 0, 16);
  // 16 bytes is a multiple of 4, so cairo can use these rows as they are, and the pixels are
  // checked without a detach. Three pixels take 12 bytes, so byte 12 is the first padding byte.
  EXPECT_FALSE(dynamic_cast<CQVSkiaOutputSystem*>(padded.out.get())->usesShadowBuffer());
  padded.fillRect(0, 0, 3, 3, 0xFFFFFFFF);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(padded.at(2, y), 0xFFFFFFFFu);
    EXPECT_EQ(padded.buffer[y * 16 + 12], 0xAB);
  }
}

TEST(OutputSystem, ImagesDrawWithAlphaMatricesAndBoundsCheckedPixels) {
  const auto red = solidPng(2, 2, 255, 0, 0, 255);
  Page page(20, 20, kQVSurfaceAlpha32, 0xFF000000);
  auto* system = dynamic_cast<CQVSkiaOutputSystem*>(page.out.get());
  IQVOutputImage* image = page.out->createImage(red.data(), static_cast<int>(red.size()), 0, 0, 2);
  ASSERT_NE(image, nullptr);
  const __QV_BOX box{0, 0, 10, 10};
  page.out->drawImageInRect(image, &box, 0.5f, nullptr);
  EXPECT_NEAR(channel(page.at(5, 5), 16), 127, 1);
  EXPECT_EQ(system->imagePaint().alpha(), 255) << "alpha is put back";
  const __QV_BOX other{10, 10, 20, 20};
  // A negative alpha draws nothing, so the background stays.
  page.out->drawImageInRect(image, &other, -0.1f, nullptr);
  EXPECT_EQ(page.at(15, 15), 0xFF000000u);

  // A scale is applied to the box, which is then snapped to pixels.
  Page scaled(20, 20, kQVSurfaceAlpha32, 0);
  __QV_MATRIX twice{2, 0, 0, 2, 0, 0};
  const __QV_BOX small{1, 1, 3, 3};
  // The box 1 to 3 becomes 2 to 6, which includes pixel 5 but not 6 or 1.
  scaled.out->drawImageInRect(image, &small, 1.0f, &twice);
  EXPECT_EQ(scaled.at(2, 2), 0xFFFF0000u);
  EXPECT_EQ(scaled.at(5, 5), 0xFFFF0000u);
  EXPECT_EQ(scaled.at(6, 6), 0u);
  EXPECT_EQ(scaled.at(1, 1), 0u);

  // A mirroring matrix draws through the transform.
  qvtest::PngSpec halves;
  halves.width = 2;
  halves.height = 1;
  halves.rows = {255, 0, 0, 255, 0, 0, 255, 255};
  const auto halvesPng = qvtest::encodePng(halves);
  std::unique_ptr<IQVOutputImage> redBlue(
      scaled.out->createImage(halvesPng.data(), static_cast<int>(halvesPng.size()), 0, 0, 2));
  // Maps x to 20 - x and y to y + 10, so the box lands on columns 16 to 19 and rows 10 and 11. The
  // red left half ends up on the right, in columns 18 and 19.
  __QV_MATRIX mirror{-1, 0, 0, 1, 20, 10};
  const __QV_BOX wide{0, 0, 4, 2};
  scaled.out->drawImageInRect(redBlue.get(), &wide, 1.0f, &mirror);
  EXPECT_EQ(scaled.at(19, 10), 0xFFFF0000u);
  EXPECT_EQ(scaled.at(18, 11), 0xFFFF0000u);
  EXPECT_EQ(scaled.at(17, 10), 0xFF0000FFu);
  EXPECT_EQ(scaled.at(16, 11), 0xFF0000FFu);
  EXPECT_EQ(scaled.at(15, 10), 0u);

  uint8_t bytes[4];
  // The bytes come as blue, green, red, alpha, so opaque red has 0 first and 255 third. Outside
  // the bitmap the result is 0.
  EXPECT_EQ(image->getPixel(1, 1, bytes), 255);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[2], 255);
  EXPECT_EQ(image->getPixel(2, 0, bytes), 0) << "outside the bitmap";
  EXPECT_EQ(image->getPixel(-1, 0, bytes), 0);
  const uint8_t blue[4] = {255, 0, 0, 255};
  image->setPixel(0, 0, blue);
  image->setPixel(5, 5, blue);
  image->setPixel(0, -1, blue);
  std::unique_ptr<IQVOutputImage> copy(image->clone());
  // Changed after the clone was made, so the clone must still show red at (1, 0), though it has
  // the blue of (0, 0) set earlier.
  image->setPixel(1, 0, blue);
  EXPECT_EQ(copy->getPixel(0, 0, bytes), 255);
  EXPECT_EQ(bytes[0], 255);
  copy->getPixel(1, 0, bytes);
  EXPECT_EQ(bytes[0], 0) << "the clone has pixels of its own";
  EXPECT_EQ(image->byteSize(), 16);
  page.out->releaseImage(image);
  page.out->releaseImage(nullptr);

  const std::string junk = "junk";
  EXPECT_EQ(page.out->createImage(junk.data(), 4, 0, 0, 2), nullptr);
}

// Cairo errors are sticky: once a context has failed, its later drawing does nothing. The bad
// calls therefore come first, and the ordinary fill at the end must still show, with no context
// reset needed.
TEST(OutputSystem, BadGeometryDrawsNothingAndLeavesTheSystemWorking) {
  Page page(10, 10);
  std::unique_ptr<IQVOutputPath> bad(page.out->createPath(nullptr));
  bad->moveTo(0, 0);
  bad->lineTo(NAN, 5);
  bad->lineTo(5, 5);
  page.out->brush()->setColor(0xFFFFFFFF);
  page.out->fillPath(bad.get());
  IQVOutputPen* pen = page.out->pen();
  pen->setStyle(3);
  const double zero[2] = {0, 0};
  pen->setDash(zero, 2, 0);
  std::unique_ptr<IQVOutputPath> line(page.out->createPath(nullptr));
  line->addLine(0, 1.5, 10, 1.5);
  page.out->strokePath(line.get());  // all-zero dashes become dots of the minimum length
  const __QV_BOX box{0, 0, 5, 5};
  // The determinant is 0, so the box would collapse onto a line and the matrix has no inverse.
  __QV_MATRIX singular{0, 1e-3f, 0, 0, 0, 0};
  const auto png = solidPng(1, 1, 0, 255, 0, 255);
  IQVOutputImage* image = page.out->createImage(png.data(), static_cast<int>(png.size()), 0, 0, 2);
  page.out->drawImageInRect(image, &box, 1.0f, &singular);
  page.out->releaseImage(image);
  page.fillRect(0, 5, 10, 10, 0xFF00FF00);
  EXPECT_EQ(page.at(5, 7), 0xFF00FF00u);
  EXPECT_EQ(page.at(2, 3), 0u);
  EXPECT_EQ(dynamic_cast<CQVSkiaOutputSystem*>(page.out.get())->canvas()->contextResets(), 0);
}

}  // namespace
