/*
 * Checks that extended attributes survive replacing, moving and copying, and disappear with their
 * item, both on the file itself and in the fallback store. The parameterised fixture runs each of
 * its tests twice, with the store forced off and on, and expects the same answers from both. SetUp
 * points the sandbox home into a fresh temporary folder before anything is stored, so the store
 * lives and dies with that folder. The last test stands apart from the fixture, because it damages
 * a store entry by hand and needs the store forced on.
 */
#include "platform/system/extended_attributes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/system/file_manager.h"
#include "platform/system/sandbox.h"

namespace pf {
namespace {

class ExtendedAttributesTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this buffer, so it has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/pf-xattr-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    Sandbox::setHome(root_ + "/home");
    FileManager::setExtendedAttributeFallbackForced(GetParam());
    files_ = root_ + "/files";
    ASSERT_TRUE(FileManager::createDirectory(files_, true));
  }
  // The forced fallback and the home are process-wide settings, so they are reset here or the next
  // test would start with them.
  void TearDown() override {
    FileManager::setExtendedAttributeFallbackForced(false);
    Sandbox::resetHome();
    std::filesystem::remove_all(root_);
  }
  // Uses EXPECT because gtest's ASSERT macros can only be used in functions returning void.
  std::string file(const std::string& name, const std::string& bytes = "x") {
    const std::string path = files_ + "/" + name;
    EXPECT_TRUE(Data::fromString(bytes).writeToFile(path));
    return path;
  }
  // A store folder that was never created counts as empty, which is the normal case when the
  // fallback is not forced.
  bool storeIsUsed() {
    return !FileManager::contentsOfDirectory(Sandbox::libraryPath() + "/ExtendedAttributes")
                .value_or(std::vector<std::string>())
                .empty();
  }
  std::string root_;
  std::string files_;
};

TEST_P(ExtendedAttributesTest, KeepsReplacesAndRemovesValues) {
  const std::string book = file("book.txt");
  EXPECT_FALSE(FileManager::extendedAttribute(book, "importType").has_value());
  EXPECT_TRUE(FileManager::setExtendedAttribute(book, "importType", Data::fromString("itunes")));
  EXPECT_TRUE(FileManager::setExtendedAttribute(book, "importType", Data::fromString("wifiImport")));
  EXPECT_TRUE(FileManager::setExtendedAttribute(book, "empty", Data()));
  EXPECT_EQ(FileManager::extendedAttribute(book, "importType"), Data::fromString("wifiImport"));
  // An empty value is still a value: the result must hold an empty Data, unlike the nullopt of a
  // missing attribute.
  EXPECT_EQ(FileManager::extendedAttribute(book, "empty"), Data());
  EXPECT_EQ(FileManager::extendedAttributeNames(book),
            (std::vector<std::string>{"empty", "importType"}));
  // Where the values went: beside nothing, into the store only when forced.
  EXPECT_EQ(FileManager::contentsOfDirectory(files_), (std::vector<std::string>{"book.txt"}));
  // The unforced run passes only where the file system under /tmp accepts user attributes;
  // otherwise the values would land in the store.
  EXPECT_EQ(storeIsUsed(), GetParam());

  EXPECT_TRUE(FileManager::removeExtendedAttribute(book, "empty"));
  EXPECT_FALSE(FileManager::removeExtendedAttribute(book, "empty"));
  EXPECT_EQ(FileManager::extendedAttributeNames(book), (std::vector<std::string>{"importType"}));

  // Refused: no item, no name, an oversized value.
  EXPECT_FALSE(FileManager::setExtendedAttribute(files_ + "/none", "a", Data::fromString("1")));
  EXPECT_FALSE(FileManager::setExtendedAttribute(book, "", Data::fromString("1")));
  // One byte past the limit: 64 * 1024 + 1 = 65537 bytes.
  EXPECT_FALSE(FileManager::setExtendedAttribute(
      book, "big", Data(std::vector<uint8_t>(FileManager::kMaxExtendedAttributeLength + 1))));
  EXPECT_FALSE(FileManager::extendedAttribute(files_ + "/none", "importType").has_value());
}

