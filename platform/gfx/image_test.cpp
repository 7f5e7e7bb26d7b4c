#include "platform/gfx/image.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gfx/color.h"
#include "platform/gfx/context.h"
#include "platform/system/bundle.h"
#include "platform/system/screen.h"

namespace pf::gfx {
namespace {

// A 3 by 2 buffer whose pixel i (row by row) holds the bytes 10i, 20i, 30i, 0.
Data sampleBuffer() {
  std::vector<uint8_t> bytes(24, 0);
  for (size_t i = 0; i < 6; ++i) {
    bytes[4 * i] = static_cast<uint8_t>(10 * i);
    bytes[4 * i + 1] = static_cast<uint8_t>(20 * i);
    bytes[4 * i + 2] = static_cast<uint8_t>(30 * i);
  }
  return Data(std::move(bytes));
}

TEST(ImageTest, PixelBuffersInBothByteOrders) {
  const auto bgrx = Image::imageWithBGRXData(sampleBuffer(), 3, 2);
  const auto rgbx = Image::imageWithRGBXData(sampleBuffer(), 3, 2);
  ASSERT_NE(bgrx, nullptr);
  ASSERT_NE(rgbx, nullptr);
  struct Case {
    int x, y;
    uint32_t bgrx, rgbx;  // 0xAARRGGBB; the ignored byte always reads as opaque
  };
  const Case cases[] = {
      {0, 0, 0xFF000000, 0xFF000000},
      {1, 0, 0xFF1E140A, 0xFF0A141E},
      {0, 1, 0xFF5A3C1E, 0xFF1E3C5A},
      {2, 1, 0xFF966432, 0xFF326496},
      {3, 0, 0, 0},  // outside
      {0, -1, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bgrx->pixelAt(c.x, c.y), c.bgrx) << c.x << "," << c.y;
    EXPECT_EQ(rgbx->pixelAt(c.x, c.y), c.rgbx) << c.x << "," << c.y;
  }
}

TEST(ImageTest, SizesAndRefusals) {
  const Data six = sampleBuffer();
  const auto scaled = Image::imageWithBGRXData(six, 3.9, 2.2, 2.0);  // truncated to 3 x 2
  ASSERT_NE(scaled, nullptr);
  EXPECT_EQ(scaled->pixelWidth(), 3);
  EXPECT_EQ(scaled->pixelHeight(), 2);
  EXPECT_EQ(scaled->size(), (Size{1.5, 1}));
  EXPECT_NE(Image::imageWithBGRXData(six, 2, 3), nullptr);  // same bytes, other shape
  EXPECT_NE(Image::imageWithBGRXData(six, 1, 1), nullptr);  // more bytes than needed

  struct Case {
    const char* name;
    Data data;
    double width, height, scale;
  };
  const Case refused[] = {
      {"empty buffer", Data(), 1, 1, 1},
      {"buffer too short", six.subdata(0, 23), 3, 2, 1},
      {"too short for the rows asked", six, 3, 3, 1},
      {"zero width", six, 0, 2, 1},
      {"below one pixel", six, 0.5, 2, 1},
      {"negative", six, -3, 2, 1},
      {"not a number", six, std::nan(""), 2, 1},
      {"too wide", six, Image::kMaxDimension + 1, 1, 1},
      {"zero scale", six, 3, 2, 0},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(Image::imageWithBGRXData(c.data, c.width, c.height, c.scale), nullptr) << c.name;
  }
}

TEST(ImageTest, PngRoundTripKeepsThePixels) {
  const auto image = Image::imageWithBGRXData(sampleBuffer(), 3, 2);
  const auto png = image->pngData();
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(png->view().substr(1, 3), "PNG");
  const auto back = Image::imageWithPNGData(*png, 2);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->scale(), 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(back->pixelAt(x, y), image->pixelAt(x, y));
  }

