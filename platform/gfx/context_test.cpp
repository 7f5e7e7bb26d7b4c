#include "platform/gfx/context.h"

#include <cairo.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/gfx/text_layout.h"

// Sub-surfaces made by this program's drawing: cairo copies one into a fresh
// image whenever its filter reaches past the sub-surface's edge, so a
// picture drawn whole must not go through one.
namespace {
int subSurfacesMade = 0;
}  // namespace

extern "C" cairo_surface_t* cairo_surface_create_for_rectangle(cairo_surface_t* target, double x, double y,
                                                               double width, double height) {
  using Create = cairo_surface_t* (*)(cairo_surface_t*, double, double, double, double);
  static const auto create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "cairo_surface_create_for_rectangle"));
  ++subSurfacesMade;
  return create(target, x, y, width, height);
}

namespace pf::gfx {
namespace {

Ref<Color> rgb(double r, double g, double b, double a = 1) {
  return Color::colorWithRed_green_blue_alpha(r, g, b, a);
}

Ref<ImageContext> canvas(double w, double h, double scale = 1) {
  return ImageContext::imageContextWithSize_opaque_scale(Size{w, h}, false, scale);
}

uint32_t alphaOf(uint32_t p) { return p >> 24; }

TEST(ContextTest, StateStackAndTransforms) {
  auto c = canvas(20, 10, 2);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->size(), (Size{20, 10}));
  c->setFillColor(rgb(1, 0, 0));
  c->saveGState();
  c->translateCTM(10, 0);
  c->setFillColor(rgb(0, 0, 1));
  EXPECT_EQ(c->getCTM(), AffineTransform::makeTranslation(10, 0));
  c->fillRect(makeRect(0, 0, 5, 5));  // points 10..15: pixels 20..30
  c->restoreGState();
  c->restoreGState();  // one too many: ignored
  EXPECT_TRUE(c->getCTM().isIdentity());
  c->fillRect(makeRect(0, 0, 5, 5));  // red again
  const auto image = c->image();
  EXPECT_EQ(image->scale(), 2);
  EXPECT_EQ(image->pixelWidth(), 40);
  EXPECT_EQ(image->pixelAt(25, 5), 0xFF0000FFu);
  EXPECT_EQ(image->pixelAt(5, 5), 0xFFFF0000u);
  EXPECT_EQ(image->pixelAt(35, 5), 0u);
  // The image is a copy: drawing on does not change it.
  c->fillRect(makeRect(15, 0, 5, 5));
  EXPECT_EQ(image->pixelAt(35, 5), 0u);
}

// The image a finished context hands over: the same pixels image() copies,
// alpha and scale, and a context drawn into afterwards leaves it as it was.
TEST(ContextTest, TakenImageIsWhatWasDrawn) {
  for (const bool opaque : {false, true}) {
    SCOPED_TRACE(opaque ? "opaque" : "transparent");
    auto c = ImageContext::imageContextWithSize_opaque_scale(Size{20, 10}, opaque, 2);
    ASSERT_NE(c, nullptr);
    c->setFillColor(rgb(1, 0, 0));
    c->saveGState();
    c->translateCTM(10, 0);
    c->fillRect(makeRect(0, 0, 5, 5));
    const auto copy = c->image();
    const auto taken = c->takeImage();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->scale(), 2);
    EXPECT_EQ(taken->hasAlpha(), !opaque);
    ASSERT_EQ(taken->pixelWidth(), copy->pixelWidth());
    ASSERT_EQ(taken->pixelHeight(), copy->pixelHeight());
    for (int y = 0; y < copy->pixelHeight(); ++y) {
      for (int x = 0; x < copy->pixelWidth(); ++x) ASSERT_EQ(taken->pixelAt(x, y), copy->pixelAt(x, y)) << x << "," << y;
    }
    c->restoreGState();
    c->setFillColor(rgb(0, 0, 1));
    c->fillRect(makeRect(0, 0, 20, 10));
    EXPECT_EQ(taken->pixelAt(25, 5), 0xFFFF0000u);
    EXPECT_EQ(taken->pixelAt(5, 5), opaque ? 0xFF000000u : 0u);
  }
}

