/*
 * Checks the store's book record along its whole path: filled from reply JSON, turned into a shelf
 * record by either conversion, and copied or archived. The fixture registers the store classes
 * before each test, and its helper turns JSON text into a record, so most tests read as a reply
 * followed by expected fields. Conversions are checked twice, against literal values and against
 * what `QVEBook::buildEbook` gives. Two tests set fields by hand or leave them at their start, to
 * reach states a reply would not show.
 */
#include "store/qv_store_ebook_info.h"

#include <gtest/gtest.h>

#include "platform/core/json.h"
#include "platform/core/keyed_archiver.h"
#include "platform/testing/platform_test.h"
#include "store/store_classes.h"

namespace {

class StoreEbookInfoTest : public pf::testing::PlatformTest {
 protected:
  // The platform fixture is set up first, then the classes. Registering again for every test is
  // fine, as `registerStoreClasses` may be called more than once.
  void SetUp() override {
    PlatformTest::SetUp();
    registerStoreClasses();
  }
  // Uses EXPECT because ASSERT needs a function returning void. Text that does not parse is
  // therefore reported with its JSON and passed on as a nil value, so callers assert the result
  // before they use it.
  static pf::Ref<QVStoreEbookInfo> ebook(const std::string& json) {
    const auto value = pf::jsonParse(json);
    EXPECT_TRUE(value && value->dictionary()) << json;
    return QVObject::withDictionary<QVStoreEbookInfo>(value.value_or(pf::Value()));
  }
};

TEST_F(StoreEbookInfoTest, ANewBookHoldsEmptyTextsZerosAndNoLists) {
  auto book = pf::make<QVStoreEbookInfo>();
  ASSERT_TRUE(book);
  const auto fields = QVObjectHelper::shareObjectHelper()->objectPropertyNamesWithClass(pf::classOf(*book));
  // 22 texts, 15 numbers, two lists and the main category make 40. A field added to the record or
  // removed from it must change this number.
  EXPECT_EQ(fields.size(), 40u);
  for (const auto& field : fields) {
    const pf::Value held = book->valueForKeyPath(field);
    if (field == "categories" || field == "deviceTypes" || field == "mainCategory") {
      EXPECT_TRUE(held.isNil()) << field;
    } else {
      // Either kind passes here, since "" and 0 both read as false in the next check.
      EXPECT_TRUE(held.isNumber() || held.string() != nullptr) << field;
      EXPECT_FALSE(held.boolValue()) << field << " starts at " << held.description();
    }
  }
  EXPECT_EQ(book->bookName_.stringValue(), "");
  // The flag holds a real 0, not nil. The conversions depend on that difference when they choose
  // the book type.
  EXPECT_EQ(book->isFullbook_, pf::Value(0));
}

TEST_F(StoreEbookInfoTest, FillingTakesKindsAsEachFieldDeclaresThem) {
  auto book = ebook(R"({
    "productId": 10001, "bookName": "论语", "honor": 4.5, "iosPrice": 300,
    "fullFileSize": "12345", "isBorrow": "1", "wordsNum": 5000,
    "categories": [{"code": "1", "count": 12, "name": "国学"}, "唐诗", 7, [1, 2], null, true],
    "deviceTypes": ["iphone", {"kind": "ipad"}, 3],
    "mainCategory": {"code": "2", "name": "诗词", "count": "9"},
    "publisher": {"name": "出版社"}, "translator": ["甲"], "unknownKey": "x"})");
  ASSERT_TRUE(book);
  EXPECT_EQ(book->productId_, pf::Value("10001")) << "a number for a text field keeps its text";
  EXPECT_EQ(book->honor_, pf::Value("4.5"));
  EXPECT_EQ(book->iosPrice_, pf::Value("300"));
  EXPECT_EQ(book->wordsNum_, pf::Value("5000"));
  EXPECT_EQ(book->fullFileSize_.kind(), pf::Value::Kind::Double) << "a text for a number field reads as a number";
  EXPECT_EQ(book->fullFileSize_.doubleValue(), 12345);
  EXPECT_TRUE(book->isBorrow_.boolValue());