  char pattern[] = "/tmp/pf-image-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string path = std::string(pattern) + "/page.png";
  ASSERT_TRUE(image->writePNGToFile(path));
  const auto fromFile = Image::imageWithContentsOfFile(path);
  ASSERT_NE(fromFile, nullptr);
  EXPECT_EQ(fromFile->pixelAt(2, 1), 0xFF966432u);
  std::filesystem::remove_all(pattern);
}

// A snapshot written the fast way decodes to the pixels the usual writer's
// file decodes to (the source's own for opaque pictures), with the colour
// type that writer picks.
TEST(ImageTest, FastPngDecodesToTheSamePixels) {
  struct Case {
    const char* name;
    bool translucent;
    uint8_t colourType;  // in the PNG header: 2 RGB, 6 RGBA
  };
  const Case cases[] = {{"opaque screen", false, 2}, {"translucent drawing", true, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An odd size, flat runs beside noisy pixels, every alpha value.
    const int w = 67, h = 41;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
      for (int x = 0; x < w; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const uint32_t a = c.translucent ? (x + y * w) % 256 : 0xff;
        const uint32_t noise = x < w / 3 ? 0x336699u : seed >> 8;
        // Premultiplied: no channel above the alpha.
        auto channel = [&](int shift) { return ((noise >> shift) & 0xff) * a / 255; };
        row[x] = a << 24 | channel(16) << 16 | channel(8) << 8 | channel(0);
      }
    }
    cairo_surface_mark_dirty(surface);
    const auto image = Image::imageAdoptingSurface(surface, 1, c.translucent);
    const auto usual = image->pngData();
    const auto fast = image->pngData(Image::PngEffort::Fast);
    ASSERT_TRUE(usual && fast);
    EXPECT_NE(usual->view(), fast->view());
    ASSERT_GT(fast->length(), 26u);
    EXPECT_EQ(uint8_t(fast->bytes()[25]), c.colourType);
    EXPECT_EQ(uint8_t(usual->bytes()[25]), c.colourType);
    const auto fromUsual = Image::imageWithPNGData(*usual);
    const auto fromFast = Image::imageWithPNGData(*fast);
    ASSERT_TRUE(fromUsual && fromFast);
    int differing = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        differing += fromFast->pixelAt(x, y) != fromUsual->pixelAt(x, y);
        if (!c.translucent) differing += fromFast->pixelAt(x, y) != (image->pixelAt(x, y) | 0xff000000u);
      }
    }
    EXPECT_EQ(differing, 0);
  }
}

TEST(ImageTest, BrokenPngIsRefused) {
  const Data png = *Image::imageWithBGRXData(sampleBuffer(), 3, 2)->pngData();
  std::string huge(png.view());
  // Declare 100000 x 100000 pixels in the header.
  const char big[8] = {0, 1, static_cast<char>(0x86), static_cast<char>(0xA0),
                       0, 1, static_cast<char>(0x86), static_cast<char>(0xA0)};
  huge.replace(16, 8, big, 8);
  const Data cases[] = {
      Data(),
      Data::fromString("not a png at all, not at all"),
      png.subdata(0, png.length() / 2),
      Data::fromString(huge),
  };
  for (const Data& data : cases) EXPECT_EQ(Image::imageWithPNGData(data), nullptr);
  EXPECT_EQ(Image::imageWithContentsOfFile("/nonexistent/file.png"), nullptr);
}

