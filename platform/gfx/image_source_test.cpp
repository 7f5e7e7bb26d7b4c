/*
 * Checks ImageSource, and Image where it reads the same bytes, against GIFs that GifWriter builds
 * in memory. A test adds frames in order, takes the bytes from finish, in some cases spoils or
 * cuts them, and decodes them through imageSourceWithData. Since each frame is one flat colour, a
 * single pixel read back tells which frame was decoded or what lay under it. The last test sends a
 * still PNG down the same path.
 */
#include "platform/gfx/image_source.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/gfx/test_gif_writer.h"

namespace pf::gfx {
namespace {

using testing::GifWriter;

// Opaque 0xAARRGGBB values; GifWriter's colour indices 1, 2, 3 and 0 give them in this order.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kBlack = 0xFF000000;

TEST(ImageSourceTest, DelaysLoopCountAndFrames) {
  GifWriter writer;
  writer.loop(1);
  writer.frame(1, 5);             // 0.05 s
  writer.frame(2, 1);             // 0.01 s, stored as it is
  writer.frame(3, std::nullopt);  // no delay at all
  writer.frame(0, 20);            // 0.2 s
  const auto source = ImageSource::imageSourceWithData(Data::fromString(writer.finish()));
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->frameCount(), 4u);
  EXPECT_EQ(source->loopCount(), 1u);
  EXPECT_EQ(source->pixelWidth(), 4);
  const std::optional<double> delays[] = {0.05, 0.01, std::nullopt, 0.2};
  const uint32_t colors[] = {kRed, kGreen, kBlue, kBlack};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // The comparison is exact: five hundredths must give the same double as the literal 0.05, and
    // a frame without a control block must give no value rather than zero.
    EXPECT_EQ(source->delayAtIndex(i), delays[i]);
    const auto image = source->imageAtIndex(i, 2);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->scale(), 2);
    EXPECT_EQ(image->pixelAt(3, 3), colors[i]);
  }
  EXPECT_EQ(source->imageAtIndex(4), nullptr);
  EXPECT_EQ(source->delayAtIndex(4), std::nullopt);

  GifWriter forever;
  forever.frame(1, 10);
  EXPECT_EQ(ImageSource::imageSourceWithData(Data::fromString(forever.finish()))->loopCount(), 0u)
      << "no loop block reads as without end";
}

TEST(ImageSourceTest, BrokenMiddleFrameFailsAlone) {
  GifWriter writer;
  writer.frame(1, 10);
  const size_t broken = writer.frame(2, 10);
  writer.frame(3, 10);
  std::string bytes = writer.finish();
  // The offset points at the 10-byte image descriptor, behind the frame's delay block, so the one
  // byte changed is the code size that follows the descriptor.
  GifWriter::breakFrame(bytes, broken);
  const auto source = ImageSource::imageSourceWithData(Data::fromString(bytes));
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(source->frameCount(), 3u);
  EXPECT_EQ(source->imageAtIndex(0)->pixelAt(0, 0), kRed);
  EXPECT_EQ(source->imageAtIndex(1), nullptr);
  ASSERT_NE(source->imageAtIndex(2), nullptr);
  EXPECT_EQ(source->imageAtIndex(2)->pixelAt(0, 0), kBlue) << "the last frame keeps its index";
  // The first frame that decodes stands for the whole file.
  EXPECT_EQ(Image::imageWithData(Data::fromString(bytes))->pixelAt(1, 1), kRed);
}

