// The nearby requests' replies as the client reads them, from the scripted
// test server: readers without books, refusals, time-outs, other readers'
// shelves and a book's information. The requests themselves and the replies
// of the real protocol are checked against the local bookstore
// (tools/bookstore/actions_nearby_test.cpp).
#include "bookshelf/nearby/qv_http_client_nearby.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "bookshelf/nearby/nearby_test_support.h"
#include "foundation/qv_global.h"
#include "model/qv_ebook_group.h"
#include "platform/core/json.h"

namespace {

namespace nearby = QVHTTPClient_Nearby;

// Text that does not parse becomes nil, so a mistyped reply shows up as a failed expectation
// further on.
pf::Value parse(std::string_view text) { return pf::jsonParse(text).value_or(pf::Value()); }
// "?" marks a value that could not be written as JSON; it matches none of the expected texts.
std::string json(const pf::Value& value) { return pf::jsonString(value).value_or("?"); }

class NearbyClientTest : public nearby_test::NearbyServerTest {
 protected:
  // Sorted by the bytes of the names, so expected lists do not depend on the order the database
  // returns: "经典" comes before "诗". No result at all counts as no categories.
  std::vector<std::string> categories() {
    std::vector<std::string> names;
    for (const auto& c : QVDatabaseManager::defaultManager()->getAllEBooksCategory().value_or(
             std::vector<pf::Ref<QVEBookCategory>>{})) {
      names.push_back(c->CategoryName().utf8());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

// One line per reader: "id thumb distance books".
std::string describe(const nearby::NearbyList& list) {
  // "%g" writes distances without trailing zeros, so a reply's 0.3 reads "0.3" and its text "1.25"
  // reads 1.25.
  std::string out;
  for (const auto& info : list) {
    out += pf::format("%@ %@ %g %d;", info->userId(), info->userThumb(), info->distance(),
                      static_cast<int>(info->userBooks().count()));
  }
  return out;
}

// Runs each reply through a real request to the scripted server. The first case also mixes kinds
// on purpose of the comparison: a numeric userId and a distance given as text must read like their
// usual forms.
TEST_F(NearbyClientTest, NearbyRepliesKeepOnlyReadersWithBooks) {
  struct Case {
    const char* what;
    const char* reply;
    const char* list;   // nullptr: no list
    const char* error;  // nullptr: no error
  } cases[] = {
      {"readers in order, one with empty and one with missing books left out",
       R"({"status":{"code":0,"message":""},"data":{"nearbyList":[
           {"userId":"100002","thumb":"http://a/1.png","distance":0.3,"books":[{"title":"论语","productId":10001}]},
           {"userId":"100003","thumb":"","distance":0.5,"books":[]},
           {"userId":"100004","thumb":"","distance":0.7},
           {"userId":100005,"thumb":"http://a/5.png","distance":"1.25","books":[{},{}]}]}})",
       "100002 http://a/1.png 0.3 1;100005 http://a/5.png 1.25 2;", nullptr},
      {"only readers without books: an empty list and no error",
       R"({"status":{"code":0},"data":{"nearbyList":[{"userId":"1","books":[]},{"userId":"2","books":"x"}]}})", "",
       nullptr},
      {"no list at all", R"({"status":{"code":0},"data":{}})", "", nullptr},
      {"a refusal carries the server's message", R"({"status":{"code":3,"message":"定位失败，请稍后再试"},"data":{}})",
       nullptr, R"({"code":3,"message":"定位失败，请稍后再试"})"},
      {"a refusal without a message keeps the code", R"({"status":{"code":3}})", nullptr, R"({"code":3})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    replyJSON("nearbySearch", parse(c.reply));
    // The handler writes to these locals by reference, so each round waits for it before they go
    // out of scope.
    bool done = false;
    std::optional<nearby::NearbyList> list;
    nearby::ErrorDictionary error;
    // Refusals must arrive through the completion as well: the server did answer, so the failure
    // handler, kept for transport failures, reports a test failure if it runs.
    nearby::getNearbyInfoAndUploadLocationWithCompletion_failed_longitude_latitude_start_limit(
        *client_,
        [&](pf::net::Request&, const std::optional<nearby::NearbyList>& l, const nearby::ErrorDictionary& e) {
          done = true;
          list = l;
          error = e;
        },
        [&](pf::net::Request&, const pf::Dictionary&) { ADD_FAILURE() << "failed"; }, 116.4, 39.9, 0, 20);
    ASSERT_TRUE(runUntil([&] { return done; }));
    // An expected "" means a list that is there but empty, which differs from nullptr, where no
    // list may be given at all.
    if (c.list) {
      ASSERT_TRUE(list.has_value());
      EXPECT_EQ(describe(*list), c.list);
    } else {
      EXPECT_FALSE(list.has_value());
    }
    // The whole error is compared as text, so an extra key, or a message where the server sent
    // none, fails the case.
    EXPECT_EQ(error ? json(*error) : "nil", c.error ? c.error : "nil");
  }
}

// All three requests are under way at once and share one list of failures; a completion that runs
// for any of them fails the test.
TEST_F(NearbyClientTest, TransportFailuresReachTheFailureHandlers) {
  failWith("nearbySearch", pf::testing::FailKind::Timeout);
  failWith("downloadBookList", pf::testing::FailKind::ConnectionDropped);
  failWith("nearbyClearLocation", pf::testing::FailKind::ConnectionDropped);
  std::vector<std::string> failures;
  // Makes one handler per request, each putting its own name before the error, so the entries can
  // be told apart whatever order they arrive in.
  auto failed = [&](const char* which) {
    return [&failures, which](pf::net::Request&, const pf::Dictionary& error) {
      failures.push_back(std::string(which) + " " + json(error));
    };
  };
  // Only the stalled search waits briefly: a dropped connection a busy
  // machine is slow to report must not be taken for a time-out.
  client_->setPostTimeOutSeconds(0.5);
  nearby::getNearbyInfoAndUploadLocationWithCompletion_failed_longitude_latitude_start_limit(
      *client_, [](auto&, auto&, auto&) { ADD_FAILURE() << "completed"; }, failed("search"), 1, 2, 0, 10);
  // Put back right after the search is posted and before the other two are. This relies on a
  // request taking its limit when it is posted.
  client_->setPostTimeOutSeconds(QVHTTPClient::kDefaultPostTimeOutSeconds);
  nearby::getOtherBookshelfBooksWithUserId_completion_failed(
      *client_, "100002", [](auto&, auto&, auto&) { ADD_FAILURE() << "completed"; }, failed("shelf"));
  nearby::clearLocationWithCompletion_failed(
      *client_, [](auto&, auto&, auto&) { ADD_FAILURE() << "completed"; }, failed("clear"));
  ASSERT_TRUE(runUntil([&] { return failures.size() == 3; }));
  // Arrival order is not fixed, so the entries are sorted: "clear", "search", "shelf".
  std::sort(failures.begin(), failures.end());
  // The time-out carries code 1 and the dropped connections code 0, so a mix-up between the two
  // kinds shows here.
  EXPECT_EQ(failures, (std::vector<std::string>{R"(clear {"code":0})", R"(search {"code":1})", R"(shelf {"code":0})"}));
}

// Feeds replies straight to the parser; no request is made.
TEST_F(NearbyClientTest, OtherReadersShelvesBecomeShelfItems) {
  const auto shelf = nearby::parseOtherBooksInfo(parse(R"({"data":{"bookList":[
      {"categoryName":"qv_no_group","books":[{"coverPic":"c1","title":"论语","productId":123},
                                             {"coverPic":"c2","title":"孟子","productId":"abc"}]},
      {"categoryName":"经典","books":[{"coverPic":"c3","title":"庄子","productId":"10004"}]},
      {"categoryName":"空","books":[]},
      "not a category",
      {"categoryName":"qv_no_group","books":[{"title":"诗经","productId":10006.0}]}]}})"));
  std::vector<std::string> lines;
  for (const auto& item : shelf) {
    // A single item is written as "id name cover" and a group as "name[id name,]", so the lines
    // also show which kind each entry became.
    if (!item->isGrouped()) {
      const auto& b = item->eBook();
      lines.push_back(b->bookId().utf8() + " " + b->name().utf8() + " " + b->cover().utf8());
      continue;
    }
    std::string line = item->groupName().value_or(pf::String("?")).utf8() + "[";
    for (const auto& b : item->booksArray()) line += b->bookId().utf8() + " " + b->name().utf8() + ",";
    lines.push_back(line + "]");
  }
  // Five entries give five items: two loose books, two groups and a last loose book, with the
  // plain text entry skipped. "abc" reads as id 0, and the book without a cover leaves a trailing
  // space.
  EXPECT_EQ(lines, (std::vector<std::string>{"123 论语 c1", "0 孟子 c2", "经典[10004 庄子,]", "空[]", "10006 诗经 "}));
  // Wrong kinds at two depths, a bookList that is text and a reply that is text altogether, both
  // give an empty shelf.
  EXPECT_TRUE(nearby::parseOtherBooksInfo(parse(R"({"data":{"bookList":"x"}})")).empty());
  EXPECT_TRUE(nearby::parseOtherBooksInfo(pf::Value("<html>")).empty());
}

