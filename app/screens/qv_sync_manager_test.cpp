/*
 * Checks which syncs the shared manager permits and how the local manager reports the syncs it is
 * asked for. The permission tests walk tables of cases, writing login, settings, account and
 * network into global state before each question. The reporting tests make a local manager of
 * their own, attach a Reporter as its delegate and call settle() to let the queued reports arrive.
 * Because reachability and the shared manager are global, the fixture sets the first before each
 * test and resets both afterwards.
 */
#include "app/screens/qv_sync_manager.h"

#include <gtest/gtest.h>

#include "foundation/qv_global.h"
#include "model/model_classes.h"
#include "platform/system/reachability.h"
#include "platform/testing/platform_test.h"

namespace {

using Status = pf::Reachability::Status;

// Turns each report into one line of text, so that a single vector comparison checks kind, book,
// type and order together. The manager keeps its delegate weakly, so a test has to hold the
// shared_ptr itself for as long as it expects reports.
class Reporter : public QVSyncManagerDelegate {
 public:
  void didFinishedSyncReadProgressForBook_syncType_result(const std::string& bookId, int type,
                                                         const pf::Dictionary& result) override {
    // The value under "k" goes into the line so that a scripted result can be told from the
    // default empty one: {"k", 1} gives "k=1".
    events.push_back("position finished " + bookId + " " + std::to_string(type) + " k=" +
                     result.get("k").description());
  }
  void didFailedSyncReadProgressForBook_syncType_error(const std::string& bookId, int type,
                                                      const pf::Error& error) override {
    events.push_back("position failed " + bookId + " " + std::to_string(type) + " " +
                     std::to_string(error.code));
  }
  void didFinishedSyncBookMarkForBook_syncType_result(const std::string& bookId, int type,
                                                     const pf::Dictionary&) override {
    // The result is left out, so these lines show that a marks sync succeeded but not what it
    // returned.
    events.push_back("marks finished " + bookId + " " + std::to_string(type));
  }
  void didFailedSyncBookMarkForBook_syncType_error(const std::string& bookId, int type,
                                                  const pf::Error& error) override {
    events.push_back("marks failed " + bookId + " " + std::to_string(type) + " " +
                     std::to_string(error.code));
  }
  std::vector<std::string> events;
};

class SyncManagerTest : public pf::testing::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    registerModelClasses();
    // Pinned to Wi-Fi so that the answers do not depend on the network of the machine running the
    // tests.
    pf::Reachability::setStatusForTesting(Status::ReachableViaWiFi, Status::ReachableViaWiFi);
  }
  void TearDown() override {
    pf::Reachability::setStatusForTesting(std::nullopt, std::nullopt);
    // A manager registered by a test would otherwise go on answering in the tests after it.
    QVSyncManager::setSharedManager(nullptr);
    PlatformTest::TearDown();
  }
  static void logIn(bool on) {
    QVGlobal::setIsLogin(on);
    // The token goes together with the flag, so a logged-out case does not keep the token of the
    // case before it.
    QVGlobal::setToken(on ? std::optional<std::string>("token-1") : std::nullopt);
  }
  // A shelf record as the store's download path makes it: built while
  // `user`/`userId` were logged in (buildEbook stamps them), then given the
  // right's kind. `importType` replaces buildEbook's only where another
  // path shelved the book (an import, a preset, an earlier release).
  static pf::Ref<QVEBook> book(int32_t type, std::optional<int32_t> importType, const std::string& user,
                               const std::string& userId) {
    // An empty string here means that nothing is stored, which is not the same as storing an empty
    // name. Both values stay in the globals after the return, so a caller that wants another
    // account logged in must set it afterwards.
    QVGlobal::setUserName(user.empty() ? std::nullopt : std::optional<std::string>(user));
    QVGlobal::setUserId(userId.empty() ? std::nullopt : std::optional<std::string>(userId));
    // Must follow the two setters, because the record takes its owner from the globals at this
    // moment.
    auto b = QVEBook::buildEbook();
    b->setBookId("b1");
    b->setType(type);
    if (importType) b->setImportType(*importType);
    return b;
  }
};

TEST_F(SyncManagerTest, PermissionFollowsLoginSettingsAndNetwork) {
  struct Case {
    const char* what;
    bool login, autoSync, onlyWiFi;
    Status network;
    int expected;
  };
  // Neighbouring rows differ in little, so each shows what decides. On mobile data with login and
  // auto sync on, onlyWiFi true gives -3 and onlyWiFi false gives 0.
  const Case cases[] = {
      {"logged out", false, true, false, Status::ReachableViaWiFi, QVSyncManager::kSyncNotLoggedIn},
      {"auto sync off", true, false, false, Status::ReachableViaWiFi,
       QVSyncManager::kSyncOffOrNoNetwork},
      {"no network", true, true, false, Status::NotReachable, QVSyncManager::kSyncOffOrNoNetwork},
      {"Wi-Fi", true, true, true, Status::ReachableViaWiFi, QVSyncManager::kSyncAllowed},
      {"mobile data, only Wi-Fi", true, true, true, Status::ReachableViaWWAN,
       QVSyncManager::kSyncMobileDataWhileWiFiOnly},
      {"mobile data allowed", true, true, false, Status::ReachableViaWWAN,
       QVSyncManager::kSyncAllowed},
  };
  auto manager = QVSyncManager::sharedManager();
  for (const auto& c : cases) {
    // Login, both settings and the network are written again for each row, so no row leans on what
    // an earlier one left behind.
    logIn(c.login);
    QVGlobal::setIsAutoSyncOn(c.autoSync);
    QVGlobal::setIsOnlySyncInWifi(c.onlyWiFi);
    pf::Reachability::setStatusForTesting(c.network, c.network);
    EXPECT_EQ(manager->canAutoSync(), c.expected) << c.what;
  }
}