  const pf::Array* categories = book->categories_.array();
  ASSERT_NE(categories, nullptr);
  // Six entries go in; `[1, 2]` and `null` drop out, leaving the record, "唐诗", 7 and `true`. The
  // rest close up in order, so `true` moves from index 5 to 3.
  ASSERT_EQ(categories->count(), 4u) << "dictionaries, texts and numbers; lists, null and the rest dropped";
  auto first = categories->at(0).object<QVStoreEBookCategory>();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->name_, pf::Value("国学"));
  EXPECT_EQ(first->count_, pf::Value(12));
  EXPECT_EQ(categories->at(1), pf::Value("唐诗"));
  EXPECT_EQ(categories->at(2), pf::Value(7));
  // Booleans are numbers to the reply's JSON reader.
  EXPECT_TRUE(categories->at(3).isNumber());

  const pf::Array* devices = book->deviceTypes_.array();
  ASSERT_NE(devices, nullptr);
  // Of three entries the dictionary is left out, unlike in "categories", where one becomes a
  // record. "iphone" and 3 remain.
  EXPECT_EQ(devices->count(), 2u) << "a dictionary among the device types names no record";
  EXPECT_EQ(devices->at(0), pf::Value("iphone"));

  auto main = book->mainCategory();
  ASSERT_TRUE(main);
  EXPECT_EQ(main->code_, pf::Value("2"));
  // The nested record follows the same rule as the outer one: the text "9" given for its number
  // field reads as 9.
  EXPECT_EQ(main->count_.doubleValue(), 9);

  // Nested values under any other key stay out; the starting value stays.
  EXPECT_EQ(book->publisher_, pf::Value(""));
  EXPECT_EQ(book->translator_, pf::Value(""));
}

TEST_F(StoreEbookInfoTest, ConversionsMakeANewDownloadingShelfRecord) {
  auto book = ebook(R"({"productId": "10002", "bookName": "孟子", "author": "孟子", "publisher": "书局",
                        "publishDate": "2014-01-01", "imgUrl": "http://x/10002_cover_c_epub.jpg", "desc": "简介",
                        "category": "3", "borrowDuration": 2592000, "createdTime": 1394000000})");
  ASSERT_TRUE(book);
  // Read once, before either conversion, and later compared for exact equality with both shelf
  // times. The test relies on the clock standing still while the loop runs.
  const double before = now().timeIntervalSince1970();
  // Both conversions go through the same checks, so `appStore` is the one field allowed to differ
  // between them.
  for (bool appStore : {false, true}) {
    SCOPED_TRACE(appStore ? "App Store" : "store");
    auto shelf = appStore ? book->AppstoreBookconvertToQVEbook() : book->convertToQVEbook();
    ASSERT_TRUE(shelf);
    EXPECT_EQ(shelf->_id(), 0) << "not stored yet";
    EXPECT_EQ(shelf->bookId(), "10002");
    EXPECT_EQ(shelf->name(), "孟子");
    EXPECT_EQ(shelf->press(), "书局");
    EXPECT_EQ(shelf->pTime(), "2014-01-01");
    EXPECT_EQ(shelf->cover(), "http://x/10002_cover_c_epub.jpg");
    // The type asks whether the flag holds a value, not whether it is true: 0 gives 1 here, while
    // a nil flag gives 0 in the category test below.
    EXPECT_EQ(shelf->type(), 1) << "no isFullbook in the reply: the starting 0 still counts";
    EXPECT_EQ(shelf->downloadState(), QVEBook::kDownloadRequested);
    EXPECT_EQ(shelf->downloadProgress(), 0);
    EXPECT_EQ(shelf->downloadTime(), before);
    EXPECT_EQ(shelf->operationTime(), before);
    EXPECT_EQ(shelf->categoryId(), 3);
    EXPECT_EQ(shelf->groupId(), -1);
    EXPECT_EQ(shelf->imported(), 0);
    EXPECT_EQ(shelf->borrowDuration(), 2592000) << "unit unchanged";
    EXPECT_EQ(shelf->borrowCreateTime(), 1394000000);
    EXPECT_EQ(shelf->appStore(), appStore ? 1 : 0);
    // What the conversions leave alone.
    EXPECT_EQ(shelf->author(), "");
    EXPECT_EQ(shelf->desc(), "");
    EXPECT_EQ(shelf->cert(), "");
    EXPECT_EQ(shelf->isNew(), 0);
    EXPECT_EQ(shelf->importMode(), 0);
    EXPECT_EQ(shelf->user(), "");
  }
}

