#include <gtest/gtest.h>

#include <string>

#include "platform/gfx/color.h"
#include "platform/gfx/context.h"
#include "platform/gfx/image.h"

namespace pf::gfx {
namespace {

// 4 x 2 pixels: the left half red, the right half blue.
Ref<Image> redLeftBlueRight() {
  auto context = ImageContext::imageContextWithSize_opaque_scale(Size{4, 2}, true, 1);
  context->setFillColor(Color::colorWithRed_green_blue_alpha(1, 0, 0, 1));
  context->fillRect(makeRect(0, 0, 2, 2));
  context->setFillColor(Color::colorWithRed_green_blue_alpha(0, 0, 1, 1));
  context->fillRect(makeRect(2, 0, 2, 2));
  return context->image();
}

// An EXIF APP1 segment holding only the orientation, big-endian.
std::string exifSegment(int orientation) {
  std::string tiff("MM\0*\0\0\0\x08", 8);
  tiff += std::string("\0\x01", 2);                                   // one entry
  tiff += std::string("\x01\x12\0\x03\0\0\0\x01", 8);                 // orientation, SHORT, 1
  tiff += std::string{'\0', static_cast<char>(orientation), '\0', '\0'};
  tiff += std::string("\0\0\0\0", 4);                                 // no next IFD
  const std::string body = std::string("Exif\0\0", 6) + tiff;
  const size_t length = body.size() + 2;
  return std::string("\xFF\xE1", 2) + static_cast<char>(length >> 8) +
         static_cast<char>(length & 0xFF) + body;
}

Data withOrientation(const Data& jpeg, int orientation) {
  std::string bytes(jpeg.view());
  bytes.insert(2, exifSegment(orientation));
  return Data::fromString(bytes);
}

bool reddish(uint32_t p) { return (p >> 16 & 0xFF) > 200 && (p & 0xFF) < 60; }
bool bluish(uint32_t p) { return (p & 0xFF) > 200 && (p >> 16 & 0xFF) < 60; }

TEST(ImageJpegTest, EncodesAndDecodesUpright) {
  const auto jpeg = redLeftBlueRight()->jpegData(0.95);
  ASSERT_TRUE(jpeg.has_value());
  const auto plain = Image::imageWithData(*jpeg, 2);
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(plain->hasAlpha());
  EXPECT_EQ(plain->scale(), 2);
  EXPECT_EQ(plain->pixelWidth(), 4);
  EXPECT_TRUE(reddish(plain->pixelAt(0, 0)));
  EXPECT_TRUE(bluish(plain->pixelAt(3, 1)));

  // Orientation 6: the stored picture is shown turned a quarter clockwise,
  // so its left (red) edge becomes the top.
  const auto turned = Image::imageWithJPEGData(withOrientation(*jpeg, 6));
  ASSERT_NE(turned, nullptr);
  EXPECT_EQ(turned->pixelWidth(), 2);
  EXPECT_EQ(turned->pixelHeight(), 4);
  EXPECT_TRUE(reddish(turned->pixelAt(0, 0)));
  EXPECT_TRUE(reddish(turned->pixelAt(1, 1)));
  EXPECT_TRUE(bluish(turned->pixelAt(0, 3)));
  // Orientation 3 is a half turn: blue comes to the left.
  const auto upsideDown = Image::imageWithJPEGData(withOrientation(*jpeg, 3));
  ASSERT_NE(upsideDown, nullptr);
  EXPECT_EQ(upsideDown->pixelWidth(), 4);
  EXPECT_TRUE(bluish(upsideDown->pixelAt(0, 0)));
  // An orientation out of range is ignored.
  const auto odd = Image::imageWithJPEGData(withOrientation(*jpeg, 9));
  ASSERT_NE(odd, nullptr);
  EXPECT_TRUE(reddish(odd->pixelAt(0, 0)));
}

TEST(ImageJpegTest, BrokenAndHostileFiles) {
  const Data jpeg = *redLeftBlueRight()->jpegData(0.9);
  // Declare 20000 pixels across in the frame header (SOF0 follows the tables).
  std::string wide(jpeg.view());
  const size_t sof = wide.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  wide[sof + 7] = static_cast<char>(20000 >> 8);
  wide[sof + 8] = static_cast<char>(20000 & 0xFF);
  EXPECT_EQ(Image::imageWithJPEGData(Data::fromString(wide)), nullptr);
  EXPECT_EQ(Image::imageWithJPEGData(jpeg.subdata(0, 20)), nullptr);  // not even a header
  EXPECT_EQ(Image::imageWithJPEGData(Data::fromString("\xFF\xD8 nothing else")), nullptr);
  // Cut inside the scan: whatever decoded comes back, at full size.
  const auto cut = Image::imageWithJPEGData(jpeg.subdata(0, jpeg.length() - 8));
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->pixelWidth(), 4);
  // A broken EXIF block does not stop the picture.
  std::string badExif(jpeg.view());
  std::string segment = exifSegment(6);
  segment[14] = '\x7F';  // IFD offset far past the end
  badExif.insert(2, segment);
  const auto fromBadExif = Image::imageWithJPEGData(Data::fromString(badExif));
  ASSERT_NE(fromBadExif, nullptr);
  EXPECT_EQ(fromBadExif->pixelWidth(), 4);
}

}  // namespace
}  // namespace pf::gfx
