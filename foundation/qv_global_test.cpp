/*
 * Checks the settings of two hubs, QVGlobal and QVBSUserDefaults, against the user defaults and
 * their file, and then the QVGlobal helpers. One table holds a case per key, and a single test
 * drives each case through fresh answer, write, stored value and disk, then resets the defaults
 * object and reads everything again. The smaller tests cover what the table cannot show: the order
 * of posting and storing, a write that is skipped, folders chosen by file name, and the
 * process-wide values. They count on the fixture to start them with empty defaults and process
 * values.
 */
#include "foundation/qv_global.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "foundation/qv_bs_user_defaults.h"
#include "platform/core/path.h"
#include "platform/core/plist.h"
#include "platform/runtime/notification_center.h"
#include "platform/system/user_defaults.h"
#include "platform/testing/platform_test.h"

namespace {

using QVGlobalTest = pf::testing::PlatformTest;

// Turns nullopt into a nil value, so that the optional text getters can be compared like every
// other kind and a missing text stays distinct from a stored one.
pf::Value text(const std::optional<std::string>& value) {
  return value ? pf::Value(*value) : pf::Value();
}

// One key: what a fresh installation answers, a write, and what is answered
// and stored after it.
struct SettingCase {
  // The exact key in the user defaults. It must match the key column of the hub's table, since the
  // coverage check compares the two.
  const char* key;
  // Wraps the getter's answer in a value, so one loop can handle flags, numbers, texts and
  // objects.
  std::function<pf::Value()> get;
  // Has to write something that changes the stored value from unwritten, or the checks after it
  // would prove nothing.
  std::function<void()> set;
  // Differs from what an unwritten key holds where the getter negates: isHorizontalRead answers
  // true although nothing is stored.
  pf::Value fresh;
  pf::Value afterSet;  // the getter's answer after set()
  // Kept apart from afterSet because a negating accessor makes them differ: after
  // setIsFirstAddMark(true) the store holds false and the getter answers true.
  pf::Value stored;    // what set() leaves in the user defaults
  // Whether the key must be in the file right after set(); false means it must still be absent
  // from it then.
  bool atOnce;
};

// Plain flags: the setter stores what it is given and the getter answers it.
#define FLAG(key, getter, setter, fresh, atOnce) \
  {key, [] { return pf::Value(QVGlobal::getter()); }, [] { QVGlobal::setter(!(fresh)); }, \
   pf::Value(fresh), pf::Value(!(fresh)), pf::Value(!(fresh)), atOnce}
// The number 7 stands apart from the fresh 0, so an ignored write shows. The expected values are
// 64-bit like the Integer settings.
#define NUMBER(key, getter, setter, atOnce) \
  {key, [] { return pf::Value(QVGlobal::getter()); }, [] { QVGlobal::setter(7); }, \
   pf::Value(int64_t{0}), pf::Value(int64_t{7}), pf::Value(int64_t{7}), atOnce}
// The fresh answer is a parameter because publicNotificationLastRequestTime does not start as nil
// like the other text rows.
#define TEXT(key, getter, setter, fresh, atOnce) \
  {key, [] { return text(QVGlobal::getter()); }, [] { QVGlobal::setter(std::string("v")); }, \
   fresh, pf::Value("v"), pf::Value("v"), atOnce}

// The cases share one set of defaults and run in this order, so a setter here must not write the
// key of a later case, whose fresh answer would then be wrong. FLAG writes the opposite of its
// fresh answer: isAutoSyncOn starts as true, so false is set, stored and read back.
std::vector<SettingCase> settingCases() {
  return {
      FLAG("isLogin", isLogin, setIsLogin, false, true),
      TEXT("token", getToken, setToken, pf::Value(), true),
      TEXT("userName", getUserName, setUserName, pf::Value(), true),
      TEXT("userId", getUserId, setUserId, pf::Value(), true),
      TEXT("CustName", getCustName, setCustName, pf::Value(), true),
      TEXT("CustPicUrl", getCustPicUrl, setCustPicUrl, pf::Value(), false),
      TEXT("CustEmail", getCustEmail, setCustEmail, pf::Value(), true),
      TEXT("CustId", getCustId, setCustId, pf::Value(), true),
      TEXT("OldUserName", getOldUserName, setOldUserName, pf::Value(), true),
      TEXT("password", getPassword, setPassword, pf::Value(), false),
      FLAG("isAutoSyncOn", isAutoSyncOn, setIsAutoSyncOn, true, false),
      FLAG("isOnlySyncInWifi", isOnlySyncInWifi, setIsOnlySyncInWifi, true, false),
      FLAG("doNotShowSyncUse3GConfirmAlert", doNotShowSyncUse3GConfirmAlert,
           setDoNotShowSyncUse3GConfirmAlert, false, true),
      FLAG("hasClickedSyncSetting", hasClickedSyncSetting, setHasClickedSyncSetting, false, false),
      FLAG("isReceiveNotification", isReceiveNotification, setIsReceiveNotification, true, false),
      FLAG("isTimeRemind", isOpenTimeRemind, setIsOpenTimeRemind, false, false),
      NUMBER("timeSetting", getTimeRemind, setTimeRemind, true),
      NUMBER("publicNotificationUnReadNum", getPublicNotificationUnReadNum,
             setPublicNotificationUnReadNum, true),
      NUMBER("personNotificationUnReadNum", getPersonNotificationUnReadNum,
             setPersonNotificationUnReadNum, true),
      TEXT("publicNotificationLastRequestTime", getPublicNotificationUpdateTime,
           setPublicNotificationUpdateTime, pf::Value(""), true),
      FLAG("isHaveNewMessage", isHaveNewMessage, setIsHaveNewMessage, false, false),
      {"ReaderBrightness", [] { return pf::Value(QVGlobal::getReaderBrightness(false)); },
       [] { QVGlobal::setReaderBrightness_nightMode(0.5f, false); }, pf::Value(0.0),
       pf::Value(0.5), pf::Value(0.5), true},
      {"ReaderBrightnessNight", [] { return pf::Value(QVGlobal::getReaderBrightness(true)); },
       [] { QVGlobal::setReaderBrightness_nightMode(0.25f, true); }, pf::Value(0.0),
       pf::Value(0.25), pf::Value(0.25), true},
      {"ReaderBackgroundIndex", [] { return pf::Value(QVGlobal::getReaderBackgroundIndex(false)); },
       [] { QVGlobal::setReaderBackgroundIndex_nightMode(3, false); }, pf::Value(int64_t{0}),
       pf::Value(int64_t{3}), pf::Value(int64_t{3}), true},
      {"ReaderBackgroundIndexNight",
       [] { return pf::Value(QVGlobal::getReaderBackgroundIndex(true)); },
       [] { QVGlobal::setReaderBackgroundIndex_nightMode(4, true); }, pf::Value(int64_t{0}),
       pf::Value(int64_t{4}), pf::Value(int64_t{4}), true},
      NUMBER("ReaderFontScaleIndex", getReaderFontScaleIndex, setReaderFontScaleIndex, true),
      FLAG("ReaderNightMode", getReaderNightModeState, setReaderNightModeState, false, true),
      NUMBER("ReaderPageFlipAnimation", getReaderPageFlipAnimationType,
             setReaderPageFlipAnimationType, true),
      NUMBER("ReaderFontIndex", getReaderFontIndex, setReaderFontIndex, false),
      FLAG("AutoDownloadFont", shouldAutoDownloadFont, setShouldAutoDownloadFont, false, false),
      FLAG("isSimulateAnimation", isSimulateAnimation, setIsSimulateAnimation, false, false),
      // The getter answers the negation of the stored flag.
      {"isHorizontalRead", [] { return pf::Value(QVGlobal::isHorizontalRead()); },
       [] { QVGlobal::setIsHorizontalRead(true); }, pf::Value(true), pf::Value(false),
       pf::Value(true), false},
      {"curBookId", [] { return QVGlobal::getCurrentBook(); },
       [] { QVGlobal::setCurrentBook(pf::Value(42)); }, pf::Value(), pf::Value(42), pf::Value(42),
       false},
      // Answered as a path in the store-books folder (checked on its own below).
      {"curBookPath",
       [] {
         // The getter answers a full path under the test's home folder, so only its last component
         // is compared with the fixed name.
         const auto path = QVGlobal::getCurrentBookFile();
         return path ? pf::Value(pf::path::lastComponent(*path)) : pf::Value();
       },
       [] { QVGlobal::setCurrentBookFile("/somewhere/else/book.epub"); }, pf::Value(),
       pf::Value("book.epub"), pf::Value("book.epub"), true},
      {"cssFileName",
       [] { return pf::Value(pf::path::lastComponent(QVGlobal::getCssFileName())); },
       [] { QVGlobal::setCssFileName(std::string("night.css")); }, pf::Value("css"),
       pf::Value("night.css"), pf::Value("night.css"), true},
      FLAG("curBookBought", isCurrentBookBought, setCurrentBookType, false, false),
      FLAG("HasOpenNewReader", hasOpenNewReader, setHasOpenNewReader, false, false),
      FLAG("AlreadyShowCategoryTip", isAlreadyShowCategoryTip, setIsAlreadyShowCategoryTip, false,
           false),
      FLAG("AlreadyShowBrightnessTip", isAlreadyShowBrightnessTip, setIsAlreadyShowBrightnessTip,
           false, false),
      FLAG("AlreadyShowSettingTip", isAlreadyShowSettingTip, setIsAlreadyShowSettingTip, false,
           false),
      FLAG("AlreadyShowDoLineTip", isAlreadyShowDoLineTip, setIsAlreadyShowDoLineTip, false, false),
      FLAG("AlreadyShowDownloadFontTip", isAlreadyShowDownloadFontTip,
           setIsAlreadyShowDownloadFontTip, false, false),
      FLAG("isBrightnessGestureHaveBeenUsed", isBrightnessGestureHaveBeenUsed,
           setIsBrightnessGestureHaveBeenUsed, false, false),
      FLAG("isCatalogGestureHaveBeenUsed", isCatalogGestureHaveBeenUsed,
           setIsCatalogGestureHaveBeenUsed, false, false),
      // Stored as "a mark was added": both sides negate.
      {"isFirstAddMark", [] { return pf::Value(QVGlobal::isFirstAddMark()); },
       [] { QVGlobal::setIsFirstAddMark(true); }, pf::Value(true), pf::Value(true),
       pf::Value(false), false},
      FLAG("isDisPlayGesture", isDisPlayGesture, setIsDisPlayGesture, false, false),
      FLAG("isFirstRead", isFirstRead, setIsFirstRead, false, false),
      FLAG("isFirstIntoBookShelf", isFirstIntoBookShelf, setIsFirstIntoBookShelf, false, false),
      FLAG("isFirstSearch", isFirstSearch, setIsFirstSearch, false, false),
      FLAG("isFirstShoppingCart", isFirstShoppingCart, setIsFirstShoppingCart, false, false),
      FLAG("isFirstEditBookShelf", isFirstEditBookShelf, setIsFirstEditBookShelf, false, false),
      FLAG("isOpenRecommandFunction", isOpenRecommandFunction, setIsOpenRecommandFunction, false,
           false),
      FLAG("isUpdateShelfBooksReadProcess", isUpdateShelfBooksReadProcess,
           setIsUpdateShelfBooksReadProcess, false, false),
      FLAG("isFileToMarkDb", isFileToMarkDb, setIsFileToMarkDb, false, false),
      FLAG("isFileToDb", isFileToDb, setIsFileToDb, false, true),
      FLAG("isOpenv3.0App", isOpenApp, setIsOpenApp, false, true),
      FLAG("isOpenApp3_4_0", isOpenApp3_4_0, setOpenApp_3_4_0, false, true),
      // Written by the preset-book step straight into the defaults.
      {"QuorvinaFreeBookFirstUse", [] { return pf::Value(QVGlobal::isFirstUsed()); },
       [] {
         // This row is GetOnly and has no setter to call, so the value goes in through the
         // defaults under the same key.
         pf::UserDefaults::standardUserDefaults()->setObject(pf::Value(true),
                                                             "QuorvinaFreeBookFirstUse");
       },
       pf::Value(false), pf::Value(true), pf::Value(true), false},
      // The list shows until the server's switch hides it.
      {"isShowUMRecommand", [] { return pf::Value(QVGlobal::isShowUMRecommand()); },
       [] { QVGlobal::setIsShowUMRecommand(true); }, pf::Value(true), pf::Value(false),
       pf::Value(true), false},
      TEXT("DatabaseVersion", getInstalledDatabaseVersion, setInstalledDatabaseVersion, pf::Value(),
           true),
      TEXT("InstalledClientVersion", getInstalledClientVersion, setInstalledClientVersion,
           pf::Value(), true),
      TEXT("FileArchVersion", getInstalledFileArchVersion, setInstalledFileArchVersion, pf::Value(),
           true),
      NUMBER("BookshelfSortedMode", getBookshelfSortedMode, setBookshelfSortedMode, true),
      TEXT("LastGetTime", lastGetTime, setLastGetTime, pf::Value(), false),
      TEXT("lastSelectPurchaseCategory", lastSelectPurchaseCategory, setLastSelectPurchaseCategory,
           pf::Value(), false),
      NUMBER("lastSelectedShelfCategory", lastSelectedShelfCategory, setLastSelectedShelfCategory,
             false),
      TEXT("lastSelectShelfCategory", lastSelectShelfCategory, setLastSelectShelfCategory,
           pf::Value(), false),
      {"bsLastGetCloudBookDateKey", [] { return QVBSUserDefaults::lastGetCloudBookDate(); },
       [] { QVBSUserDefaults::setLastGetCloudBookDate(pf::Value("2014-03-10")); }, pf::Value(""),
       pf::Value("2014-03-10"), pf::Value("2014-03-10"), true},
      {"showBookShelfNewComerGuideKey",
       [] { return pf::Value(QVBSUserDefaults::isShowBookShelfNewcomerGuide()); },
       [] { QVBSUserDefaults::setHasShowBookShelfNewcomerGuide(); }, pf::Value(false),
       pf::Value(true), pf::Value(true), true},
      {"showStealBookNewcomerGuideKey",
       [] { return pf::Value(QVBSUserDefaults::isShowStealBookNewcomerGuide()); },
       [] { QVBSUserDefaults::setHasShowStealBookNewcomerGuide(); }, pf::Value(false),
       pf::Value(true), pf::Value(true), true},
  };
}

// Values as they compare across kinds: a float setting of 0.5 reads back as
// the double 0.5, a count as the integer.
std::string shown(const pf::Value& value) {
  // Comparing descriptions sets the number types aside. The brightness cases use 0.5f and 0.25f,
  // which a float holds exactly; 0.1f would widen to a slightly different double and print
  // differently.
  return value.isNil() ? "nil" : value.description();
}

// Reads the file anew on each call instead of asking the defaults object, so a value held only in
// memory shows up as nil. A file that yields no dictionary gives nil too.
pf::Value onDisk(const std::string& key) {
  const pf::Value file = pf::plist::readFile(pf::UserDefaults::standardUserDefaults()->filePath());
  return file.dictionary() ? file.dictionary()->get(key) : pf::Value();
}

TEST_F(QVGlobalTest, EveryKeyFreshThenWrittenThenReloaded) {
  const std::vector<SettingCase> cases = settingCases();
  // Every row of both hubs is covered, and nothing else is.
  std::set<std::string> rows;
  // The rows come from the hubs themselves, so a setting added to either table without a case
  // makes this test fail.
  for (const QVSettingKey& row : QVGlobal::settingRows())
    rows.insert(row.key);
  for (const QVSettingKey& row : QVBSUserDefaults::settingRows())
    rows.insert(row.key);
  // Being a set, it does not notice two cases with the same key; the second one would fail on its
  // fresh answer instead.
  std::set<std::string> covered;
  for (const SettingCase& c : cases)
    covered.insert(c.key);
  // Equality works both ways: it reports a row without a case and a case whose key no longer has a
  // row.
  EXPECT_EQ(rows, covered);

  for (const SettingCase& c : cases) {
    // Adds the key to each failure message, as the lines below are the same for every case.
    SCOPED_TRACE(c.key);
    // Must run before set(), while the key is still unwritten.
    EXPECT_EQ(shown(c.get()), shown(c.fresh));
    c.set();
    // Looks past the getter at the raw value. For isHorizontalRead, set() passes true and true is
    // stored, though the getter answers false.
    EXPECT_EQ(shown(pf::UserDefaults::standardUserDefaults()->objectForKey(c.key)), shown(c.stored));
    // Settings written at once are in the file before any flush (their
    // write runs on the defaults' queue).
    pf::UserDefaults::waitForBackgroundWrites();
    // Checked right after the case's own set(), so writes made for later cases play no part in the
    // result.
    EXPECT_EQ(!onDisk(c.key).isNil(), c.atOnce);
  }
  // A new process reads every value back from the file.
  pf::UserDefaults::resetStandardUserDefaults();
  // Every key is expected back here, those not written at once included, so by now they must have
  // reached the file as well.
  for (const SettingCase& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(shown(pf::UserDefaults::standardUserDefaults()->objectForKey(c.key)), shown(c.stored));
    // The getter's answer after a write is compared only here, so a failure may come from the
    // accessor or from the reload; the raw check above tells which.
    EXPECT_EQ(shown(c.get()), shown(c.afterSet));
  }
}

// Tells an absent switch from one stored as NO: isAutoSyncOn has the fresh answer YES, so false is
// answered only while the key exists.
TEST_F(QVGlobalTest, RemovingASwitchGivesItsDefaultBack) {
  QVGlobal::setIsAutoSyncOn(false);
  EXPECT_FALSE(QVGlobal::isAutoSyncOn());
  pf::UserDefaults::standardUserDefaults()->removeObjectForKey("isAutoSyncOn");
  EXPECT_TRUE(QVGlobal::isAutoSyncOn());
  // Nullopt is a legal argument for a text setting and reads back as nullopt.
  QVGlobal::setToken(std::nullopt);
  EXPECT_EQ(QVGlobal::getToken(), std::nullopt);
}

TEST_F(QVGlobalTest, LoggingInPostsBeforeStoringAndAnEmptyTokenIsNoLogin) {
  // Filled by the observer with what isLogin() answers at the moment of each post, which is how
  // the order of posting and storing becomes visible.
  std::vector<bool> flagWhenPosted;
  // The lambda captures the vector by reference, so it may run only while that local exists.
  auto token = pf::NotificationCenter::defaultCenter()->addObserverForName(
      "userBuyNewBook", nullptr,
      [&](const pf::Notification&) { flagWhenPosted.push_back(QVGlobal::isLogin()); });
  QVGlobal::setIsLogin(true);
  QVGlobal::setIsLogin(true);
  // Logging out posts nothing, so this call adds no entry.
  QVGlobal::setIsLogin(false);
  // The first post finds NO still stored, the second finds the YES left by the first call. Storing
  // before posting would give true twice.
  EXPECT_EQ(flagWhenPosted, (std::vector<bool>{false, true}));
  token.reset();
  // The fixture's own record confirms two posts for three calls. It is read before the next login
  // below, which posts again.
  EXPECT_EQ(notificationNames(), (std::vector<std::string>{"userBuyNewBook", "userBuyNewBook"}));

  QVGlobal::setIsLogin(true);
  // The login flag is a row of its own, so what is stored as the token does not change it.
  QVGlobal::setToken(std::string(""));
  EXPECT_TRUE(QVGlobal::isLogin());
  EXPECT_EQ(QVGlobal::getToken(), "");
}

TEST_F(QVGlobalTest, ResettingTheReaderGuidesLeavesTheFontTip) {
  // All the flags start as NO, so they are set first; otherwise the checks for false would pass
  // without any reset.
  QVGlobal::setHasOpenNewReader(true);
  QVGlobal::setIsAlreadyShowCategoryTip(true);
  QVGlobal::setIsAlreadyShowBrightnessTip(true);
  QVGlobal::setIsAlreadyShowSettingTip(true);
  QVGlobal::setIsAlreadyShowDoLineTip(true);
  QVGlobal::setIsAlreadyShowDownloadFontTip(true);
  QVGlobal::resetAllReaderGuide();
  EXPECT_FALSE(QVGlobal::hasOpenNewReader());
  EXPECT_FALSE(QVGlobal::isAlreadyShowCategoryTip());
  EXPECT_FALSE(QVGlobal::isAlreadyShowBrightnessTip());
  EXPECT_FALSE(QVGlobal::isAlreadyShowSettingTip());
  EXPECT_FALSE(QVGlobal::isAlreadyShowDoLineTip());
  // Shows that the reset is limited to its five flags and does not clear every tip.
  EXPECT_TRUE(QVGlobal::isAlreadyShowDownloadFontTip());

  // The other hub has a reset of its own, checked the same way: both flags are set, then both must
  // read false.
  QVBSUserDefaults::setHasShowBookShelfNewcomerGuide();
  QVBSUserDefaults::setHasShowStealBookNewcomerGuide();
  QVBSUserDefaults::resetAllBookShelfNewcomerGuide();
  EXPECT_FALSE(QVBSUserDefaults::isShowBookShelfNewcomerGuide());
  EXPECT_FALSE(QVBSUserDefaults::isShowStealBookNewcomerGuide());
}

TEST_F(QVGlobalTest, TheBrightnessGestureSetterWritesNothingWhenEqual) {
  const auto defaults = pf::UserDefaults::standardUserDefaults();
  const char* key = "isBrightnessGestureHaveBeenUsed";
  // The unwritten key already reads as NO, so the setter must leave it absent and not store an
  // explicit false.
  QVGlobal::setIsBrightnessGestureHaveBeenUsed(false);
  EXPECT_TRUE(defaults->objectForKey(key).isNil());
  // A flag kept as the number 1 reads as YES; a write would turn it into a
  // boolean, so its kind tells whether the setter wrote.
  defaults->setObject(pf::Value(1), key);
  // The stored 1 reads as YES and equals the new value, so the number must stay untouched.
  QVGlobal::setIsBrightnessGestureHaveBeenUsed(true);
  EXPECT_EQ(defaults->objectForKey(key).kind(), pf::Value::Kind::Integer);
  // Now the values differ, so the setter writes and the number gives way to a boolean.
  QVGlobal::setIsBrightnessGestureHaveBeenUsed(false);
  EXPECT_EQ(defaults->objectForKey(key).kind(), pf::Value::Kind::Bool);
  EXPECT_FALSE(QVGlobal::isBrightnessGestureHaveBeenUsed());
}

TEST_F(QVGlobalTest, CurrentBookFileAndStyleSheetLiveInTheirFolders) {
  // The common root of the book and style-sheet folders, below the fixture's home.
  const std::string qvre = home() + "/Library/qvre";
  // Given paths lose their own folders: "/elsewhere/a.txt" is stored as "a.txt" and comes back
  // below the TXT import folder. "Folder/5678" has neither known ending and so falls to the
  // store-books folder.
  const struct {
    const char* stored;
    std::string expected;
  } cases[] = {
      {"/elsewhere/a.txt", qvre + "/Books/Import/txt/a.txt"},
      {"b.pdf", qvre + "/Books/Import/pdf/b.pdf"},
      {"1234.epub", qvre + "/Books/qvCorBooks/1234.epub"},
      {"Folder/5678", qvre + "/Books/qvCorBooks/5678"},
  };
  for (const auto& c : cases) {
    // Each round overwrites the same key, so the rows are independent of their order.
    QVGlobal::setCurrentBookFile(c.stored);
    // An optional compares unequal to a string when it holds nothing, so a missing name fails here
    // too.
    EXPECT_EQ(QVGlobal::getCurrentBookFile(), c.expected);
  }
  QVGlobal::setCssFileName(std::string("style.css"));
  EXPECT_EQ(QVGlobal::getCssFileName(), qvre + "/css/style.css");
}

TEST_F(QVGlobalTest, TheBuildFlagIsKeyedByTheBuildNumber) {
  // Nothing is stored under the build number yet, and the row's fresh answer is NO.
  EXPECT_FALSE(QVGlobal::hasOpenCurrentVersion());
  QVGlobal::setOpenCurrentVersion(true);
  EXPECT_TRUE(QVGlobal::hasOpenCurrentVersion());
  // Reads the defaults directly, proving that the key is the bare build number with nothing added.
  EXPECT_TRUE(pf::UserDefaults::standardUserDefaults()->boolForKey(
      QVGlobal::getBundleClientVersion()));
  // The test needs a bundle with a version: without one the setter stores nothing, and the checks
  // for true above would fail.
  EXPECT_FALSE(QVGlobal::getBundleClientVersion().empty());
}

TEST_F(QVGlobalTest, ProcessValuesStartEmpty) {
  // Holds only if the process values were reset since the last test that set them, as they live in
  // a singleton and not in the fixture.
  EXPECT_EQ(QVGlobal::getDeviceType(), "");
  EXPECT_EQ(QVGlobal::getDviceSerialNo(), "");
  EXPECT_EQ(QVGlobal::getCurrentPage(), 0);
  QVGlobal::setDeviceType("x86_64");
  QVGlobal::setDviceSerialNo("iOS_ABC");
  // The shelf page and the reader's current page are separate fields; only the shelf page is set
  // here.
  QVGlobal::setMainBookShelfCurrentPage(2);
  EXPECT_EQ(QVGlobal::getDeviceType(), "x86_64");
  EXPECT_EQ(QVGlobal::getDviceSerialNo(), "iOS_ABC");
  EXPECT_EQ(QVGlobal::getMainBookShelfCurrentPage(), 2);
  // Nothing of them reaches the user defaults.
  EXPECT_TRUE(pf::UserDefaults::standardUserDefaults()->dictionaryRepresentation().isEmpty());
}

TEST_F(QVGlobalTest, FileSizeTexts) {
  // Pairs on both sides of each limit: 2047 and 2048 for kilobytes, 1048575 and 1048576 for
  // megabytes. One byte over five megabytes still gives "5MB", and INT32_MAX is one byte short of
  // 2048 megabytes, so it rounds down to 2047.
  const struct {
    int32_t bytes;
    const char* text;
  } cases[] = {{0, "0Bytes"},          {2047, "2047Bytes"},     {2048, "2KB"},
               {1048575, "1023KB"},    {1048576, "1MB"},        {5 * 1048576 + 1, "5MB"},
               {INT32_MAX, "2047MB"},  {-1, "0Bytes"}};
  for (const auto& c : cases)
    EXPECT_EQ(QVGlobal::fileSizeStr(c.bytes), c.text) << c.bytes;
}

TEST_F(QVGlobalTest, PunctuationAndBlankTexts) {
  // A range-for over a string literal also visits its closing zero character, which the test of
  // mark skips. The literal holds all 25 marks of the table, so adding one there calls for adding
  // it here.
  for (char16_t mark : u" ·×—‘’“”…　、。《》『』【】！（），：；？")
    if (mark) {
      // Cast to int so that a failure prints the character's code.
      EXPECT_TRUE(QVGlobal::isPunctuation(mark)) << static_cast<int>(mark);
    }
  // Near misses: ASCII punctuation, a tab, a Chinese character and the corner brackets, whose
  // double-lined relatives do count.
  for (char16_t other : u"a,.!?\t中「」")
    if (other) {
      EXPECT_FALSE(QVGlobal::isPunctuation(other)) << static_cast<int>(other);
    }

  EXPECT_TRUE(QVGlobal::isBlankString(pf::Value()));
  EXPECT_TRUE(QVGlobal::isBlankString(pf::Value("   ")));
  EXPECT_TRUE(QVGlobal::isBlankString(pf::Value(" \n\t")));
  // Text that spells out a printed nil counts as blank, although it has visible characters.
  EXPECT_TRUE(QVGlobal::isBlankString(pf::Value("(null)")));
  EXPECT_FALSE(QVGlobal::isBlankString(pf::Value(" a ")));
  // A number is not text, so it is not blank either.
  EXPECT_FALSE(QVGlobal::isBlankString(pf::Value(3)));
}

TEST_F(QVGlobalTest, ResourcePaths) {
  // An image path is a URL with the bundle scheme, while the configuration path below is a plain
  // path in the file system.
  EXPECT_EQ(QVGlobal::getImagePath("tip.png"), "bundle://Quorvina.bundle/Images/tip.png");
  EXPECT_EQ(QVGlobal::getConfigurePath("a.plist"),
            bundlePath() + "/Quorvina.bundle/Configs/a.plist");
  // The well-known MD5 test value for "abc", in lower-case hexadecimal digits.
  EXPECT_EQ(QVGlobal::MD5EncodedString("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(QVGlobal::httpServerAddress(), std::nullopt);
}

}  // namespace