// The pages of `bytes` bytes from `data` that are in memory now.
size_t residentPages(const unsigned char* data, size_t bytes) {
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t first = reinterpret_cast<uintptr_t>(data) / page * page;
  const uintptr_t end = reinterpret_cast<uintptr_t>(data) + bytes;
  std::vector<unsigned char> in((end - first + page - 1) / page);
  if (mincore(reinterpret_cast<void*>(first), end - first, in.data()) != 0)
    return SIZE_MAX;
  size_t count = 0;
  for (const unsigned char bit : in)
    count += bit & 1;
  return count;
}

// A context of a screen's size starts transparent without being cleared:
// memory of its size drawn on and let go just before is not handed out
// again, nothing of it is in memory until drawn on, and the image it hands
// over outlives it.
TEST(ContextTest, ALargeContextStartsClearAndTouchesOnlyWhatIsDrawn) {
  constexpr int kWidth = 640;
  constexpr int kHeight = 1136;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    {
      auto used = canvas(kWidth, kHeight);
      ASSERT_NE(used, nullptr);
      used->setFillColor(rgb(0, 1, 0));
      used->fillRect(makeRect(0, 0, kWidth, kHeight));
    }
    auto c = canvas(kWidth, kHeight);
    ASSERT_NE(c, nullptr);
    cairo_surface_t* target = c->targetSurface();
    const unsigned char* pixels = cairo_image_surface_get_data(target);
    const size_t bytes = static_cast<size_t>(cairo_image_surface_get_stride(target)) * kHeight;
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(residentPages(pixels, bytes), 0u) << "nothing drawn, nothing touched";
    c->setFillColor(rgb(1, 0, 0));
    c->fillRect(makeRect(0, kHeight - 4, kWidth, 4));
    const auto image = c->takeImage();
    c = nullptr;
    ASSERT_NE(image, nullptr);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; x += 7) {
        ASSERT_EQ(image->pixelAt(x, y), y < kHeight - 4 ? 0u : 0xFFFF0000u) << x << "," << y;
      }
    }
  }
}

TEST(ContextTest, ImageContextLimitsAndTheThreadStack) {
  EXPECT_EQ(ImageContext::imageContextWithSize_opaque_scale(Size{0, 10}, false, 1), nullptr);
  EXPECT_EQ(ImageContext::imageContextWithSize_opaque_scale(Size{20000, 10}, false, 1), nullptr);
  // A long web page: each side within limits, the whole beyond the pixels.
  EXPECT_EQ(ImageContext::imageContextWithSize_opaque_scale(Size{320, 120000}, true, 2), nullptr);
  EXPECT_EQ(beginImageContextWithOptions(Size{320, 120000}, true, 2), nullptr);
  EXPECT_EQ(getCurrentContext(), nullptr) << "nothing was pushed";

  const auto outer = beginImageContextWithOptions(Size{4, 4}, true, 0);
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer->scale(), 2) << "scale 0 takes the main screen's";
  const auto inner = beginImageContextWithOptions(Size{2, 2}, false, 1);
  EXPECT_EQ(getCurrentContext(), inner);
  std::thread([] { EXPECT_EQ(getCurrentContext(), nullptr) << "stacks are per thread"; }).join();
  BezierPath::bezierPathWithRect(makeRect(0, 0, 1, 1))->fill();  // into the current context
  EXPECT_EQ(getImageFromCurrentImageContext()->pixelAt(0, 0), 0xFF000000u);
  endImageContext();
  EXPECT_EQ(getCurrentContext(), outer);
  const auto opaque = getImageFromCurrentImageContext();
  EXPECT_FALSE(opaque->hasAlpha());
  EXPECT_EQ(opaque->pixelAt(3, 3), 0xFF000000u) << "an opaque context starts black";
  endImageContext();
  endImageContext();  // on an empty stack: nothing
  EXPECT_EQ(getImageFromCurrentImageContext(), nullptr);
}

