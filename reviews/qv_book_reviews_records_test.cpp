// The community's records filled from reply elements: starting values,
// conversions, the two "id" mappings and the nested records; archived and
// copied whole.
#include "reviews/qv_book_reviews_records.h"

#include <gtest/gtest.h>

#include "platform/core/json.h"
#include "platform/core/keyed_archiver.h"
#include "platform/testing/platform_test.h"
#include "reviews/reviews_classes.h"

namespace {

// Text that does not parse is recorded as a failure and yields nil, so the caller carries on with
// an empty value.
pf::Value json(std::string_view text) {
  std::optional<pf::Value> value = pf::jsonParse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(pf::Value());
}

// Creates the record through its registered name, so the registration is tested along with the
// class. It returns null for an unknown class or a refused dictionary, and callers must ASSERT the
// result before using it.
pf::Ref<QVObject> record(const std::string& className, std::string_view element) {
  const pf::ClassInfo* cls = QVObjectClassNamed(className);
  EXPECT_NE(cls, nullptr) << className;
  // EXPECT_NE records the failure but does not stop, so null has to be caught before create() is
  // called.
  if (cls == nullptr) return nullptr;
  auto made = pf::cast<QVObject>(cls->create());
  if (!made || !made->initWithDictionary(json(element))) return nullptr;
  return made;
}

class BookReviewsRecordsTest : public pf::testing::PlatformTest {
 protected:
  void SetUp() override {
    // This runs before each test, and record() finds no class until the registration is done.
    // registerReviewsClasses therefore has to bear repeated calls in one process.
    PlatformTest::SetUp();
    registerReviewsClasses();
  }
};

// Each row fills a fresh record from one element, reads a single value back and compares it, so a
// new rule needs just another row.
TEST_F(BookReviewsRecordsTest, ElementsFillTheirRecords) {
  struct Case {
    const char* what;
    const char* className;
    const char* element;
    // Made of property names, not reply keys: "id" is read back as "db_id". A dot steps into a
    // nested record.
    const char* keyPath;
    pf::Value expected;  // nil: the field stays empty
  };
  // Rows with an absent or null key pin the starting values, "" and 0. Rows with the other type
  // pin the conversions, "123" to 123 and 42 to "42". A nested record has no such starting value:
  // null or a plain 1 leaves it nil.
  const Case cases[] = {
      {"a missing title is the empty text", "QVBookReviewsHot", "{}", "title", pf::Value("")},
      {"a missing count is 0", "QVBookReviewsHot", "{}", "replyCount", pf::Value(0)},
      {"a null leaves the starting value", "QVBookReviewsHot", R"({"comment": null})", "comment",
       pf::Value("")},
      {"a number given as text", "QVBookReviewsHot", R"({"reviewId": "123"})", "reviewId",
       pf::Value(123)},
      {"a text given as a number", "QVBookReviewsHot", R"({"comment": 42})", "comment",
       pf::Value("42")},
      {"\"id\" fills db_id", "QVBookReviewsHot", R"({"id": 7})", "db_id", pf::Value(7)},
      {"\"id\" leaves reviewId alone", "QVBookReviewsHot", R"({"id": 7})", "reviewId", pf::Value(0)},
      {"subclasses map \"id\" too", "QVBookReviewsCelebrity", R"({"id": 5, "custNickName": "名家"})",
       "db_id", pf::Value(5)},
      {"a celebrity's own field", "QVBookReviewsCelebrity", R"({"custNickName": "名家"})",
       "custNickName", pf::Value("名家")},
      {"a reply's \"id\" fills replyId", "QVBookReviewsReply", R"({"id": 9, "reviewId": 3})",
       "replyId", pf::Value(9)},
      {"the nested praise state", "QVBookReviewsHot", R"({"mobileIsPriase": {"priase": 1}})",
       "mobileIsPriase.priase", pf::Value(1)},
      {"a null praise state stays empty", "QVBookReviewsHot", R"({"mobileIsPriase": null})",
       "mobileIsPriase", pf::Value()},
      {"a praise state that is no object stays empty", "QVBookReviewsCelebrity",
       R"({"mobileIsPriase": 1})", "mobileIsPriase", pf::Value()},
      {"the main category's code", "QVBookReviewsEBook",
       R"({"mainCategory": {"code": "c1", "count": "3", "name": "国学"}})", "mainCategory.code",
       pf::Value("c1")},
      {"the main category's count", "QVBookReviewsEBook",
       R"({"mainCategory": {"code": "c1", "count": "3", "name": "国学"}})", "mainCategory.count",
       pf::Value(3)},
      {"the more-reviews book has the category too", "QVBookReviewsMoreBookInfo",
       R"({"mainCategory": {"name": "国学"}, "BookType": 2})", "mainCategory.name",
       pf::Value("国学")},
      {"BookType keeps its capital", "QVBookReviewsMoreBookInfo", R"({"BookType": 2})", "BookType",
       pf::Value(2)},
      {"a search result's isEbook is a text", "QVBookReviewsSearchResult", R"({"isEbook": 98})",
       "isEbook", pf::Value("98")},
      {"the detail's star flag", "QVBookReivewsDetail", R"({"isStar": "1", "praised": true})",
       "isStar", pf::Value(1)},
      {"a praiser", "QVBookReviewsPraise", R"({"custId": 100002, "reviewId": 4})", "custId",
       pf::Value(100002)},
      {"a suggested word", "QVBookReviewsSearchWord", R"({"name": "论语", "count": 12})", "name",
       pf::Value("论语")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto filled = record(c.className, c.element);
    // A null record ends the whole test here, so the rows after it are not run.
    ASSERT_TRUE(filled);
    const pf::Value value = filled->valueForKeyPath(c.keyPath);
    EXPECT_TRUE(value.isEqual(c.expected)) << value.description();
    // Besides being equal, both values must be text or both must be something else. The exact kind
    // of number is left open.
    EXPECT_EQ(value.kind() == pf::Value::Kind::String, c.expected.kind() == pf::Value::Kind::String)
        << value.description();
  }
}

TEST_F(BookReviewsRecordsTest, ExportWritesTheMappedKeysBack) {
  // "id" and reviewId get different values, 7 and 70, so that mixing up the two keys would show.
  auto review = record("QVBookReviewsHot", R"({"id": 7, "reviewId": 70, "mobileIsPriase": {"priase": 0}})");
  ASSERT_TRUE(review);
  const pf::Dictionary exported = review->toDictionary();
  EXPECT_EQ(exported.get("id"), pf::Value(7));
  // The value has to move to "id", not appear under both names.
  EXPECT_TRUE(exported.get("db_id").isNil());
  EXPECT_EQ(exported.get("reviewId"), pf::Value(70));
  // A nested record is exported as a dictionary of its own. This is an ASSERT because the next
  // line dereferences the pointer.
  ASSERT_NE(exported.get("mobileIsPriase").dictionary(), nullptr);
  EXPECT_EQ(exported.get("mobileIsPriase").dictionary()->get("priase"), pf::Value(0));

  // Replies have their own pair of name overrides, so the mapping is checked for them separately.
  auto reply = record("QVBookReviewsReply", R"({"id": 9})");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->toDictionary().get("id"), pf::Value(9));
  EXPECT_TRUE(reply->toDictionary().get("replyId").isNil());
}

TEST_F(BookReviewsRecordsTest, ArchiveAndCopyKeepEveryField) {
  // Together the samples cover a mapped "id", nested records, inherited fields, a fraction (2.5)
  // and a timestamp too large for 32 bits.
  const struct {
    const char* className;
    const char* element;
  } samples[] = {
      {"QVBookReviewsCelebrity",
       R"({"id": 7, "reviewId": 70, "title": "读后", "priase": 1, "mobileIsPriase": {"priase": 0},
           "custNickName": "名家", "timeStamp": 1393632000000})"},
      {"QVBookReviewsMoreBookInfo",
       R"({"bookName": "论语", "price": 2.5, "mainCategory": {"code": "c1", "count": 3, "name": "国学"}})"},
      {"QVBookReviewsReply", R"({"id": 9, "replyContent": "同感", "display_floor": 2})"},
  };
  for (const auto& sample : samples) {
    SCOPED_TRACE(sample.className);
    auto original = record(sample.className, sample.element);
    ASSERT_TRUE(original);
    // Taken once, before either round trip, and used as the yardstick for both the restored and
    // the copied record.
    const pf::Value exported(original->toDictionary());

    std::optional<pf::Data> archive = pf::KeyedArchiver::archivedDataWithRootObject(original);
    ASSERT_TRUE(archive.has_value());
    auto restored = pf::KeyedUnarchiver::unarchiveObjectWithData(*archive).object<QVObject>();
    ASSERT_TRUE(restored);
    // Equal dictionaries would not prove the class: QVBookReviewsMoreBookInfo registers nothing
    // beyond QVBookReviewsEBook, so a record restored as the base could export the same content.
    EXPECT_EQ(restored->className(), sample.className);
    EXPECT_EQ(pf::Value(restored->toDictionary()), exported);

    auto copied = original->copy();
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->className(), sample.className);
    EXPECT_EQ(pf::Value(copied->toDictionary()), exported);
  }
  // A copy's nested record is its own.
  auto review = pf::cast<QVBookReviewsHot>(
      record("QVBookReviewsHot", R"({"mobileIsPriase": {"priase": 1}})"));
  ASSERT_TRUE(review);
  auto copied = pf::cast<QVBookReviewsHot>(review->copy());
  ASSERT_TRUE(copied);
  // Only the copy's flag is set to 0. If both reviews shared one nested record, the original would
  // read 0 below instead of 1.
  copied->mobileIsPriase_.object<QVBookReviewsPraiseAttri>()->priase_ = pf::Value(0);
  EXPECT_EQ(review->valueForKeyPath("mobileIsPriase.priase"), pf::Value(1));
}

}  // namespace
