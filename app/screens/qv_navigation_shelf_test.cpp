/*
 * Checks the answers QVNavigation gives about shelf state, login, favourites, categories and group
 * times. The fixture registers the model classes and creates the tables, and its helpers add shelf
 * and cloud books with just the fields those answers depend on. Table-driven cases cover the state
 * and login rules, while the other tests follow a value through a change and read it back.
 * Favourites and login data live outside the database, so those tests set them directly through
 * QVNavigation and QVGlobal.
 */
#include <gtest/gtest.h>

#include "foundation/qv_global.h"
#include "app/screens/qv_navigation.h"
#include "model/model_classes.h"
#include "model/qv_cloud_book.h"
#include "model/qv_database_manager.h"
#include "model/qv_ebook_group.h"
#include "platform/testing/platform_test.h"

namespace {

class NavigationShelfTest : public pf::testing::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    registerModelClasses();
    manager_ = QVDatabaseManager::defaultManager();
    manager_->createAllBookShelfTables();
  }

  // An ASSERT in a helper returns only from the helper, so callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE to stop the test as well.
  void addShelfBook(const std::string& productId, int32_t type, int32_t downloadState) {
    auto book = QVEBook::buildEbook();
    book->setBookId(productId);
    book->setType(type);
    book->setDownloadState(downloadState);
    ASSERT_TRUE(manager_->insertModelWithWithObject(book));
  }

  void addCloudBook(const std::string& productId, bool borrowed) {
    auto book = pf::make<QVBSCloudBook>();
    book->setBookID(productId);
    // Relation type 1 is what the purchase lookup is expected to find; the borrowed constant leads
    // to the loan lookup.
    book->setRelationType(borrowed ? QVBSCloudBook::kRelationBorrowed : 1);
    ASSERT_TRUE(manager_->insertToDBWithCloudBook(book));
  }

  pf::Ref<QVDatabaseManager> manager_;
};

TEST_F(NavigationShelfTest, ShelfStateByTypeAndDownloadState) {
  struct Case {
    const char* productId;
    int32_t type;
    int32_t downloadState;
    unsigned expected;
  };
  // The rows pair each type with states inside and outside 1 to 3. "bought" in state -1 still
  // answers by type, "borrowed-paused" in state 3 answers downloading despite type 2, and
  // "odd-type" matches no known type.
  const Case shelf[] = {
      {"free", 0, 4, QVNavigation::kShelfStateFree},
      {"nearby", 3, 0, QVNavigation::kShelfStateFree},
      {"bought", 1, -1, QVNavigation::kShelfStateBought},
      {"borrowed", 2, 4, QVNavigation::kShelfStateBorrowed},
      {"borrowed-paused", 2, 3, QVNavigation::kShelfStateDownloading},
      {"bought-started", 1, 1, QVNavigation::kShelfStateDownloading},
      {"free-running", 0, 2, QVNavigation::kShelfStateDownloading},
      {"odd-type", 9, 4, QVNavigation::kShelfStateNone},
  };
  for (const auto& c : shelf) ASSERT_NO_FATAL_FAILURE(addShelfBook(c.productId, c.type, c.downloadState));
  ASSERT_NO_FATAL_FAILURE(addCloudBook("cloud-bought", false));
  ASSERT_NO_FATAL_FAILURE(addCloudBook("cloud-borrowed", true));
  // A shelf copy wins over the cloud tables.
  ASSERT_NO_FATAL_FAILURE(addCloudBook("bought", true));

  // Runs after the cloud rows are in, so "bought", which also has a borrowed cloud record, must
  // still answer bought.
  for (const auto& c : shelf) {
    SCOPED_TRACE(c.productId);
    EXPECT_EQ(QVNavigation::checkBookInBookShelfWithProductId(c.productId), c.expected);
  }
  EXPECT_EQ(QVNavigation::checkBookInBookShelfWithProductId("cloud-bought"),
            QVNavigation::kShelfStateCloudBought);
  EXPECT_EQ(QVNavigation::checkBookInBookShelfWithProductId("cloud-borrowed"),
            QVNavigation::kShelfStateCloudBorrowed);
  // An id in neither the shelf nor the cloud tables falls through every lookup to none.
  EXPECT_EQ(QVNavigation::checkBookInBookShelfWithProductId("nowhere"),
            QVNavigation::kShelfStateNone);
  EXPECT_EQ(QVNavigation::eBookFromBookShelfWithProductId("nowhere"), nullptr);
}