TEST_P(ExtendedAttributesTest, MovesAndCopiesCarryTheAttributes) {
  const std::string book = file("book.txt");
  ASSERT_TRUE(FileManager::setExtendedAttribute(book, "importType", Data::fromString("wifi")));
  // The exclusion mark is itself an extended attribute, so it shows whether a folder's own
  // attributes travel as well as those of the file inside it.
  ASSERT_TRUE(FileManager::setExcludedFromBackup(files_, true));

  ASSERT_TRUE(FileManager::moveItem(book, files_ + "/moved.txt"));
  EXPECT_EQ(FileManager::extendedAttribute(files_ + "/moved.txt", "importType"),
            Data::fromString("wifi"));
  ASSERT_TRUE(FileManager::moveItem(files_, root_ + "/renamed"));
  EXPECT_TRUE(FileManager::isExcludedFromBackup(root_ + "/renamed"));

  // The copies have new inodes, so nothing carries over by itself; the attributes must be copied
  // for the top folder and for the file in it.
  ASSERT_TRUE(FileManager::copyItem(root_ + "/renamed", root_ + "/copy"));
  EXPECT_EQ(FileManager::extendedAttribute(root_ + "/copy/moved.txt", "importType"),
            Data::fromString("wifi"));
  EXPECT_TRUE(FileManager::isExcludedFromBackup(root_ + "/copy"));
  EXPECT_TRUE(FileManager::setExcludedFromBackup(root_ + "/copy", false));
  EXPECT_FALSE(FileManager::isExcludedFromBackup(root_ + "/copy"));
  // Clearing the mark on the copy must not reach the source, so the two may not share an entry.
  EXPECT_TRUE(FileManager::isExcludedFromBackup(root_ + "/renamed"));
}

TEST_P(ExtendedAttributesTest, ARemovedItemLeavesNothingForItsInode) {
  const std::string first = file("first");
  ASSERT_TRUE(FileManager::setExtendedAttribute(first, "importType", Data::fromString("wifi")));
  // Removes the parent folder, not the file, so the cleanup has to reach items below the given
  // path.
  ASSERT_TRUE(FileManager::removeItem(files_));
  EXPECT_FALSE(storeIsUsed());
  // Files made now may well get the old inode; none may inherit the value.
  ASSERT_TRUE(FileManager::createDirectory(files_, true));
  for (int i = 0; i < 8; ++i) {
    const std::string next = file("next" + std::to_string(i));
    EXPECT_TRUE(FileManager::extendedAttributeNames(next).empty()) << next;
  }
}

INSTANTIATE_TEST_SUITE_P(OnTheFileAndInTheStore, ExtendedAttributesTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Store" : "File"; });

TEST(ExtendedAttributeStoreTest, AStaleOrDamagedEntryIsDropped) {
  char pattern[] = "/tmp/pf-xattr-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string root = pattern;
  Sandbox::setHome(root + "/home");
  FileManager::setExtendedAttributeFallbackForced(true);
  const std::string path = root + "/book";
  ASSERT_TRUE(Data::fromString("x").writeToFile(path));
  ASSERT_TRUE(FileManager::setExtendedAttribute(path, "a", Data::fromString("1")));
  const std::string store = Sandbox::libraryPath() + "/ExtendedAttributes";
  const auto entries = FileManager::contentsOfDirectory(store);
  ASSERT_EQ(entries->size(), 1u);
  // Overwrites the only entry with bytes the store cannot read as its own; the next lookup must
  // report the attribute missing and delete the entry.
  ASSERT_TRUE(Data::fromString("not a list").writeToFile(store + "/" + entries->front()));
  EXPECT_FALSE(FileManager::extendedAttribute(path, "a").has_value());
  EXPECT_TRUE(FileManager::contentsOfDirectory(store)->empty());
  // Dropping the bad entry must leave the item able to take new attributes.
  EXPECT_TRUE(FileManager::setExtendedAttribute(path, "b", Data::fromString("2")));
  EXPECT_EQ(FileManager::extendedAttribute(path, "b"), Data::fromString("2"));
  FileManager::setExtendedAttributeFallbackForced(false);
  Sandbox::resetHome();
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace pf
