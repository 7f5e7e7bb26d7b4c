// The list data managers: the end of a list, page numbers, and the cache
// files of the hot and celebrity lists in the test's home (per user, read at
// once on login and logout, replaced only by an accepted first page, and
// read as empty when damaged).
#include "reviews/qv_book_reviews_data_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "foundation/qv_global.h"
#include "platform/core/data.h"
#include "platform/core/plist.h"
#include "platform/system/file_manager.h"
#include "platform/testing/platform_test.h"
#include "reviews/qv_book_reviews_list_managers.h"
#include "reviews/reviews_classes.h"
#include "service/qv_command.h"

namespace {

namespace fs = std::filesystem;

// A reply of the hot list: `count` reviews with ids from `firstId`, and
// "hasNext" unless it is nil.
pf::Value hotReply(int count, const pf::Value& hasNext = pf::Value(), const char* code = "0",
                   int firstId = 1) {
  pf::Array reviews;
  for (int i = 0; i < count; ++i) {
    reviews.add(pf::Dictionary{{"reviewId", firstId + i}, {"title", "读后"}});
  }
  pf::Dictionary data{{"bookReviews", reviews}};
  if (!hasNext.isNil()) data.set("hasNext", hasNext);
  // The data goes along even when `code` is a refusal, so a test can offer records that must not
  // be cached.
  return pf::Dictionary{{"status", pf::Dictionary{{"code", code}, {"message", ""}}}, {"data", data}};
}

// What a service does with a decoded reply.
bool digest(QVDataManager& manager, const pf::Value& reply) {
  pf::Error error;
  const pf::Value data = manager.checkResult_withError(reply, &error);
  // Only a reply that checkResult_withError reports as an error stops here. A refusal such as code
  // "1" goes on to the store and returns true; callers look at iSuccess() to tell it apart.
  if (!error.domain.empty()) return false;
  return manager.storeData_withHeaders_withError(data, {}, &error);
}

// Reads the ids in list order. Nil data, a missing key and an empty list all give an empty vector,
// so tests that need to know the manager was emptied check iData() as well.
std::vector<int64_t> reviewIds(const QVDataManager& manager, const char* key = "bookReviews") {
  std::vector<int64_t> ids;
  const pf::Dictionary* lists = manager.iData().dictionary();
  if (lists == nullptr) return ids;
  const pf::Value list = lists->get(key);
  if (list.array() == nullptr) return ids;
  for (const pf::Value& record : *list.array()) {
    // The digest has turned the stored records into QVObjects, so the id is read as a property and
    // not as a dictionary entry.
    ids.push_back(record.object<QVObject>()->valueForKeyPath("reviewId").integerValue());
  }
  return ids;
}

// The file once the cache writes queued so far have landed.
std::optional<std::string> fileBytes(const std::string& path) {
  QVBookReviewsDataManager::finishCacheWrites();
  auto data = pf::Data::contentsOfFile(path);
  if (!data) return std::nullopt;
  // Copied, because the view points into `data`, which ends with this function.
  return std::string(data->view());
}

// Gives the tests a registered set of review classes, managers made on demand, and a login state
// that is changed and announced the way the managers expect.
class BookReviewsDataManagerTest : public pf::testing::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    registerReviewsClasses();
  }

  // Making a hot or celebrity manager already reads the current user's cache file, after the
  // queued writes. A fresh manager() therefore shows what a newly opened list would get from disk.
  template <class M = QVBookReviewsHotDataManager>
  pf::Ref<M> manager() {
    auto made = pf::make<M>();
    // EXPECT and not ASSERT, since a fatal assertion can only return from a void function.
    EXPECT_TRUE(made);
    return made;
  }
  // The notification comes last: the observers run userChanged, which builds the file name from
  // the values set here. Posted earlier, it would pick the previous user's file.
  void logIn(const std::string& userId) {
    QVGlobal::setToken("token-" + userId);
    QVGlobal::setUserId(userId);
    QVGlobal::setIsLogin(true);
    pf::NotificationCenter::defaultCenter()->postNotificationName(didLoginNotification);
  }
  void logOut() {
    // With the login flag down the common file is chosen whatever the user id is; as in logIn, the
    // post has to follow the changes.
    QVGlobal::setIsLogin(false);
    QVGlobal::setToken(std::nullopt);
    QVGlobal::setUserId(std::nullopt);
    pf::NotificationCenter::defaultCenter()->postNotificationName(didLogoutNotification);
  }
  static std::string cachePath(const std::string& name) {
    return QVBookReviewsDataManager::bufferDirectory() + "/" + name;
  }
  // An accepted first page of `count` reviews from `firstId`.
  static void refresh(QVDataManager& manager, int count, int firstId = 1) {
    // The mode goes first because the store reads it to decide on replacing the lists and writing
    // the file. The "1" for "hasNext" keeps the list open for a later load more.
    manager.setILoadDataType(kQVLoadDataRefresh);
    ASSERT_TRUE(digest(manager, hotReply(count, "1", "0", firstId)));
  }
};