TEST(ImageTest, AdoptedBufferBecomesTheImageWithoutACopy) {
  PixelBuffer buffer(3, 2);
  ASSERT_FALSE(buffer.isEmpty());
  EXPECT_EQ(buffer.stride(), 12u);
  // Pixel i holds blue 10i, green 20i, red 30i and a top byte that is not
  // opaque: adopting makes it so.
  for (uint32_t i = 0; i < 6; ++i) buffer.words()[i] = 0x12000000u | (30 * i) << 16 | (20 * i) << 8 | 10 * i;
  const uint8_t* memory = buffer.bytes();
  const auto image = Image::imageAdoptingBGRXBuffer(std::move(buffer), 2.0);
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(buffer.isEmpty());
  EXPECT_EQ(image->pixelWidth(), 3);
  EXPECT_EQ(image->pixelHeight(), 2);
  EXPECT_EQ(image->size(), (Size{1.5, 1}));
  EXPECT_EQ(image->pixelAt(0, 0), 0xFF000000u);
  EXPECT_EQ(image->pixelAt(2, 1), 0xFF966432u);
  // The same pixels as the copying factory gives for the same bytes.
  const auto copied = Image::imageWithBGRXData(sampleBuffer(), 3, 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(image->pixelAt(x, y), copied->pixelAt(x, y));
  }
  EXPECT_EQ(cairo_image_surface_get_data(image->cairoSurface()), memory);

  EXPECT_TRUE(PixelBuffer(0, 2).isEmpty());
  EXPECT_TRUE(PixelBuffer(2, -1).isEmpty());
  EXPECT_TRUE(PixelBuffer(Image::kMaxDimension + 1, 1).isEmpty());
  EXPECT_EQ(Image::imageAdoptingBGRXBuffer(PixelBuffer()), nullptr);
  PixelBuffer kept(1, 1);
  EXPECT_EQ(Image::imageAdoptingBGRXBuffer(std::move(kept), 0.0), nullptr);
  EXPECT_FALSE(kept.isEmpty()) << "a refused buffer stays with its owner";
}

// Page-sized buffers come back to the next page: the memory an image lets go
// of is handed to the next buffer of that size, already faulted in.
TEST(ImageTest, PageBuffersAreReusedAfterTheirImageIsGone) {
  PixelBuffer page(640, 960);
  ASSERT_FALSE(page.isEmpty());
  std::fill_n(page.words(), 640 * 960, 0xFFFFFFFFu);
  page.words()[640 * 960 - 1] = 0x00123456u;
  const uint8_t* memory = page.bytes();
  auto image = Image::imageAdoptingBGRXBuffer(std::move(page));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->pixelAt(639, 959), 0xFF123456u);
  EXPECT_EQ(image->pixelAt(0, 0), 0xFFFFFFFFu);
  image = nullptr;
  PixelBuffer next(640, 960);
  EXPECT_EQ(next.bytes(), memory);
  PixelBuffer second(640, 960);  // while `next` holds it, never handed out twice
  ASSERT_FALSE(second.isEmpty());
  EXPECT_NE(second.bytes(), memory);
}

// 4 x 2 pixels at scale 2: red on the left, blue on the right, drawn.
Ref<Image> halves() {
  auto c = ImageContext::imageContextWithSize_opaque_scale(Size{2, 1}, false, 2);
  c->setFillColor(Color::colorWithRed_green_blue_alpha(1, 0, 0, 1));
  c->fillRect(makeRect(0, 0, 1, 1));
  c->setFillColor(Color::colorWithRed_green_blue_alpha(0, 0, 1, 1));
  c->fillRect(makeRect(1, 0, 1, 1));
  return c->image();
}

