/*
 * Checks which picture an image view shows after its web request is finished, replaced or
 * cancelled. Pictures are flat colours, so one pixel tells which one a view holds. Each test
 * registers replies with serve, starts a request, waits with runUntil, then compares colours.
 */
#include "ui/uiimageview_web_cache.h"

#include <gtest/gtest.h>

#include "platform/net/image_cache.h"
#include "platform/testing/ui_test.h"

namespace {

using pf::gfx::Image;

pf::Ref<Image> plain(uint32_t rgb) {
  return Image::imageWithColor_size(pf::gfx::Color::colorWithHex(rgb), pf::Size{4, 4});
}

class UIImageViewWebCacheTest : public pf::testing::UiTest {
 protected:
  void serve(const std::string& path, uint32_t rgb, double delay = 0) {
    pf::testing::Reply reply;
    reply.body = plain(rgb)->pngData().value();
    reply.contentType = "image/png";
    reply.delaySeconds = delay;
    server().reply("GET", path, reply);
  }
  // The mask keeps the low 24 bits, so results compare with the values given to plain; a view
  // without a picture yields 0xdead, which no test serves.
  static uint32_t colourOf(const pf::ui::ImageView& view) {
    return view.image() ? view.image()->pixelAt(1, 1) & 0xffffffu : 0xdeadu;
  }
  pf::Ref<Image> placeholder_ = plain(0x00ff00);
};

TEST_F(UIImageViewWebCacheTest, PlaceholderThenPictureThenFromTheCacheAtOnce) {
  serve("/a.png", 0xff0000);
  auto first = pf::ui::ImageView::imageViewWithImage(nullptr);
  UIImageView_WebCache::setImageWithURL_placeholderImage(*first, serverURL("/a.png"), placeholder_);
  EXPECT_EQ(first->image(), placeholder_);
  EXPECT_EQ(UIImageView_WebCache::loadingURLOf(*first), serverURL("/a.png"));
  ASSERT_TRUE(runUntil([&] { return colourOf(*first) == 0xff0000u; }));
  EXPECT_EQ(UIImageView_WebCache::loadingURLOf(*first), "");

  auto second = pf::ui::ImageView::imageViewWithImage(nullptr);
  UIImageView_WebCache::setImageWithURL_placeholderImage(*second, serverURL("/a.png"), placeholder_);
  // Nothing waits before this check, so the call itself must have set the picture.
  EXPECT_EQ(colourOf(*second), 0xff0000u);
  EXPECT_EQ(server().requestCount(), 1u);
}

// A reused cover view must never show what its earlier request brings.
TEST_F(UIImageViewWebCacheTest, OnlyTheLastRequestOfAViewCounts) {
  serve("/slow.png", 0xff0000, 0.2);
  serve("/fast.png", 0x0000ff);
  struct Case {
    const char* name;
    std::function<void(pf::ui::ImageView&)> then;
    uint32_t shown;
  };
  const Case cases[] = {
      {"another address", [&](pf::ui::ImageView& v) {
         UIImageView_WebCache::setImageWithURL_placeholderImage(v, serverURL("/fast.png"), placeholder_);
       }, 0x0000ff},
      {"no address", [&](pf::ui::ImageView& v) {
         UIImageView_WebCache::setImageWithURL_placeholderImage(v, "", placeholder_);
       }, 0x00ff00},
      {"cancelled", [&](pf::ui::ImageView& v) { UIImageView_WebCache::cancelCurrentImageLoad(v); }, 0x00ff00},
  };
  for (const auto& c : cases) {
    // Without this, the second case would find the slow picture left by the first and have no late
    // arrival to test.
    pf::net::ImageCache::shared()->clear();
    auto v = pf::ui::ImageView::imageViewWithImage(nullptr);
    UIImageView_WebCache::setImageWithURL_placeholderImage(*v, serverURL("/slow.png"), placeholder_);
    c.then(*v);
    // Waits until the abandoned download has reached the cache; a colour check before that would
    // pass even if a late picture could still replace the right one.
    ASSERT_TRUE(runUntil([&] {
      return pf::net::ImageCache::shared()->imageInMemory(serverURL("/slow.png")) != nullptr;
    })) << c.name;
    EXPECT_TRUE(settle());
    EXPECT_EQ(colourOf(*v), c.shown) << c.name;
  }
}

}  // namespace
