/*
 * Checks the first-start pass against a temporary package and a fresh shelf database. Most tests
 * put files and a list into the package, run the pass, then compare the rows, the categories and
 * the copied files with what the list asked for. Several run it a second time to show that the
 * first-use flag, and not some leftover file, is what stops it. One test leaves the package alone
 * and so reads the shipped list.
 */
#include "bookshelf/import/qv_shelf_preset_books.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/qv_sandbox.h"
#include "foundation/qv_utility.h"
#include "model/model_classes.h"
#include "model/qv_database_manager.h"
#include "model/qv_ebook_group.h"
#include "platform/system/user_defaults.h"
#include "platform/testing/platform_test.h"

namespace {

namespace fs = std::filesystem;
using pf::Ref;

class PresetBooksTest : public pf::testing::PlatformTest {
 protected:
  // The tables must exist before the pass, which looks up categories and inserts rows through this
  // same shared manager.
  void SetUp() override {
    PlatformTest::SetUp();
    registerModelClasses();
    db_ = QVDatabaseManager::defaultManager();
    db_->createAllBookShelfTables();
    db_->createAllBookShelfTriggers();
  }

  // Builds one list entry whose name, cover and key are derived from the id: id "1" gives "书1",
  // "covers/c1.png" and "key1". The folder in the cover path is there to show that the pass strips
  // it.
  static pf::Value entry(const std::string& id, const std::string& category, const std::string& src) {
    return pf::Dictionary{{"ProductID", pf::String(id)},       {"BookName", pf::String("书" + id)},
                          {"BookAuthor", pf::String("作者")},   {"BookPress", pf::String("出版社")},
                          {"BookType", pf::String("1")},       {"BookPTime", pf::String("2014-01-01")},
                          {"BookCover", pf::String("covers/c" + id + ".png")},
                          {"BookKey", pf::String("key" + id)}, {"BookCategory", pf::String(category)},
                          {"BookSrc", pf::String(src)}};
  }
  void list(std::initializer_list<pf::Value> entries) {
    bundlePlist("bookshelflistnew.plist", pf::Dictionary{{"books", pf::Array(entries)}});
  }
  std::vector<Ref<QVEBook>> books() { return db_->getAllEBooks().value_or(std::vector<Ref<QVEBook>>{}); }
  // Returns null when no row has the id, so a caller asserts on the row or on the row count before
  // using the result.
  Ref<QVEBook> book(const std::string& id) {
    for (const auto& b : books()) {
      if (b->bookId().utf8() == id) return b;
    }
    return nullptr;
  }
  // Sorted by UTF-8 bytes so that comparisons do not depend on the order of the database: "小说"
  // (E5...) comes before "经典" (E7...).
  std::vector<std::string> categories() {
    std::vector<std::string> names;
    for (const auto& c : db_->getAllEBooksCategory().value_or(std::vector<Ref<QVEBookCategory>>{})) {
      names.push_back(c->CategoryName().utf8());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // Makes the category when it is missing, so calling this before categories() would change what
  // that returns.
  static int categoryId(const std::string& name) {
    return QVDatabaseManager::defaultManager()->getCategoryIdIfOrNotExistByName(name);
  }
  std::string stored(const std::string& name) const {
    return QVSandbox::qvCorporationBooksDirectory() + "/" + name;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  Ref<QVDatabaseManager> db_;
  QVShelfPresetBooks presets_;
};

TEST_F(PresetBooksTest, TheFirstStartFilesEachBookInItsCategoryOnce) {
  // Made before the pass, so the third book has to join this category rather than get a second one
  // of the same name.
  const int existing = categoryId("经典");
  bundleFile("a.epub", "book a");
  bundleFile("b.epub", "book b");
  bundleFile("c.epub", "book c");
  list({entry("1", "小说", "a.epub"), entry("2", "小说", "b.epub"), entry("3", "经典", "c.epub")});
  presets_.parsePresetBooks();
  EXPECT_TRUE(pf::UserDefaults::standardUserDefaults()->boolForKey(QVPresetBooks::kFirstUseKey));
  // Compared before any categoryId("小说") call below, which would create the category itself and
  // hide a pass that had not.
  EXPECT_EQ(categories(), (std::vector<std::string>{"小说", "经典"})) << "two books share one new category";
  ASSERT_EQ(books().size(), 3u);
  auto a = book("1");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->categoryId(), categoryId("小说"));
  EXPECT_EQ(book("2")->categoryId(), categoryId("小说"));
  EXPECT_EQ(book("3")->categoryId(), existing);
  EXPECT_EQ(read(stored("a.epub")), "book a");
  const double now = pf::testing::PlatformTest::now().timeIntervalSince1970();
  EXPECT_EQ(a->name().utf8(), "书1");
  EXPECT_EQ(a->author().utf8(), "作者");
  EXPECT_EQ(a->press().utf8(), "出版社");
  EXPECT_EQ(a->type(), 1);
  EXPECT_EQ(a->pTime().utf8(), "2014-01-01");
  EXPECT_EQ(a->cover().utf8(), "c1.png");
  EXPECT_EQ(a->cert().utf8(), "key1");
  EXPECT_EQ(a->importPath().utf8(), "a.epub");
  EXPECT_EQ(a->importType(), QVEBook::kImportTypePreset);
  EXPECT_EQ(a->imported(), 0);
  EXPECT_EQ(a->downloadState(), QVEBook::kDownloadDone);
  EXPECT_EQ(a->isNew(), 1);
  EXPECT_EQ(a->groupId(), -1);
  EXPECT_FLOAT_EQ(a->downloadProgress(), 1.0f);
  for (double t : {a->downloadTime(), a->lastReadTime(), a->operationTime()}) EXPECT_NEAR(t, now, 5);

  // A second start does nothing.
  fs::remove(stored("a.epub"));
  // With the copy removed, its target is free again; a pass that ignored the flag would put the
  // file back.
  presets_.parsePresetBooks();
  EXPECT_EQ(books().size(), 3u);
  EXPECT_FALSE(fs::exists(stored("a.epub")));
}

TEST_F(PresetBooksTest, BooksThatAreSkippedAndWhy) {
  // The pass has not run yet, so the folder is made here for the stream below to have somewhere to
  // write.
  fs::create_directories(QVSandbox::qvCorporationBooksDirectory());
  std::ofstream(stored("there.epub")) << "the reader's own copy";
  bundleFile("there.epub", "the package's copy");
  // The file really is in the package, so entry 3 is skipped for the slash in its name and not for
  // a missing source. The same holds for "../ok.epub", since ok.epub exists too.
  bundleFile("sub/deep.epub", "below the top");
  bundleFile("ok.epub", "fine");
  list({entry("1", "缺失", "missing.epub"), entry("2", "已有", "there.epub"), entry("3", "深处", "sub/deep.epub"),
        entry("4", "上级", "../ok.epub"), entry("5", "", ""), entry("6", "好", "ok.epub")});
  presets_.parsePresetBooks();
  const auto rows = books();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->bookId().utf8(), "6");
  EXPECT_EQ(read(stored("there.epub")), "the reader's own copy");
  // Neither flattened to its last component nor copied with its subfolder.
  EXPECT_FALSE(fs::exists(stored("deep.epub")));
  EXPECT_FALSE(fs::exists(QVSandbox::qvCorporationBooksDirectory() + "/sub"));
  // The category of a skipped book is made all the same.
  EXPECT_EQ(categories(), (std::vector<std::string>{"上级", "好", "已有", "深处", "缺失"}));
}

TEST_F(PresetBooksTest, ACopyErrorFilesNothingAndTheNextStartDoesNotRetry) {
  bundleFile("b.epub", "book b");
  // A link of the package that leads nowhere: the copy fails.
  fs::create_symlink(bundlePath() + "/gone.epub", bundlePath() + "/a.epub");
  // The failing entry comes first, so the row for the second shows that the loop went on after the
  // error.
  list({entry("1", "小说", "a.epub"), entry("2", "小说", "b.epub")});
  presets_.parsePresetBooks();
  EXPECT_TRUE(logsContain(" ---- error = ")) << failureContext();
  ASSERT_EQ(books().size(), 1u) << "the others go on";
  EXPECT_EQ(books()[0]->bookId().utf8(), "2");
  // Asks about the path itself: a plain exists() would follow a dangling link and miss one that
  // had been copied as a link.
  EXPECT_FALSE(fs::exists(fs::symlink_status(stored("a.epub"))));
  // The link now leads to a file, so a retry would succeed and raise the count to 2.
  bundleFile("gone.epub", "now it is there");
  presets_.parsePresetBooks();
  EXPECT_EQ(books().size(), 1u) << "the flag was set before the first book";
}

TEST_F(PresetBooksTest, NoListStillSetsTheFlag) {
  bundleFile("unrelated.txt", "x");  // a bundle of the test's own, without the list
  // With no list the pass has no array to walk and returns early, but the flag is already set by
  // then.
  presets_.parsePresetBooks();
  EXPECT_TRUE(pf::UserDefaults::standardUserDefaults()->boolForKey(QVPresetBooks::kFirstUseKey));
  EXPECT_TRUE(books().empty());
}

TEST_F(PresetBooksTest, TheShippedListPutsTheSampleBookOnTheShelf) {
  presets_.parsePresetBooks();
  const auto rows = books();
  ASSERT_EQ(rows.size(), 1u);
  const auto& b = rows[0];
  EXPECT_EQ(b->importPath().utf8(), "lunyu.epub");
  const fs::path copy = stored("lunyu.epub");
  // The status is taken without following links, so a link in the store-books folder would fail
  // here.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(copy))) << "the file, not the package's link";
  EXPECT_EQ(fs::file_size(copy), fs::file_size(QV_SOURCE_DIR "/resources/books/lunyu.epub"));
  // The row holds just the last component of the cover path, and the picture must be found by that
  // name alone.
  EXPECT_NE(QVUtility::getImage(b->cover().utf8()), nullptr) << b->cover().utf8();
}

}  // namespace
