/*
 * Drives the reader screen through opening, closing, background and foreground changes, and checks
 * which syncs it asks for and what it shows. Login, network and settings are set before a book is
 * opened, because opening already starts the first sync. A local sync manager logs the calls and
 * gives scripted answers; some tests skip it and hand a result straight to the screen. Calls are
 * compared as ordered text such as "marks 1", where 0 is a download and 1 an upload. Clicks, calls
 * and settings outlive a single opening, so tests that open several books clear what they count.
 */
#include <gtest/gtest.h>

#include <thread>

#include "foundation/qv_functions.h"
#include "model/qv_book_mark.h"
#include "platform/system/application.h"
#include "reader/screen/reader_screen_services_test_support.h"
#include "ui/qv_check_box.h"

namespace {

using pf::Ref;
using K = QVLocalSyncManager::Kind;
using Call = QVLocalSyncManager::Call;
using Answer = QVLocalSyncManager::Answer;

class ReaderSyncTest : public reader_screen_test::ServicesScreenTest {
 protected:
  // The kinds and types asked for, in order ("position 0", "marks 1", ...).
  std::vector<std::string> asked() const {
    // The log is turned into text so that one comparison checks kind, direction, order and number
    // of calls, and a failure prints readably.
    std::vector<std::string> out;
    for (const auto& c : sync_->calls()) {
      out.push_back(std::string(c.kind == K::ReadProgress ? "position " : "marks ") +
                    std::to_string(c.syncType));
    }
    return out;
  }
  // Sets the network and the Wi-Fi-only setting together, since the mobile-data question depends
  // on both.
  static void onMobileData(bool onlyWiFi) {
    pf::Reachability::setStatusForTesting(mobile(), mobile());
    QVGlobal::setIsOnlySyncInWifi(onlyWiFi);
  }
  void tickSyncCheckBox() {
    // A failed ASSERT in a helper leaves only the helper; the calling test runs on.
    auto alert = screen_->syncUse3GConfirmAlert();
    ASSERT_TRUE(alert);
    auto box = std::dynamic_pointer_cast<QVCheckBox>(
        alert->contentView()->viewWithTag(QVReaderViewController::kSyncUse3GCheckBoxTag));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), pf::String("以后不再提示"));
    box->setChecked(true);
  }
  void answer(const char* button) {
    // The tap must find its button. Time then moves on and pending work settles, so the checks
    // after this call see the finished result.
    ASSERT_TRUE(tapAlertButton(pf::String(button)));
    advance(1);
    ASSERT_TRUE(settleAll());
  }
  static pf::Dictionary cloud(int chapter, int element, double time) {
    // Builds the nested form the screen reads: the position's three values sit inside
    // "bookReadingProgress", not at the top of the result.
    pf::Dictionary position;
    position.set("chaptersIndex", chapter);
    position.set("characterIndex", element);
    position.set("clientOperateTime", time);
    pf::Dictionary result;
    result.set("bookReadingProgress", position);
    return result;
  }
  // Hands the screen a downloaded cloud position as the sync manager does.
  void arrives(const pf::Dictionary& result) {
    // Type 0 is the download; the screen ignores position results of any other type.
    screen_->didFinishedSyncReadProgressForBook_syncType_result(screen_->book()->bookId().utf8(), 0,
                                                               result);
    ASSERT_TRUE(settleAll());
  }
  static const std::vector<std::string> kOpenedAndClosed;
};

// Opening downloads position and marks; every download of marks is followed
// by their upload; closing uploads both.
const std::vector<std::string> ReaderSyncTest::kOpenedAndClosed{
    "position 0", "marks 0", "marks 1", "position 1", "marks 1"};