TEST(ImageTest, CropScaleColourAndBlur) {
  const auto image = halves();
  const auto right = image->imageByCroppingToRect(makeRect(1, 0, 5, 5));  // clipped to the image
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(right->scale(), 2);
  EXPECT_EQ(right->pixelWidth(), 2);
  EXPECT_EQ(right->pixelAt(0, 0), 0xFF0000FFu);
  EXPECT_EQ(image->imageByCroppingToRect(makeRect(3, 0, 1, 1)), nullptr);

  const auto wide = image->imageByScalingToSize(Size{8, 1});
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->pixelWidth(), 16);
  EXPECT_EQ(wide->pixelAt(0, 1), 0xFFFF0000u);
  EXPECT_EQ(wide->pixelAt(15, 1), 0xFF0000FFu);
  EXPECT_EQ(image->imageByScalingToSize(Size{0, 1}), nullptr);
  EXPECT_EQ(image->imageByScalingToSize(Size{20000, 1}), nullptr);

  const auto green = Image::imageWithColor_size(Color::colorWithRed_green_blue_alpha(0, 1, 0, 1),
                                                Size{3, 2});
  ASSERT_NE(green, nullptr);
  EXPECT_FALSE(green->hasAlpha());
  EXPECT_EQ(green->pixelAt(2, 1), 0xFF00FF00u);
  EXPECT_EQ(Image::imageWithColor_size(Color::blackColor(), Size{}), nullptr);

  auto dot = ImageContext::imageContextWithSize_opaque_scale(Size{21, 21}, false, 1);
  dot->fillRect(makeRect(10, 10, 1, 1));
  const auto blurred = dot->image()->imageByBlurringWithRadius(3);
  EXPECT_EQ(blurred->pixelWidth(), 21);
  EXPECT_LT(blurred->pixelAt(10, 10) >> 24, 0xFFu) << "the dot spreads";
  EXPECT_GT(blurred->pixelAt(12, 10) >> 24, 0u);
  EXPECT_GT(blurred->pixelAt(10, 10) >> 24, blurred->pixelAt(12, 10) >> 24);
  EXPECT_EQ(blurred->pixelAt(0, 0), 0u) << "not beyond a few radii";
  EXPECT_EQ(image->imageByBlurringWithRadius(0), image);
}

TEST(ImageTest, PngKeepsWhetherItHasAlpha) {
  const auto opaque = Image::imageWithPNGData(*Image::imageWithBGRXData(sampleBuffer(), 3, 2)->pngData());
  EXPECT_FALSE(opaque->hasAlpha());
  const auto clear = Image::imageWithPNGData(*Image::imageWithColor_size(Color::clearColor(), Size{2, 2})->pngData());
  EXPECT_TRUE(clear->hasAlpha());
}

// A decoded PNG holds the pixels the decoder wrote, without a copy: they stay
// valid once the file's bytes are gone, read as the picture had them (alpha
// premultiplied, opaque pictures opaque) and draw as any image does.
TEST(ImageTest, DecodedPngPixelsOutliveTheFileAndDraw) {
  const auto halfRed = Image::imageWithColor_size(Color::colorWithRed_green_blue_alpha(1, 0, 0, 0.5), Size{2, 2});
  const auto opaque = Image::imageWithBGRXData(sampleBuffer(), 3, 2);
  Ref<Image> decodedHalfRed, decodedOpaque;
  {
    const Data a = *halfRed->pngData();
    const Data b = *opaque->pngData();
    decodedHalfRed = Image::imageWithPNGData(a);
    decodedOpaque = Image::imageWithPNGData(b);
  }
  ASSERT_NE(decodedHalfRed, nullptr);
  ASSERT_NE(decodedOpaque, nullptr);
  EXPECT_EQ(decodedHalfRed->pixelAt(1, 1), halfRed->pixelAt(1, 1));
  EXPECT_EQ(decodedHalfRed->pixelAt(1, 1) >> 24, 0x80u);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(decodedOpaque->pixelAt(x, y), opaque->pixelAt(x, y));
  }
  // Drawn over white, cropped and scaled like any other image.
  auto context = ImageContext::imageContextWithSize_opaque_scale(Size{3, 2}, true, 1);
  ASSERT_NE(context, nullptr);
  context->setFillColor(Color::whiteColor());
  context->fillRect(makeRect(0, 0, 3, 2));
  context->drawImageAtPoint(decodedHalfRed, Point{0, 0});
  const auto drawn = context->image();
  ASSERT_NE(drawn, nullptr);
  const uint32_t mixed = drawn->pixelAt(0, 0);
  EXPECT_EQ(mixed >> 16 & 0xFF, 0xFFu);
  EXPECT_NEAR(static_cast<int>(mixed >> 8 & 0xFF), 0x7F, 2);
  EXPECT_EQ(drawn->pixelAt(2, 0), 0xFFFFFFFFu);
  const auto cropped = decodedOpaque->imageByCroppingToRect(makeRect(2, 1, 1, 1));
  ASSERT_NE(cropped, nullptr);
  EXPECT_EQ(cropped->pixelAt(0, 0), opaque->pixelAt(2, 1));
}