TEST(ContextTest, ClipsByPathAndMask) {
  auto c = canvas(30, 30);
  auto ring = BezierPath::bezierPathWithRect(makeRect(0, 0, 30, 30));
  ring->appendPath(BezierPath::bezierPathWithRect(makeRect(10, 10, 10, 10)));
  ring->setUsesEvenOddFillRule(true);
  c->saveGState();
  c->clipToPath(*ring);
  c->setFillColor(rgb(0, 1, 0));
  c->fillRect(makeRect(0, 0, 30, 30));
  c->restoreGState();
  auto image = c->image();
  EXPECT_EQ(image->pixelAt(5, 5), 0xFF00FF00u);
  EXPECT_EQ(image->pixelAt(15, 15), 0u);

  // Masks: by alpha (left half opaque), and by luminance (white top half).
  auto alphaMask = canvas(2, 1);
  alphaMask->fillRect(makeRect(0, 0, 1, 1));
  auto lumaMask = ImageContext::imageContextWithSize_opaque_scale(Size{1, 2}, true, 1);
  lumaMask->setFillColor(Color::whiteColor());
  lumaMask->fillRect(makeRect(0, 0, 1, 1));
  struct Case {
    const char* name;
    Ref<Image> mask;
    Point shown, hidden;
  };
  const Case cases[] = {
      {"alpha", alphaMask->image(), {5, 15}, {25, 15}},
      {"luminance", lumaMask->image(), {15, 5}, {15, 25}},
  };
  for (const Case& m : cases) {
    SCOPED_TRACE(m.name);
    auto d = canvas(30, 30);
    d->clipToMask(makeRect(0, 0, 30, 30), m.mask);
    d->setFillColor(rgb(0, 0, 1));
    d->fillRect(makeRect(0, 0, 30, 30));
    const auto drawn = d->image();
    EXPECT_EQ(drawn->pixelAt(m.shown.x, m.shown.y), 0xFF0000FFu);
    EXPECT_EQ(drawn->pixelAt(m.hidden.x, m.hidden.y), 0u);
  }
}

TEST(ContextTest, ShadowsAlphaGradientsAndPatterns) {
  auto c = canvas(40, 40);
  c->setShadow_blur_color(Size{10, 10}, 0, rgb(0, 0, 0, 1));
  c->setFillColor(rgb(1, 0, 0));
  c->fillRect(makeRect(0, 0, 10, 10));
  auto image = c->image();
  EXPECT_EQ(image->pixelAt(5, 5), 0xFFFF0000u);
  EXPECT_EQ(image->pixelAt(15, 15), 0xFF000000u) << "a hard shadow moved down and right";
  EXPECT_EQ(image->pixelAt(25, 25), 0u);

  auto blurred = canvas(40, 40);
  blurred->setShadow_blur(Size{0, 0}, 6);
  blurred->fillRect(makeRect(15, 15, 10, 10));
  const auto soft = blurred->image();
  EXPECT_GT(alphaOf(soft->pixelAt(13, 20)), 0u) << "the blur reaches outside the shape";
  EXPECT_LT(alphaOf(soft->pixelAt(13, 20)), 0x55u);

  auto faded = canvas(4, 4);
  faded->setAlpha(0.5);
  faded->fillRect(makeRect(0, 0, 4, 4));
  EXPECT_NEAR(alphaOf(faded->image()->pixelAt(1, 1)), 128, 1);
  // At scale 2 the faded drawing stays where it was drawn, at its size.
  auto faded2 = canvas(20, 20, 2);
  faded2->setAlpha(0.5);
  faded2->fillRect(makeRect(10, 10, 10, 10));
  EXPECT_NEAR(alphaOf(faded2->image()->pixelAt(30, 30)), 128, 1);
  EXPECT_EQ(faded2->image()->pixelAt(10, 10), 0u);

  auto g = canvas(100, 10);
  const auto gradient = Gradient::gradientWithColors_locations({rgb(1, 0, 0), rgb(0, 0, 1)}, {});
  g->drawLinearGradient(gradient, {20, 0}, {80, 0}, GradientDrawsAfterEndLocation);
  const auto ramp = g->image();
  EXPECT_EQ(ramp->pixelAt(10, 5), 0u) << "not drawn before the start";
  EXPECT_GT(ramp->pixelAt(20, 5) >> 16 & 0xFF, 0xF0u) << "red at the start";
  EXPECT_EQ(ramp->pixelAt(95, 5), 0xFF0000FFu) << "drawn on after the end";
  EXPECT_EQ(Gradient::gradientWithColors_locations({}, {}), nullptr);
  EXPECT_EQ(Gradient::gradientWithColors_locations({rgb(0, 0, 0)}, {0, 1}), nullptr);

  // A pattern colour repeats its picture; its components read as 0.
  auto tile = canvas(2, 2);
  tile->setFillColor(rgb(0, 1, 0));
  tile->fillRect(makeRect(0, 0, 1, 2));
  const auto pattern = Color::colorWithPatternImage(tile->image());
  EXPECT_EQ(pattern->red() + pattern->green() + pattern->blue() + pattern->alpha(), 0);
  auto p = canvas(6, 2);
  p->setFillColor(pattern);
  p->fillRect(makeRect(0, 0, 6, 2));
  const auto tiled = p->image();
  EXPECT_EQ(tiled->pixelAt(4, 1), 0xFF00FF00u);
  EXPECT_EQ(tiled->pixelAt(5, 1), 0u);
}