TEST_F(NavigationShelfTest, LoginNeedsTheFlagAndAToken) {
  struct Case {
    bool flag;
    std::optional<std::string> token;
    bool expected;
  };
  // Only the flag together with a non-empty token passes. Empty and missing tokens are separate
  // cases because isLogin tests for each.
  const Case cases[] = {
      {true, "t0k3n", true},
      {true, "", false},
      {true, std::nullopt, false},
      {false, "t0k3n", false},
  };
  for (const auto& c : cases) {
    // A missing token is printed as "(nil)" so a failure can be told apart from the empty-token
    // case.
    SCOPED_TRACE(c.token.value_or("(nil)") + (c.flag ? " flag" : " no flag"));
    QVGlobal::setIsLogin(c.flag);
    QVGlobal::setToken(c.token);
    EXPECT_EQ(QVNavigation::isLogin(), c.expected);
  }
}

TEST_F(NavigationShelfTest, FavouritesOnlyOnceLoaded) {
  // Nothing has been loaded yet, so this add is dropped rather than creating a dictionary.
  QVNavigation::addCollection("p1");
  EXPECT_FALSE(QVNavigation::isCollectionExit("p1"));

  // The "empty" key exists but holds no text, which separates having an entry from being a
  // favourite.
  pf::Dictionary favourites{{"empty", pf::String("")}};
  QVNavigation::setCollectionData(favourites);
  QVNavigation::addCollection("p1");
  EXPECT_TRUE(QVNavigation::isCollectionExit("p1"));
  EXPECT_EQ(favourites.get("p1").description(), "p1");  // the delegate's own dictionary
  EXPECT_FALSE(QVNavigation::isCollectionExit("empty"));
  EXPECT_FALSE(QVNavigation::isCollectionExit("p2"));
  QVNavigation::deleteCollection("p1");
  EXPECT_FALSE(QVNavigation::isCollectionExit("p1"));
}

// A null and an empty name must both leave the default category. A real name gets a category of
// its own, and asking again must return the same id, not make a second one.
TEST_F(NavigationShelfTest, BuiltBookTakesOrMakesItsCategory) {
  auto plain = QVNavigation::buildEBookWithCategoryName(std::nullopt);
  auto unnamed = QVNavigation::buildEBookWithCategoryName(std::string());
  EXPECT_EQ(plain->categoryId(), unnamed->categoryId());
  auto first = QVNavigation::buildEBookWithCategoryName(std::string("小说"));
  auto again = QVNavigation::buildEBookWithCategoryName(std::string("小说"));
  EXPECT_NE(first->categoryId(), plain->categoryId());
  EXPECT_EQ(first->categoryId(), again->categoryId());
  EXPECT_EQ(first->categoryId(), QVNavigation::getCategoryIdIfOrNotExistByName("小说"));
}

TEST_F(NavigationShelfTest, TouchingAGroupMovesItsTime) {
  auto group = pf::make<QVEBookGroup>();
  group->setName("旅行");
  // An old time of 100 seconds after 1970 makes any update to the current time easy to see.
  group->setLastOperaTime(100);
  int64_t rowId = 0;
  ASSERT_TRUE(manager_->insertModelWithWithObject(group, &rowId));
  // -1 means no group, so the stored time must still be 100 when it is read below.
  QVNavigation::updateGroupOperationTimeWithGroupId(-1);
  const pf::ClassInfo* cls = pf::classFor<QVEBookGroup>();
  ASSERT_TRUE(cls);
  // Loads the group from the database on every call, so the checks see the stored time and not the
  // `group` object above, which keeps its 100.
  auto read = [&] {
    return std::dynamic_pointer_cast<QVEBookGroup>(manager_->getModelWithModelClass_modelId(
        *cls, pf::Value(pf::String(std::to_string(rowId)))));
  };
  ASSERT_TRUE(read());
  EXPECT_EQ(read()->lastOperaTime(), 100);
  QVNavigation::updateGroupOperationTimeWithGroupId(static_cast<int>(rowId));
  // Allows 60 seconds between the update and this check, far less than the jump from 100 to the
  // present.
  EXPECT_NEAR(read()->lastOperaTime(), pf::Date::now().timeIntervalSince1970(), 60);
}

}  // namespace
