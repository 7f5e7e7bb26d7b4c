/*
 * Runs the view against a test server and the shared image cache, with small two-coloured pictures
 * whose pixels tell which columns are shown. Downloads are awaited with runUntil, and settle()
 * runs before the checks that a picture was left alone. Pictures are mostly compared as objects,
 * so equality means the very same image and not a similar one.
 */
#include "ui/qv_web_image_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/net/image_cache.h"
#include "platform/testing/ui_test.h"

namespace {

using pf::makeRect;
using pf::gfx::Image;

// A width x height picture: the columns left of `split` red, the rest blue.
pf::Ref<Image> twoColours(int width, int height, int split) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
      // A red pixel is stored as 0, 0, 255, 255 and read back by pixelAt as 0xFFFF0000; a blue one
      // is 255, 0, 0, 255 and reads 0xFF0000FF.
      p[0] = x < split ? 0 : 255;  // B, G, R, X
      p[1] = 0;
      p[2] = x < split ? 255 : 0;
      p[3] = 255;
    }
  }
  return Image::imageWithBGRXData(pf::Data(std::move(pixels)), width, height);
}

class QVWebImageViewTest : public pf::testing::UiTest {
 protected:
  pf::Ref<QVWebImageView> view() {
    auto v = QVWebImageView::viewWithFrame(makeRect(10, 10, 60, 80));
    window()->addSubview(v);
    return v;
  }
  pf::Ref<Image> placeholder_ = Image::imageWithColor_size(pf::gfx::Color::whiteColor(), pf::Size{6, 8});
};

TEST_F(QVWebImageViewTest, ShowsTheDefaultThenThePictureAndLaterAtOnce) {
  pf::testing::Reply cover;
  cover.body = twoColours(30, 40, 15)->pngData().value();
  cover.contentType = "image/png";
  server().reply("GET", "/cover.png", cover);
  const std::string url = serverURL("/cover.png");

  auto first = view();
  EXPECT_TRUE(first->clipsToBounds());
  EXPECT_EQ(first->imageView()->frame(), makeRect(0, 0, 60, 80));
  first->setImageURLString_withDefaultImage(url, placeholder_);
  EXPECT_EQ(first->image(), placeholder_);
  ASSERT_TRUE(runUntil([&] { return first->image() != placeholder_; }));
  ASSERT_TRUE(first->image());
  EXPECT_EQ(first->image()->pixelWidth(), 30);
  // Column 20 lies right of the split at 15 and is blue; column 5, read further down, is red.
  EXPECT_EQ(first->image()->pixelAt(20, 5), 0xFF0000FFu);

  // Another cell with the same cover shows it at once, from memory.
  auto second = view();
  second->setImageURLString_withDefaultImage(url, placeholder_);
  EXPECT_EQ(second->image(), first->image());

  // After a restart the memory is empty, and the file on disk serves.
  pf::net::ImageCache::shared()->clearMemory();
  auto third = view();
  third->setImageURLString_withDefaultImage(url, placeholder_);
  // There is no runUntil here: the picture from disk must be there as soon as the setter returns.
  ASSERT_TRUE(third->image());
  EXPECT_NE(third->image(), placeholder_);
  EXPECT_EQ(third->image()->pixelAt(5, 5), 0xFFFF0000u);
  // Three views, one request: the second and third were served by the cache.
  EXPECT_EQ(server().requestCount(), 1u);
}

TEST_F(QVWebImageViewTest, BadAddressesKeepTheDefault) {
  server().reply("GET", "/text", pf::testing::Reply::text("no picture"));
  struct Case {
    std::string url;
    size_t requestsAfter;  // what the server has seen once the view has its answer
  };
  // The counts run on from case to case, as all share one server: the first two texts send
  // nothing, and each real address adds one request.
  const Case cases[] = {{"no address at all", 0}, {"", 0}, {serverURL("/missing.png"), 1},
                        {serverURL("/text"), 2}};
  for (const auto& c : cases) {
    auto v = view();
    v->setImageURLString_withDefaultImage(c.url, placeholder_);
    ASSERT_TRUE(runUntil([&] { return server().requestCount() == c.requestsAfter; })) << c.url;
    EXPECT_TRUE(settle());
    EXPECT_EQ(v->image(), placeholder_) << c.url;
  }
}

TEST_F(QVWebImageViewTest, ALaterAddressWinsOverAnEarlierDownload) {
  pf::testing::Reply slow;
  slow.body = twoColours(4, 4, 4)->pngData().value();
  // The delay keeps this download under way while the next address is set.
  slow.delaySeconds = 0.2;
  server().reply("GET", "/slow.png", slow);
  auto v = view();
  v->setImageURLString_withDefaultImage(serverURL("/slow.png"), placeholder_);
  // With no default picture the view ends up empty, so a late answer that got through would show.
  v->setImageURLString_withDefaultImage("no address", nullptr);
  // Waits until the download has reached the cache; without this the last check could pass merely
  // because nothing had arrived yet.
  ASSERT_TRUE(runUntil([&] { return pf::net::ImageCache::shared()->imageInMemory(serverURL("/slow.png")) != nullptr; }));
  EXPECT_TRUE(settle());
  EXPECT_EQ(v->image(), nullptr);
}

TEST_F(QVWebImageViewTest, PicturesOfTheWrongShapeAreCroppedAroundTheirCentre) {
  struct Case {
    int width, height;
    pf::Size shown;
    uint32_t leftPixel;  // the first column shown
  };
  // 300 x 300 at 0.7: 210 x 300 from x 45, where blue starts; 300 x 420 is
  // within 0.05 of the ratio; 300 x 200 keeps its height: 140 x 200 from 80.
  const Case cases[] = {
      {300, 300, {210, 300}, 0xFF0000FF},
      {300, 420, {300, 420}, 0xFFFF0000},
      {300, 200, {140, 200}, 0xFF0000FF},
  };
  for (const auto& c : cases) {
    auto v = view();
    v->setWidthRadioHeight(0.7);
    // The split lies where the crop should begin, at 45 or 80, so the first column shown is blue;
    // a crop starting further left would show red. The uncropped 300 x 420 picture starts at its
    // own red column.
    auto picture = twoColours(c.width, c.height, c.width == 300 && c.height == 200 ? 80 : 45);
    v->setImage(picture);
    EXPECT_TRUE(v->needsLayout()) << "a new picture asks for layout";
    v->layoutIfNeeded();
    EXPECT_EQ(v->image()->size(), c.shown) << c.width << " x " << c.height;
    EXPECT_EQ(v->image()->pixelAt(0, 0), c.leftPixel) << c.width << " x " << c.height;
    EXPECT_FALSE(v->needsLayout()) << "the crop does not ask for layout again";
    EXPECT_FALSE(v->isClipping());
    EXPECT_EQ(v->imageView()->frame(), makeRect(0, 0, 60, 80));
  }
  EXPECT_TRUE(logsContain("比例不正确"));

  auto free = view();
  auto square = twoColours(30, 30, 15);
  free->setImage(square);
  free->layoutIfNeeded();
  EXPECT_EQ(free->image(), square) << "no ratio: any shape";
}

}  // namespace
