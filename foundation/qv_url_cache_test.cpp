/*
 * Exercises the picture lookup and the data store with real files in a test home and bundle.
 * Pictures are single-coloured PNGs, so the colour of one pixel tells which file was loaded. Each
 * test starts with a new cache, made after the process name is set; the last test turns to the
 * shared one. Several steps depend on who still holds an image, since a held packaged picture
 * hides changes to its file.
 */
#include "foundation/qv_url_cache.h"

#include <gtest/gtest.h>

#include "foundation/foundation_test_support.h"
#include "platform/core/data.h"
#include "platform/core/singleton.h"
#include "platform/system/application.h"
#include "platform/system/device.h"
#include "platform/system/file_manager.h"
#include "platform/system/sandbox.h"
#include "platform/system/screen.h"

namespace {

// Neither colour is 0, so a loaded picture is not taken for a missing one.
constexpr uint32_t kPlain = 0xFF0000FF;  // blue
constexpr uint32_t kTall = 0xFF00FF00;   // green

class URLCacheTest : public foundation_test::FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    // Has to come before the cache is made: init() reads the name once for cachePath_, here
    // tmp/reader/DiskCache.
    pf::Application::sharedApplication()->setProcessName("reader");
    cache_ = pf::make<QVURLCache>();
  }
  // The colour of the picture an address loads, 0 when none loads.
  uint32_t colourOf(const std::string& url) {
    // The reference is dropped on return, so colourOf() itself keeps nothing alive and the next
    // call decodes again unless a test holds the image.
    const auto image = cache_->imageForURL(url);
    return image ? image->pixelAt(0, 0) : 0;
  }
  pf::Ref<QVURLCache> cache_;
};

TEST_F(URLCacheTest, PackagedPicturesPreferTheTallVariantOnTallPhones) {
  struct Case {
    const char* name;
    pf::Size points;
    double scale;
    pf::UserInterfaceIdiom idiom;
    bool tallExists;
    uint32_t expected;
  };
  using pf::UserInterfaceIdiom;
  // 568 x 2 = 1136 pixels just meets the limit, 480 x 2 = 960 misses it; the tablet has 2048 but
  // is no phone.
  const Case cases[] = {
      {"640 x 1136 phone", {320, 568}, 2, UserInterfaceIdiom::Phone, true, kTall},
      {"640 x 1136 phone, no variant", {320, 568}, 2, UserInterfaceIdiom::Phone, false, kPlain},
      {"640 x 960 phone", {320, 480}, 2, UserInterfaceIdiom::Phone, true, kPlain},
      {"tablet", {768, 1024}, 2, UserInterfaceIdiom::Pad, true, kPlain},
  };
  for (const Case& c : cases) {
    // Clears the last case's pictures; a variant left from the first case would spoil the second,
    // which expects none.
    pf::FileManager::removeItem(bundlePath() + "/Images");
    bundleFile("Images/a.png", foundation_test::solidPNG(2, 2, kPlain));
    if (c.tallExists)
      bundleFile("Images/a-568h@2x.png", foundation_test::solidPNG(2, 2, kTall));
    ASSERT_TRUE(pf::Screen::setMainScreen(c.points, c.scale));
    pf::Device::setUserInterfaceIdiom(c.idiom);
    EXPECT_EQ(colourOf("bundle://Images/a.png"), c.expected) << c.name;
  }
  // Read afresh every time: nothing is kept in memory.
  pf::Device::setUserInterfaceIdiom(UserInterfaceIdiom::Phone);
  ASSERT_TRUE(pf::Screen::setMainScreen({320, 568}, 2));
  // The variant of the last case is overwritten in red; no one holds an image, so the new file
  // shows.
  bundleFile("Images/a-568h@2x.png", foundation_test::solidPNG(2, 2, 0xFFFF0000));
  EXPECT_EQ(colourOf("bundle://Images/a.png"), 0xFFFF0000u);
}

