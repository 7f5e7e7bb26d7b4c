/*
 * These tests pin the geometry and colours of gradient fills and repeated pictures to exact stops,
 * counts and pixels. The stop-building and pair-count tests call the helper functions directly
 * with numbers, while the drawing tests attach a small in-memory pixel buffer to an output system,
 * draw into it and read the pixels back. The sampling tests pass a callback that records what it
 * was asked for and returns a chosen status. Expected pixels follow from the axis or tile
 * arithmetic, with tolerances where a gradient is read between its end colours.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/render/output_system.h"
#include "engine/render/test_image_writers.h"

namespace {

constexpr QVColor kRed = 0xFFFF0000;
constexpr QVColor kBlue = 0xFF0000FF;

int channel(uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }

// Owns the buffer and the output system drawing into it. Rows are packed without padding, so at()
// can index by width alone, and 32-bit rows meet cairo's alignment, so drawing lands directly in
// pixels. Render flags 0 turn smoothing and bitmap filtering off, which lets tests compare exact
// colours.
struct Canvas {
  Canvas(int width, int height) : pixels(static_cast<size_t>(width) * height, 0) {
    surface.width = width;
    surface.height = height;
    surface.format = kQVSurfaceAlpha32;
    surface.resolution = 132;
    surface.pixels = pixels.data();
    EXPECT_TRUE(out.attachSurface(1, &surface, 0, nullptr));
    out.setRenderFlags(0);
    out.setGamma(1.0);
  }
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * surface.width + x]; }

  // The order of these members matters: out is destroyed first, and its destructor detaches the
  // surface while pixels is still alive.
  std::vector<uint32_t> pixels;
  __QV_SURFACE surface;
  CQVSkiaOutputSystem out;
};

// The stops are borrowed, not copied, so the caller's array must outlive the returned shading.
__QV_SHADING axial(__QV_SHADING_STOP* stops, uint32_t count, __QV_POS start, __QV_POS end) {
  __QV_SHADING s;
  s.stops = stops;
  s.stopCount = count;
  s.start = start;
  s.end = end;
  return s;
}

TEST(ShadingStops, RepetitionsAddStopsAndCutTheLastOne) {
  __QV_SHADING_STOP stops[2] = {{0.0, kRed}, {1.0, kBlue}};
  __QV_SHADING s = axial(stops, 2, {0, 0}, {100, 0});
  s.repeatKind = 1;
  s.period = 30;
  CQVSkiaShadingArray built;
  // An axis of 100 with a period of 30 holds three whole copies and a third of a fourth. Each copy
  // spans 0.3 of the axis, and neighbouring copies share a position with two stops, which gives
  // the hard jump from blue to red. The fourth copy is cut at 1.0, where red is 255 * 2/3 = 170
  // and blue 85.
  ASSERT_TRUE(buildShadingStops(s, 100, 30, &built));
  const float positions[8] = {0.0f, 0.3f, 0.3f, 0.6f, 0.6f, 0.9f, 0.9f, 1.0f};
  ASSERT_EQ(built.used, 8u);
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(built.positions[i], positions[i]) << i;
  for (int i = 0; i < 7; ++i) EXPECT_EQ(built.colors[i], i % 2 == 0 ? kRed : kBlue) << i;
  EXPECT_NEAR(channel(built.colors[7], 16), 170, 1) << "a third of the way from red to blue";
  EXPECT_NEAR(channel(built.colors[7], 0), 85, 1);
  EXPECT_EQ(channel(built.colors[7], 24), 255);

  s.repeatKind = 2;
  CQVSkiaShadingArray mirrored;
  ASSERT_TRUE(buildShadingStops(s, 100, 30, &mirrored));
  ASSERT_EQ(mirrored.used, 8u);
  // Kind 2 runs every second copy backwards, so neighbours meet in the same colour. The fourth
  // copy starts at blue, which leaves red at 255 / 3 = 85 at the cut.
  const QVColor colors[7] = {kRed, kBlue, kBlue, kRed, kRed, kBlue, kBlue};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(mirrored.colors[i], colors[i]) << i;
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(mirrored.positions[i], positions[i]) << i;
  EXPECT_NEAR(channel(mirrored.colors[7], 16), 85, 1) << "a third of the way back from blue to red";
}

// Passed to sample() as its context; result is the status the callback hands back, where 0 means
// success.
struct Sampler {
  uint32_t count = 0;
  std::vector<double> positions;
  int result = 0;
};

int sample(void* context, int32_t, int32_t, __QV_SHADING_STOP* stops, uint32_t count) {
  auto* s = static_cast<Sampler*>(context);
  s->count = count;
  s->positions.clear();
  for (uint32_t i = 0; i < count; ++i) {
    s->positions.push_back(stops[i].position);
    // The stop's index goes into the blue byte, so a test can tell from a built colour which
    // sample it came from.
    stops[i].color = 0xFF000000u | (i & 0xFF);
  }
  return s->result;
}

TEST(ShadingStops, ColourFunctionsAreSampledByAxisLength) {
  struct Case {
    double axis;
    uint32_t stops;
  };
  // The count does not simply grow with length: 100 units get 34 stops, about one per three units,
  // while 5 units get 6 and 6 units drop to 3.
  for (const Case& c : {Case{100, 34}, Case{5, 6}, Case{6, 3}, Case{4, 5}, Case{1.5, 3}}) {
    __QV_SHADING_STOP own[2] = {{0.0, kRed}, {1.0, kBlue}};
    Sampler sampler;
    __QV_SHADING_FUNCTION fn;
    fn.callback = sample;
    fn.context = &sampler;
    __QV_SHADING s = axial(own, 2, {0, 0}, {c.axis, 0});
    s.function = &fn;
    CQVSkiaShadingArray built;
    ASSERT_TRUE(buildShadingStops(s, c.axis, c.axis, &built));
    EXPECT_EQ(sampler.count, c.stops) << c.axis;
    EXPECT_EQ(built.used, c.stops) << c.axis;
    // Samples are evenly spaced with both ends included, so 34 stops lie 1/33 apart.
    EXPECT_DOUBLE_EQ(sampler.positions[1], 1.0 / (c.stops - 1)) << c.axis;
    EXPECT_EQ(built.colors[1], 0xFF000001u);
  }
  // A failing function leaves the shading's own stops.
  __QV_SHADING_STOP own[2] = {{0.0, kRed}, {1.0, kBlue}};
  Sampler failing;
  failing.result = 1;
  __QV_SHADING_FUNCTION fn;
  fn.callback = sample;
  fn.context = &failing;
  __QV_SHADING s = axial(own, 2, {0, 0}, {100, 0});
  s.function = &fn;
  CQVSkiaShadingArray built;
  ASSERT_TRUE(buildShadingStops(s, 100, 100, &built));
  EXPECT_EQ(built.used, 2u);
  EXPECT_EQ(built.colors[1], kBlue);
}

TEST(ShadingStops, CountsAreBounded) {
  __QV_SHADING_STOP own[2] = {{0.0, kRed}, {1.0, kBlue}};
  __QV_SHADING s = axial(own, 2, {0, 0}, {1e6, 0});
  s.repeatKind = 1;
  CQVSkiaShadingArray built;
  // A period of 0.001 on an axis of 1e6 asks for a billion copies. The build must still succeed,
  // stopping at the limit instead of failing or allocating for them all.
  ASSERT_TRUE(buildShadingStops(s, 1e6, 0.001, &built));
  EXPECT_LE(built.used, kMaxShadingStops);
  EXPECT_GT(built.used, 1000u);

  Sampler sampler;
  __QV_SHADING_FUNCTION fn;
  fn.callback = sample;
  fn.context = &sampler;
  s.function = &fn;
  ASSERT_TRUE(buildShadingStops(s, 1e9, 1e9, &built));
  // The limit counts intervals, so the number of stops is one higher.
  EXPECT_EQ(sampler.count, static_cast<uint32_t>(kMaxShadingSamples + 1));

  // An axis this short has no usable direction, and the build reports failure.
  EXPECT_FALSE(buildShadingStops(s, 0.00001, 0.00001, &built));
}

TEST(FillShading, ExtendModesPaintBeforeAndAfterTheAxis) {
  struct Case {
    int extend;
    bool before, after;
  };
  // The extend value acts as two bits: 1 paints before the start, 2 after the end, and 3 both.
  // Without its bit a side keeps the untouched 0 pixels.
  for (const Case& c : {Case{0, false, false}, Case{1, true, false}, Case{2, false, true}, Case{3, true, true}}) {
    Canvas canvas(100, 10);
    __QV_SHADING_STOP stops[2] = {{0.0, kRed}, {1.0, kBlue}};
    __QV_SHADING s = axial(stops, 2, {30, 0}, {70, 0});
    s.extend = c.extend;
    canvas.out.fillShading(&s);
    EXPECT_EQ(canvas.at(10, 5), c.before ? kRed : 0u) << c.extend;
    EXPECT_EQ(canvas.at(90, 5), c.after ? kBlue : 0u) << c.extend;
    const uint32_t middle = canvas.at(50, 5);
    // Pixel 50 is midway along the axis from 30 to 70. Each pixel shifts a channel by about 255 /
    // 40 = 6.4, so a tolerance of 8 allows for where in the pixel the colour is taken.
    EXPECT_NEAR(channel(middle, 16), 128, 8) << c.extend;
    EXPECT_NEAR(channel(middle, 0), 128, 8) << c.extend;
    EXPECT_EQ(channel(middle, 24), 255);
  }
}

TEST(FillShading, AnyAxisDirection) {
  // Straight down: colour changes with y only.
  Canvas down(20, 100);
  __QV_SHADING_STOP stops[2] = {{0.0, kRed}, {1.0, kBlue}};
  __QV_SHADING s = axial(stops, 2, {5, 10}, {5, 90});
  s.extend = 3;
  down.out.fillShading(&s);
  EXPECT_EQ(down.at(3, 5), kRed);
  EXPECT_EQ(down.at(17, 95), kBlue);
  EXPECT_EQ(down.at(0, 50), down.at(19, 50));
  EXPECT_NEAR(channel(down.at(10, 50), 16), 128, 8);
  // Right to left.
  Canvas left(100, 4);
  __QV_SHADING t = axial(stops, 2, {80, 2}, {20, 2});
  t.extend = 0;
  left.out.fillShading(&t);
  // The axis runs from 80 down to 20, so x = 75 is near the red start and x = 25 near the blue
  // end.
  EXPECT_GT(channel(left.at(75, 1), 16), 200);
  EXPECT_GT(channel(left.at(25, 1), 0), 200);
  EXPECT_EQ(left.at(90, 1), 0u);
  EXPECT_EQ(left.at(10, 1), 0u);
  // The caller's clip is honoured and left as it was.
  Canvas clipped(100, 10);
  clipped.out.clipRect(40, 0, 60, 10, 1);
  s = axial(stops, 2, {0, 0}, {100, 0});
  s.extend = 3;
  clipped.out.fillShading(&s);
  EXPECT_EQ(clipped.at(30, 5), 0u);
  EXPECT_NE(clipped.at(50, 5), 0u);
  // The reported bounds begin one pixel outside the clip that starts at 40.
  EXPECT_EQ(clipped.out.clipBounds().left, 39);
  EXPECT_EQ(clipped.out.canvas()->saveDepth(), 0);
}

TEST(FillShading, DegenerateShadingsDrawNothing) {
  Canvas canvas(20, 20);
  __QV_SHADING_STOP stops[2] = {{0.0, kRed}, {1.0, kBlue}};
  // The two ends are about 0.00007 apart, too close to define an axis, so even extend 3 paints
  // nothing.
  __QV_SHADING point = axial(stops, 2, {5, 5}, {5.00005, 5.00005});
  point.extend = 3;
  canvas.out.fillShading(&point);
  __QV_SHADING single = axial(stops, 1, {0, 0}, {20, 0});
  single.extend = 3;
  canvas.out.fillShading(&single);
  canvas.out.fillShading(nullptr);
  for (uint32_t p : canvas.pixels) ASSERT_EQ(p, 0u);
}

TEST(TileImage, PairCounts) {
  struct Case {
    double tile, origin, nearEdge, farEdge;
    int pairs;
  };
  // A pair is two tiles, so tiles of 10 cover 20 per pair: reaching 40 takes 2 pairs and 41 takes
  // 3. A negative tile runs down from the origin towards nearEdge, and an origin already past the
  // edge gives 0. The last row would need about 5e17 pairs and is held at 1 << 24.
  const Case cases[] = {{10, 0, 0, 35, 2},   {10, 0, 0, 40, 2},   {10, 0, 0, 41, 3},
                        {10, 50, 0, 40, 0},  {-10, 100, 65, 200, 3}, {-10, 100, 120, 200, 0},
                        {1e-9, 0, 0, 1e9, 1 << 24}};
  for (const Case& c : cases) {
    EXPECT_EQ(tilePairCount(c.tile, c.origin, c.nearEdge, c.farEdge), c.pairs) << c.tile << " " << c.farEdge;
  }
}

// A 2 x 2 picture: red, blue over green, white.
std::vector<uint8_t> quadPicture() {
  qvtest::PngSpec spec;
  spec.width = spec.height = 2;
  spec.rows = {255, 0, 0, 255, 0, 0, 255, 255, 0, 255, 0, 255, 255, 255, 255, 255};
  return qvtest::encodePng(spec);
}

TEST(TileImage, ModesMirrorEverySecondCopy) {
  constexpr QVColor R = 0xFFFF0000, B = 0xFF0000FF, G = 0xFF00FF00, W = 0xFFFFFFFF;
  const QVColor plain[2][2] = {{R, B}, {G, W}};
  const auto png = quadPicture();
  for (int mode = 0; mode <= 3; ++mode) {
    Canvas canvas(8, 8);
    // The caller owns the image; deleting it through the pointer is the same as what releaseImage
    // does.
    std::unique_ptr<IQVOutputImage> image(canvas.out.createImage(png.data(), static_cast<int>(png.size()), 0, 0, 2));
    ASSERT_TRUE(image);
    const __QV_POS origin{0, 0};
    const __QV_BOX area{0, 0, 8, 8};
    __QV_MATRIX identity;
    canvas.out.tileImage(image.get(), 0, 0, &origin, &area, mode, &identity);
    const bool mirrorX = mode == 1 || mode == 3;
    const bool mirrorY = mode == 2 || mode == 3;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        int sx = x % 2;
        int sy = y % 2;
        // x / 2 is the copy's number. In mode 1, x = 2 is the first column of copy 1, so sx turns
        // from 0 to 1 and blue is expected where plain tiling gives red.
        if (mirrorX && (x / 2) % 2 == 1) sx = 1 - sx;
        if (mirrorY && (y / 2) % 2 == 1) sy = 1 - sy;
        ASSERT_EQ(canvas.at(x, y), plain[sy][sx]) << "mode " << mode << " at " << x << "," << y;
      }
    }
    EXPECT_EQ(canvas.out.canvas()->saveDepth(), 0);
  }
}

TEST(TileImage, AreaOriginAndMatrixPlaceTheTiles) {
  const auto png = quadPicture();
  Canvas canvas(12, 6);
  std::unique_ptr<IQVOutputImage> image(canvas.out.createImage(png.data(), static_cast<int>(png.size()), 0, 0, 2));
  const __QV_POS origin{1, 1};
  const __QV_BOX area{1, 1, 6, 5};
  __QV_MATRIX shift{1, 0, 0, 1, 4, 0};
  // The shift of 4 moves both area and origin, so tiles start at x = 5 and stop before x = 10.
  // Pixel (9, 4) is 4 across and 3 down from there, which is column 0, row 1 of the picture:
  // green.
  canvas.out.tileImage(image.get(), 0, 0, &origin, &area, 0, &shift);
  EXPECT_EQ(canvas.at(4, 1), 0u) << "left of the area, which moves with the matrix";
  EXPECT_EQ(canvas.at(5, 1), 0xFFFF0000u);
  EXPECT_EQ(canvas.at(6, 1), 0xFF0000FFu);
  EXPECT_EQ(canvas.at(7, 1), 0xFFFF0000u);
  EXPECT_EQ(canvas.at(9, 4), 0xFF00FF00u);
  EXPECT_EQ(canvas.at(10, 4), 0u) << "right of the area";
  EXPECT_EQ(canvas.at(5, 5), 0u) << "below the area";

  // A tile smaller than the picture shows only its own cell of it.
  Canvas cells(8, 2);
  const __QV_POS zero{0, 0};
  const __QV_BOX strip{0, 0, 8, 2};
  // With a tile width of 1 only the picture's left column repeats, so the top row is red
  // throughout and blue never shows. Height 0 keeps the picture's own height, and a null matrix
  // means no transform.
  cells.out.tileImage(image.get(), 1, 0, &zero, &strip, 0, nullptr);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(cells.at(x, 0), 0xFFFF0000u) << x;
}

}  // namespace
