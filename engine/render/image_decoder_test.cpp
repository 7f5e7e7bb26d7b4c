/*
 * Encodes small PNG, JPEG and GIF pictures in memory, decodes them again and compares sizes and
 * pixels with values worked out by hand. Bad input is made from good streams, by cutting them
 * short or overwriting their size fields, and from a PNG header built byte by byte. Three of the
 * tests go on to CQVSkiaOutputImage, to see that sampling, header reading and ownership of the
 * pixels hold there too. The tests share only stateless helpers, so they can run in any order.
 */
#include "engine/render/image_decoder.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "engine/render/output_objects.h"
#include "engine/render/test_image_writers.h"

namespace {

using qvtest::encodeGif;
using qvtest::encodeJpeg;
using qvtest::encodePng;

// Does no bounds check, so x and y must lie inside the bitmap. It relies on rows being back to
// back, with no padding between them.
uint32_t pixelAt(const QVBitmap& b, int x, int y) { return b.pixels()[static_cast<size_t>(y) * b.width() + x]; }

// Shift 24 picks alpha, 16 red, 8 green and 0 blue. The colours are premultiplied, so they equal
// the source colours only where alpha is 255.
int channel(uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }

// A PNG that is only a signature and an IHDR chunk declaring the given size.
std::vector<uint8_t> pngHeaderClaiming(uint32_t width, uint32_t height) {
  // The eight signature bytes are followed by the chunk length, 13, which counts two 4-byte sizes
  // and the five bytes added after them, but not the chunk's type.
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  // PNG numbers are big-endian: 100000 goes out as 00 01 86 A0.
  auto put32 = [&out](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
  };
  put32(width);
  put32(height);
  // Bit depth 8 and colour type 6 (RGBA), then the standard compression and filter methods and no
  // interlacing, so nothing but the size is out of the ordinary.
  out.insert(out.end(), {8, 6, 0, 0, 0});
  // The checksum covers the type and the data but not the length, hence the start at 12 (8 + 4)
  // and the 17 bytes (4 + 13). With a wrong one the chunk would count as damaged, and a refusal
  // would say nothing about the size.
  put32(static_cast<uint32_t>(crc32(0, out.data() + 12, 17)));
  return out;
}

// The first row is opaque; the second holds the alpha cases: half, zero and full.
qvtest::PngSpec rgbaSpec() {
  qvtest::PngSpec spec;
  spec.width = 3;
  spec.height = 2;
  spec.rows = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,  // red, green, blue
               255, 255, 255, 128, 10, 20, 30, 0, 200, 100, 50, 255};
  return spec;
}