// Runs a whole opening and closing under each mix of login, settings and network. The last case
// differs from the one before only in the Wi-Fi-only setting, which turns five calls into none and
// a question.
TEST_F(ReaderSyncTest, WhenTheScreenSyncs) {
  struct Case {
    const char* what;
    bool login, autoSync;
    pf::Reachability::Status network;
    bool onlyWiFi;
    std::vector<std::string> expected;
    bool asks;
  };
  const Case cases[] = {
      {"logged out", false, true, wifi(), true, {}, false},
      {"sync off", true, false, wifi(), true, {}, false},
      {"Wi-Fi", true, true, wifi(), true, kOpenedAndClosed, false},
      {"mobile data allowed", true, true, mobile(), false, kOpenedAndClosed, false},
      {"mobile data, only Wi-Fi", true, true, mobile(), true, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one fixture, so records and calls of the previous case would otherwise be
    // counted again.
    QVNavigation::removeAllClick();
    sync_->clearCalls();
    QVGlobal::setIsLogin(c.login);
    QVGlobal::setIsAutoSyncOn(c.autoSync);
    QVGlobal::setIsOnlySyncInWifi(c.onlyWiFi);
    pf::Reachability::setStatusForTesting(c.network, c.network);
    // Everything above has to be in place by now, because the first sync check happens during
    // opening.
    open(scriptedBook("s1", 1, {3, 3}));
    EXPECT_EQ(bool(screen_->syncUse3GConfirmAlert()), c.asks);
    if (c.asks) {
      const auto shown = alerts();
      ASSERT_FALSE(shown.empty());
      EXPECT_EQ(shown[0].title, pf::String("是否使用移动流量同步数据"));
      EXPECT_EQ(shown[0].buttons, (std::vector<pf::String>{"不使用", "使用"}));
    }
    // In the asking case the question is still open here, and closing must not take that as
    // consent.
    closeScreen();
    // Closing takes the question away unanswered.
    EXPECT_TRUE(alerts().empty());
    EXPECT_EQ(asked(), c.expected);
    const auto started = clicks("synchronization");
    // Five calls make only two records: one for the round at opening and one for the round at
    // closing. The upload that follows the download belongs to the first round and isn't recorded
    // by itself.
    EXPECT_EQ(started.size(), c.expected.empty() ? 0u : 2u);
    for (const auto& r : started) EXPECT_EQ(r.get("userId").stringValue(), pf::String("u-1"));
  }
}

// The defaults of the fixture would let an ordinary book sync, so what stops these is the book's
// type, its import type or its owner.
TEST_F(ReaderSyncTest, ImportedSampleAndOtherAccountsBooksAreNeverSynced) {
  struct Case {
    const char* what;
    int32_t type, importType;
    const char* user;
  };
  const Case cases[] = {{"imported text", 1, QVEBook::kImportTypeTxt, kUser},
                        {"preset", 1, QVEBook::kImportTypePreset, kUser},
                        {"sample", 0, QVEBook::kImportTypeBuilt, kUser},
                        {"nearby sample", 3, QVEBook::kImportTypeBuilt, kUser},
                        {"another account's", 1, QVEBook::kImportTypeBuilt, "reader-2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto b = scriptedBook("n1", c.type, {3}, c.importType);
    b->setUser(c.user);
    open(b);
    // Going to the background is a third occasion for syncing, besides opening and closing, so all
    // three are tried with each book.
    pf::NotificationCenter::defaultCenter()->postNotificationName(
        pf::Application::kDidEnterBackgroundNotification);
    closeScreen();
    // The log is never cleared between cases, so a single call from any earlier book would show
    // here too.
    EXPECT_TRUE(sync_->calls().empty());
  }
}

TEST_F(ReaderSyncTest, TheMobileDataQuestion) {
  onMobileData(true);
  // "不使用" without the box: nothing now, nothing on close, asked again.
  open(scriptedBook("m1", 1, {3}));
  // Without the tick the refusal changes only the screen's own flag. The stored settings stay as
  // they were, which is why the second opening asks again.
  answer("不使用");
  EXPECT_FALSE(screen_->syncUse3GConfirmAlert());
  closeScreen();
  EXPECT_TRUE(sync_->calls().empty());
  open(scriptedBook("m1", 1, {3}));
  ASSERT_TRUE(screen_->syncUse3GConfirmAlert());

  // "使用" with the box ticked: syncs now and on close, and mobile data is
  // allowed from now on.
  tickSyncCheckBox();
  answer("使用");
  // This flag carries the consent to the closing of the same screen; the two stored settings
  // checked next carry it to later openings.
  EXPECT_TRUE(screen_->isSyncUse3GConfirmAlertConfirmed());
  EXPECT_TRUE(QVGlobal::doNotShowSyncUse3GConfirmAlert());
  EXPECT_FALSE(QVGlobal::isOnlySyncInWifi());
  EXPECT_EQ(clicks("mobileFlowSyn").size(), 1u);
  closeScreen();
  // The answer starts the same download that opening on Wi-Fi would have started, so the whole log
  // looks like that of an ordinary session.
  EXPECT_EQ(asked(), kOpenedAndClosed);
  sync_->clearCalls();
  open(scriptedBook("m1", 1, {3}));
  EXPECT_FALSE(screen_->syncUse3GConfirmAlert());
  // Nothing is asked this time because the stored setting now allows mobile data, not because the
  // question is suppressed.
  EXPECT_EQ(asked(), (std::vector<std::string>{"position 0", "marks 0", "marks 1"}));
  closeScreen();

  // "不使用" ticked: never asked again, never synced on mobile data.
  QVGlobal::setDoNotShowSyncUse3GConfirmAlert(false);
  // Undoes the stored consent from above, so that the question can appear once more.
  onMobileData(true);
  sync_->clearCalls();
  open(scriptedBook("m1", 1, {3}));
  tickSyncCheckBox();
  answer("不使用");
  EXPECT_TRUE(QVGlobal::doNotShowSyncUse3GConfirmAlert());
  // A ticked refusal stores Wi-Fi only as true. Together with the suppressed question, this makes
  // the next opening stop silently.
  EXPECT_TRUE(QVGlobal::isOnlySyncInWifi());
  closeScreen();
  open(scriptedBook("m1", 1, {3}));
  EXPECT_FALSE(screen_->syncUse3GConfirmAlert());
  closeScreen();
  // Covers both openings since the log was cleared, including their closings.
  EXPECT_TRUE(sync_->calls().empty());
}

// The foreground check finds the question already showing. It must neither treat the return as a
// yes nor remove the alert.
TEST_F(ReaderSyncTest, AReturnWhileTheQuestionShowsDoesNotSyncWithoutAnAnswer) {
  onMobileData(true);
  open(scriptedBook("m2", 1, {3}));
  ASSERT_TRUE(screen_->syncUse3GConfirmAlert());
  pf::NotificationCenter::defaultCenter()->postNotificationName(
      pf::Application::kWillEnterForegroundNotification);
  ASSERT_TRUE(settleAll());
  EXPECT_TRUE(sync_->calls().empty());
  EXPECT_TRUE(screen_->syncUse3GConfirmAlert());
}

// The book has 10 pages of 10 elements; reading began on page 3 and goes
// on to page 6 before the cloud position arrives.
TEST_F(ReaderSyncTest, WhichCloudPositionsAreOffered) {
  struct Case {
    const char* what;
    int chapter, element;
    double age;  // seconds before the local position's time; negative: newer
    bool offered;
  };
  // Pages come from 5 pages in the first chapter and 10 elements to a page. Chapter 1, element 25
  // is page 5 + 2 + 1 = 8; element 0 is page 6, the current one; element 150 is page 5 + 15 + 1 =
  // 21, beyond the counted 10. Chapter 0, element 20 is page 3, where reading began.
  const Case cases[] = {
      {"newer", 1, 25, -100, true},
      {"older", 1, 25, 100, false},
      {"same time", 1, 25, 0, false},
      {"where this reading began", 0, 20, -100, false},
      {"the current page", 1, 0, -100, false},
      {"no such chapter", 7, 0, -100, false},
      {"past the last page", 1, 150, -100, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The stored position decides where the book opens. It is written again for each case, because
    // the previous one moved on to page 6.
    ASSERT_TRUE(QVBookMarkDatabaseManager::insertOrUpdateCurReadBookmark(
        QVBookMark::curReadBookmarkWithBookID_chapterIndex_elementStartIndex("c1", 0, 20)));
    auto b = scriptedBook("c1", 1, {5, 5});
    open(b);
    ASSERT_EQ(screen_->startReadElementIndex(), 20);
    // gotoPage counts from 0 and progressPageNumber from 1, hence 5 here and 6 below.
    gotoPage(5);
    ASSERT_EQ(screen_->progressPageNumber(), 6u);
    const double local = 1.0e9;
    // Set after the page turn, so that the time compared with the cloud is exactly this one.
    b->setReadProgressOpTime(local);
    // A chapter that grew since the count: its late pages lie past the total.
    kernel()->setPages({5, 20});
    // An age of -100 makes the cloud time 100 seconds later than the local one. Age 0 makes them
    // equal, which is not new enough.
    arrives(cloud(c.chapter, c.element, local - c.age));
    EXPECT_EQ(bool(screen_->cloudReadProgressAlert()), c.offered);
    EXPECT_EQ(bool(screen_->cloudReadProgress()), c.offered);  // dropped when not offered
    closeScreen();
  }
}

TEST_F(ReaderSyncTest, ConfirmingJumpsAndCancellingStays) {
  for (const char* button : {"确认", "取消"}) {
    SCOPED_TRACE(button);
    QVNavigation::removeAllClick();
    // Removes the position left by the first round, whose jump would otherwise make the second
    // round open on page 8.
    QVBookMarkDatabaseManager::deleteCurReadBookmarkOfBook("c2");
    auto b = scriptedBook("c2", 1, {5, 5});
    open(b);
    // An hour ahead of the clock, so that it is later than any time the screen noted while
    // opening.
    const double when = now().timeIntervalSince1970() + 3600;
    arrives(cloud(1, 25, when));
    const auto shown = alerts();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].title, pf::String("是否同步云端进度继续阅读?"));
    const std::string date = QVStringFromDate(pf::Date(when), "yyyy年M月d日 HH:mm分");
    // The date goes through the same function and pattern as in the screen, so the expected text
    // doesn't depend on the time zone of the machine.
    EXPECT_EQ(shown[0].message,
              pf::String("您在当前设备阅读进度是1页，您云端阅读进度是" + date + "阅读到的第8页。"));
    answer(button);
    const bool jumped = std::string(button) == "确认";
    // Confirming goes from page 1 to page 8, the page named in the message; this also checks the
    // step from counting by 1 to counting by 0.
    EXPECT_EQ(screen_->progressPageNumber(), jumped ? 8u : 1u);
    const auto records = clicks("isSynCloudProgress");
    ASSERT_EQ(records.size(), jumped ? 1u : 0u);
    if (jumped) {
      // Seconds with six decimals, taken when the answer came.
      const std::string time = records[0].get("operatTime").stringValue().utf8();
      ASSERT_GE(time.size(), 7u);
      // "%lf" prints six digits after the point, so the point is the seventh character from the
      // end.
      EXPECT_EQ(time[time.size() - 7], '.');
      EXPECT_NEAR(std::stod(time), now().timeIntervalSince1970(), 1.0);
      EXPECT_TRUE(records[0].get("operateTime").isNil());
    }
    // The position is gone after either button, so nothing is left to offer again.
    EXPECT_FALSE(screen_->cloudReadProgress());
    closeScreen();
  }
}

TEST_F(ReaderSyncTest, APositionArrivingWhileCountingWaitsForTheCount) {
  open(scriptedBook("c3", 1, {5, 5}));
  // Set before the font changes, so that the recount this causes stays unfinished until the test
  // releases it.
  kernel()->holdCounts = true;
  screen_->zoomFont();
  ASSERT_TRUE(settleAll());
  arrives(cloud(1, 25, now().timeIntervalSince1970() + 60));
  EXPECT_FALSE(screen_->cloudReadProgressAlert());
  // The position is kept although no alert shows: an unfinished count means "not now", while a
  // rejected position would have been cleared.
  EXPECT_TRUE(screen_->cloudReadProgress());
  // The index of the last held count, the one that belongs to the newest layout. Its end has to
  // bring up the offer without another download.
  kernel()->releaseCount(kernel()->heldCounts() - 1, true);
  ASSERT_TRUE(settleAll());
  EXPECT_TRUE(screen_->cloudReadProgressAlert());
}

TEST_F(ReaderSyncTest, TheBackgroundUploadsThePositionUnlessTheOfferShows) {
  open(scriptedBook("bg", 1, {5, 5}));
  // Drops the calls made by opening, leaving only what the background causes.
  sync_->clearCalls();
  auto& center = *pf::NotificationCenter::defaultCenter();
  center.postNotificationName(pf::Application::kDidEnterBackgroundNotification);
  ASSERT_TRUE(settleAll());
  // The background sends the position alone; marks are uploaded on closing and after downloads.
  EXPECT_EQ(asked(), std::vector<std::string>{"position 1"});
  center.postNotificationName(pf::Application::kWillEnterForegroundNotification);

  arrives(cloud(1, 25, now().timeIntervalSince1970() + 60));
  ASSERT_TRUE(screen_->cloudReadProgressAlert());
  sync_->clearCalls();
  center.postNotificationName(pf::Application::kDidEnterBackgroundNotification);
  ASSERT_TRUE(settleAll());
  // While the user hasn't chosen between the two positions, the local one isn't sent up.
  EXPECT_TRUE(sync_->calls().empty());
}

// A refused upload of marks is followed by one download and one new upload
// per sync the screen started, however often the server refuses.
TEST_F(ReaderSyncTest, ARefusedUploadIsRetriedOncePerSync) {
  // One scripted refusal answers every later upload too, as the expected calls below show.
  sync_->script(K::BookMark, 1, Answer::failed(QVSyncManager::kMarksOutOfDateCode));
  open(scriptedBook("r1", 1, {3}));
  // The first "marks 1" is refused and causes the second download, whose success causes the second
  // upload. That is refused as well, but the retry is used up and the chain ends.
  EXPECT_EQ(asked(),
            (std::vector<std::string>{"position 0", "marks 0", "marks 1", "marks 0", "marks 1"}));
  sync_->clearCalls();
  closeScreen();
  // Closing starts a new round, which clears the retry flag, so one more download and upload are
  // allowed.
  EXPECT_EQ(asked(),
            (std::vector<std::string>{"position 1", "marks 1", "marks 0", "marks 1"}));

  // Another refusal code is not retried.
  sync_ = std::make_shared<QVLocalSyncManager>();
  // The screen looks up the shared manager for each request, so the new one has to be installed
  // there. It starts with an empty log and no script.
  QVSyncManager::setSharedManager(sync_);
  sync_->script(K::BookMark, 1, Answer::failed(500));
  open(scriptedBook("r1", 1, {3}));
  // Code 500 doesn't say that the marks are out of date, so fetching them again is not tried.
  EXPECT_EQ(asked(), (std::vector<std::string>{"position 0", "marks 0", "marks 1"}));
}

// A sync that fails says so in one short tip per sync the screen started:
// the position and the marks fail together when the network is down.
TEST_F(ReaderSyncTest, AFailedSyncSaysSoOnce) {
  struct Case {
    const char* what;
    int positionCode, marksCode;  // 0: succeeds
    const char* tip;              // nullptr: none
  };
  const Case cases[] = {
      {"all fine", 0, 0, nullptr},
      {"no network", 1, 1, QVReaderViewController::kSyncFailedTip},
      {"marks refused by the server", 0, 500, QVReaderViewController::kSyncFailedTip},
      {"marks of another account wait", 0, QVSyncManager::kMarksOfAnotherAccountCode,
       QVReaderViewController::kSyncOtherAccountTip},
      {"both fail: the first tells", 1, QVSyncManager::kMarksOfAnotherAccountCode,
       QVReaderViewController::kSyncFailedTip},
      {"a refusal retried and then fine", 0, QVSyncManager::kMarksOutOfDateCode, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sync_ = std::make_shared<QVLocalSyncManager>();
    QVSyncManager::setSharedManager(sync_);
    // Scripted for type 0, because opening downloads the position.
    if (c.positionCode) sync_->script(K::ReadProgress, 0, Answer::failed(c.positionCode));
    if (c.marksCode) {
      // An out-of-date refusal is retried only for an upload, so it is scripted for type 1. The
      // other codes fail the download itself, and then no upload follows.
      sync_->script(K::BookMark, c.marksCode == QVSyncManager::kMarksOutOfDateCode ? 1 : 0,
                    Answer::failed(c.marksCode));
      // A second answer for the same call: the first upload is refused and the retried one
      // succeeds, so no tip is due.
      if (c.marksCode == QVSyncManager::kMarksOutOfDateCode) sync_->script(K::BookMark, 1, Answer::finished());
    }
    open(scriptedBook("f1", 1, {3}));
    // The tip's box keeps its last caption after it hides.
    const auto& hud = screen_->hud();
    const pf::String told = hud ? hud->caption() : pf::String();
    // When both fail, the position's failure comes first because it is requested first. Its
    // general tip stays, and the other account's tip is not shown.
    EXPECT_EQ(told, pf::String(c.tip ? c.tip : ""));
    closeScreen();
  }
}

TEST_F(ReaderSyncTest, ChapterTitlesForMergingMarks) {
  open(scriptedBook("t1", 1, {3, 3}));
  // Has to start as true, since the screen writes the flag only to reject a chapter.
  bool legal = true;
  // Chapter indices count from 0, so index 1 is the second chapter and 2 is the first that this
  // book lacks.
  EXPECT_EQ(screen_->chapterNameForBook_chapterIndex_isChapterLegal("t1", 1, &legal),
            std::optional<std::string>("Chapter 2"));
  EXPECT_TRUE(legal);
  // Only a chapter the open book lacks drops a mark; another book's marks
  // are merged without a name.
  struct Case {
    const char* id;
    int index;
    bool legal;
  };
  for (const Case c : {Case{"t1", 2, false}, Case{"t1", -1, false}, Case{"other", 0, true},
                       Case{"other", 7, true}}) {
    // Set back for every case; a false left by the case before would hide a flag that was not
    // written.
    legal = true;
    EXPECT_EQ(screen_->chapterNameForBook_chapterIndex_isChapterLegal(c.id, c.index, &legal),
              std::nullopt);
    EXPECT_EQ(legal, c.legal) << c.id << " " << c.index;
  }
}

// A mark stores the number of its content file. The sync manager asks for
// its chapter's title from its merge queue: it gets the title the lists
// show for the same mark, from a copy the screen keeps for that queue.
TEST_F(ReaderSyncTest, SyncAndTheListsNameAMarkAlikeFromAnyThread) {
  // A real book is needed here, whose list of outlines and list of chapters don't match entry for
  // entry.
  open(book("lunyu", kSampleEpub, QVEBook::kImportTypeBuilt));
  const auto outlines = screen_->contentViewController()->kernel()->outlines();
  const auto chapters = screen_->contentViewController()->kernel()->chapters();
  ASSERT_GE(outlines.size(), 3u);
  bool numberingsDiffer = false;
  std::vector<std::optional<std::string>> listed;
  // Goes one step past the last outline on purpose, to cover a mark whose chapter the book doesn't
  // have.
  for (size_t i = 0; i <= outlines.size(); ++i) {
    auto mark = pf::make<QVBookMark>();
    mark->setBookId("lunyu");
    mark->setChapterIndex(int32_t(i));
    const auto name = screen_->chapterNameForBookMark(mark);
    listed.push_back(name ? std::optional<std::string>(name->utf8()) : std::nullopt);
    if (i < outlines.size()) {
      EXPECT_EQ(listed.back(), outlines[i]->text());
      // Notes whether the two lists differ anywhere. If they never did, a lookup in the wrong list
      // would give the same titles and this test could not notice.
      if (i >= chapters.size() || chapters[i]->text() != outlines[i]->text()) numberingsDiffer = true;
    } else {
      EXPECT_EQ(listed.back(), std::nullopt);
    }
  }
  EXPECT_TRUE(numberingsDiffer) << "the sample no longer tells the numberings apart";

  // Asked on another thread while the main thread turns pages.
  std::vector<std::optional<std::string>> synced(listed.size());
  // Only the merge thread writes this and the titles until the join. Neighbouring elements of a
  // vector<bool> share storage, so they must not be written from two threads.
  std::vector<bool> legal(listed.size(), false);
  std::thread merge([&] {
    for (size_t i = 0; i < synced.size(); ++i) {
      bool ok = true;
      synced[i] = screen_->chapterNameForBook_chapterIndex_isChapterLegal("lunyu", int(i), &ok);
      legal[i] = ok;
    }
  });
  screen_->contentViewController()->scrollToNextPage(false);
  // The results may be read only after the join, which also makes the other thread's writes
  // visible here.
  merge.join();
  ASSERT_TRUE(settleAll());
  for (size_t i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(synced[i], listed[i]) << i;
    // For the open book a title and a legal chapter go together: only the index past the end has
    // neither.
    EXPECT_EQ(legal[i], listed[i].has_value()) << i;
  }
}

TEST_F(ReaderSyncTest, DownloadedMarksShowInTheOpenListAndAreUploaded) {
  open(scriptedBook("mk", 1, {3, 3}));
  screen_->showLeftView();
  advance(1);
  auto panel = screen_->leftViewController();
  // Brings the bookmark page to the front, since the reload concerns a list that is being shown.
  panel->topBtnClicked(panel->topButtons()[QVReaderLeftViewController::kPageBookmarks].get());
  advance(1);
  ASSERT_TRUE(settleAll());
  ASSERT_EQ(panel->curSelectType(), uint32_t(QVReaderLeftViewController::kPageBookmarks));
  // Shows that the list starts empty, so the one entry later can only come from the reload.
  EXPECT_TRUE(panel->bookmarkView()->bookmarks().empty());

  // A mark the merge wrote into the database.
  ASSERT_TRUE(screen_->contentViewController()->addBookmarkForCurPage());
  // Removes the calls of the opening, so that only the answer to the download handed in next is
  // counted.
  sync_->clearCalls();
  screen_->didFinishedSyncBookMarkForBook_syncType_result("mk", 0, {});
  EXPECT_EQ(panel->bookmarkView()->bookmarks().size(), 1u);
  // One upload and no further download: a finished download sends the marks up once and asks for
  // nothing else.
  EXPECT_EQ(asked(), std::vector<std::string>{"marks 1"});
}

}  // namespace