TEST_F(URLCacheTest, APackagedPictureIsDecodedOnceWhileHeldAndReadAgainOnceLetGo) {
  bundleFile("Images/c.png", foundation_test::solidPNG(2, 2, kPlain));
  auto held = cache_->imageForURL("bundle://Images/c.png");
  ASSERT_TRUE(held);
  EXPECT_EQ(cache_->imageForURL("bundle://Images/c.png"), held) << "the same image";
  bundleFile("Images/c.png", foundation_test::solidPNG(2, 2, kTall));
  // The file is green by now, but the held blue image is what the map finds.
  EXPECT_EQ(colourOf("bundle://Images/c.png"), kPlain);
  // Lets go of the last reference, which empties the weak entry.
  held.reset();
  EXPECT_EQ(colourOf("bundle://Images/c.png"), kTall) << "nobody held it: read again";
}

TEST_F(URLCacheTest, TheVariantReplacesTheExtensionEverywhereInThePath) {
  bundleFile("x.png/a.png", foundation_test::solidPNG(1, 1, kPlain));
  // Only the file's name changed: not the variant, so the plain file loads.
  bundleFile("x.png/a-568h@2x.png", foundation_test::solidPNG(1, 1, kTall));
  EXPECT_EQ(colourOf("bundle://x.png/a.png"), kPlain);
  // Both occurrences changed: that is the variant.
  bundleFile("x-568h@2x.png/a-568h@2x.png", foundation_test::solidPNG(1, 1, 0xFFFF0000));
  EXPECT_EQ(colourOf("bundle://x.png/a.png"), 0xFFFF0000u);
  // Without an extension the suffix goes at the end.
  bundleFile("Images/b", foundation_test::solidPNG(1, 1, kPlain));
  bundleFile("Images/b-568h@2x", foundation_test::solidPNG(1, 1, kTall));
  EXPECT_EQ(colourOf("bundle://Images/b"), kTall);
}

TEST_F(URLCacheTest, AddressesOfOtherFormsOrLeavingTheirFolderGiveNothing) {
  writeHomeFile("Documents/cover.jpg", foundation_test::solidPNG(3, 2, kPlain));  // a PNG by content
  writeHomeFile("Documents/sub/c.png", foundation_test::solidPNG(1, 1, kTall));
  // Lies beside Documents, so "../secret.png" would reach a real picture if the path check let it
  // through.
  writeHomeFile("secret.png", foundation_test::solidPNG(1, 1, kTall));
  bundleFile("Images/a.png", foundation_test::solidPNG(1, 1, kPlain));
  writeHomeFile("Documents/text.jpg", pf::Data::fromString("not a picture"));

  const auto cover = cache_->imageForURL("documents://cover.jpg");
  ASSERT_NE(cover, nullptr);
  EXPECT_EQ(cover->pixelWidth(), 3);
  EXPECT_EQ(cover->scale(), 1);  // no scale variant for documents
  EXPECT_EQ(colourOf("documents://sub/c.png"), kTall);
  EXPECT_EQ(colourOf("documents://./sub/c.png"), kTall);

  // In turn: paths that climb out, even after going down into a folder; a missing file; a file
  // that is no picture; addresses that name nothing; a folder; another scheme; the prefix in other
  // letter case; and no prefix at all.
  for (const char* url : {
           "documents://../secret.png",
           "documents://sub/../../secret.png",
           "bundle://../home/secret.png",
           "bundle://Images/../../home/secret.png",
           "documents://missing.png",
           "documents://text.jpg",
           "documents://",
           "bundle://",
           "bundle://Images",
           "http://127.0.0.1/Images/a.png",
           "Bundle://Images/a.png",
           "Images/a.png",
       }) {
    EXPECT_EQ(cache_->imageForURL(url), nullptr) << url;
  }
  // Called directly, the loader still refuses the other prefix.
  EXPECT_EQ(cache_->loadImageFromDocuments("bundle://Images/a.png"), nullptr);
}

