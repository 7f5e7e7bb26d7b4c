/*
 * Feeds literal JSON to a QVDataManager and checks the state it reports afterwards. A reply passes
 * through two separate steps: checkResult_withError opens the status and data envelope, and
 * storeData_withHeaders_withError turns a page into TestAuthor records, an end-of-list flag and
 * additional data. Most tests call only the second step, through the fixture's store helper, on a
 * manager set up afresh for each test. Several depend on the order of their stores, since the load
 * mode and what earlier pages left behind shape the next result.
 */
#include "service/qv_data_manager.h"

#include <gtest/gtest.h>

#include "platform/core/json.h"
#include "service/service_test_support.h"

namespace {

using service_test::json;
using service_test::ServiceTest;
using service_test::TestAuthor;

class QVDataManagerTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    manager_ = pf::make<QVDataManager>();
    // These two keys yield records. Together with the tail key they decide what is left over as
    // additional data, so "total" and "extra" in the pages below end up there.
    manager_->setIEntityNameAndKey({{"bookReviews", "TestAuthor"}, {"bookInfo", "TestAuthor"}});
    manager_->setITailKey("hasNext");
    // The end value is text, while pages may send a number: "hasNext": 0 has to match "0" just as
    // a string would.
    manager_->setITailTureValue("0");
  }

  // Stores `page` in `mode`; false when the data manager refused it.
  bool store(std::string_view page, uint32_t mode = kQVLoadDataDefault) {
    // The mode stays on the manager after the call, so each store sets it again; leaving the
    // argument out returns to the default mode instead of keeping the last one.
    manager_->setILoadDataType(mode);
    pf::Error error;
    return manager_->storeData_withHeaders_withError(json(page), {}, &error);
  }

  std::vector<std::string> names(std::string_view key) const {
    std::vector<std::string> out;
    // The key must already hold a list, because the array is dereferenced without a check. For
    // keys that may be missing, use dataTotalCountWithSection, which gives 0.
    const pf::Value list = manager_->iData().dictionary()->get(key);
    for (const pf::Value& item : *list.array()) {
      out.push_back(item.object<TestAuthor>()->name_.stringValue().utf8());
    }
    return out;
  }

  pf::Ref<QVDataManager> manager_;
};