TEST_F(BookReviewsDataManagerTest, HasNextEndsTheListOnlyWhenItReadsZero) {
  struct Case {
    const char* what;
    pf::Value hasNext;  // nil: absent
    int records;
    bool tail;
  };
  // The record counts work against the flag, so they cannot explain the result: 5 records with "0"
  // still end the list, and none with "1" do not. Only without "hasNext" does the count decide.
  const Case cases[] = {
      {"the text 0", pf::Value("0"), 5, true},
      {"the number 0", pf::Value(0), 5, true},
      {"the text 1", pf::Value("1"), 0, false},
      {"true", pf::Value(true), 0, false},
      {"the text true", pf::Value("true"), 0, false},
      {"absent with no records", pf::Value(), 0, true},
      {"absent with 5 records", pf::Value(), 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new manager for each case, so neither records nor the tail state carry over.
    auto hot = manager();
    hot->setILoadDataType(kQVLoadDataRefresh);
    ASSERT_TRUE(digest(*hot, hotReply(c.records, c.hasNext)));
    EXPECT_EQ(hot->iIsTail(), c.tail);
    EXPECT_EQ(hot->dataTotalCount(), uint32_t(c.records));
  }

  // With its master key the more-reviews list ends, without "hasNext", when
  // the reviews were empty before the page came.
  auto more = manager<QVBookReviewsMoreDataManager>();
  // The first page meets empty reviews and ends the list although it brought 5 records. The second
  // finds those 5 already there and leaves it open. The third carries "hasNext" as "0", which
  // decides by itself.
  more->setILoadDataType(kQVLoadDataRefresh);
  ASSERT_TRUE(digest(*more, hotReply(5)));
  EXPECT_TRUE(more->iIsTail());
  more->setILoadDataType(kQVLoadDataAppend);
  ASSERT_TRUE(digest(*more, hotReply(5, pf::Value(), "0", 6)));
  EXPECT_FALSE(more->iIsTail());
  more->setILoadDataType(kQVLoadDataAppend);
  ASSERT_TRUE(digest(*more, hotReply(2, "0", "0", 11)));
  EXPECT_TRUE(more->iIsTail());
  // 5 + 5 + 2: the two load mores were appended to the refresh.
  EXPECT_EQ(reviewIds(*more).size(), 12u);
  EXPECT_EQ(more->iMasterListSectionKey(), "bookReviews");
}

TEST_F(BookReviewsDataManagerTest, PagesCountFromOneAndAFailedLoadMoreAsksForTheSamePage) {
  auto hot = manager();
  EXPECT_EQ(hot->iPage(), pf::Value(1));
  EXPECT_EQ(hot->iLoadDataType(), uint32_t(kQVLoadDataFirst));

  refresh(*hot, 3, 1);
  EXPECT_EQ(hot->iPage(), pf::Value(1));
  // One page is stored, so the load more asks for 1 + 1.
  hot->setILoadDataType(kQVLoadDataAppend);
  EXPECT_EQ(hot->iPage(), pf::Value(2));
  ASSERT_TRUE(digest(*hot, hotReply(3, "1", "0", 4)));
  hot->setILoadDataType(kQVLoadDataAppend);
  EXPECT_EQ(hot->iPage(), pf::Value(3));
  ASSERT_TRUE(digest(*hot, hotReply(3, "1", "0", 7)));
  EXPECT_EQ(hot->iStoredPage(), 3);

  // Page 4 fails on the way (nothing reaches the manager), then is refused.
  hot->setILoadDataType(kQVLoadDataAppend);
  EXPECT_EQ(hot->iPage(), pf::Value(4));
  // Setting the mode again with no digest in between stands for a request that never got an
  // answer; the stored page is still 3, so the sum is 4 again.
  hot->setILoadDataType(kQVLoadDataAppend);
  EXPECT_EQ(hot->iPage(), pf::Value(4)) << "trying again asks for the same page";
  // The refusal is digested without an error, yet it must not move the stored page, or page 4
  // would be skipped for good.
  ASSERT_TRUE(digest(*hot, hotReply(0, pf::Value(), "1")));
  EXPECT_FALSE(hot->iSuccess());
  EXPECT_EQ(hot->iStoredPage(), 3);
  hot->setILoadDataType(kQVLoadDataAppend);
  EXPECT_EQ(hot->iPage(), pf::Value(4));
  ASSERT_TRUE(digest(*hot, hotReply(2, "0", "0", 10)));
  // 3 + 3 + 3 + 2 records: neither the lost request nor the refusal left a gap or a duplicate.
  EXPECT_EQ(reviewIds(*hot), (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_TRUE(hot->iIsTail());

  // The refresh sets the count back as well: the next load more asks for page 2, not for the 5
  // that would follow the old list.
  refresh(*hot, 2, 50);
  EXPECT_EQ(hot->iPage(), pf::Value(1));
  EXPECT_EQ(reviewIds(*hot), (std::vector<int64_t>{50, 51}));
  hot->setILoadDataType(kQVLoadDataAppend);
  EXPECT_EQ(hot->iPage(), pf::Value(2));
}

TEST_F(BookReviewsDataManagerTest, EachUserHasTheirOwnCacheFile) {
  EXPECT_EQ(manager()->iBufferFileName(), cachePath("QVBookReviewsHot"));
  EXPECT_EQ(manager<QVBookReviewsCelebrityDataManager>()->iBufferFileName(),
            cachePath("QVBookReviewsCelebrity"));
  EXPECT_TRUE(fs::path(cachePath("x")).parent_path().string().ends_with("/Caches/QVBookReviews"));
  // The more-reviews list does not follow a user file, so its path stays empty.
  EXPECT_EQ(manager<QVBookReviewsMoreDataManager>()->iBufferFileName(), "");

  logIn("42");
  EXPECT_EQ(manager()->iBufferFileName(), cachePath("QVBookReviewsHot_42"));
  EXPECT_EQ(manager<QVBookReviewsCelebrityDataManager>()->iBufferFileName(),
            cachePath("QVBookReviewsCelebrity_42"));

  // Logged in without a user id: the common file.
  QVGlobal::setUserId("");
  // No notification is posted here: a manager made after the change asks QVGlobal itself.
  EXPECT_EQ(manager()->iBufferFileName(), cachePath("QVBookReviewsHot"));
}

TEST_F(BookReviewsDataManagerTest, AUserIdThatIsNoNumberCachesNothing) {
  // The ids with slashes would lead out of the folder. The others would make plain file names, so
  // they show that the digit rule refuses them and not just the check for separators.
  for (const char* userId : {"../x", "42/../../x", "-1", "4 2", "x"}) {
    SCOPED_TRACE(userId);
    logIn(userId);
    auto hot = manager();
    EXPECT_EQ(hot->iBufferFileName(), "");
    // With an empty path the accepted page queues no write, so the folder can be listed below
    // without waiting.
    refresh(*hot, 3);
    EXPECT_EQ(reviewIds(*hot).size(), 3u) << "the list itself still works";
  }
  EXPECT_TRUE(pf::FileManager::contentsOfDirectory(QVBookReviewsDataManager::bufferDirectory())->empty());
}

TEST_F(BookReviewsDataManagerTest, TheCachedFirstPageFollowsLoginAndLogout) {
  auto hot = manager();
  refresh(*hot, 2, 1);
  ASSERT_TRUE(fileBytes(cachePath("QVBookReviewsHot")));

  // A refresh asked for before the login and answered after it writes no file.
  hot->setILoadDataType(kQVLoadDataRefresh);
  // No file exists for 42, so the switch empties the lists and sets mode 0 over the refresh set
  // above. The late reply is digested in mode 0 and is therefore not written under 42's name.
  logIn("42");
  EXPECT_EQ(hot->iBufferFileName(), cachePath("QVBookReviewsHot_42"));
  EXPECT_TRUE(hot->iData().isNil()) << "no file for 42 yet: empty, not the other lists";
  EXPECT_EQ(hot->dataTotalCount(), 0u);
  ASSERT_TRUE(digest(*hot, hotReply(4, "1", "0", 90)));
  EXPECT_FALSE(fileBytes(cachePath("QVBookReviewsHot_42")));
  // This first page, ids 10 to 12, becomes 42's file; the load more that follows adds 13 to 15 to
  // the lists only.
  refresh(*hot, 3, 10);
  hot->setILoadDataType(kQVLoadDataAppend);
  ASSERT_TRUE(digest(*hot, hotReply(3, "1", "0", 13)));

  // A new manager shows the last first page before any request.
  auto again = manager();
  EXPECT_EQ(again->iLoadDataType(), uint32_t(kQVLoadDataCache));
  EXPECT_EQ(reviewIds(*again), (std::vector<int64_t>{10, 11, 12}));
  // The tail is worked out from the cached page's own "hasNext", which refresh() set to "1".
  EXPECT_FALSE(again->iIsTail());
  again->setILoadDataType(kQVLoadDataAppend);
  // The cache read counted as page 1, so scrolling on continues with page 2 instead of repeating
  // the first.
  EXPECT_EQ(again->iPage(), pf::Value(2));

  logOut();
  EXPECT_EQ(reviewIds(*hot), (std::vector<int64_t>{1, 2})) << "read at once on logout";
  // Both managers observe the logout, so the one made later switches too.
  EXPECT_EQ(reviewIds(*again), (std::vector<int64_t>{1, 2}));

  // With the common file gone, the second logout has nothing to read and must empty the lists
  // rather than leave 42's on display.
  ASSERT_TRUE(pf::FileManager::removeItem(cachePath("QVBookReviewsHot")));
  logIn("42");
  EXPECT_EQ(reviewIds(*hot), (std::vector<int64_t>{10, 11, 12}));
  logOut();
  EXPECT_TRUE(hot->iData().isNil());
  EXPECT_EQ(hot->dataTotalCount(), 0u);
}

TEST_F(BookReviewsDataManagerTest, ADamagedCacheReadsAsEmptyAndIsRemoved) {
  // Used only to be cut in half below, which gives a file that starts well and breaks off.
  const std::string valid =
      std::string(pf::plist::write(pf::Dictionary{{"bookReviews", pf::Array{pf::Dictionary{{"reviewId", 1}}}},
                                                  {"hasNext", "1"}})
                      .view());
  // The padding alone fills the bound, and the property list around it goes over. The content is
  // otherwise well formed, so size is the only ground for refusal.
  const std::string oversized =
      std::string(pf::plist::write(pf::Dictionary{{"bookReviews", pf::Array()},
                                                  {"pad", std::string(QVBookReviewsDataManager::kMaxBufferFileBytes, 'x')}})
                      .view());
  // The garbage needs an explicit length because it begins with a NUL, where a plain literal would
  // end. The empty file is also what a failed write leaves when the old file cannot be removed.
  const struct {
    const char* what;
    std::string bytes;
  } fixtures[] = {
      {"garbage bytes", std::string("\x00\x01\xfe not a list", 14)},
      {"a property-list array", std::string(pf::plist::write(pf::Array{pf::Dictionary{{"reviewId", 1}}}).view())},
      {"the list as a text",
       std::string(pf::plist::write(pf::Dictionary{{"bookReviews", "1, 2, 3"}}).view())},
      {"an empty file", ""},
      {"a truncated list", valid.substr(0, valid.size() / 2)},
      {"a file over the size bound", oversized},
  };
  logIn("42");
  auto hot = manager();
  // Gives 42 a good file, which each round must find unharmed after the common one was damaged.
  refresh(*hot, 3, 10);
  for (const auto& fixture : fixtures) {
    SCOPED_TRACE(fixture.what);
    // Written while 42 is logged in, so it is the logout that reads it.
    ASSERT_TRUE(pf::Data::fromString(fixture.bytes).writeToFile(cachePath("QVBookReviewsHot")));
    logOut();
    EXPECT_TRUE(hot->iData().isNil()) << "never user 42's lists";
    EXPECT_EQ(hot->dataTotalCount(), 0u);
    EXPECT_FALSE(fs::exists(cachePath("QVBookReviewsHot")));

    // The next accepted first page replaces it.
    refresh(*hot, 2, 1);
    // A new manager proves the page reached the disk; `hot` would show it from memory.
    EXPECT_EQ(reviewIds(*manager()), (std::vector<int64_t>{1, 2}));
    logIn("42");
    EXPECT_EQ(reviewIds(*hot), (std::vector<int64_t>{10, 11, 12}));
  }
}

TEST_F(BookReviewsDataManagerTest, OnlyAnAcceptedFirstPageReplacesTheCache) {
  auto hot = manager();
  refresh(*hot, 2, 1);
  const auto firstPage = fileBytes(cachePath("QVBookReviewsHot"));
  ASSERT_TRUE(firstPage);

  // The first case carries 4 records, so it is the refusal, and not a lack of content, that keeps
  // them out of the file. The last one is an accepted page that only its mode holds back.
  const struct {
    const char* what;
    uint32_t mode;
    pf::Value reply;
  } untouched[] = {
      {"a refused refresh", kQVLoadDataRefresh, hotReply(4, "1", "1", 20)},
      {"a refresh refused otherwise", kQVLoadDataRefresh, hotReply(0, pf::Value(), "32002")},
      {"an accepted load more", kQVLoadDataAppend, hotReply(3, "1", "0", 3)},
      {"a refused load more", kQVLoadDataAppend, hotReply(0, pf::Value(), "1")},
      {"a digest before anything was loaded", kQVLoadDataFirst, hotReply(5, "1", "0", 30)},
  };
  for (const auto& c : untouched) {
    SCOPED_TRACE(c.what);
    hot->setILoadDataType(c.mode);
    ASSERT_TRUE(digest(*hot, c.reply));
    // fileBytes waits for the queue first, so a write wrongly queued by the case would show up
    // here.
    EXPECT_EQ(fileBytes(cachePath("QVBookReviewsHot")), firstPage);
  }
  refresh(*hot, 4, 40);
  EXPECT_NE(fileBytes(cachePath("QVBookReviewsHot")), firstPage);
  EXPECT_EQ(reviewIds(*manager()), (std::vector<int64_t>{40, 41, 42, 43}));
}

TEST_F(BookReviewsDataManagerTest, APageWithNullsIsCachedWithoutThem) {
  auto hot = manager();
  hot->setILoadDataType(kQVLoadDataRefresh);
  // Nulls sit at three depths: beside the list, as an item of it, and inside a record. The code is
  // the number 0 here, which is accepted like the text "0".
  const pf::Value reply = pf::Dictionary{
      {"status", pf::Dictionary{{"code", 0}, {"message", pf::Value()}}},
      {"data", pf::Dictionary{{"bookReviews", pf::Array{pf::Dictionary{{"reviewId", 1}, {"title", pf::Value()}},
                                                        pf::Value(),
                                                        pf::Dictionary{{"reviewId", 2},
                                                                       {"mobileIsPriase", pf::Value()}}}},
                              {"hasNext", "1"},
                              {"note", pf::Value()}}}};
  ASSERT_TRUE(digest(*hot, reply));
  EXPECT_EQ(reviewIds(*hot), (std::vector<int64_t>{1, 2}));

  // readFile goes straight to the disk without the wait that a manager's own read makes.
  QVBookReviewsDataManager::finishCacheWrites();
  const pf::Value cached = pf::plist::readFile(cachePath("QVBookReviewsHot"));
  ASSERT_NE(cached.dictionary(), nullptr);
  EXPECT_TRUE(cached.dictionary()->get("note").isNil());
  // The null between the two records is dropped, not kept as a placeholder, so three items become
  // two.
  EXPECT_EQ(cached.dictionary()->get("bookReviews").array()->count(), 2u);
  auto again = manager();
  EXPECT_EQ(reviewIds(*again), (std::vector<int64_t>{1, 2}));
  // The title left out of the file reads as an empty text, not as nil.
  EXPECT_EQ(again->iData().dictionary()->get("bookReviews").array()->at(0).object<QVObject>()->valueForKeyPath(
                "title"),
            pf::Value(""));
}

TEST_F(BookReviewsDataManagerTest, AFailedWriteRemovesTheOldPage) {
  auto hot = manager();
  refresh(*hot, 2, 1);
  ASSERT_TRUE(fileBytes(cachePath("QVBookReviewsHot")));

  // A text a property list cannot hold.
  hot->setILoadDataType(kQVLoadDataRefresh);
  // The explicit length of 3 keeps the NUL inside the text; without it the string would end after
  // "a".
  const pf::Dictionary data{{"bookReviews", pf::Array{pf::Dictionary{{"reviewId", 7}}}},
                            {"hasNext", "1"},
                            {"note", std::string("a\0b", 3)}};
  // The digest succeeds because the failure comes later, on the cache queue, and is not reported
  // back to the manager.
  ASSERT_TRUE(digest(*hot, pf::Dictionary{{"status", pf::Dictionary{{"code", "0"}}}, {"data", data}}));
  EXPECT_EQ(reviewIds(*hot), (std::vector<int64_t>{7}));
  EXPECT_FALSE(fileBytes(cachePath("QVBookReviewsHot")));
  // A list opened now starts empty: the page with ids 1 and 2 went with its file instead of
  // passing for the newer one.
  EXPECT_EQ(manager()->dataTotalCount(), 0u);
}

TEST_F(BookReviewsDataManagerTest, APageTooBigToCacheLeavesThePreviousOne) {
  auto hot = manager();
  refresh(*hot, 2, 1);
  const auto firstPage = fileBytes(cachePath("QVBookReviewsHot"));
  ASSERT_TRUE(firstPage);

  hot->setILoadDataType(kQVLoadDataRefresh);
  // The note alone is as long as the bound, so the whole page exceeds it. Unlike a failed write,
  // this returns before the removal, which is why the old file survives.
  const pf::Dictionary data{{"bookReviews", pf::Array{pf::Dictionary{{"reviewId", 7}}}},
                            {"hasNext", "1"},
                            {"note", std::string(QVBookReviewsDataManager::kMaxBufferFileBytes, 'x')}};
  ASSERT_TRUE(digest(*hot, pf::Dictionary{{"status", pf::Dictionary{{"code", "0"}}}, {"data", data}}));
  EXPECT_EQ(reviewIds(*hot), (std::vector<int64_t>{7})) << "shown, though not cached";
  EXPECT_EQ(fileBytes(cachePath("QVBookReviewsHot")), firstPage);
  EXPECT_EQ(reviewIds(*manager()), (std::vector<int64_t>{1, 2}));
}

TEST_F(BookReviewsDataManagerTest, ALongFirstPageIsCachedOffTheMainThreadInOrder) {
  auto hot = manager();
  refresh(*hot, 2, 1);
  const auto firstPage = fileBytes(cachePath("QVBookReviewsHot"));
  ASSERT_TRUE(firstPage);

  // With the cache queue held, two pages are digested and shown at once;
  // their files come afterwards, the later one last.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // The block holds its own copy of the shared future and keeps the serial queue busy, so the two
  // writes queued next cannot start.
  QVBookReviewsDataManager::cacheQueue()->async([released] { released.wait(); });
  refresh(*hot, 2000, 100);
  refresh(*hot, 3, 10);
  EXPECT_EQ(reviewIds(*hot), (std::vector<int64_t>{10, 11, 12}));
  // Read directly, because fileBytes would wait for the held queue and never return. The file
  // still has the old bytes although both refreshes are already shown.
  EXPECT_EQ(pf::Data::contentsOfFile(cachePath("QVBookReviewsHot"))->view(), *firstPage);
  // Must come before manager(), whose cache read waits for the queue. The two writes then run in
  // order, so ids 10 to 12 are the last to land.
  release.set_value();
  EXPECT_EQ(reviewIds(*manager()), (std::vector<int64_t>{10, 11, 12}));
}

// File rights of an unprivileged user on every thread while it lives (the
// cache is written on a queue's thread), so a folder's mode binds a test run
// as root too; active() is false when the rights cannot be dropped.
class UnprivilegedFiles {
 public:
  UnprivilegedFiles() {
    if (::geteuid() != 0) return;
    // Only the effective id changes, so the destructor can switch back to root.
    dropped_ = ::seteuid(kNobody) == 0;
  }
  ~UnprivilegedFiles() {
    if (dropped_) { EXPECT_EQ(::seteuid(0), 0); }
  }
  // A run that is not root counts as active too, since folder modes bind it already.
  bool active() const { return ::geteuid() != 0 || dropped_; }

 private:
  static constexpr uid_t kNobody = 65534;
  bool dropped_ = false;
};

TEST_F(BookReviewsDataManagerTest, AReadOnlyFolderLeavesNoOldPageBehind) {
  auto hot = manager();
  refresh(*hot, 2, 1);
  QVBookReviewsDataManager::finishCacheWrites();  // the first page is on disk
  const std::string folder = QVBookReviewsDataManager::bufferDirectory();
  // Others may pass through the test's folders and write the file, not the folder.
  for (fs::path up = fs::path(folder).parent_path(); up.string().size() >= scratch().size();
       up = up.parent_path()) {
    ASSERT_EQ(::chmod(up.c_str(), 0711), 0) << up;
  }
  // Without write permission nothing can be created, renamed or removed in the folder. The file
  // itself stays writable by others, so emptying it is the one way left to drop the old page.
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  ASSERT_EQ(::chmod(cachePath("QVBookReviewsHot").c_str(), 0666), 0);
  bool dropped = false;
  {
    UnprivilegedFiles unprivileged;
    dropped = unprivileged.active();
    if (dropped) {
      refresh(*hot, 3, 10);
      EXPECT_EQ(reviewIds(*hot).size(), 3u);
      // Waits inside the scope, so the write is attempted while the rights are still dropped; a
      // later wait could let it run as root and succeed.
      QVBookReviewsDataManager::finishCacheWrites();
    }
  }
  // Given back before the skip, and before the new manager, which needs a writable folder to
  // remove the emptied file as damaged.
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  if (!dropped) GTEST_SKIP() << "root's file rights could not be dropped here";
  auto again = manager();
  EXPECT_EQ(again->dataTotalCount(), 0u) << "the older page must not pose as the latest";
  EXPECT_FALSE(fs::exists(cachePath("QVBookReviewsHot")));
}

}  // namespace