TEST_F(URLCacheTest, TheDataStoreKeepsOneFilePerPlainKey) {
  const std::string folder = home() + "/tmp/reader/DiskCache";
  EXPECT_EQ(cache_->cachePath(), folder);
  bool isDirectory = false;
  EXPECT_TRUE(pf::FileManager::fileExists(folder, &isDirectory) && isDirectory);

  const pf::Data first = pf::Data::fromString("first");
  EXPECT_FALSE(cache_->hasCacheForKey("k"));
  EXPECT_EQ(cache_->dataForKey("k"), std::nullopt);
  ASSERT_TRUE(cache_->setData_forKey(first, "k"));
  EXPECT_EQ(cache_->cachePathForKey("k"), folder + "/k");
  EXPECT_TRUE(cache_->hasCacheForKey("k"));
  EXPECT_EQ(cache_->dataForKey("k"), first);
  ASSERT_TRUE(cache_->setData_forKey(pf::Data::fromString("second"), "k"));
  EXPECT_EQ(cache_->dataForKey("k"), pf::Data::fromString("second"));

  // Keys that are no plain file name read and write nothing.
  writeHomeFile("tmp/reader/outside", pf::Data::fromString("kept"));
  // "../outside" names the file just written, one level above the store, so both a read and a
  // write that got through would show.
  for (const char* key : {"", ".", "..", "../outside", "a/b", "/etc/passwd"}) {
    EXPECT_FALSE(cache_->setData_forKey(first, key)) << key;
    EXPECT_FALSE(cache_->hasCacheForKey(key)) << key;
    EXPECT_EQ(cache_->dataForKey(key), std::nullopt) << key;
    EXPECT_EQ(cache_->cachePathForKey(key), "") << key;
  }
  EXPECT_EQ(pf::Data::contentsOfFile(home() + "/tmp/reader/outside"), pf::Data::fromString("kept"));
  // Only "k" is left: no refused key made a file, and the atomic writes left no temporary one.
  EXPECT_EQ(pf::FileManager::contentsOfDirectory(folder), std::vector<std::string>{"k"});

  cache_->removeAll();
  EXPECT_TRUE(pf::FileManager::fileExists(folder, &isDirectory) && isDirectory);
  EXPECT_EQ(pf::FileManager::contentsOfDirectory(folder), std::vector<std::string>{});
  EXPECT_FALSE(cache_->hasCacheForKey("k"));
}

TEST_F(URLCacheTest, WithoutAHomeNothingIsStored) {
  pf::Sandbox::setHome("");
  // A new cache is needed, because cache_ took its path while there was a home.
  const auto homeless = pf::make<QVURLCache>();
  EXPECT_EQ(homeless->cachePath(), "");
  EXPECT_FALSE(homeless->setData_forKey(pf::Data::fromString("x"), "k"));
  EXPECT_FALSE(homeless->hasCacheForKey("k"));
  homeless->removeAll();
  // A relative "reader" would mean that an empty root had led into the working folder.
  EXPECT_FALSE(pf::FileManager::fileExists("reader"));
}

TEST_F(URLCacheTest, TheSharedCacheIsMadeOnce) {
  const auto shared = QVURLCache::sharedCache();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared, QVURLCache::sharedCache());
  EXPECT_EQ(shared->cachePath(), home() + "/tmp/reader/DiskCache");
  // A reset (as between tests) makes a new one for the home of that time.
  pf::Singleton::reset(QVURLCache::kSharedName);
  pf::Sandbox::setHome(scratch() + "/other");
  const auto next = QVURLCache::sharedCache();
  // The old object is still held by shared, so the new one cannot have the same address by chance.
  EXPECT_NE(next, shared);
  EXPECT_EQ(next->cachePath(), scratch() + "/other/tmp/reader/DiskCache");
  bool isFolder = false;
  EXPECT_TRUE(pf::FileManager::fileExists(next->cachePath(), &isFolder));
  EXPECT_TRUE(isFolder);
}

}  // namespace
