/*
 * Checks how a GIF becomes frame delays, a poster and a moving window of decoded frames, and how a
 * view then plays it. GifWriter writes the GIF bytes in memory, in some tests with a frame damaged
 * afterwards, and `imageOf` turns them into an image. Decoding is asynchronous, so a test asks for
 * a frame, lets `settle()` deliver and asks again. Time is moved on by `advance()`, and the view
 * tests, which reuse the image fixture, step it one refresh at a time.
 */
#include "ui/qv_animated_gif_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/gfx/context.h"
#include "platform/gfx/test_gif_writer.h"
#include "platform/system/application.h"
#include "platform/testing/ui_test.h"
#include "ui/qv_animated_gif_image_view.h"
#include "ui/qv_weak_target_proxy.h"

namespace {

using pf::gfx::testing::GifWriter;

// `frames` frames of `side` x `side` pixels cycling through red, green and
// blue, each shown `delay` hundredths of a second.
std::string gif(int frames, int side = 8, std::optional<int> delay = 10, int loops = -1) {
  GifWriter writer(side, side);
  // A negative count writes no loop block at all, which is different from writing one with 0; the
  // image reports a missing block as a loop count of 0.
  if (loops >= 0) writer.loop(loops);
  for (int i = 0; i < frames; ++i) writer.frame(1 + i % 3, delay);
  return writer.finish();
}

pf::Ref<QVAnimatedGIFImage> imageOf(const std::string& bytes) {
  return QVAnimatedGIFImage::animatedImageWithGIFData(pf::Data::fromString(bytes));
}

// The colour `gif()` gives frame `i`: it writes palette index 1 + i % 3, so frame 4 has index 2,
// green, and colours[4 % 3] is green too. The two formulas must change together.
uint32_t colourOfFrame(int i) {
  const uint32_t colours[] = {GifWriter::kRed, GifWriter::kGreen, GifWriter::kBlue};
  return colours[i % 3];
}

std::set<size_t> range(size_t from, size_t to) {
  std::set<size_t> s;
  for (size_t i = from; i < to; ++i) s.insert(i);
  return s;
}

class QVAnimatedGIFImageTest : public pf::testing::UiTest {
 protected:
  // Asks for frame `index` and lets the decoding queue deliver.
  pf::Ref<pf::gfx::Image> request(QVAnimatedGIFImage& image, size_t index) {
    // The first call starts the decoding and may return null, so its result is ignored; once the
    // queue has delivered, the second call for the same index picks up the frame.
    image.imageLazilyCachedAtIndex(index);
    EXPECT_TRUE(settle());
    return image.imageLazilyCachedAtIndex(index);
  }
  void memoryWarning() { pf::Application::sharedApplication()->receiveMemoryWarning(); }
};

// Delays are written in hundredths and read back in seconds: 5 becomes 0.05 and 20 becomes 0.2.
// The 1 would be 0.01 and is raised to 0.1, and the frame with no delay ends up at 0.1 as well.
TEST_F(QVAnimatedGIFImageTest, DelaysFallBackAndShortOnesPlayAtTheDefault) {
  GifWriter writer;
  writer.loop(3);
  writer.frame(1, 5);
  writer.frame(2, 1);             // too short: the default
  writer.frame(3, std::nullopt);  // none: the frame before's
  writer.frame(1, 20);
  auto image = imageOf(writer.finish());
  ASSERT_TRUE(image);
  const std::vector<double> expected = {0.05, 0.1, 0.1, 0.2};
  ASSERT_EQ(image->frameCount(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(image->delayTimes()[i], expected[i], 1e-9) << i;
  EXPECT_EQ(image->loopCount(), 3u);
  EXPECT_TRUE(logsContain("Rounding frame 1's `delayTime` from 0.010000 up to default 0.100000"));

  GifWriter first;
  first.frame(1, std::nullopt);
  first.frame(2, 30);
  auto undelayed = imageOf(first.finish());
  ASSERT_TRUE(undelayed);
  EXPECT_NEAR(undelayed->delayTimes()[0], 0.1, 1e-9);
  EXPECT_NEAR(undelayed->delayTimes()[1], 0.3, 1e-9);
  EXPECT_EQ(undelayed->loopCount(), 0u) << "no loop block: without end";
}

// Each input comes closer to a usable GIF: no data, empty data, bytes that are no picture, a
// picture of another format, and a GIF whose single frame is damaged. All must give null.
TEST_F(QVAnimatedGIFImageTest, CreationFailsWithoutAnyFrameThatDecodes) {
  EXPECT_FALSE(pf::make<QVAnimatedGIFImage>(&QVAnimatedGIFImage::init));
  EXPECT_FALSE(imageOf(""));
  EXPECT_TRUE(logsContain("Error: No animated GIF data supplied."));
  EXPECT_FALSE(imageOf("no picture at all"));
  auto png = pf::gfx::Image::imageWithColor_size(pf::gfx::Color::whiteColor(), pf::Size{4, 4})->pngData();
  ASSERT_TRUE(png);
  EXPECT_FALSE(QVAnimatedGIFImage::animatedImageWithGIFData(*png)) << "a picture, but no GIF";

  GifWriter broken;
  const size_t only = broken.frame(1, 10);
  std::string bytes = broken.finish();
  GifWriter::breakFrame(bytes, only);
  EXPECT_FALSE(imageOf(bytes));
  EXPECT_TRUE(logsContain("Error: Failed to create any valid frames for GIF"));
}

TEST_F(QVAnimatedGIFImageTest, PosterSizeAndDescription) {
  auto image = imageOf(gif(3, 12));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->posterImageFrameIndex(), 0u);
  EXPECT_EQ(image->size(), (pf::Size{12, 12}));
  EXPECT_EQ(image->posterImage()->pixelAt(5, 5), GifWriter::kRed);
  // No frame has been asked for yet, so the poster is the one frame that creation leaves in the
  // cache.
  EXPECT_EQ(image->cachedFrameIndexes(), (std::set<size_t>{0}));
  const std::string text = image->description();
  EXPECT_NE(text.find(" size={12, 12} frameCount=3"), std::string::npos) << text;

  EXPECT_EQ(QVAnimatedGIFImage::sizeForImage(image), (pf::Size{12, 12}));
  EXPECT_EQ(QVAnimatedGIFImage::sizeForImage(image->posterImage()), (pf::Size{12, 12}));
  EXPECT_EQ(QVAnimatedGIFImage::sizeForImage(pf::make<QVWeakTargetProxy>()), (pf::Size{}));
  EXPECT_FALSE(image->imageLazilyCachedAtIndex(3));
  EXPECT_TRUE(logsContain("Error: Skipping requested frame 3 beyond bounds (total frame count: 3)"));
}

TEST_F(QVAnimatedGIFImageTest, PredrawingKeepsPixelsAndAlpha) {
  auto translucent = pf::gfx::Image::imageWithColor_size(
      pf::gfx::Color::colorWithRed_green_blue_alpha(1, 0, 0, 0.5), pf::Size{3, 2}, 2);
  auto drawn = QVAnimatedGIFImage::predrawnImageFromImage(translucent);
  ASSERT_TRUE(drawn);
  EXPECT_NE(drawn, translucent);
  EXPECT_TRUE(drawn->hasAlpha());
  EXPECT_EQ(drawn->scale(), 2);
  EXPECT_EQ(drawn->pixelWidth(), 6);
  EXPECT_EQ(drawn->pixelAt(1, 1), translucent->pixelAt(1, 1));

  // Four by four pixels of four bytes each, 64 in all; in BGRX the fourth byte carries no alpha,
  // so its 0x80 must not make the picture translucent.
  std::vector<uint8_t> pixels(4 * 4 * 4, 0x80);
  auto opaque = pf::gfx::Image::imageWithBGRXData(pf::Data(std::move(pixels)), 4, 4);
  auto drawnOpaque = QVAnimatedGIFImage::predrawnImageFromImage(opaque);
  EXPECT_FALSE(drawnOpaque->hasAlpha()) << "a picture without alpha is drawn without it";
  EXPECT_EQ(drawnOpaque->pixelAt(2, 2), opaque->pixelAt(2, 2));
  EXPECT_EQ(QVAnimatedGIFImage::predrawnImageFromImage(nullptr), nullptr);
}

TEST_F(QVAnimatedGIFImageTest, TheWindowOfDecodedFramesFollowsTheFootprint) {
  // `optimal` is the window expected for the whole decoded size at 4 bytes a pixel: small images
  // keep all their frames, a larger one 5, the largest 1. The 3-frame case shows that the window
  // is no longer than the animation.
  struct Case {
    int frames;
    int side;
    size_t optimal;
  };
  // 20 x 300 x 1200 bytes is about 6.9 MB, 100 such frames about 34 MB,
  // 20 frames of 1000 x 1000 about 76 MB.
  const Case cases[] = {{20, 300, 20}, {100, 300, 5}, {20, 1000, 1}, {3, 8, 3}};
  for (const auto& c : cases) {
    auto image = imageOf(gif(c.frames, c.side));
    ASSERT_TRUE(image) << c.frames;
    EXPECT_EQ(image->frameCacheSizeOptimal(), c.optimal) << c.frames << " x " << c.side;
    request(*image, 0);
    EXPECT_EQ(image->cachedFrameIndexes(), range(0, c.optimal)) << c.frames << " x " << c.side;
    EXPECT_TRUE(image->requestedFrameIndexes().empty());
  }
}

TEST_F(QVAnimatedGIFImageTest, TheWindowWrapsToTheStartAndKeepsThePoster) {
  auto image = imageOf(gif(20));
  image->setFrameCacheSizeMax(5);
  ASSERT_TRUE(request(*image, 18));
  const std::set<size_t> window = {18, 19, 0, 1, 2};
  EXPECT_EQ(image->frameIndexesToCache(), window);
  EXPECT_EQ(image->cachedFrameIndexes(), window);
  for (size_t i : window) EXPECT_EQ(image->imageLazilyCachedAtIndex(i)->pixelAt(0, 0), colourOfFrame(int(i))) << i;

  // Moving on drops what falls out of the window, never the poster.
  ASSERT_TRUE(request(*image, 7));
  // The window is now 7 to 11; frame 0 lies outside it and stays only as the poster, which makes
  // six cached frames for a limit of five.
  EXPECT_EQ(image->cachedFrameIndexes(), (std::set<size_t>{0, 7, 8, 9, 10, 11}));

  // Lowering the owner's limit drops frames at once.
  image->setFrameCacheSizeMax(2);
  EXPECT_EQ(image->cachedFrameIndexes(), (std::set<size_t>{0, 7, 8}));
}

// The limit drops from 20 to 1 at a warning, rises to 2 after two seconds and returns to 20 three
// seconds later. After each rise the test asks for a frame, so that the larger window is decoded
// before the cache is compared.
TEST_F(QVAnimatedGIFImageTest, MemoryWarningsShrinkTheWindowForAWhile) {
  auto image = imageOf(gif(20));
  request(*image, 4);
  ASSERT_EQ(image->cachedFrameIndexes().size(), 20u);

  memoryWarning();
  EXPECT_EQ(image->frameCacheSizeCurrent(), 1u);
  EXPECT_EQ(image->cachedFrameIndexes(), (std::set<size_t>{0, 4})) << "one frame and the poster";

  advance(2.0);
  EXPECT_EQ(image->frameCacheSizeCurrent(), 2u);
  request(*image, 6);
  EXPECT_EQ(image->cachedFrameIndexes(), (std::set<size_t>{0, 6, 7}));

  advance(3.0);
  EXPECT_EQ(image->frameCacheSizeCurrent(), 20u);
  request(*image, 6);
  EXPECT_EQ(image->cachedFrameIndexes().size(), 20u);

  // A warning during the two seconds starts them over.
  memoryWarning();
  advance(1.5);
  memoryWarning();
  advance(1.5);
  // Three seconds have passed since the first of these two warnings but only 1.5 since the second,
  // so a rise still pending from the first would show up here as a 2.
  EXPECT_EQ(image->frameCacheSizeCurrent(), 1u);
  advance(0.5);
  EXPECT_EQ(image->frameCacheSizeCurrent(), 2u);
  // From the fourth warning on the limit stays.
  memoryWarning();
  // This was the fourth warning in all; ten seconds would be ample for both rises, yet the limit
  // remains 1.
  advance(10);
  EXPECT_EQ(image->memoryWarningCount(), 4u);
  EXPECT_EQ(image->frameCacheSizeCurrent(), 1u);
}

TEST_F(QVAnimatedGIFImageTest, AFrameThatDoesNotDecodeShowsTheFrameBefore) {
  GifWriter writer;
  writer.frame(1, 10);
  writer.frame(2, 10);
  const size_t middle = writer.frame(3, 30);
  writer.frame(1, 10);
  std::string bytes = writer.finish();
  // The damage is done after writing, so the frame keeps its place and its delay of 0.3 s while
  // its picture can't be decoded.
  GifWriter::breakFrame(bytes, middle);
  auto image = imageOf(bytes);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->frameCount(), 4u) << "the broken frame keeps its place";
  EXPECT_NEAR(image->delayTimes()[2], 0.3, 1e-9) << "and its delay";
  request(*image, 0);
  EXPECT_EQ(image->cachedFrameIndexes(), range(0, 4));
  EXPECT_TRUE(image->requestedFrameIndexes().empty()) << "nothing stays being decoded";
  EXPECT_EQ(image->imageLazilyCachedAtIndex(2)->pixelAt(0, 0), GifWriter::kGreen);
  EXPECT_EQ(image->imageLazilyCachedAtIndex(3)->pixelAt(0, 0), GifWriter::kRed);

  // A broken first frame: the poster is the next one, and stands in for it.
  GifWriter lateWriter;
  const size_t first = lateWriter.frame(1, 10);
  for (int i = 0; i < 3; ++i) lateWriter.frame(2 + i % 2, 10);
  std::string late = lateWriter.finish();
  GifWriter::breakFrame(late, first);
  auto lateImage = imageOf(late);
  ASSERT_TRUE(lateImage);
  EXPECT_EQ(lateImage->posterImageFrameIndex(), 1u);
  EXPECT_EQ(lateImage->frameCount(), 4u);
  lateImage->setFrameCacheSizeMax(2);
  request(*lateImage, 2);
  // Frame 1 is the poster here, so it joins the window of 2 and 3 although the window itself
  // doesn't reach it.
  EXPECT_EQ(lateImage->frameIndexesToCache(), (std::set<size_t>{1, 2, 3}));
  request(*lateImage, 0);
  // Nothing comes before frame 0, so the poster object itself is returned, not a copy.
  EXPECT_EQ(lateImage->imageLazilyCachedAtIndex(0), lateImage->posterImage());
}

// The weak reference expires at once only if neither the decoding queue nor a delayed call owns
// the image. Settling and advancing then run what was left over with the image gone; six seconds
// outlast both rises, due at two and five.
TEST_F(QVAnimatedGIFImageTest, NeitherDecodingNorDelayedCallsKeepTheImageAlive) {
  auto image = imageOf(gif(30, 64));
  pf::Weak<QVAnimatedGIFImage> weak = image;
  image->imageLazilyCachedAtIndex(0);  // frames on their way
  memoryWarning();                     // calls pending for 2 s
  image.reset();
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(settle());
  advance(6);
}

TEST_F(QVAnimatedGIFImageTest, TheProxyForwardsWhileItsTargetLives) {
  struct Target : pf::ui::Responder {
    void hit(pf::Object*) { ++hits; }
    void grow(size_t by) { hits += static_cast<int>(by); }
    int hits = 0;
  };
  auto target = std::make_shared<Target>();
  auto proxy = QVWeakTargetProxy::weakProxyForObject(target);
  const pf::ui::Action action(&Target::hit);
  EXPECT_TRUE(pf::ui::performAction(action, *proxy, nullptr));
  EXPECT_TRUE(proxy->send(&Target::grow, size_t{2}));
  EXPECT_EQ(target->hits, 3);
  EXPECT_FALSE(proxy->send(&QVAnimatedGIFImage::resetFrameCacheSizeMaxInternal)) << "not that class";

  target.reset();
  EXPECT_FALSE(proxy->target());
  // With the target gone an action still counts as handled, while `send` returns false because
  // nothing was called.
  EXPECT_TRUE(pf::ui::performAction(action, *proxy, nullptr)) << "swallowed";
  EXPECT_FALSE(proxy->send(&Target::grow, size_t{2}));
}

// -- The view.

class FinishCounter : public QVAnimatedGIFImageViewDelegate {
 public:
  void animatedImageViewFinishedAnimated() override { ++finished; }
  int finished = 0;
};

class QVAnimatedGIFImageViewTest : public QVAnimatedGIFImageTest {
 protected:
  pf::Ref<QVAnimatedGIFImageView> viewInWindow(const pf::Ref<QVAnimatedGIFImage>& image) {
    // The view joins the window before it gets its image, so `setAnimatedImage` finds window and
    // superview in place and starts the playback itself.
    auto view = QVAnimatedGIFImageView::viewWithFrame(pf::makeRect(0, 0, 40, 40));
    window()->addSubview(view);
    view->setAnimatedImage(image);
    return view;
  }
  // One refresh of the screen, then the decoded frames arrive. A hair more
  // than a refresh, so rounding never leaves a refresh for the next step.
  void refresh() {
    advance(pf::ui::DisplayLink::kFrameDuration + 1e-9);
    ASSERT_TRUE(settle());
  }
};

TEST_F(QVAnimatedGIFImageViewTest, FramesPlayForTheirDelaysAtSixtyHertz) {
  GifWriter writer;
  writer.frame(1, 5);
  writer.frame(2, 1);
  writer.frame(3, std::nullopt);
  writer.frame(1, 20);
  auto view = viewInWindow(imageOf(writer.finish()));
  ASSERT_TRUE(view->isAnimating());
  // When each frame becomes the one being timed, over two loops.
  std::vector<std::pair<size_t, double>> starts = {{0, 0}};
  const double begin = pf::MainLoop::main().now();
  // Nine starts mean eight finished delays, which is two loops of 0.45 s. Sixty refreshes are
  // about a second, enough for those 0.9 s and still a bound if playback stalls.
  for (int i = 0; i < 60 && starts.size() < 9; ++i) {
    refresh();
    if (view->currentFrameIndex() != starts.back().first) {
      starts.push_back({view->currentFrameIndex(), pf::MainLoop::main().now() - begin});
    }
  }
  ASSERT_EQ(starts.size(), 9u);
  const double expected[] = {0.05, 0.1, 0.1, 0.2};
  for (size_t i = 0; i + 1 < starts.size(); ++i) {
    EXPECT_EQ(starts[i].first, i % 4);
    EXPECT_NEAR(starts[i + 1].second - starts[i].second, expected[i % 4],
                pf::ui::DisplayLink::kFrameDuration + 1e-6)
        << "frame " << i % 4;
  }
  // What a refresh oversteps carries over, so two loops take their time.
  EXPECT_NEAR(starts[8].second, 0.9, pf::ui::DisplayLink::kFrameDuration + 1e-6);
  // The index has just moved to 0 while the view still shows frame 3, since a refresh picks its
  // picture before it adds time. Both frames are red, so the check holds either way.
  EXPECT_EQ(view->image()->pixelAt(0, 0), GifWriter::kRed);
  EXPECT_EQ(view->layer()->contents(), view->currentFrame());
}

TEST_F(QVAnimatedGIFImageViewTest, ALateRefreshAdvancesSeveralFrames) {
  auto view = viewInWindow(imageOf(gif(6, 8, 10)));
  request(*view->animatedImage(), 0);
  // A refresh that stands for a quarter of a second: two delays and a half.
  view->displayLink()->setFrameInterval(15);
  // The refresh adds 15 / 60 = 0.25 s: two delays of 0.1 are taken off, the index goes from 0 to 2
  // and 0.05 is left.
  refresh();
  EXPECT_EQ(view->currentFrameIndex(), 2u);
  EXPECT_NEAR(view->accumulator(), 0.05, 1e-9);
}

TEST_F(QVAnimatedGIFImageViewTest, OneLoopTellsTheDelegateOnceAndRestsOnTheLastFrame) {
  for (unsigned loops : {1u, 0u}) {
    auto image = imageOf(gif(3, 8, 10));
    // This must come before the view gets the image, because the view copies the loop count into
    // its countdown at that moment.
    image->setLoopCount(loops);
    auto delegate = std::make_shared<FinishCounter>();
    auto view = viewInWindow(image);
    view->setDelegate(delegate);
    for (int i = 0; i < 60; ++i) refresh();
    if (loops == 1) {
      EXPECT_EQ(delegate->finished, 1);
      EXPECT_FALSE(view->isAnimating());
      // The index rests at the frame count, one past the last frame, while the picture stays that
      // of frame 2.
      EXPECT_EQ(view->currentFrameIndex(), 3u);
      EXPECT_EQ(view->image()->pixelAt(0, 0), colourOfFrame(2));
    } else {
      EXPECT_EQ(delegate->finished, 0);
      EXPECT_TRUE(view->isAnimating());
      EXPECT_EQ(view->loopCountdown(), QVAnimatedGIFImageView::kEndlessLoops);
    }
    view->removeFromSuperview();
  }
}

TEST_F(QVAnimatedGIFImageViewTest, OnlyAViewInAWindowAnimates) {
  auto parent = pf::ui::View::viewWithFrame(pf::makeRect(0, 0, 100, 100));
  auto view = QVAnimatedGIFImageView::viewWithFrame(pf::makeRect(0, 0, 40, 40));
  parent->addSubview(view);
  view->setAnimatedImage(imageOf(gif(4)));
  EXPECT_FALSE(view->shouldAnimate());
  EXPECT_FALSE(view->isAnimating());
  for (int i = 0; i < 20; ++i) refresh();
  EXPECT_EQ(view->currentFrameIndex(), 0u);

  // The view itself is not touched; it starts because moving its parent changes its window too.
  window()->addSubview(parent);
  EXPECT_TRUE(view->isAnimating());
  for (int i = 0; i < 20; ++i) refresh();
  const size_t reached = view->currentFrameIndex();
  // Twenty refreshes are a third of a second, less than the 0.4 s loop, so the index can't have
  // wrapped back to 0.
  EXPECT_GT(reached, 0u);

  parent->removeFromSuperview();
  EXPECT_FALSE(view->isAnimating());
  for (int i = 0; i < 20; ++i) refresh();
  EXPECT_EQ(view->currentFrameIndex(), reached);
}

TEST_F(QVAnimatedGIFImageViewTest, APlainImageOrNoneStopsTheAnimation) {
  auto view = viewInWindow(imageOf(gif(4)));
  ASSERT_TRUE(view->isAnimating());
  auto still = pf::gfx::Image::imageWithColor_size(pf::gfx::Color::whiteColor(), pf::Size{4, 4});
  // Setting a plain picture first clears the animated image, which pauses the link; the link is
  // kept, not destroyed.
  view->setImage(still);
  EXPECT_FALSE(view->animatedImage());
  EXPECT_EQ(view->image(), still);
  EXPECT_EQ(view->layer()->contents(), still);
  EXPECT_TRUE(view->displayLink()->isPaused());

  auto other = viewInWindow(imageOf(gif(4)));
  other->setAnimatedImage(nullptr);
  EXPECT_FALSE(other->isAnimating());
  EXPECT_TRUE(other->displayLink()->isPaused());
}

TEST_F(QVAnimatedGIFImageViewTest, ABrokenMiddleFramePlaysToTheEnd) {
  GifWriter writer;
  writer.loop(1);
  writer.frame(1, 10);
  const size_t broken = writer.frame(2, 10);
  writer.frame(3, 10);
  std::string bytes = writer.finish();
  GifWriter::breakFrame(bytes, broken);
  auto image = imageOf(bytes);
  ASSERT_TRUE(image);
  auto delegate = std::make_shared<FinishCounter>();
  auto view = viewInWindow(image);
  view->setDelegate(delegate);
  std::vector<uint32_t> shown;
  for (int i = 0; i < 40; ++i) {
    refresh();
    // A colour is noted only when it differs from the last one, so the broken frame, shown as red
    // again, adds no entry.
    if (shown.empty() || shown.back() != view->image()->pixelAt(0, 0)) shown.push_back(view->image()->pixelAt(0, 0));
  }
  EXPECT_EQ(delegate->finished, 1);
  EXPECT_EQ(view->currentFrameIndex(), 3u);
  EXPECT_EQ(shown, (std::vector<uint32_t>{GifWriter::kRed, GifWriter::kBlue}))
      << "the broken frame shows as the one before it";
}

TEST_F(QVAnimatedGIFImageViewTest, APlayingViewGoesWithItsOwners) {
  auto view = viewInWindow(imageOf(gif(4)));
  ASSERT_TRUE(view->isAnimating());
  // Holding the link past the view's life lets the test see that the view's destructor invalidated
  // it.
  auto link = view->displayLink();
  pf::Weak<QVAnimatedGIFImageView> weak = view;
  view->removeFromSuperview();
  view.reset();
  EXPECT_TRUE(weak.expired());
  EXPECT_FALSE(link->isValid());
  refresh();
}

}  // namespace
