/*
 * Exercises records from filling through export, archiving, copying and key paths, and then the
 * helper's introspection and conversions. Replies are written as JSON text and turned into values
 * by json(), so the tests take the same path as a server reply. QVBook and QVDBBook cover renamed
 * keys and a redeclared property, while TestReview and TestAuthor cover nesting, lists, an untyped
 * field and a scalar. Whole records are mostly compared through toDictionary.
 */
#include "service/qv_object.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/core/json.h"
#include "platform/core/keyed_archiver.h"
#include "service/qv_book.h"
#include "service/qv_server_records.h"
#include "service/service_test_support.h"

namespace {

using service_test::json;
using service_test::ServiceTest;
using service_test::TestAuthor;
using service_test::TestReview;

using QVObjectTest = ServiceTest;

TEST_F(QVObjectTest, InitGivesEmptyTextsAndZeroNumbersOnly) {
  auto book = pf::make<QVDBBook>();
  EXPECT_EQ(book->bookName_, pf::Value(""));
  // Checks the kind as well as the value: the property has to hold an actual text, not nil.
  EXPECT_TRUE(book->bookName_.string() != nullptr);
  EXPECT_EQ(book->productId_, pf::Value(0));
  EXPECT_TRUE(book->productId_.isNumber());
  EXPECT_EQ(book->dbPrice_, pf::Value(0));   // the redeclared price is a number
  EXPECT_TRUE(book->categories_.isNil());    // lists and records start empty
  EXPECT_TRUE(book->mainCategory_.isNil());

  auto review = pf::make<TestReview>();
  EXPECT_EQ(review->note_, pf::Value(""));   // untyped counts as a text
}

TEST_F(QVObjectTest, FillingConvertsTrimsAndSkipsWhatDoesNotFit) {
  struct Case {
    const char* name;
    const char* reply;     // one entry of the reply
    const char* property;  // the property it should reach
    pf::Value expected;
  };
  // Rows that expect "" or 0 show the init default surviving a skipped entry. The others show a
  // conversion: "12.5" is parsed to 12.5, 7 becomes "7", and true passes as a number and is
  // written as "1".
  const Case cases[] = {
      {"id fills productDbId", R"({"id": 42})", "productDbId", pf::Value(42)},
      {"text for a number", R"({"productId": "12.5"})", "productId", pf::Value(12.5)},
      {"number for a text", R"({"bookName": 7})", "bookName", pf::Value("7")},
      {"blanks trimmed", R"({"author": "  Lu Xun \n"})", "author", pf::Value("Lu Xun")},
      {"JSON null skipped", R"({"cover": null})", "cover", pf::Value("")},
      {"list for a number skipped", R"({"honor": [1]})", "honor", pf::Value(0)},
      {"object for a number skipped", R"({"isbn": {"a": 1}})", "isbn", pf::Value(0)},
      {"boolean for a text", R"({"desc": true})", "desc", pf::Value("1")},
      {"unknown key ignored", R"({"nothing": 1, "honor": 3})", "honor", pf::Value(3)},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message, since the loop shares its assertions among the rows.
    SCOPED_TRACE(c.name);
    auto book = QVObject::withDictionary<QVBook>(json(c.reply));
    ASSERT_TRUE(book);
    // Read by property name, not reply key, which is why the first row sends "id" and looks at
    // productDbId.
    EXPECT_EQ(book->valueForKeyPath(c.property), c.expected);
  }
}

TEST_F(QVObjectTest, ExportNamesTheIdAgainAndFillsMissingValues) {
  auto book = QVObject::withDictionary<QVBook>(json(R"({"id": 9, "productId": 123, "bookName": "A"})"));
  // The init default is already "", so nil has to be set explicitly to reach the branch of
  // exportValue that supplies a missing text.
  book->setValueForKeyPath(pf::Value(), "cover");  // a missing text exports as ""
  const pf::Dictionary exported = book->toDictionary();
  EXPECT_EQ(exported.get("id"), pf::Value(9));
  // The property name must not appear beside "id", or the export would carry the same value twice.
  EXPECT_FALSE(exported.contains("productDbId"));
  EXPECT_EQ(exported.get("productId"), pf::Value(123));
  EXPECT_EQ(exported.get("bookName"), pf::Value("A"));
  EXPECT_EQ(exported.get("cover"), pf::Value(""));
  // The number of keys a QVBook exports when its nil lists and records are left out. A new text or
  // number property in the class raises it.
  EXPECT_EQ(exported.count(), 28u);

  // Filled again from its own export, the record comes back the same.
  auto again = QVObject::withDictionary<QVBook>(exported);
  // Holds because the key mapping works in both directions and the exported values already have
  // their declared types, so a second filling changes nothing.
  EXPECT_EQ(pf::Value(again->toDictionary()), pf::Value(exported));
}

TEST_F(QVObjectTest, NestedRecordsAndListsFillAndExport) {
  // One reply mixes fitting and unfitting entries, so a skipped item must not stop the ones after
  // it from being filled.
  auto review = QVObject::withDictionary<TestReview>(json(R"({
      "title": "t", "hits": 5,
      "author": {"name": " Ann ", "level": "3"},
      "replies": [{"name": "Bo"}, "plain", 4, null, [1], {"name": "Cy"}],
      "tags": ["a", 2, {"x": 1}],
      "misc": ["dropped"]})"));
  ASSERT_TRUE(review);
  // The reply says 5, but hits is no object property and initWithDictionary passes over it.
  EXPECT_EQ(review->hits, 0);  // scalars are never filled

  auto author = review->author_.object<TestAuthor>();
  ASSERT_TRUE(author);
  // A nested record goes through the same conversions as the outer one: " Ann " is trimmed and the
  // text "3" becomes the number 3.
  EXPECT_EQ(author->name_, pf::Value("Ann"));
  EXPECT_EQ(author->level_, pf::Value(3));

  const pf::Array* replies = review->replies_.array();
  ASSERT_NE(replies, nullptr);
  // Six items came in; null and the inner list [1] are dropped, leaving two records, "plain" and 4
  // in their original order.
  ASSERT_EQ(replies->count(), 4u);
  EXPECT_EQ(replies->at(0).object<TestAuthor>()->name_, pf::Value("Bo"));
  EXPECT_EQ(replies->at(1), pf::Value("plain"));
  EXPECT_EQ(replies->at(2), pf::Value(4));
  EXPECT_EQ(replies->at(3).object<TestAuthor>()->name_, pf::Value("Cy"));
  // A text element class takes texts and numbers and drops records.
  EXPECT_EQ(review->tags_, pf::Value(pf::Array{"a", 2}));
  // Without an element class a list property becomes empty.
  EXPECT_EQ(review->misc_, pf::Value(pf::Array()));

  const pf::Dictionary exported = review->toDictionary();
  EXPECT_EQ(exported.get("author"), json(R"({"name": "Ann", "level": 3})"));
  // The replies gave no level, so the 0 comes from the init defaults of the nested records.
  EXPECT_EQ(exported.get("replies"),
            json(R"([{"name": "Bo", "level": 0}, "plain", 4, {"name": "Cy", "level": 0}])"));
  EXPECT_FALSE(exported.contains("hits"));
}

TEST_F(QVObjectTest, NestedRecordOfAnUndeclaredClassIsSkipped) {
  // "replies" names TestAuthor, which is not the declared type NSArray of a
  // dictionary value, so a dictionary there is not a record.
  auto review = QVObject::withDictionary<TestReview>(json(R"({"replies": {"name": "x"}})"));
  // Nil, not an empty list: fillValue returned nullopt, so the property was never set.
  EXPECT_TRUE(review->replies_.isNil());
}

TEST_F(QVObjectTest, PrimaryKeyDigest) {
  auto book = QVObject::withDictionary<QVBook>(json(R"({"productId": 123})"));
  // Pins the bracketed format together with the key property. A change to either gives another
  // digest for the same book.
  EXPECT_EQ(book->primaryKeyMD5String(), "4951b9977632a52fcd6f0cc65c57bb33");  // MD5 of "[123]"
  EXPECT_EQ(pf::make<TestReview>()->primaryKeyMD5String(), std::nullopt);
  auto category = QVObject::withDictionary<QVReadBookCategory>(
      json(R"({"id": 4, "categoryName": "History"})"));
  EXPECT_EQ(category->categoryId_, pf::Value(4));
  EXPECT_EQ(category->toDictionary().get("id"), pf::Value(4));
  // The two classes differ in key values, so their digests must differ as well.
  EXPECT_NE(category->primaryKeyMD5String(), book->primaryKeyMD5String());
}

TEST_F(QVObjectTest, ArchiveRoundTripKeepsEveryPropertyAndNoDefaults) {
  auto review = QVObject::withDictionary<TestReview>(json(R"({
      "title": "t", "score": 2.5, "author": {"name": "Ann"},
      "replies": [{"name": "Bo"}, "plain"], "tags": ["a"]})"));
  review->note_ = pf::Value();  // nil stays nil: restoring applies no defaults

  std::optional<pf::Data> archive = pf::KeyedArchiver::archivedDataWithRootObject(review);
  ASSERT_TRUE(archive.has_value());
  auto restored = pf::KeyedUnarchiver::unarchiveObjectWithData(*archive).object<TestReview>();
  ASSERT_TRUE(restored);
  // The export writes a nil text as "", so this comparison would pass even if note_ had come back
  // as "". The next check on note_ itself covers that.
  EXPECT_EQ(pf::Value(restored->toDictionary()), pf::Value(review->toDictionary()));
  EXPECT_TRUE(restored->note_.isNil());
  EXPECT_TRUE(restored->author_.object<TestAuthor>());

  auto book = QVObject::withDictionary<QVDBBook>(json(R"({"price": 3, "productId": 8})"));
  auto restoredBook =
      pf::KeyedUnarchiver::unarchiveObjectWithData(*pf::KeyedArchiver::archivedDataWithRootObject(book))
          .object<QVDBBook>();
  ASSERT_TRUE(restoredBook);
  // Both classes declare "price", but the archive holds one entry under that name. It must be the
  // number of QVDBBook that is written and restored.
  EXPECT_EQ(restoredBook->dbPrice_, pf::Value(3));
  EXPECT_EQ(restoredBook->productId_, pf::Value(8));
}

TEST_F(QVObjectTest, CopySharesNothingMutable) {
  auto review = QVObject::withDictionary<TestReview>(json(R"({
      "title": "t", "author": {"name": "Ann"}, "replies": [{"name": "Bo"}]})"));
  auto copied = pf::cast<TestReview>(review->copy());
  ASSERT_TRUE(copied);
  // The contents must be equal before the instance checks mean anything; two different records
  // would pass those trivially.
  EXPECT_EQ(pf::Value(copied->toDictionary()), pf::Value(review->toDictionary()));
  EXPECT_NE(copied->author_.object<TestAuthor>(), review->author_.object<TestAuthor>());
  EXPECT_FALSE(copied->replies_.array()->sameInstance(*review->replies_.array()));

  // Writes through the copy's list into a nested record. Had deepCopy stopped at the list, both
  // lists would hold the same author and "Bo" would change too.
  copied->replies_.array()->at(0).object<TestAuthor>()->name_ = pf::Value("changed");
  EXPECT_EQ(review->replies_.array()->at(0).object<TestAuthor>()->name_, pf::Value("Bo"));
}

TEST_F(QVObjectTest, UnknownKeyPathsGiveNothingAndAreLogged) {
  auto review = QVObject::withDictionary<TestReview>(json(R"({"author": {"name": "Ann"}})"));
  // The path crosses from the review into its nested author, so this shows a successful lookup
  // before the failing ones.
  EXPECT_EQ(review->valueForKeyPath("author.name"), pf::Value("Ann"));
  EXPECT_TRUE(review->valueForKeyPath("author.nothing").isNil());
  EXPECT_FALSE(review->setValueForKeyPath(pf::Value(1), "nothing"));
  // The log is the remaining trace of a failed path, since the getter just returns nil and the
  // setter false.
  EXPECT_TRUE(logsContain("exception:"));
}

TEST_F(QVObjectTest, HelperIntrospection) {
  auto helper = QVObjectHelper::shareObjectHelper();
  EXPECT_EQ(helper, QVObjectHelper::shareObjectHelper());
  const pf::ClassInfo* dbBook = pf::classNamed("QVDBBook");

  const std::vector<std::string> names = helper->objectPropertyNamesWithClass(dbBook);
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "categories");  // own first
  // Index of a name in the list; a name that is absent gives the list's size.
  auto position = [&](const std::string& name) {
    return std::find(names.begin(), names.end(), name) - names.begin();
  };
  // productDbId is inherited from QVBook, so it has to come after the subclass's own properties.
  EXPECT_LT(position("appropriateForAge"), position("productDbId"));
  EXPECT_EQ(std::count(names.begin(), names.end(), "price"), 1);
  // QVService is no QVObject class, so the walk returns nothing for it.
  EXPECT_TRUE(helper->objectPropertyNamesWithClass(pf::classNamed("QVService")).empty());