TEST(ContextTest, NineSliceKeepsItsEdges) {
  // 9 x 9 pixels: a 3-pixel red frame around blue.
  auto source = canvas(9, 9);
  source->setFillColor(rgb(1, 0, 0));
  source->fillRect(makeRect(0, 0, 9, 9));
  source->setFillColor(rgb(0, 0, 1));
  source->fillRect(makeRect(3, 3, 3, 3));
  const auto button = source->image()->resizableImageWithCapInsets(EdgeInsets{3, 3, 3, 3});
  EXPECT_EQ(button->capInsets(), (EdgeInsets{3, 3, 3, 3}));
  auto c = canvas(60, 30);
  c->drawImageInRect(button, makeRect(0, 0, 60, 30));
  const auto drawn = c->image();
  EXPECT_EQ(drawn->pixelAt(1, 15), 0xFFFF0000u) << "the edge stays 3 wide";
  EXPECT_EQ(drawn->pixelAt(4, 15), 0xFF0000FFu) << "the middle stretches";
  EXPECT_EQ(drawn->pixelAt(30, 28), 0xFFFF0000u);
  EXPECT_EQ(drawn->pixelAt(56, 5), 0xFF0000FFu);
  // Plainly scaled, the frame grows with the picture.
  auto plain = canvas(60, 30);
  plain->drawImageInRect(source->image(), makeRect(0, 0, 60, 30));
  EXPECT_EQ(plain->image()->pixelAt(10, 15) >> 16 & 0xFF, 0xFFu);
}