TEST(ImageSourceTest, PartialFramesComposeOverEarlierOnes) {
  GifWriter writer;
  writer.frame(1, 10);                     // all red
  writer.frame(3, 10, 2, 2, 2, 2);         // blue square at the bottom right
  writer.frame(0, 10, 0, 0, 2, 2, 0);      // only transparent pixels at the top left
  const auto source = ImageSource::imageSourceWithData(Data::fromString(writer.finish()));
  ASSERT_NE(source, nullptr);
  const auto second = source->imageAtIndex(1);
  EXPECT_EQ(second->pixelAt(0, 0), kRed);
  EXPECT_EQ(second->pixelAt(3, 3), kBlue);
  // The third frame covers x and y from 0 to 1 with its transparent index, so (0, 0) still shows
  // the first frame's red and (3, 3) the second frame's blue.
  const auto third = source->imageAtIndex(2);
  EXPECT_EQ(third->pixelAt(0, 0), kRed) << "transparent pixels leave what was below";
  EXPECT_EQ(third->pixelAt(3, 3), kBlue);
}

TEST(ImageSourceTest, FramesDecodeOnAnyThread) {
  GifWriter writer;
  for (int i = 0; i < 8; ++i) writer.frame(1 + i % 3, 10);
  const auto source = ImageSource::imageSourceWithData(Data::fromString(writer.finish()));
  ASSERT_NE(source, nullptr);
  // Sized before the threads start, and each thread writes only its own element, so no lock is
  // needed. A failed decode leaves 0, which matches no expected colour.
  std::vector<uint32_t> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      const auto image = source->imageAtIndex(i);
      seen[i] = image ? image->pixelAt(0, 0) : 0;
    });
  }
  for (auto& t : threads) t.join();
  const uint32_t expected[3] = {kRed, kGreen, kBlue};
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(seen[i], expected[i % 3]);
}

TEST(ImageSourceTest, TruncatedAndHostileFiles) {
  GifWriter writer;
  writer.frame(1, 10);
  // Cutting 14 bytes past this offset keeps the 10 descriptor bytes, the code size, a block length
  // and two bytes of pixel data.
  const size_t second = writer.frame(2, 10);
  const std::string bytes = writer.finish();
  // Cut inside the second frame's data: the first still plays.
  const auto cut = ImageSource::imageSourceWithData(Data::fromString(bytes.substr(0, second + 14)));
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->imageAtIndex(0)->pixelAt(0, 0), kRed);
  EXPECT_EQ(cut->imageAtIndex(1), nullptr);

  std::string wide = bytes;
  wide[6] = static_cast<char>(0xFF);  // screen 65535 pixels wide
  wide[7] = static_cast<char>(0xFF);
  // The signature and screen descriptor take 13 bytes and the four-colour map 12 more, so the cut
  // at 13 + 12 ends before any frame's bytes.
  const std::string cases[] = {
      "",
      "GIF89a",
      bytes.substr(0, 12),        // inside the screen descriptor
      bytes.substr(0, 13 + 12),   // inside the colour map: no frame began
      wide,
      "not a picture at all",
  };
  for (const std::string& c : cases) {
    SCOPED_TRACE(c.size());
    EXPECT_EQ(ImageSource::imageSourceWithData(Data::fromString(c)), nullptr);
    EXPECT_EQ(Image::imageWithData(Data::fromString(c)), nullptr);
  }
}

TEST(ImageSourceTest, FrameCountIsBounded) {
  GifWriter writer(1, 1);
  // Frames past the limit are dropped while the file still opens; the 1 by 1 canvas keeps the data
  // small.
  for (size_t i = 0; i < ImageSource::kMaxFrames + 5; ++i) writer.frame(1, 1, 0, 0, 1, 1);
  const auto source = ImageSource::imageSourceWithData(Data::fromString(writer.finish()));
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->frameCount(), ImageSource::kMaxFrames);
}

TEST(ImageSourceTest, StillPicturesAreOneFrame) {
  const auto png = Image::imageWithColor_size(nullptr, Size{2, 2})->pngData();
  const auto source = ImageSource::imageSourceWithData(*png);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->frameCount(), 1u);
  EXPECT_EQ(source->delayAtIndex(0), std::nullopt);
  EXPECT_NE(source->imageAtIndex(0), nullptr);
}

}  // namespace
}  // namespace pf::gfx
