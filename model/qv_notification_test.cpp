/*
 * Checks how message records are filled from reply entries, how their parameter text is parsed,
 * and what a record keeps once stored. The first two tests run tables of cases, and the parser's
 * rejected pairs are counted through the captured log. The last test sends a record through the
 * database and compares what comes back.
 */
#include "model/qv_notification.h"

#include <gtest/gtest.h>

#include "model/model_classes.h"
#include "model/qv_database_manager.h"
#include "platform/core/class_registry.h"
#include "platform/testing/platform_test.h"

namespace {

class NotificationRecordTest : public pf::testing::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    registerModelClasses();
  }
  static pf::Ref<QVNotification> fromParameter(const pf::Value& parameter) {
    pf::Dictionary info{{"id", 1}};
    // A nil value leaves the key out, so the record is built as from an entry without it.
    if (!parameter.isNil()) info.set("parameter", parameter);
    return QVNotification::notificationWithInfo(info);
  }
  size_t formatErrors() const {
    size_t n = 0;
    for (const auto& line : logs()) n += line.find("parameter 格式错误") != std::string::npos ? 1 : 0;
    return n;
  }
};

TEST_F(NotificationRecordTest, ParameterTexts) {
  struct Case {
    pf::Value text;
    pf::Dictionary expected;
    size_t errors;
  };
  // In "a~1,,b" both the empty part and "b" lack a "~", hence two errors. Spaces around keys and
  // values are kept.
  const Case cases[] = {
      {pf::String("a~1,b~2,a~3"), pf::Dictionary{{"a", "3"}, {"b", "2"}}, 0},
      {pf::String("a~1,,b"), pf::Dictionary{{"a", "1"}}, 2},
      {pf::String("a~b~c"), pf::Dictionary{}, 1},
      {pf::String("productId~42,name~X"), pf::Dictionary{{"productId", "42"}, {"name", "X"}}, 0},
      {pf::String(" k ~ v "), pf::Dictionary{{" k ", " v "}}, 0},
      {pf::String(""), pf::Dictionary{}, 0},
      {pf::Value(), pf::Dictionary{}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.description());
    // The count runs over the whole log, so only its growth during this case is compared.
    const size_t before = formatErrors();
    EXPECT_EQ(pf::Value(fromParameter(c.text)->parameters()), pf::Value(c.expected));
    EXPECT_EQ(formatErrors() - before, c.errors);
  }
}

TEST_F(NotificationRecordTest, FieldsFromAReplyEntry) {
  struct Case {
    const char* what;
    pf::Dictionary info;
    std::string id;
    int64_t time;
    std::string date;
    char status;
  };
  // 2014-03-09 23:59:59 in the harness's time zone, and a second later.
  const int64_t lastSecond = 1394380799;
  // 1394380800 is 16:00 UTC on 9 March, midnight at UTC+8, so the day turns between the first two
  // cases. 9007199254740993 is 2^53 + 1, which a double can't hold: an id converted through one
  // would change. Status 256 has a zero low byte, so narrowing it to an 8-bit char would give 0,
  // unread.
  const Case cases[] = {
      {"number id", {{"id", 42}, {"createdTime", lastSecond}, {"status", 0}}, "42", lastSecond, "2014-03-09", 0},
      {"text id", {{"id", "9007199254740993"}, {"createdTime", lastSecond + 1}, {"status", 1}},
       "9007199254740993", lastSecond + 1, "2014-03-10", 1},
      {"time as text", {{"id", -5}, {"createdTime", "1394380800"}}, "-5", lastSecond + 1, "2014-03-10", 0},
      {"no id, no time", {{"title", "t"}}, "0", 0, "1970-01-01", 0},
      {"id no number", {{"id", "abc"}, {"status", 256}}, "0", 0, "1970-01-01", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto record = QVNotification::notificationWithInfo(c.info);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->iNotificationId().utf8(), c.id);
    EXPECT_EQ(record->iTime(), c.time);
    EXPECT_EQ(record->iDate().utf8(), c.date);
    EXPECT_EQ(record->iStatus(), c.status);
    // The entry's id goes to iNotificationId, not to the row key.
    EXPECT_EQ(record->_id(), 0);
  }
}

TEST_F(NotificationRecordTest, PersonalRecordsCarryTheirInfoAndEqualByIdAlone) {
  auto person = QVPersonNotification::notificationWithInfo(
      pf::Dictionary{{"id", 7}, {"title", "书评有回复"}, {"type", 9}, {"info", "详细"}, {"parameter", "bookReviewId~3"}});
  ASSERT_NE(person, nullptr);
  EXPECT_EQ(person->iDetailInfo().utf8(), "详细");
  EXPECT_EQ(person->iType(), 9u);
  EXPECT_EQ(person->iTitle().utf8(), "书评有回复");
  // The number 7 and the text "7" both become the id "7", so the records are equal though their
  // titles and classes differ.
  auto other = QVNotification::notificationWithInfo(pf::Dictionary{{"id", "7"}, {"title", "else"}});
  EXPECT_TRUE(person->isEqual(*other));
  EXPECT_FALSE(person->isEqual(*QVNotification::notificationWithInfo(pf::Dictionary{{"id", 8}})));
}

TEST_F(NotificationRecordTest, TheParameterTextIsNoColumn) {
  auto manager = QVDatabaseManager::defaultManager();
  ASSERT_TRUE(manager->createNotificationTable());
  auto record = QVNotification::notificationWithInfo(
      pf::Dictionary{{"id", 5}, {"title", "新书"}, {"type", 2}, {"parameter", "productId~10001"}});
  EXPECT_EQ(record->parameters().get("productId").stringValue().utf8(), "10001");
  ASSERT_TRUE(manager->insertNotificationToTable(record));
  // The record is the first in the new table, so its row key is 1.
  auto stored = pf::cast<QVNotification>(manager->getModelWithModelClass_modelId(*pf::classFor<QVNotification>(), 1));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->iNotificationId().utf8(), "5");
  EXPECT_EQ(stored->iType(), 2u);
  // iParameter_ isn't a registered property, so the row carries nothing to parse.
  EXPECT_TRUE(stored->parameters().isEmpty());
  EXPECT_EQ(QVNotification::getTableName(), "Notifications");
  EXPECT_EQ(QVNotification::getPrimaryKey(), "_id");
}

}  // namespace