// A picture drawn whole (a layer's, into a window scaled to fit its display,
// at any offset) comes straight from its own pixels, and they are the pixels
// a sub-surface of the whole picture gives, edges included.
TEST(ContextTest, AWholePictureIsDrawnFromItsOwnPixels) {
  // 24 x 16 points at scale 2: translucent stripes, a hard edge at each side.
  auto source = canvas(24, 16, 2);
  for (int i = 0; i < 12; ++i) {
    source->setFillColor(rgb(i / 11.0, 0.3, 1 - i / 11.0, 0.4 + i / 20.0));
    source->fillRect(makeRect(i * 2, 0, 2, 16));
  }
  source->setFillColor(rgb(0, 0, 0));
  source->fillRect(makeRect(0, 7, 24, 1.5));
  const auto picture = source->image();
  struct Case {
    double scale;  // the target's pixels a point
    Point at;
    Size size;
  };
  const Case cases[] = {
      {2, {3, 2}, {24, 16}},              // pixel for pixel
      {1.80282, {3, 2.37}, {24, 16}},     // a window scaled down to its display
      {1.80282, {-5.5, 40.2}, {24, 16}},  // scrolled, part of it out of the target
      {2, {1.25, 0.75}, {24, 16}},        // off the pixel grid
      {3, {2, 3}, {37, 21}},              // stretched: the edges are padded
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " at " << c.at.x << "," << c.at.y);
    auto drawn = canvas(48, 64, c.scale);
    subSurfacesMade = 0;
    drawn->drawImageInRect(picture, Rect{c.at, c.size});
    EXPECT_EQ(subSurfacesMade, 0);
    // The same picture through a sub-surface of all of it.
    auto expected = canvas(48, 64, c.scale);
    cairo_t* cr = expected->cairo();
    cairo_surface_t* whole = cairo_surface_create_for_rectangle(picture->cairoSurface(), 0, 0, picture->pixelWidth(),
                                                                picture->pixelHeight());
    cairo_save(cr);
    cairo_rectangle(cr, c.at.x, c.at.y, c.size.width, c.size.height);
    cairo_clip(cr);
    cairo_translate(cr, c.at.x, c.at.y);
    cairo_scale(cr, c.size.width / picture->pixelWidth(), c.size.height / picture->pixelHeight());
    cairo_set_source_surface(cr, whole, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(whole);
    const auto a = drawn->image(), b = expected->image();
    size_t differing = 0, painted = 0;
    for (int y = 0; y < a->pixelHeight(); ++y) {
      for (int x = 0; x < a->pixelWidth(); ++x) {
        differing += a->pixelAt(x, y) != b->pixelAt(x, y);
        painted += a->pixelAt(x, y) != 0;
      }
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(painted, size_t(c.size.width * c.size.height));
  }
  // A nine-slice picture's pieces still each keep to their own pixels.
  subSurfacesMade = 0;
  canvas(60, 30)->drawImageInRect(picture->resizableImageWithCapInsets(EdgeInsets{3, 3, 3, 3}),
                                  makeRect(0, 0, 60, 30));
  EXPECT_EQ(subSurfacesMade, 9);
}

// ---------------------------------------------------------------------------
// The drawing sheet: one picture of what the screens draw, for a person to
// look at and for a comparison with the stored picture within a tolerance.

Ref<Image> drawSheet() {
  auto c = ImageContext::imageContextWithSize_opaque_scale(Size{320, 420}, true, 2);
  c->setFillColor(Color::colorWithHex(0xF7F4EE));
  c->fillRect(makeRect(0, 0, 320, 420));

  auto text = [&](const String& s, const char* font, double size, Rect box, TextAlignment align,
                  LineBreakMode mode, size_t lines, double spacing = 0, uint32_t color = 0x222222,
                  bool framed = true) {
    TextAttributes a;
    a.font = Font::fontWithName_size(font, size);
    a.foregroundColor = Color::colorWithHex(color);
    a.paragraphStyle = ParagraphStyle::defaultParagraphStyle();
    a.paragraphStyle->alignment = align;
    a.paragraphStyle->lineBreakMode = mode;
    a.paragraphStyle->lineSpacing = spacing;
    const auto layout = TextLayout::layoutWithAttributedString_size_maximumLines(
        AttributedString::attributedStringWithString_attributes(s, a), box.size, lines);
    if (framed) {
      c->setStrokeColor(Color::colorWithHex(0xCCCCCC));
      c->strokeRect(box);
    }
    layout->drawAtPoint(*c, box.origin);
  };
  const String poem = "学而时习之，不亦说乎？有朋自远方来，不亦乐乎？ Reading is to the mind what exercise is to the body.";
  text("常规 Regular 中文", "NotoSansCJKsc-Regular", 16, makeRect(10, 10, 145, 24),
       TextAlignment::Left, LineBreakMode::TruncatingTail, 1);
  text("粗体 Bold 中文", "NotoSansCJKsc-Bold", 16, makeRect(165, 10, 145, 24),
       TextAlignment::Right, LineBreakMode::TruncatingTail, 1);
  text(poem, "NotoSansCJKsc-Regular", 12, makeRect(10, 42, 145, 70), TextAlignment::Left,
       LineBreakMode::WordWrapping, 0);
  text(poem, "NotoSansCJKsc-Regular", 12, makeRect(165, 42, 145, 70), TextAlignment::Center,
       LineBreakMode::WordWrapping, 0, 6);
  text(poem, "DejaVuSans", 11, makeRect(10, 120, 300, 16), TextAlignment::Left,
       LineBreakMode::TruncatingTail, 1);
  text(poem, "DejaVuSans", 11, makeRect(10, 140, 300, 16), TextAlignment::Left,
       LineBreakMode::TruncatingMiddle, 1);
  text(poem, "DejaVuSans-Bold", 11, makeRect(10, 160, 300, 16), TextAlignment::Left,
       LineBreakMode::TruncatingHead, 1, 0, 0x2EB6AA);

  // Underline, strike-through and a text shadow in one line.
  auto rich = AttributedString::attributedStringWithString_attributes("");
  TextAttributes base;
  base.font = Font::fontWithName_size("NotoSansCJKsc-Regular", 14);
  TextAttributes under = base;
  under.underlineStyle = UnderlineStyle::Single;
  under.foregroundColor = Color::colorWithHex(0x2EB6AA);
  TextAttributes strike = base;
  strike.strikethroughStyle = UnderlineStyle::Single;
  TextAttributes shadowed = base;
  shadowed.shadow = TextShadow{Size{1.5, 1.5}, 2, Color::colorWithWhite_alpha(0, 0.5)};
  rich->appendString_attributes("下划线 ", under);
  rich->appendString_attributes("删除线 ", strike);
  rich->appendString_attributes("阴影 shadow", shadowed);
  TextLayout::layoutWithAttributedString_size_maximumLines(rich, Size{300, 30}, 1)
      ->drawAtPoint(*c, Point{10, 182});

  // Rounded shapes with shadows.
  c->saveGState();
  c->setShadow_blur_color(Size{0, 3}, 6, Color::colorWithWhite_alpha(0, 0.4));
  c->setFillColor(Color::whiteColor());
  c->fillPath(*BezierPath::bezierPathWithRoundedRect_cornerRadius(makeRect(10, 215, 90, 60), 12));
  c->setFillColor(Color::colorWithHex(0xE9573F));
  c->fillPath(*BezierPath::bezierPathWithOvalInRect(makeRect(115, 215, 60, 60)));
  c->restoreGState();
  auto tab = BezierPath::bezierPathWithRoundedRect_byRoundingCorners_cornerRadii(
      makeRect(190, 215, 120, 60), RectCornerTopLeft | RectCornerBottomRight, Size{20, 20});
  tab->setLineWidth(3);
  tab->setLineDash_phase({8, 4}, 0);
  c->setStrokeColor(Color::colorWithHex(0x3B7DD8));
  c->strokePath(*tab);

  // Gradients.
  c->saveGState();
  c->clipToPath(*BezierPath::bezierPathWithRoundedRect_cornerRadius(makeRect(10, 290, 145, 50), 8));
  c->drawLinearGradient(Gradient::gradientWithColors_locations(
                            {Color::colorWithHex(0x2EB6AA), Color::colorWithHex(0x3B7DD8),
                             Color::colorWithHex(0x8E44AD)},
                            {0, 0.6, 1}),
                        {10, 290}, {155, 340}, 0);
  c->restoreGState();
  c->drawRadialGradient(Gradient::gradientWithColors_locations(
                            {Color::whiteColor(), Color::colorWithHex(0xF1C40F)}, {}),
                        {215, 305}, 2, {230, 315}, 28, 0);

  // A nine-slice button stretched from a 30 x 30 picture.
  auto piece = ImageContext::imageContextWithSize_opaque_scale(Size{30, 30}, false, 2);
  piece->setFillColor(Color::colorWithHex(0x2EB6AA));
  piece->fillPath(*BezierPath::bezierPathWithRoundedRect_cornerRadius(makeRect(1, 1, 28, 28), 10));
  piece->setFillColor(Color::colorWithWhite_alpha(1, 0.35));
  piece->fillPath(*BezierPath::bezierPathWithRoundedRect_cornerRadius(makeRect(3, 3, 24, 11), 8));
  const auto button = piece->image()->resizableImageWithCapInsets(EdgeInsets{12, 12, 12, 12});
  c->drawImageInRect(button, makeRect(10, 355, 200, 44));
  text("确定 OK", "NotoSansCJKsc-Bold", 16, makeRect(10, 365, 200, 24), TextAlignment::Center,
       LineBreakMode::Clipping, 1, 0, 0xFFFFFF, false);
  c->drawImageInRect(button, makeRect(225, 355, 40, 44));
  return c->image();
}

// Channels that differ by more than 48 in more than 1 % of the pixels fail:
// enough to allow another release of the fonts' rasteriser, not a missing
// shape or line of text.
TEST(ContextTest, DrawingSheetMatchesItsGolden) {
  const auto sheet = drawSheet();
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(sheet->writePNGToFile("drawing_sheet.png"));  // in the test's working folder
  const std::string golden = std::string(QV_TESTDATA) + "/drawing_sheet.png";
  if (std::getenv("QV_UPDATE_GOLDEN") != nullptr) {
    ASSERT_TRUE(sheet->writePNGToFile(golden));
    GTEST_SKIP() << "golden rewritten";
  }
  const auto expected = Image::imageWithContentsOfFile(golden, 2.0);
  ASSERT_NE(expected, nullptr) << golden;
  ASSERT_EQ(expected->pixelWidth(), sheet->pixelWidth());
  ASSERT_EQ(expected->pixelHeight(), sheet->pixelHeight());
  size_t differing = 0;
  for (int y = 0; y < sheet->pixelHeight(); ++y) {
    for (int x = 0; x < sheet->pixelWidth(); ++x) {
      const uint32_t a = sheet->pixelAt(x, y), b = expected->pixelAt(x, y);
      for (int shift = 0; shift < 32; shift += 8) {
        if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 48) {
          ++differing;
          break;
        }
      }
    }
  }
  const size_t total = size_t(sheet->pixelWidth()) * sheet->pixelHeight();
  if (differing * 100 > total) {
    sheet->writePNGToFile(std::string(QV_TESTDATA) + "/drawing_sheet.actual.png");
    FAIL() << differing << " of " << total << " pixels differ; the drawing is in "
           << QV_TESTDATA << "/drawing_sheet.actual.png";
  }
}