// Guards the difference from the search, where an error leaves no list: here code 2 arrives
// together with the one book.
TEST_F(NearbyClientTest, AShelfReplyWithAnErrorStillGivesWhatItHolds) {
  replyJSON("downloadBookList",
            parse(R"({"status":{"code":2,"message":"忙"},"data":{"bookList":[
                       {"categoryName":"qv_no_group","books":[{"title":"论语","productId":1}]}]}})"));
  bool done = false;
  size_t items = 0;
  nearby::ErrorDictionary error;
  nearby::getOtherBookshelfBooksWithUserId_completion_failed(
      *client_, "100002",
      [&](pf::net::Request&, const nearby::Shelf& shelf, const nearby::ErrorDictionary& e) {
        done = true;
        items = shelf.size();
        error = e;
      },
      nullptr);
  ASSERT_TRUE(runUntil([&] { return done; }));
  EXPECT_EQ(items, 1u);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->get("code"), pf::Value(2));
  // The shelf's reply is logged under its action name; the search passes false for this.
  EXPECT_TRUE(logsContain("downloadBookList"));
}

// The cases share one database and build on each other, so their order matters: "经典" is made first
// and gets id 1, "诗" comes later and gets id 2. Each case lists every category expected after it
// has run.
TEST_F(NearbyClientTest, BookInformationMakesItsCategoryAtOnce) {
  struct Case {
    const char* what;
    const char* reply;
    const char* book;  // "name|author|cover|desc|categoryId", or nullptr for no book
    const char* share;
    std::vector<std::string> categories;
  } cases[] = {
      {"the book beside its share, and its category made",
       R"({"status":{"code":0},"data":{"ebook":{"bookName":"论语","author":"孔子","imgUrl":"http://c/1.png",
           "desc":"语录","categoryType":"经典","probationProportion":20}}})",
       "论语|孔子|http://c/1.png|语录|1", "20", {"经典"}},
      {"the same category is found, not made again",
       R"({"status":{"code":0},"data":{"ebook":{"bookName":"孟子","categoryType":"经典"}}})", "孟子||||1", "nil",
       {"经典"}},
      {"an empty category gives -1 and none", R"({"data":{"ebook":{"bookName":"庄子","categoryType":""}}})",
       "庄子||||-1", "nil", {"经典"}},
      {"a missing one too", R"({"data":{"ebook":{"bookName":"诗经","probationProportion":"35"}}})", "诗经||||-1",
       "\"35\"", {"经典"}},
      {"a share outside the book is not read", R"({"data":{"probationProportion":50,"ebook":{"categoryType":"诗"}}})",
       "||||2", "nil", {"经典", "诗"}},
      {"no book in the reply: none", R"({"status":{"code":0},"data":{"isBuy":0}})", nullptr, "nil", {"经典", "诗"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const pf::Dictionary info = nearby::parseOtherBookInfo("10001", parse(c.reply));
    // Looked up by key and type, so this is empty when the reply held no book.
    auto book = info.get(nearby::kInfoEBookKey).object<QVEBook>();
    if (c.book) {
      ASSERT_TRUE(book);
      EXPECT_EQ(book->bookId(), pf::String("10001"));
      // Downloaded onto the shelf as it is: of the kind every store record
      // the app makes carries.
      EXPECT_EQ(book->importType(), QVEBook::buildEbook()->importType());
      EXPECT_EQ(pf::format("%@|%@|%@|%@|%d", book->name(), book->author(), book->cover(), book->desc(),
                           book->categoryId()),
                c.book);
    } else {
      EXPECT_FALSE(book);
    }
    // An absent share prints as "null" and is compared as "nil". Text keeps its quotes, so "35"
    // and 20 also differ in kind and not just in digits.
    EXPECT_EQ(json(info.get(nearby::kInfoProbationKey)) == "null" ? "nil" : json(info.get(nearby::kInfoProbationKey)),
              c.share);
    EXPECT_EQ(categories(), c.categories);
  }
}