TEST(ImageDecoder, PngRgbaIsPremultipliedInHostOrder) {
  const auto bytes = encodePng(rgbaSpec());
  auto bitmap = decodeImage(bytes.data(), bytes.size(), 1, 1);
  ASSERT_TRUE(bitmap);
  ASSERT_EQ(bitmap->width(), 3);
  ASSERT_EQ(bitmap->height(), 2);
  EXPECT_EQ(pixelAt(*bitmap, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(pixelAt(*bitmap, 1, 0), 0xFF00FF00u);
  EXPECT_EQ(pixelAt(*bitmap, 2, 0), 0xFF0000FFu);
  // By the rule of qvPremultiply, (255 * 128 + 127) / 255 is 128, or 0x80, in each colour.
  EXPECT_EQ(pixelAt(*bitmap, 0, 1), 0x80808080u);  // white at half alpha
  // The stored colour 10, 20, 30 has to vanish: premultiplied by alpha 0 it leaves nothing behind.
  EXPECT_EQ(pixelAt(*bitmap, 1, 1), 0x00000000u);  // fully transparent
  EXPECT_EQ(pixelAt(*bitmap, 2, 1), 0xFFC86432u);
}

TEST(ImageDecoder, PngPaletteWithTransparency) {
  qvtest::PngSpec spec;
  spec.width = 4;
  spec.height = 1;
  spec.colorType = PNG_COLOR_TYPE_PALETTE;
  spec.palette = {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}, {255, 255, 255}};
  // One alpha for each palette entry. Entry 0 is black with alpha 0, so its pixel must come out as
  // 0 and not as opaque black, 0xFF000000.
  spec.transparency = {0, 255, 255, 255};
  spec.rows = {0, 1, 2, 3};
  const auto bytes = encodePng(spec);
  auto bitmap = decodeImage(bytes.data(), bytes.size(), 1, 1);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(pixelAt(*bitmap, 0, 0), 0u);
  EXPECT_EQ(pixelAt(*bitmap, 1, 0), 0xFFFF0000u);
  EXPECT_EQ(pixelAt(*bitmap, 2, 0), 0xFF0000FFu);
  EXPECT_EQ(pixelAt(*bitmap, 3, 0), 0xFFFFFFFFu);
}

TEST(ImageDecoder, Png16BitGrayKeepsTheHighByte) {
  qvtest::PngSpec spec;
  spec.width = 2;
  spec.height = 2;
  spec.colorType = PNG_COLOR_TYPE_GRAY;
  spec.bitDepth = 16;
  // Two bytes a sample, high byte first: the rows are 0x0000, 0xFFFF and 0x8000, 0x1234.
  spec.rows = {0x00, 0x00, 0xFF, 0xFF, 0x80, 0x00, 0x12, 0x34};
  const auto bytes = encodePng(spec);
  auto bitmap = decodeImage(bytes.data(), bytes.size(), 1, 1);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(pixelAt(*bitmap, 0, 0), 0xFF000000u);
  EXPECT_EQ(pixelAt(*bitmap, 1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(pixelAt(*bitmap, 0, 1), 0xFF808080u);
  // Rounding or truncating the 16-bit value both give 0x12 here.
  EXPECT_EQ(pixelAt(*bitmap, 1, 1), 0xFF121212u);
}

TEST(ImageDecoder, InterlacedPngMatchesThePlainOne) {
  qvtest::PngSpec spec;
  // Neither side is a multiple of 8, the block size of PNG interlacing, so passes end in partial
  // blocks at the right and bottom edges.
  spec.width = 13;
  spec.height = 11;
  spec.colorType = PNG_COLOR_TYPE_RGB;
  for (int y = 0; y < spec.height; ++y) {
    for (int x = 0; x < spec.width; ++x) {
      // The largest values are 12 * 19 = 228, 10 * 23 = 230 and 12 * 10 = 120, so nothing wraps
      // and a pixel put in the wrong place shows up in red or green.
      spec.rows.insert(spec.rows.end(), {static_cast<uint8_t>(x * 19), static_cast<uint8_t>(y * 23),
                                         static_cast<uint8_t>((x * y) & 0xFF)});
    }
  }
  const auto plain = encodePng(spec);
  spec.interlaced = true;
  const auto interlaced = encodePng(spec);
  // If the writer ignored the interlace flag, the comparison below would prove nothing.
  ASSERT_NE(plain, interlaced);
  auto a = decodeImage(plain.data(), plain.size(), 1, 1);
  auto b = decodeImage(interlaced.data(), interlaced.size(), 1, 1);
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_EQ(std::memcmp(a->pixels(), b->pixels(), static_cast<size_t>(a->rowBytes() * a->height())), 0);
  EXPECT_EQ(pixelAt(*b, 12, 10), 0xFF000000u | (228u << 16) | (230u << 8) | 120u);
}

TEST(ImageDecoder, ProgressiveAndCmykJpegs) {
  qvtest::JpegSpec rgb;
  rgb.width = rgb.height = 16;
  rgb.progressive = true;
  for (int i = 0; i < 256; ++i) rgb.pixels.insert(rgb.pixels.end(), {200, 40, 90});
  const auto progressive = encodeJpeg(rgb);
  auto a = decodeImage(progressive.data(), progressive.size(), 1, 1);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->width(), 16);
  const uint32_t p = pixelAt(*a, 8, 8);
  EXPECT_EQ(channel(p, 24), 255);
  // JPEG is lossy, so colours get a tolerance; a flat picture keeps the error small. Alpha is
  // compared exactly, because JPEG stores none.
  EXPECT_NEAR(channel(p, 16), 200, 4);
  EXPECT_NEAR(channel(p, 8), 40, 4);
  EXPECT_NEAR(channel(p, 0), 90, 4);

  // Pure red as Adobe stores CMYK: the inks inverted (C 0, M 255, Y 255, K 0).
  qvtest::JpegSpec cmyk;
  cmyk.width = cmyk.height = 8;
  cmyk.components = 4;
  for (int i = 0; i < 64; ++i) cmyk.pixels.insert(cmyk.pixels.end(), {255, 0, 0, 255});
  const auto cmykBytes = encodeJpeg(cmyk);
  auto b = decodeImage(cmykBytes.data(), cmykBytes.size(), 1, 1);
  ASSERT_TRUE(b);
  const uint32_t q = pixelAt(*b, 4, 4);
  EXPECT_NEAR(channel(q, 16), 255, 4);
  EXPECT_NEAR(channel(q, 8), 0, 4);
  EXPECT_NEAR(channel(q, 0), 0, 4);
}

TEST(ImageDecoder, GifWithTransparencyPlainAndInterlaced) {
  // Interlaced GIF rows are stored as 0, 8, then 4, then 2, 6, then the odd ones. Ten rows are
  // enough for each of the four passes to hold at least one.
  for (bool interlaced : {false, true}) {
    qvtest::GifSpec spec;
    spec.width = 3;
    spec.height = 10;
    spec.interlaced = interlaced;
    spec.colors = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    spec.transparent = 0;
    for (int y = 0; y < spec.height; ++y) {
      for (int x = 0; x < spec.width; ++x) spec.indices.push_back(static_cast<uint8_t>((x + y) % 4));
    }
    const auto bytes = encodeGif(spec);
    auto bitmap = decodeImage(bytes.data(), bytes.size(), 1, 1);
    ASSERT_TRUE(bitmap) << interlaced;
    EXPECT_EQ(pixelAt(*bitmap, 0, 0), 0u) << "index 0 is transparent";
    EXPECT_EQ(pixelAt(*bitmap, 1, 0), 0xFFFF0000u);
    // Index (2 + 5) % 4 is 3, blue; in the next check (1 + 9) % 4 is 2, green.
    EXPECT_EQ(pixelAt(*bitmap, 2, 5), 0xFF0000FFu) << interlaced;
    EXPECT_EQ(pixelAt(*bitmap, 1, 9), 0xFF00FF00u) << interlaced;
  }
}

TEST(ImageDecoder, DamagedStreamsAreRefusedWithoutCrashing) {
  const auto png = encodePng(rgbaSpec());
  qvtest::JpegSpec jspec;
  jspec.width = jspec.height = 32;
  jspec.pixels.assign(32 * 32 * 3, 128);
  const auto jpeg = encodeJpeg(jspec);
  qvtest::GifSpec gspec;
  gspec.width = gspec.height = 16;
  gspec.colors = {{0, 0, 0}, {255, 255, 255}};
  gspec.indices.assign(256, 1);
  const auto gif = encodeGif(gspec);
  for (const auto* stream : {&png, &jpeg, &gif}) {
    // Three bytes end inside the signature, and 20 bytes end a PNG after its width but before its
    // height. The last cut drops a single byte.
    for (size_t cut : {size_t{3}, size_t{20}, stream->size() / 2, stream->size() - 1}) {
      auto bitmap = decodeImage(stream->data(), cut, 1, 1);
      if (bitmap) {
        // A cut JPEG may still give its first rows; it is never larger than declared.
        EXPECT_LE(bitmap->width(), 32);
        EXPECT_LE(bitmap->height(), 32);
      }
    }
  }
  // At half length only JPEG may give a partial picture, so it has no check here.
  EXPECT_FALSE(decodeImage(png.data(), png.size() / 2, 1, 1));
  EXPECT_FALSE(decodeImage(gif.data(), gif.size() / 2, 1, 1));
  const std::string garbage = "not a picture at all";
  EXPECT_FALSE(decodeImage(reinterpret_cast<const uint8_t*>(garbage.data()), garbage.size(), 1, 1));
}

TEST(ImageDecoder, HugeDeclaredSizesAreRefusedBeforeDecoding) {
  const auto png = pngHeaderClaiming(100000, 100000);
  // The -1 values must survive the three failed header reads; the last line of the test checks the
  // width.
  int w = -1, h = -1;
  EXPECT_FALSE(readImageHeader(png.data(), png.size(), &w, &h));
  EXPECT_FALSE(decodeImage(png.data(), png.size(), 1, 1));

  // GIF and JPEG cannot say 100000; they say their largest, 65535.
  qvtest::GifSpec gspec;
  gspec.width = gspec.height = 2;
  gspec.colors = {{0, 0, 0}, {255, 255, 255}};
  gspec.indices = {0, 1, 1, 0};
  auto gif = encodeGif(gspec);
  // Bytes 6 to 9 are the width and height of the GIF's logical screen, right after its six-byte
  // signature. The image descriptor further on is left alone, so the refusal has to come from the
  // screen size.
  gif[6] = gif[7] = gif[8] = gif[9] = 0xFF;
  EXPECT_FALSE(readImageHeader(gif.data(), gif.size(), &w, &h));
  EXPECT_FALSE(decodeImage(gif.data(), gif.size(), 1, 1));

  qvtest::JpegSpec jspec;
  jspec.width = jspec.height = 8;
  jspec.pixels.assign(8 * 8 * 3, 50);
  auto jpeg = encodeJpeg(jspec);
  // The bound keeps i + 8, the last byte written below, inside the stream.
  for (size_t i = 0; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {  // start of frame: height, width follow the precision
      // After the two marker bytes come a two-byte length and the precision at i + 4, so the
      // height is at i + 5 and the width at i + 7.
      jpeg[i + 5] = jpeg[i + 6] = jpeg[i + 7] = jpeg[i + 8] = 0xFF;
      break;
    }
  }
  EXPECT_FALSE(readImageHeader(jpeg.data(), jpeg.size(), &w, &h));
  EXPECT_FALSE(decodeImage(jpeg.data(), jpeg.size(), 1, 1));
  EXPECT_EQ(w, -1);
}

TEST(ImageDecoder, SamplingKeepsEveryKthPixelAndNeverDividesByZero) {
  qvtest::PngSpec spec;
  spec.width = 100;
  spec.height = 60;
  spec.colorType = PNG_COLOR_TYPE_GRAY;
  for (int y = 0; y < 60; ++y) {
    // Each pixel's grey is its column number, so a decoded value tells which source column was
    // kept.
    for (int x = 0; x < 100; ++x) spec.rows.push_back(static_cast<uint8_t>(x));
  }
  const auto bytes = encodePng(spec);
  struct Case {
    int sampleX, sampleY, width, height;
  };
  // 100 / 3 rounds down to 33, and 60 / 200 gives 0, which is raised to 1. The factors of 0 count
  // as 1.
  for (const Case& c : {Case{0, 0, 100, 60}, Case{1, 1, 100, 60}, Case{3, 2, 33, 30}, Case{200, 200, 1, 1}}) {
    auto bitmap = decodeImage(bytes.data(), bytes.size(), c.sampleX, c.sampleY);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->width(), c.width) << c.sampleX;
    EXPECT_EQ(bitmap->height(), c.height) << c.sampleY;
  }
  auto sampled = decodeImage(bytes.data(), bytes.size(), 4, 4);
  ASSERT_TRUE(sampled);
  EXPECT_EQ(channel(pixelAt(*sampled, 0, 0), 0), 2);  // column 2 of every four
  // Output column 5 comes from source column 5 * 4 + 2 = 22.
  EXPECT_EQ(channel(pixelAt(*sampled, 5, 0), 0), 22);

  // Asked for more than it has, a picture decodes at its own size.
  CQVSkiaOutputImage big(bytes.data(), static_cast<int>(bytes.size()), 400, 300, 2, false);
  EXPECT_EQ(big.width(), 100);
  EXPECT_EQ(big.height(), 60);
  CQVSkiaOutputImage half(bytes.data(), static_cast<int>(bytes.size()), 50, 30, 2, false);
  EXPECT_EQ(half.width(), 50);
  EXPECT_EQ(half.height(), 30);
  EXPECT_EQ(half.byteSize(), 50 * 4 * 30);
}

TEST(ImageDecoder, ImageSizeReadsHeadersOnly) {
  qvtest::JpegSpec jspec;
  jspec.width = 24;
  jspec.height = 9;
  jspec.pixels.assign(24 * 9 * 3, 10);
  qvtest::GifSpec gspec;
  gspec.width = 5;
  gspec.height = 7;
  gspec.colors = {{0, 0, 0}, {255, 255, 255}};
  gspec.indices.assign(35, 1);
  const auto png = encodePng(rgbaSpec());
  const auto jpeg = encodeJpeg(jspec);
  const auto gif = encodeGif(gspec);
  const auto huge = pngHeaderClaiming(100000, 100000);
  const std::string text = "plain text";
  struct Case {
    const void* bytes;
    size_t length;
    int width, height;
  };
  const Case cases[] = {{png.data(), png.size(), 3, 2},      {jpeg.data(), jpeg.size(), 24, 9},
                        {gif.data(), gif.size(), 5, 7},      {png.data(), 20, 0, 0},
                        {huge.data(), huge.size(), 0, 0},    {text.data(), text.size(), 0, 0},
                        {nullptr, 0, 0, 0}};
  for (const Case& c : cases) {
    // Unlike readImageHeader, imageSize writes on failure too: it returns 1 and sets both sizes to
    // 0, which starting from -1 makes visible.
    int w = -1, h = -1;
    EXPECT_EQ(CQVSkiaOutputImage::imageSize(c.bytes, static_cast<int>(c.length), &w, &h, 0), 1);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
  }
  // With the last argument true the object learns its size but holds no pixels, so byteSize is 0.
  CQVSkiaOutputImage boundsOnly(png.data(), static_cast<int>(png.size()), 0, 0, 0, true);
  EXPECT_EQ(boundsOnly.width(), 3);
  EXPECT_EQ(boundsOnly.pixels(), nullptr);
  EXPECT_EQ(boundsOnly.byteSize(), 0);
}

}  // namespace