TEST_F(SyncManagerTest, OnlyStoreBooksBoughtOrBorrowedByTheAccountTakePart) {
  constexpr std::nullopt_t kBuilt = std::nullopt;
  struct Case {
    const char* what;
    int32_t type;
    std::optional<int32_t> importType;
    const char *bookUser, *bookUserId, *userName, *userId;
    bool expected;
  };
  // The first pair of names is the account stamped on the book, the second the account present
  // when the question is asked. The id counts only when the book has no name: "bob"/"9" against
  // "ann"/"9" is refused although the ids match. Two missing accounts are not a match either, as
  // "nobody stored" shows.
  const Case cases[] = {
      {"bought, same name", 1, kBuilt, "ann", "", "ann", "9", true},
      {"borrowed, same name", 2, kBuilt, "ann", "", "ann", "", true},
      {"bought, shelved by an earlier release", 1, QVEBook::kImportTypeStore, "ann", "", "ann", "", true},
      {"name decides over id", 1, kBuilt, "bob", "9", "ann", "9", false},
      {"no name: by id", 1, kBuilt, "", "9", "", "9", true},
      {"no name: other id", 1, kBuilt, "", "8", "", "9", false},
      {"bought before login, never bound", 1, kBuilt, "", "", "ann", "9", false},
      {"nobody stored", 1, kBuilt, "", "", "", "", false},
      {"sample", 0, kBuilt, "ann", "", "ann", "", false},
      {"nearby sample", 3, kBuilt, "ann", "", "ann", "", false},
      {"imported TXT", 1, QVEBook::kImportTypeTxt, "ann", "", "ann", "", false},
      {"imported PDF", 1, QVEBook::kImportTypePdf, "ann", "", "ann", "", false},
      {"preset", 1, QVEBook::kImportTypePreset, "ann", "", "ann", "", false},
  };
  auto manager = QVSyncManager::sharedManager();
  for (const auto& c : cases) {
    auto b = book(c.type, c.importType, c.bookUser, c.bookUserId);
    // Replaces the owner that book() left in the globals. Done before book(), it would be
    // overwritten and the book would be compared with its own account.
    QVGlobal::setUserName(*c.userName ? std::optional<std::string>(c.userName) : std::nullopt);
    QVGlobal::setUserId(*c.userId ? std::optional<std::string>(c.userId) : std::nullopt);
    EXPECT_EQ(manager->canSyncForBook(b), c.expected) << c.what;
  }
  EXPECT_FALSE(manager->canSyncForBook(nullptr));
}

TEST_F(SyncManagerTest, RecordsEachSyncAndReportsWhatWasScriptedLater) {
  auto manager = std::make_shared<QVLocalSyncManager>();
  auto reporter = std::make_shared<Reporter>();
  manager->setDelegate(reporter);
  // Answers are kept per kind and type, so this one serves only position downloads and the next
  // only marks uploads.
  manager->script(QVLocalSyncManager::Kind::ReadProgress, 0,
                  QVLocalSyncManager::Answer::finished({{"k", 1}}));
  manager->script(QVLocalSyncManager::Kind::BookMark, 1, QVLocalSyncManager::Answer::failed(30003));

  manager->syncReadProgressForBook_syncType("b1", 0);
  manager->syncBookMarkForBook_syncType("b1", 1);
  // An exact repeat of the request before it: it has to be recorded and reported a second time,
  // not merged with the first.
  manager->syncBookMarkForBook_syncType("b1", 1);
  // Nothing is scripted for marks of type 0, so this one takes the default success.
  manager->syncBookMarkForBook_syncType("b2", 0);
  // Running until the reports arrive on the main queue.
  EXPECT_TRUE(manager->isSyncForBook("b1"));
  // No report may arrive from inside the call that asked for the sync.
  EXPECT_TRUE(reporter->events.empty());
  ASSERT_TRUE(settle());
  EXPECT_FALSE(manager->isSyncForBook("b1"));
  EXPECT_FALSE(manager->isSyncForBook("b2"));

  using K = QVLocalSyncManager::Kind;
  const std::vector<QVLocalSyncManager::Call> calls{
      {K::ReadProgress, "b1", 0}, {K::BookMark, "b1", 1}, {K::BookMark, "b1", 1}, {K::BookMark, "b2", 0}};
  EXPECT_EQ(manager->calls(), calls);
  // The last scripted answer keeps answering; unscripted ones succeed.
  const std::vector<std::string> events{"position finished b1 0 k=1",
                                        "marks failed b1 1 30003", "marks failed b1 1 30003",
                                        "marks finished b2 0"};
  // The comparison includes the order: reports come in the order of the requests, across both
  // kinds and both books.
  EXPECT_EQ(reporter->events, events);
}

TEST_F(SyncManagerTest, ReportsOfAManagerThatWentAreDropped) {
  auto reporter = std::make_shared<Reporter>();
  {
    // The inner scope destroys the manager while its report is still queued. The reporter is
    // declared outside and lives on, so a report that still got through would show up in its
    // events.
    auto manager = std::make_shared<QVLocalSyncManager>();
    manager->setDelegate(reporter);
    manager->syncReadProgressForBook_syncType("b1", 1);
  }
  ASSERT_TRUE(settle());
  EXPECT_TRUE(reporter->events.empty());
}

}  // namespace