// Follows a refusal through the whole request: the message is copied from the reply's status into
// the error, and with no "ebook" in the data the information stays empty.
TEST_F(NearbyClientTest, ARefusedBookCarriesTheServersMessage) {
  replyJSON("getBookInfo", parse(R"({"status":{"code":7,"message":"此书已下架"},"data":{}})"));
  bool done = false;
  nearby::ErrorDictionary error;
  pf::Dictionary info;
  nearby::getOtherBookInfoWithProductId_completion_failed(
      *client_, "10001",
      [&](pf::net::Request&, const pf::Dictionary& i, const nearby::ErrorDictionary& e) {
        done = true;
        info = i;
        error = e;
      },
      nullptr);
  ASSERT_TRUE(runUntil([&] { return done; }));
  ASSERT_TRUE(error);
  EXPECT_EQ(json(*error), R"({"code":7,"message":"此书已下架"})");
  EXPECT_TRUE(info.isEmpty());
}

TEST_F(NearbyClientTest, TheTokenSentAsUTokenNeverReachesTheLog) {
  // A distinctive text, so that finding it in the log can only come from the token.
  constexpr const char* kToken = "tok-nearby-5521";
  QVGlobal::setIsLogin(true);
  // Set before the requests are made, because the token is read while their parameters are built.
  QVGlobal::setToken(std::string(kToken));
  replyJSON("nearbySearch", parse(R"({"status":{"code":0},"data":{"nearbyList":[]}})"));
  replyJSON("nearbyClearLocation", parse(R"({"status":{"code":0}})"));
  int done = 0;
  nearby::getNearbyInfoAndUploadLocationWithCompletion_failed_longitude_latitude_start_limit(
      *client_, [&](auto&, auto&, auto&) { ++done; }, nullptr, 1, 2, 0, 10);
  nearby::clearLocationWithCompletion_failed(*client_, [&](auto&, auto&, auto&) { ++done; }, nullptr);
  // Both replies must be in before the log is searched, so that whatever is written on completion
  // is covered too.
  ASSERT_TRUE(runUntil([&] { return done == 2; }));
  // Shows that the token really went out; without this the log check would also pass for a token
  // that was never used.
  EXPECT_EQ(requestsWithAction("nearbySearch").front().formValue("uToken"), kToken);
  expectNoSecretInLogs({kToken});
}

}  // namespace
