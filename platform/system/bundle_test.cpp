/*
 * Checks which folder the main bundle takes and what can be looked up in it. Each test builds its
 * folders under a temporary root, points the bundle there through the environment or
 * setMainBundlePath(), and fetches mainBundle() again, since a bundle already fetched keeps its
 * folder. Both settings belong to the whole process, so TearDown undoes them before deleting the
 * root.
 */
#include "platform/system/bundle.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/core/plist.h"
#include "platform/system/file_manager.h"

namespace pf {
namespace {

class BundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp() writes the generated name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/pf-bundle-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    Bundle::setMainBundlePath("");
    unsetenv("QV_RESOURCES");
    std::filesystem::remove_all(root_);
  }
  std::string root_;
};

TEST_F(BundleTest, FindsTheRepositoryResourcesOrTheChosenFolder) {
  // A value inherited from the shell would otherwise take the place of the repository's folder.
  unsetenv("QV_RESOURCES");
  const auto shipped = Bundle::mainBundle();
  EXPECT_EQ(shipped->resourcePath(), QV_SOURCE_DIR "/resources");
  EXPECT_EQ(shipped->pathForResource("style", "css"), QV_SOURCE_DIR "/resources/style.css");
  EXPECT_EQ(shipped->pathForResource("style.css", ""), QV_SOURCE_DIR "/resources/style.css");
  EXPECT_EQ(shipped->bundleIdentifier(), Bundle::kBundleIdentifier);
  EXPECT_EQ(shipped->objectForInfoDictionaryKey("CFBundleVersion").stringValue(),
            Bundle::kBundleVersion);

  ASSERT_TRUE(FileManager::createDirectory(root_ + "/env/books", true));
  ASSERT_TRUE(Data::fromString("b").writeToFile(root_ + "/env/books/free.epub"));
  setenv("QV_RESOURCES", (root_ + "/env").c_str(), 1);
  const auto fromEnvironment = Bundle::mainBundle();
  EXPECT_EQ(fromEnvironment->resourcePath(), root_ + "/env");
  EXPECT_EQ(fromEnvironment->pathForResource("free", "epub", "books"),
            root_ + "/env/books/free.epub");
  // The chosen folder replaces the shipped one entirely; a file missing there is not looked for in
  // the repository.
  EXPECT_EQ(fromEnvironment->pathForResource("style", "css"), "");

  // This folder is never created: the setting is taken as given, and QV_RESOURCES, still set, is
  // passed over.
  Bundle::setMainBundlePath(root_ + "/test");  // a test's own folder wins
  EXPECT_EQ(Bundle::mainBundle()->resourcePath(), root_ + "/test");
}

TEST_F(BundleTest, InfoPlistAddsKeysAndLookupsStayInside) {
  ASSERT_TRUE(FileManager::createDirectory(root_ + "/res/sub", true));
  ASSERT_TRUE(plist::writeToFile(Dictionary{{"CFBundleVersion", "7.7"}, {"Extra", 3}},
                                 root_ + "/res/Info.plist"));
  // The file really exists two levels above res/sub, so the first lookup below must fail because
  // of its path and not because nothing is there.
  ASSERT_TRUE(Data::fromString("s").writeToFile(root_ + "/secret.txt"));
  Bundle::setMainBundlePath(root_ + "/res/sub");
  EXPECT_EQ(Bundle::mainBundle()->pathForResource("../../secret", "txt"), "");
  EXPECT_EQ(Bundle::mainBundle()->pathForResource("secret", "txt", ".."), "");
  EXPECT_EQ(Bundle::mainBundle()->pathForResource(root_ + "/secret", "txt"), "");
  EXPECT_EQ(Bundle::mainBundle()->pathForResource("", ""), "");

  Bundle::setMainBundlePath(root_ + "/res");
  const auto bundle = Bundle::mainBundle();
  EXPECT_EQ(bundle->objectForInfoDictionaryKey("CFBundleVersion").stringValue(), "7.7");
  EXPECT_EQ(bundle->objectForInfoDictionaryKey("Extra").intValue(), 3);
  // Info.plist has no identifier, so the built-in one remains beside the overridden version.
  EXPECT_EQ(bundle->bundleIdentifier(), Bundle::kBundleIdentifier);
  bundle->infoDictionary().set("CFBundleVersion", "changed");  // a copy
  EXPECT_EQ(bundle->objectForInfoDictionaryKey("CFBundleVersion").stringValue(), "7.7");
  EXPECT_EQ(bundle->pathForResource("sub", ""), "");  // a folder is not a resource file
}

}  // namespace
}  // namespace pf