// The sheet must show what it claims: a check of the golden's contents, so a
// blank or broken golden cannot pass.
TEST(ContextTest, DrawingSheetShowsItsParts) {
  const auto sheet = drawSheet();
  auto inked = [&](Rect r) {
    size_t dark = 0;
    for (int y = int(r.minY() * 2); y < int(r.maxY() * 2); ++y)
      for (int x = int(r.minX() * 2); x < int(r.maxX() * 2); ++x)
        if ((sheet->pixelAt(x, y) & 0xFF) < 0x90) ++dark;
    return dark;
  };
  EXPECT_GT(inked(makeRect(12, 12, 60, 20)), 100u) << "regular text";
  EXPECT_GT(inked(makeRect(240, 12, 68, 20)), 100u) << "bold text, right aligned";
  EXPECT_EQ(inked(makeRect(167, 12, 25, 20)), 0u) << "nothing left of the right-aligned text";
  EXPECT_GT(inked(makeRect(12, 44, 140, 60)), 300u) << "wrapped paragraph";
  EXPECT_EQ(sheet->pixelAt(2 * 145, 2 * 245), 0xFFE9573Fu) << "the oval's middle";
  EXPECT_EQ(sheet->pixelAt(2 * 100, 2 * 376), sheet->pixelAt(2 * 150, 2 * 390))
      << "the button's stretched middle is one colour";
}

}  // namespace
}  // namespace pf::gfx
