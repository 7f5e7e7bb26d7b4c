/*
 * Runs ImageCache against a local test server and checks both what callers receive and what is
 * left in memory, on disk and in the server's request count. Caches made within one test share a
 * folder but not memory, so a second cache stands for a later launch. The fetch helper issues its
 * lookups back to back and then runs the main loop until all are answered. The request count is
 * what tells a cached answer from a new download.
 */
#include "platform/net/image_cache.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/net/server_test_fixture.h"
#include "platform/net/testing/test_server.h"
#include "platform/runtime/main_loop.h"

namespace pf::net {
namespace {

using testing::Reply;

// Fills every byte with the same shade, so comparing a single pixel is enough to tell two pictures
// apart.
Data png(int side, uint8_t shade) {
  std::vector<uint8_t> pixels(static_cast<size_t>(side) * side * 4, shade);
  auto image = gfx::Image::imageWithBGRXData(Data(std::move(pixels)), side, side);
  return image->pngData().value();
}

class ImageCacheTest : public ServerTest {
 protected:
  Ref<ImageCache> cache(size_t memoryBytes = ImageCache::kDefaultMemoryBytes) {
    return make<ImageCache>(&ImageCache::initWithFolder, dir_ + "/Library/Caches/Images", memoryBytes);
  }
  // Asks for each address at once and waits for every answer.
  std::vector<Ref<gfx::Image>> fetch(const Ref<ImageCache>& cache, const std::vector<std::string>& urls) {
    std::vector<Ref<gfx::Image>> images(urls.size());
    size_t answered = 0;
    for (size_t i = 0; i < urls.size(); ++i) {
      // The index is captured by value because answers may come in any order; the results and the
      // counter are shared by reference and outlive the wait below.
      cache->imageForURL(urls[i], [&, i](Ref<gfx::Image> image) {
        images[i] = std::move(image);
        ++answered;
      });
    }
    // Completions are posted to the main loop, which does not run until the next line, so the
    // count must still be zero here.
    EXPECT_EQ(answered, 0u) << "answered inside the call";
    EXPECT_TRUE(MainLoop::main().runUntil([&] { return answered == urls.size(); }, 30));
    return images;
  }
};

TEST_F(ImageCacheTest, DownloadsOncePerAddressAndKeepsThePictureOnDisk) {
  Reply picture;
  picture.body = png(8, 0x40);
  picture.contentType = "image/png";
  picture.delaySeconds = 0.1;
  server_.reply("GET", "/a.png", picture);
  const std::string url = server_.url("/a.png");

  auto first = cache();
  // The second and third calls find the waiters of the first, since those are removed by a main
  // loop task that cannot run between the calls. One download therefore hands the same image to
  // all three.
  const auto images = fetch(first, {url, url, url});
  ASSERT_TRUE(images[0]);
  EXPECT_EQ(images[0]->pixelWidth(), 8);
  EXPECT_EQ(images[1], images[0]);
  EXPECT_EQ(images[2], images[0]);
  EXPECT_EQ(server_.requestCount(), 1u);
  EXPECT_EQ(first->imageInMemory(url), images[0]);
  EXPECT_TRUE(std::filesystem::exists(first->pathForURL(url)));
  // rfind with position 0 matches at the start alone, so a result of 0 means the path begins with
  // the cache folder.
  EXPECT_EQ(first->pathForURL(url).rfind(dir_ + "/Library/Caches/Images/", 0), 0u);

  // A fresh cache (a new launch) reads the file instead of the network,
  // also when asked to answer at once.
  auto reader = cache();
  EXPECT_FALSE(reader->imageInMemory(url));
  const auto atOnce = reader->imageFromCache(url);
  ASSERT_TRUE(atOnce);
  EXPECT_EQ(atOnce->pixelAt(0, 0), images[0]->pixelAt(0, 0));
  EXPECT_EQ(reader->imageInMemory(url), atOnce) << "a picture read from disk is kept in memory";
  // An address with no file gives null without a request, which the unchanged count of 1 further
  // down confirms.
  EXPECT_FALSE(reader->imageFromCache(server_.url("/never-fetched.png")));
  auto second = cache();
  const auto again = fetch(second, {url});
  ASSERT_TRUE(again[0]);
  EXPECT_EQ(again[0]->pixelAt(0, 0), images[0]->pixelAt(0, 0));
  EXPECT_EQ(server_.requestCount(), 1u);

  second->clear();
  EXPECT_FALSE(std::filesystem::exists(second->pathForURL(url)));
  EXPECT_FALSE(second->imageInMemory(url));
}

TEST_F(ImageCacheTest, MemoryStaysWithinItsBound) {
  for (const char* name : {"/1.png", "/2.png", "/3.png"}) {
    Reply picture;
    picture.body = png(16, 0x80);  // 1 KB of pixels each
    server_.reply("GET", name, picture);
  }
  // Room for exactly two pictures: 2 * 16 * 16 * 4 = 2048 bytes.
  auto small = cache(2 * 16 * 16 * 4);
  const auto images = fetch(small, {server_.url("/1.png"), server_.url("/2.png")});
  ASSERT_TRUE(images[0] && images[1]);
  // The two downloads may finish in either order, so this lookup fixes which one is older. The
  // third picture then raises the total to 3072 and pushes out /2.png, at the back of the list.
  ASSERT_TRUE(small->imageInMemory(server_.url("/1.png")));  // now the most recent
  fetch(small, {server_.url("/3.png")});
  EXPECT_LE(small->memoryBytes(), 2u * 16 * 16 * 4);
  EXPECT_TRUE(small->imageInMemory(server_.url("/1.png")));
  EXPECT_FALSE(small->imageInMemory(server_.url("/2.png")));
  EXPECT_TRUE(small->imageInMemory(server_.url("/3.png")));
}

TEST_F(ImageCacheTest, ForgettingOneAddressFetchesItAgainAndKeepsTheOthers) {
  // The server replaces the picture behind one address.
  Reply before;
  before.body = png(8, 0x20);
  server_.reply("GET", "/avatar.png", before);
  Reply other;
  other.body = png(8, 0x90);
  server_.reply("GET", "/other.png", other);
  const std::string url = server_.url("/avatar.png");
  const std::string kept = server_.url("/other.png");

  auto first = cache();
  const auto old = fetch(first, {url, kept});
  ASSERT_TRUE(old[0] && old[1]);
  const size_t bytes = first->memoryBytes();

  Reply after;
  after.body = png(8, 0xe0);
  server_.reply("GET", "/avatar.png", after);
  first->removeImageForURL(url);
  EXPECT_FALSE(first->imageInMemory(url));
  EXPECT_FALSE(std::filesystem::exists(first->pathForURL(url)));
  // Each 8 by 8 picture counts 256 bytes, so the total goes from 512 to 256.
  EXPECT_EQ(first->memoryBytes(), bytes - 8 * 8 * 4);
  EXPECT_TRUE(first->imageInMemory(kept));
  EXPECT_TRUE(std::filesystem::exists(first->pathForURL(kept)));
  // A new cache starts with empty memory, so null here can come from the missing file alone.
  EXPECT_FALSE(cache()->imageFromCache(url)) << "a new launch reads no stale file either";

  const auto fresh = fetch(first, {url});
  ASSERT_TRUE(fresh[0]);
  EXPECT_NE(fresh[0]->pixelAt(0, 0), old[0]->pixelAt(0, 0));
  // Two requests for the first pictures and one for the replaced avatar; the other picture is not
  // fetched again.
  EXPECT_EQ(server_.requestCount(), 3u);
  first->removeImageForURL(server_.url("/never-fetched.png"));  // nothing to forget: no harm
  EXPECT_TRUE(first->imageInMemory(url));
}

TEST_F(ImageCacheTest, FailuresAnswerNullAndStoreNothing) {
  server_.reply("GET", "/text", Reply::text("not a picture"));
  Reply error;
  error.status = 500;
  // The body is a valid picture, so it is the status that must turn this reply down.
  error.body = png(4, 0x10);
  server_.reply("GET", "/error", error);
  Reply picture;
  picture.body = png(4, 0x20);
  picture.contentType = "image/png";
  server_.reply("GET", "/long.png", picture);
  // Addresses from replies that are no web picture: a picture file of this
  // machine, a script, an address of megabytes (the server would serve it).
  const std::string local = dir_ + "/local.png";
  ASSERT_TRUE(png(4, 0x30).writeToFile(local, true));
  // The query alone is 4096 bytes, so the whole address is over the limit whatever the server's
  // own part measures.
  const std::string overlong = server_.url("/long.png") + "?" + std::string(ImageCache::kMaxAddressBytes, 'q');
  // The first three reach the server and fail there, by body, status or missing reply; the other
  // four are turned down by isWebAddress before a request is made.
  const std::vector<std::string> urls = {server_.url("/text"), server_.url("/error"), server_.url("/missing"),
                                         "no address",         "file://" + local,      "javascript:alert(1)",
                                         overlong};
  auto c = cache();
  const auto images = fetch(c, urls);
  for (size_t i = 0; i < urls.size(); ++i) {
    EXPECT_FALSE(images[i]) << urls[i].substr(0, 80);
    EXPECT_FALSE(std::filesystem::exists(c->pathForURL(urls[i]))) << urls[i].substr(0, 80);
  }
  EXPECT_EQ(server_.requestCount(), 3u) << "only the three web addresses were asked for";
}

}  // namespace
}  // namespace pf::net