  // The ancestor's declaration wins in the type table.
  EXPECT_EQ(helper->objectPropertyNamesAndTypesWithClass(dbBook).get("price"), pf::Value("NSString"));
  EXPECT_EQ(helper->objectPropertyNamesAndTypesWithClass(pf::classNamed("TestReview")).get("note"),
            pf::Value("NSString"));
  // The lookup asks the class it is given, so QVDBBook answers with its number declaration and
  // QVBook with its text one.
  EXPECT_NE(helper->objectPropertyTypeWithClass_withPropertyName(dbBook, "price"),
            helper->objectPropertyTypeWithClass_withPropertyName(pf::classNamed("QVBook"), "price"));
  EXPECT_EQ(helper->objectPropertyTypeWithClass_withPropertyName(dbBook, "nothing"), std::nullopt);

  const std::vector<std::string> keys = helper->dictionaryKeysWithClass(pf::classNamed("QVBook"));
  // The first property of QVBook is the renamed one, which shows that the keys went through
  // dictionaryKeyFromPropertyName.
  EXPECT_EQ(keys.front(), "id");
}

TEST_F(QVObjectTest, HelperConversions) {
  auto helper = QVObjectHelper::shareObjectHelper();
  const pf::ClassInfo* author = pf::classNamed("TestAuthor");
  const pf::Array records = helper->convertWithDataClass_fromDictionaryList(
      author, json(R"([{"name": "a"}, "skip", {"name": "b"}])"));
  // "skip" is no dictionary and yields no record, so the second record is "b" and not an empty
  // placeholder.
  ASSERT_EQ(records.count(), 2u);
  EXPECT_EQ(records.at(1).object<TestAuthor>()->name_, pf::Value("b"));
  // A valid list does not help without a record class; both calls return before looking at the
  // items.
  EXPECT_EQ(helper->convertWithDataClass_fromDictionaryList(nullptr, json("[{}]")).count(), 0u);
  EXPECT_EQ(helper->convertWithDataClass_fromDictionaryList(pf::classNamed("QVService"), json("[{}]"))
                .count(),
            0u);

  pf::Array mixed = records.copy();
  mixed.add("not a record");
  EXPECT_EQ(pf::Value(helper->convertFromList(mixed)),
            json(R"([{"name": "a", "level": 0}, {"name": "b", "level": 0}])"));

  // Same type attribute: taken; a text price does not reach a number price.
  auto source = QVObject::withDictionary<QVBook>(json(R"({"bookName": "A", "price": "9"})"));
  auto destination = pf::make<QVDBBook>();
  helper->replaceValueFromSource_toDestination(source, destination);
  EXPECT_EQ(destination->bookName_, pf::Value("A"));
  // Stays at the init default: the source holds the text "9", and the differing type attributes
  // prevent the assignment.
  EXPECT_EQ(destination->dbPrice_, pf::Value(0));
}

}  // namespace
