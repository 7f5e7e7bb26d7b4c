/*
 * Drives the usage log's record store against a click table: dictionaries or ready texts go in
 * through QVNavigation, and stored() reads the table back as texts. The fixture registers the
 * model classes and creates the table before each test. The cases pin what is kept, in which form
 * and order, and that what cannot be stored leaves no row.
 */
#include <gtest/gtest.h>

#include "app/screens/qv_navigation.h"
#include "model/model_classes.h"
#include "model/qv_database_manager.h"
#include "platform/core/json.h"
#include "platform/testing/platform_test.h"

namespace {

class NavigationClicksTest : public pf::testing::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    registerModelClasses();
    QVDatabaseManager::defaultManager()->createQVClickTable();
  }

  // Reads by getAllClickRecords, which first waits for the background queue, so no record is still
  // on its way when rows are counted.
  static std::vector<std::string> stored() {
    std::vector<std::string> out;
    for (const auto& click : QVNavigation::getAllClickRecords()) {
      out.push_back(click->QVClickContent().c_str());
    }
    return out;
  }
};

TEST_F(NavigationClicksTest, DictionaryBecomesOneJsonObjectRow) {
  QVNavigation::saveQVClickDataDic(
      pf::Dictionary{{"action", "open"}, {"operateTime", "1.500000"}, {"count", 3}});
  auto rows = stored();
  ASSERT_EQ(rows.size(), 1u);
  auto parsed = pf::jsonParse(rows[0]);
  ASSERT_TRUE(parsed && parsed->dictionary());
  EXPECT_EQ(parsed->dictionary()->get("action").description(), "open");
  EXPECT_EQ(parsed->dictionary()->get("count").description(), "3");
  // The keys come back in the order they were set, since the expected list is compared element by
  // element.
  EXPECT_EQ(parsed->dictionary()->keys(),
            (std::vector<std::string>{"action", "operateTime", "count"}));
}

TEST_F(NavigationClicksTest, OnlyJsonObjectTextsAreStored) {
  struct Case {
    const char* name;
    std::optional<std::string> content;
    bool kept;
  };
  const Case cases[] = {
      {"object", R"({"action":"share","bookId":"42"})", true},
      {"empty object", "{}", true},
      {"nil", std::nullopt, false},
      {"empty", "", false},
      {"plain text", "clicked", false},
      {"array", R"([{"action":"a"}])", false},
      {"number", "12", false},
      {"truncated object", R"({"action":"a")", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases share one table; without this the row kept by "object" would make the next count 2.
    QVNavigation::removeAllClick();
    QVNavigation::insertClickWithClickContent(c.content);
    auto rows = stored();
    if (c.kept) {
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows[0], *c.content);  // stored as given, not re-encoded
    } else {
      EXPECT_TRUE(rows.empty());
    }
  }
  EXPECT_TRUE(logsContain("not a JSON object"));
}

TEST_F(NavigationClicksTest, NilOrUnencodableDictionaryStoresNothing) {
  QVNavigation::saveQVClickDataDic(std::nullopt);
  // A date has no JSON form, so encoding fails and the record is dropped before the database is
  // touched.
  QVNavigation::saveQVClickDataDic(pf::Dictionary{{"when", pf::Date::now()}});
  EXPECT_TRUE(stored().empty());
}

TEST_F(NavigationClicksTest, RemovingOneKeepsTheOthersInOrder) {
  for (const char* a : {"a", "b", "c"}) {
    QVNavigation::saveQVClickDataDic(pf::Dictionary{{"action", a}});
  }
  auto all = QVNavigation::getAllClickRecords();
  ASSERT_EQ(all.size(), 3u);
  QVNavigation::removeSingleClick(all[1]);
  EXPECT_EQ(stored(), (std::vector<std::string>{R"({"action":"a"})", R"({"action":"c"})"}));
  QVNavigation::removeAllClick();
  EXPECT_TRUE(stored().empty());
}

}  // namespace