TEST_F(QVDataManagerTest, EnvelopeCheck) {
  struct Case {
    const char* name;
    const char* reply;
    bool error;
    pf::Value code;
    bool success;
    const char* result;  // what comes back: the data part, or the reply itself
  };
  // Error and success are independent. The error reports an envelope without a usable status or
  // data, while success follows the code alone: "no data" is an error with success true, and code
  // 30003 with data is no error but success false. Codes are compared as text, so 0 becomes "0"
  // and a missing one "(null)".
  const Case cases[] = {
      {"accepted", R"({"status": {"code": 0, "message": "ok"}, "data": {"a": 1}})", false,
       pf::Value("0"), true, R"({"a": 1})"},
      {"refused with data", R"({"status": {"code": 30003, "message": "no"}, "data": {}})", false,
       pf::Value("30003"), false, "{}"},
      {"code as text", R"({"status": {"code": "0"}, "data": []})", false, pf::Value("0"), true,
       "[]"},
      {"no code", R"({"status": {"message": "m"}, "data": 1})", false, pf::Value("(null)"), false,
       "1"},
      {"no status", R"({"data": {"a": 1}})", true, pf::Value(), false,
       R"({"data": {"a": 1}})"},
      {"no data", R"({"status": {"code": 0}})", true, pf::Value("0"), true,
       R"({"status": {"code": 0}})"},
      {"null data", R"({"status": {"code": 0}, "data": null})", true, pf::Value("0"), true,
       R"({"status": {"code": 0}, "data": null})"},
      {"not an object", "[1, 2]", true, pf::Value(), false, "[1, 2]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set to true first, so that the false expected below proves the check itself resets the flag.
    manager_->setIIsTail(true);
    pf::Error error;
    const pf::Value result = manager_->checkResult_withError(json(c.reply), &error);
    EXPECT_EQ(result, json(c.result));
    EXPECT_EQ(manager_->iCode(), c.code);
    EXPECT_EQ(manager_->iSuccess(), c.success);
    EXPECT_FALSE(manager_->iIsTail());
    if (c.error) {
      EXPECT_EQ(error.domain, QVServiceErrorDomain);
      EXPECT_EQ(error.code, kQVServiceErrorCode);
    } else {
      EXPECT_TRUE(error.domain.empty());
    }
  }
}

TEST_F(QVDataManagerTest, PageBecomesRecordsTailAndAdditionalData) {
  ASSERT_TRUE(store(R"({"bookReviews": [{"name": "a"}, {"name": "b"}], "hasNext": 0, "total": 9})"));
  EXPECT_EQ(names("bookReviews"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(manager_->iLoadDataCount(), 2u);
  EXPECT_TRUE(manager_->iIsTail());
  // Neither the record keys nor "hasNext" appear here, only what the manager had no other use for.
  EXPECT_EQ(manager_->iAdditionalData(), json(R"({"total": 9})"));
  EXPECT_EQ(manager_->dataTotalCount(), 2u);
  EXPECT_EQ(manager_->dataTotalCountWithSection("bookReviews"), 2u);
  EXPECT_EQ(manager_->dataTotalCountWithSection("nothing"), 0u);
}

TEST_F(QVDataManagerTest, AppendModeAddsOtherModesReplaceOnlyTheirKey) {
  // "bookInfo" is a single object, not an array; it is stored as a list of one, which is how it is
  // read back at the end.
  ASSERT_TRUE(store(R"({"bookReviews": [{"name": "a"}], "bookInfo": {"name": "info"}, "hasNext": 1})"));
  EXPECT_FALSE(manager_->iIsTail());
  const pf::Value firstPage = manager_->iData();

  ASSERT_TRUE(store(R"({"bookReviews": [{"name": "b"}, {"name": "c"}]})", kQVLoadDataAppend));
  EXPECT_EQ(names("bookReviews"), (std::vector<std::string>{"a", "b", "c"}));
  // Counts the records of the latest page only: 2, although 3 are now stored.
  EXPECT_EQ(manager_->iLoadDataCount(), 2u);
  // The list a reader held before is not changed underneath it.
  EXPECT_EQ(firstPage.dictionary()->get("bookReviews").array()->count(), 1u);

  ASSERT_TRUE(store(R"({"bookReviews": [{"name": "d"}]})", kQVLoadDataRefresh));
  EXPECT_EQ(names("bookReviews"), (std::vector<std::string>{"d"}));
  EXPECT_EQ(names("bookInfo"), (std::vector<std::string>{"info"}));  // not in this page
}

TEST_F(QVDataManagerTest, AdditionalDataSurvivesAReplacement) {
  ASSERT_TRUE(store(R"({"bookReviews": [], "total": 9, "extra": "x", "hasNext": 1})"));
  ASSERT_TRUE(store(R"({"bookReviews": [{"name": "a"}], "total": 10})", kQVLoadDataRefresh));
  // Additional data is merged key by key even in refresh mode: "total" goes from 9 to 10, and
  // "extra", absent from the second page, stays.
  EXPECT_EQ(manager_->iAdditionalData(), json(R"({"total": 10, "extra": "x"})"));
}

TEST_F(QVDataManagerTest, EndOfListRules) {
  struct Case {
    const char* name;
    const char* master;  // "" for none
    const char* page;
    bool tail;
  };
  // A tail value in the page outranks the record count: the first case ends despite a record, the
  // second goes on without any. Only when it is absent do the records decide.
  const Case cases[] = {
      {"tail value says end", "", R"({"bookReviews": [{}], "hasNext": 0})", true},
      {"tail value says more", "", R"({"hasNext": "1"})", false},
      {"no tail value, no records", "", R"({"bookReviews": []})", true},
      {"no tail value, records", "", R"({"bookReviews": [{}]})", false},
      // With a master key, what the master list held before the page decides
      // (nothing is stored before each case).
      {"master key, first page with records", "bookReviews", R"({"bookReviews": [{}]})", true},
      {"master key brought none", "bookReviews", R"({"bookInfo": [{}], "bookReviews": []})", true},
      {"master key absent", "bookReviews", R"({"bookInfo": [{}]})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the lists of the previous case; otherwise its records would count as stored before
    // the page and turn the master key results to false.
    manager_->cleanup();
    manager_->setIMasterListSectionKey(c.master);
    ASSERT_TRUE(store(c.page));
    EXPECT_EQ(manager_->iIsTail(), c.tail);
  }
}

TEST_F(QVDataManagerTest, MasterKeyCountsTheListStoredBeforeThePage) {
  // No page in this test carries "hasNext", so the master list alone decides the flag.
  manager_->setIMasterListSectionKey("bookReviews");
  ASSERT_TRUE(store(R"({"bookReviews": [{"name": "a"}]})"));
  EXPECT_TRUE(manager_->iIsTail());   // the list was empty before this first page
  ASSERT_TRUE(store(R"({"bookReviews": [{"name": "b"}]})", kQVLoadDataAppend));
  EXPECT_FALSE(manager_->iIsTail());  // one record was stored before it
  ASSERT_TRUE(store(R"({"bookReviews": []})", kQVLoadDataAppend));
  EXPECT_FALSE(manager_->iIsTail());  // records are still stored under the key
  EXPECT_EQ(names("bookReviews"), (std::vector<std::string>{"a", "b"}));
  // A refresh that empties the list is counted against what it replaced.
  ASSERT_TRUE(store(R"({"bookReviews": []})", kQVLoadDataRefresh));
  EXPECT_FALSE(manager_->iIsTail());
  // The refresh before left the list empty, so 0 records precede this page and it counts as the
  // end, even though it brings one.
  ASSERT_TRUE(store(R"({"bookReviews": [{"name": "c"}]})", kQVLoadDataRefresh));
  EXPECT_TRUE(manager_->iIsTail());
}

TEST_F(QVDataManagerTest, UnsuitableDataChangesNothing) {
  ASSERT_TRUE(store(R"({"bookReviews": [{"name": "a"}], "total": 1})"));
  // JSON null, text and an array are accepted without effect, whereas the bare number further down
  // is refused with an error. In both cases the earlier records and additional data stay.
  for (const char* data : {"null", R"("text")", "[1]"}) {
    SCOPED_TRACE(data);
    EXPECT_TRUE(store(data));
  }
  manager_->setILoadDataType(kQVLoadDataDefault);
  pf::Error error;
  EXPECT_FALSE(manager_->storeData_withHeaders_withError(pf::Value(5), {}, &error));
  EXPECT_EQ(error.domain, QVServiceErrorDomain);
  EXPECT_EQ(error.code, kQVServiceErrorCode);
  EXPECT_EQ(names("bookReviews"), (std::vector<std::string>{"a"}));
  EXPECT_EQ(manager_->iAdditionalData(), json(R"({"total": 1})"));
}

TEST_F(QVDataManagerTest, UnknownRecordClassGivesNoRecords) {
  manager_->setIEntityNameAndKey({{"bookReviews", "NoSuchClass"}});
  ASSERT_TRUE(store(R"({"bookReviews": [{"name": "a"}]})"));
  EXPECT_EQ(manager_->dataTotalCountWithSection("bookReviews"), 0u);
  // The page did carry an object, but no record could be made of it; with no tail value, zero
  // records mean the end.
  EXPECT_TRUE(manager_->iIsTail());
}

TEST_F(QVDataManagerTest, CleanupKeepsTheSetUp) {
  manager_->setIMasterListSectionKey("bookReviews");
  // Append differs from the default mode, so finding it after the cleanup shows that the mode was
  // kept.
  ASSERT_TRUE(store(R"({"bookReviews": [{"name": "a"}], "total": 1})", kQVLoadDataAppend));
  // Gives iCode a value, so that the nil expected after the cleanup means something. The error
  // pointer may be null.
  manager_->checkResult_withError(json(R"({"status": {"code": 0}, "data": {}})"), nullptr);
  manager_->setIServiceParameter(pf::make<QVServiceParam>());
  manager_->cleanup();
  EXPECT_TRUE(manager_->iData().isNil());
  EXPECT_TRUE(manager_->iAdditionalData().isNil());
  EXPECT_TRUE(manager_->iCode().isNil());
  EXPECT_FALSE(manager_->iServiceParameter());
  EXPECT_EQ(manager_->dataTotalCount(), 0u);
  EXPECT_EQ(manager_->iTailKey(), "hasNext");
  EXPECT_EQ(manager_->iMasterListSectionKey(), "bookReviews");
  EXPECT_EQ(manager_->iLoadDataType(), kQVLoadDataAppend);
  EXPECT_EQ(manager_->iEntityNameAndKey().count(), 2u);
}

TEST_F(QVDataManagerTest, KeyPaths) {
  ASSERT_TRUE(store(R"({"bookReviews": [{"name": "a"}], "total": 1})"));
  // The path continues from a property into the dictionary it holds.
  EXPECT_EQ(manager_->valueForKeyPath("iAdditionalData.total"), pf::Value(1));
  EXPECT_EQ(manager_->valueForKeyPath("iTailKey"), pf::Value("hasNext"));
  // Reading an unknown path gives nil, while writing one reports false.
  EXPECT_TRUE(manager_->valueForKeyPath("nothing.here").isNil());
  EXPECT_FALSE(manager_->setValueForKeyPath(pf::Value(1), "nothing"));
  EXPECT_TRUE(manager_->setValueForKeyPath(pf::Value(3), "iLoadDataType"));
  EXPECT_EQ(manager_->iLoadDataType(), 3u);
}

}  // namespace