// A big picture is decoded for one drawing: its pixels are mapped for
// themselves and go back to the system the moment it is released, and a
// clone holds pixels of its own.
TEST(ImageDecoder, ABigPicturesPixelsGoBackToTheSystemWithIt) {
  qvtest::PngSpec spec;
  spec.width = 640;
  spec.height = 480;  // 1.2 MB of pixels
  spec.colorType = PNG_COLOR_TYPE_GRAY;
  for (int y = 0; y < spec.height; ++y) {
    for (int x = 0; x < spec.width; ++x) spec.rows.push_back(static_cast<uint8_t>(x ^ y));
  }
  const auto bytes = encodePng(spec);
  auto image = std::make_unique<CQVSkiaOutputImage>(bytes.data(), static_cast<int>(bytes.size()), 0, 0, 2, false);
  ASSERT_EQ(image->width(), 640);
  // 640 * 480 * 4 is 1,228,800 bytes, above the limit of 1,048,576. A picture below it would come
  // from the heap, where the check for unmapped pages at the end does not hold.
  ASSERT_GE(static_cast<size_t>(image->byteSize()), QVBitmap::kMappedBytes);
  const uint32_t* pixels = image->bitmap()->pixels();
  // 300 ^ 200 is 484, whose low byte is 228.
  EXPECT_EQ(channel(pixelAt(*image->bitmap(), 300, 200), 0), (300 ^ 200) & 0xFF);
  EXPECT_EQ(channel(pixelAt(*image->bitmap(), 639, 479), 0), (639 ^ 479) & 0xFF);

  std::unique_ptr<IQVOutputImage> clone(image->clone());
  const auto* copy = dynamic_cast<const CSkiaOutputImage*>(clone.get());
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->bitmap()->pixels(), pixels);
  EXPECT_EQ(std::memcmp(copy->bitmap()->pixels(), pixels, static_cast<size_t>(image->byteSize())), 0);

  // mincore answers ENOMEM for a range that is no longer mapped; freed to a
  // heap, the pages would stay mapped in the process.
  const long page = ::sysconf(_SC_PAGESIZE);
  // mincore wants an address at the start of a page. Page sizes are powers of two, so clearing the
  // low bits rounds down; with 4096-byte pages these are the low 12.
  void* first = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(pixels) & ~static_cast<uintptr_t>(page - 1));
  unsigned char resident = 0;
  // The same call succeeds while the picture is alive, so its later failure can be put down to the
  // release.
  ASSERT_EQ(::mincore(first, static_cast<size_t>(page), &resident), 0);
  // From here the old address is only probed, never read. Keep code that could map memory out of
  // the gap before the next mincore, since the range might be handed out again.
  image.reset();
  errno = 0;
  EXPECT_EQ(::mincore(first, static_cast<size_t>(page), &resident), -1);
  EXPECT_EQ(errno, ENOMEM);
  // The clone's pixels are its own and outlive the picture.
  EXPECT_EQ(channel(pixelAt(*copy->bitmap(), 300, 200), 0), (300 ^ 200) & 0xFF);
}