// Named images come from the resources at the screen's scale or the nearest
// one shipped, and stay cached by name.
TEST(ImageTest, NamedImagesComeAtTheNearestScaleShipped) {
  char pattern[] = "/tmp/pf-named-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  std::filesystem::create_directories(folder + "/Images");
  const auto one = Image::imageWithColor_size(Color::whiteColor(), Size{4, 4});
  const auto two = Image::imageWithColor_size(Color::blackColor(), Size{8, 8});
  ASSERT_TRUE(one->writePNGToFile(folder + "/Images/dot.png"));
  ASSERT_TRUE(two->writePNGToFile(folder + "/Images/dot@2x.png"));
  ASSERT_TRUE(one->writePNGToFile(folder + "/single.png"));
  Bundle::setMainBundlePath(folder);
  Image::clearNamedImageCache();

  ASSERT_TRUE(Screen::setMainScreen(Size{320, 568}, 2));
  const auto named = Image::imageNamed("Images/dot");
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->scale(), 2);
  EXPECT_EQ(named->size(), (Size{4, 4}));
  EXPECT_EQ(Image::imageNamed("Images/dot.png")->scale(), 2);
  EXPECT_EQ(Image::imageNamed("single")->scale(), 1) << "no @2x file: the plain one";
  EXPECT_EQ(Image::imageNamed("Images/dot"), named) << "cached";
  EXPECT_EQ(Image::imageNamed("missing"), nullptr);
  EXPECT_EQ(Image::imageNamed("../etc/passwd"), nullptr);
  const auto fromFile = Image::imageWithContentsOfFile(folder + "/Images/dot.png");
  ASSERT_NE(fromFile, nullptr);
  EXPECT_EQ(fromFile->scale(), 2);

  ASSERT_TRUE(Screen::setMainScreen(Size{320, 480}, 1));
  Image::clearNamedImageCache();
  EXPECT_EQ(Image::imageNamed("Images/dot")->scale(), 1);
  EXPECT_EQ(Image::imageWithContentsOfFile(folder + "/Images/dot@2x.png")->scale(), 2);
  // A picture shipped at double scale only still shows on a single-scale
  // screen, at its size in points.
  ASSERT_TRUE(two->writePNGToFile(folder + "/Images/sharp@2x.png"));
  const auto sharp = Image::imageNamed("Images/sharp");
  ASSERT_NE(sharp, nullptr);
  EXPECT_EQ(sharp->scale(), 2);
  EXPECT_EQ(sharp->size(), (Size{4, 4}));
  const auto sharpFile = Image::imageWithContentsOfFile(folder + "/Images/sharp.png");
  ASSERT_NE(sharpFile, nullptr);
  EXPECT_EQ(sharpFile->scale(), 2);

  // On a triple-scale screen the nearest scale shipped wins over the plain file.
  ASSERT_TRUE(Screen::setMainScreen(Size{320, 568}, 3));
  Image::clearNamedImageCache();
  EXPECT_EQ(Image::imageNamed("Images/dot")->scale(), 2);
  EXPECT_EQ(Image::imageNamed("single")->scale(), 1);

  ASSERT_TRUE(Screen::setMainScreen(Size{320, 568}, 2));
  Image::clearNamedImageCache();
  Bundle::setMainBundlePath("");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace pf::gfx