TEST_F(StoreEbookInfoTest, ConversionsGiveTheStoreRecordsThatBuildEbookGives) {
  // The shelf, the readers and the sync tell a store book by what buildEbook
  // writes; a record of another kind would be a book no other path makes.
  auto book = ebook(R"({"productId": "10002", "bookName": "孟子"})");
  ASSERT_TRUE(book);
  // The expected values come from `buildEbook` itself, so a change to its defaults that the
  // conversions do not follow fails here.
  const auto built = QVEBook::buildEbook();
  for (const auto& shelf : {book->convertToQVEbook(), book->AppstoreBookconvertToQVEbook()}) {
    ASSERT_TRUE(shelf);
    EXPECT_EQ(shelf->importType(), built->importType());
    EXPECT_EQ(shelf->imported(), built->imported());
    EXPECT_EQ(shelf->groupId(), built->groupId());
    EXPECT_EQ(shelf->borrowExpired(), built->borrowExpired());
    EXPECT_EQ(shelf->downloadProgress(), built->downloadProgress());
  }
}

TEST_F(StoreEbookInfoTest, CategoryIdsAndBookTypesFromWhatTheReplyHeld) {
  struct Case {
    const char* category;
    // Leading digits count and the rest is ignored, so "7abc" gives 7; text without any gives 0.
    // 99999999999 is above the int32 limit of 2147483647 and stops there instead of wrapping.
    int32_t categoryId;
  } cases[] = {{"", 0}, {"x", 0}, {"12", 12}, {"7abc", 7}, {"99999999999", INT32_MAX}};
  for (const auto& c : cases) {
    auto book = pf::make<QVStoreEbookInfo>();
    book->category_ = pf::Value(c.category);
    EXPECT_EQ(book->convertToQVEbook()->categoryId(), c.categoryId) << "category \"" << c.category << "\"";
  }
  // A record whose flag was taken away (not one a reply makes) stays a sample.
  auto book = pf::make<QVStoreEbookInfo>();
  // An empty `pf::Value` is nil, which differs from the 0 a new record starts with.
  book->isFullbook_ = pf::Value();
  EXPECT_EQ(book->convertToQVEbook()->type(), 0);
  EXPECT_EQ(book->AppstoreBookconvertToQVEbook()->type(), 0);
}

TEST_F(StoreEbookInfoTest, ARecordSurvivesArchivingAndCopying) {
  auto book = ebook(R"({"productId": "7", "bookName": "诗", "categories": [{"code": "1", "name": "唐诗"}],
                        "mainCategory": {"code": "1", "name": "唐诗"}, "deviceTypes": ["iphone"]})");
  ASSERT_TRUE(book);
  auto copy = std::dynamic_pointer_cast<QVStoreEbookInfo>(book->copy());
  ASSERT_TRUE(copy);
  // Compared as dictionaries, so the contents are matched field by field rather than by object
  // identity.
  EXPECT_EQ(pf::Value(copy->toDictionary()), pf::Value(book->toDictionary()));
  auto data = pf::KeyedArchiver::archivedDataWithRootObject(pf::Value(book));
  ASSERT_TRUE(data);
  auto restored = pf::KeyedUnarchiver::unarchiveObjectWithData(*data).object<QVStoreEbookInfo>();
  ASSERT_TRUE(restored);
  EXPECT_EQ(pf::Value(restored->toDictionary()), pf::Value(book->toDictionary()));
  // The accessor casts to `QVStoreEBookCategory`, so this shows that the nested record came back
  // from the archive as its own class.
  ASSERT_TRUE(restored->mainCategory());
  EXPECT_EQ(restored->mainCategory()->name_, pf::Value("唐诗"));
}

}  // namespace
