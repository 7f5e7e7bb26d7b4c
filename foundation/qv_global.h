// QVGlobal: the application's small persistent state, kept in the user
// defaults, and a few process-wide values set at launch.
//
// Every setting is one row of QV_GLOBAL_SETTINGS below:
//   X(id, getter, setter, "key", kind, fresh, atOnce, shape)
// - kind: Bool, Integer (64 bits), Float, Text (std::optional: nil reads as
//   nullopt) or Object (any property-list value);
// - fresh: what a key never written answers (NO, YES, ZERO, NIL, EMPTY ""),
//   so a fresh installation has sync and notifications on;
// - atOnce: the change is written to disk right after it is stored;
// - shape: Plain accessors; NotGet, whose getter answers the negation of the
//   stored flag; NotBoth, whose setter stores the negation too; GetOnly; or
//   Custom, whose accessors are written out below the table.
// The hub holds no instances. Main thread only, like the screens that call it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/qv_settings_table.h"
#include "platform/core/value.h"

// clang-format off
#define QV_GLOBAL_SETTINGS(X) \
  /* Login state and the user's fields. */ \
  X(isLogin, isLogin, setIsLogin, "isLogin", Bool, NO, true, Custom) \
  X(token, getToken, setToken, "token", Text, NIL, true, Plain) \
  X(userName, getUserName, setUserName, "userName", Text, NIL, true, Plain) \
  X(userId, getUserId, setUserId, "userId", Text, NIL, true, Plain) \
  X(CustName, getCustName, setCustName, "CustName", Text, NIL, true, Plain) \
  X(CustPicUrl, getCustPicUrl, setCustPicUrl, "CustPicUrl", Text, NIL, false, Custom) \
  X(CustEmail, getCustEmail, setCustEmail, "CustEmail", Text, NIL, true, Plain) \
  X(CustId, getCustId, setCustId, "CustId", Text, NIL, true, Plain) \
  X(OldUserName, getOldUserName, setOldUserName, "OldUserName", Text, NIL, true, Plain) \
  X(password, getPassword, setPassword, "password", Text, NIL, false, Plain) \
  /* Sync, notification and reminder switches. */ \
  X(isAutoSyncOn, isAutoSyncOn, setIsAutoSyncOn, "isAutoSyncOn", Bool, YES, false, Plain) \
  X(isOnlySyncInWifi, isOnlySyncInWifi, setIsOnlySyncInWifi, "isOnlySyncInWifi", Bool, YES, false, Plain) \
  X(doNotShowSyncUse3GConfirmAlert, doNotShowSyncUse3GConfirmAlert, setDoNotShowSyncUse3GConfirmAlert, "doNotShowSyncUse3GConfirmAlert", Bool, NO, true, Plain) \
  X(hasClickedSyncSetting, hasClickedSyncSetting, setHasClickedSyncSetting, "hasClickedSyncSetting", Bool, NO, false, Plain) \
  X(isReceiveNotification, isReceiveNotification, setIsReceiveNotification, "isReceiveNotification", Bool, YES, false, Plain) \
  X(isTimeRemind, isOpenTimeRemind, setIsOpenTimeRemind, "isTimeRemind", Bool, NO, false, Plain) \
  X(timeSetting, getTimeRemind, setTimeRemind, "timeSetting", Integer, ZERO, true, Plain) \
  /* Unread messages. */ \
  X(publicNotificationUnReadNum, getPublicNotificationUnReadNum, setPublicNotificationUnReadNum, "publicNotificationUnReadNum", Integer, ZERO, true, Plain) \
  X(personNotificationUnReadNum, getPersonNotificationUnReadNum, setPersonNotificationUnReadNum, "personNotificationUnReadNum", Integer, ZERO, true, Plain) \
  X(publicNotificationLastRequestTime, getPublicNotificationUpdateTime, setPublicNotificationUpdateTime, "publicNotificationLastRequestTime", Text, EMPTY, true, Plain) \
  X(isHaveNewMessage, isHaveNewMessage, setIsHaveNewMessage, "isHaveNewMessage", Bool, NO, false, Plain) \
  /* Reader settings. */ \
  X(ReaderBrightness, getReaderBrightness, setReaderBrightness_nightMode, "ReaderBrightness", Float, ZERO, true, Custom) \
  X(ReaderBrightnessNight, getReaderBrightness, setReaderBrightness_nightMode, "ReaderBrightnessNight", Float, ZERO, true, Custom) \
  X(ReaderBackgroundIndex, getReaderBackgroundIndex, setReaderBackgroundIndex_nightMode, "ReaderBackgroundIndex", Integer, ZERO, true, Custom) \
  X(ReaderBackgroundIndexNight, getReaderBackgroundIndex, setReaderBackgroundIndex_nightMode, "ReaderBackgroundIndexNight", Integer, ZERO, true, Custom) \
  X(ReaderFontScaleIndex, getReaderFontScaleIndex, setReaderFontScaleIndex, "ReaderFontScaleIndex", Integer, ZERO, true, Plain) \
  X(ReaderNightMode, getReaderNightModeState, setReaderNightModeState, "ReaderNightMode", Bool, NO, true, Plain) \
  X(ReaderPageFlipAnimation, getReaderPageFlipAnimationType, setReaderPageFlipAnimationType, "ReaderPageFlipAnimation", Integer, ZERO, true, Plain) \
  X(ReaderFontIndex, getReaderFontIndex, setReaderFontIndex, "ReaderFontIndex", Integer, ZERO, false, Plain) \
  X(AutoDownloadFont, shouldAutoDownloadFont, setShouldAutoDownloadFont, "AutoDownloadFont", Bool, NO, false, Plain) \
  X(isSimulateAnimation, isSimulateAnimation, setIsSimulateAnimation, "isSimulateAnimation", Bool, NO, false, Plain) \
  X(isHorizontalRead, isHorizontalRead, setIsHorizontalRead, "isHorizontalRead", Bool, NO, false, NotGet) \
  X(curBookId, getCurrentBook, setCurrentBook, "curBookId", Object, NIL, false, Plain) \
  X(curBookPath, getCurrentBookFile, setCurrentBookFile, "curBookPath", Text, NIL, true, Custom) \
  X(curBookBought, isCurrentBookBought, setCurrentBookType, "curBookBought", Bool, NO, false, Plain) \
  X(cssFileName, getCssFileName, setCssFileName, "cssFileName", Text, NIL, true, Custom) \
  /* Tips, guides and first-use flags. */ \
  X(HasOpenNewReader, hasOpenNewReader, setHasOpenNewReader, "HasOpenNewReader", Bool, NO, false, Plain) \
  X(AlreadyShowCategoryTip, isAlreadyShowCategoryTip, setIsAlreadyShowCategoryTip, "AlreadyShowCategoryTip", Bool, NO, false, Plain) \
  X(AlreadyShowBrightnessTip, isAlreadyShowBrightnessTip, setIsAlreadyShowBrightnessTip, "AlreadyShowBrightnessTip", Bool, NO, false, Plain) \
  X(AlreadyShowSettingTip, isAlreadyShowSettingTip, setIsAlreadyShowSettingTip, "AlreadyShowSettingTip", Bool, NO, false, Plain) \
  X(AlreadyShowDoLineTip, isAlreadyShowDoLineTip, setIsAlreadyShowDoLineTip, "AlreadyShowDoLineTip", Bool, NO, false, Plain) \
  X(AlreadyShowDownloadFontTip, isAlreadyShowDownloadFontTip, setIsAlreadyShowDownloadFontTip, "AlreadyShowDownloadFontTip", Bool, NO, false, Plain) \
  X(isBrightnessGestureHaveBeenUsed, isBrightnessGestureHaveBeenUsed, setIsBrightnessGestureHaveBeenUsed, "isBrightnessGestureHaveBeenUsed", Bool, NO, false, Custom) \
  X(isCatalogGestureHaveBeenUsed, isCatalogGestureHaveBeenUsed, setIsCatalogGestureHaveBeenUsed, "isCatalogGestureHaveBeenUsed", Bool, NO, false, Plain) \
  X(isFirstAddMark, isFirstAddMark, setIsFirstAddMark, "isFirstAddMark", Bool, NO, false, NotBoth) \
  X(isDisPlayGesture, isDisPlayGesture, setIsDisPlayGesture, "isDisPlayGesture", Bool, NO, false, Plain) \
  X(isFirstRead, isFirstRead, setIsFirstRead, "isFirstRead", Bool, NO, false, Plain) \
  X(isFirstIntoBookShelf, isFirstIntoBookShelf, setIsFirstIntoBookShelf, "isFirstIntoBookShelf", Bool, NO, false, Plain) \
  X(isFirstSearch, isFirstSearch, setIsFirstSearch, "isFirstSearch", Bool, NO, false, Plain) \
  X(isFirstShoppingCart, isFirstShoppingCart, setIsFirstShoppingCart, "isFirstShoppingCart", Bool, NO, false, Plain) \
  X(isFirstEditBookShelf, isFirstEditBookShelf, setIsFirstEditBookShelf, "isFirstEditBookShelf", Bool, NO, false, Plain) \
  X(isOpenRecommandFunction, isOpenRecommandFunction, setIsOpenRecommandFunction, "isOpenRecommandFunction", Bool, NO, false, Plain) \
  X(isUpdateShelfBooksReadProcess, isUpdateShelfBooksReadProcess, setIsUpdateShelfBooksReadProcess, "isUpdateShelfBooksReadProcess", Bool, NO, false, Plain) \
  X(isFileToMarkDb, isFileToMarkDb, setIsFileToMarkDb, "isFileToMarkDb", Bool, NO, false, Plain) \
  X(isFileToDb, isFileToDb, setIsFileToDb, "isFileToDb", Bool, NO, true, Plain) \
  X(isOpenv3_0App, isOpenApp, setIsOpenApp, "isOpenv3.0App", Bool, NO, true, Plain) \
  X(isOpenApp3_4_0, isOpenApp3_4_0, setOpenApp_3_4_0, "isOpenApp3_4_0", Bool, NO, true, Plain) \
  X(QuorvinaFreeBookFirstUse, isFirstUsed, _, "QuorvinaFreeBookFirstUse", Bool, NO, false, GetOnly) \
  X(isShowUMRecommand, isShowUMRecommand, setIsShowUMRecommand, "isShowUMRecommand", Bool, NO, false, NotGet) \
  /* Versions, shelf and other values. */ \
  X(DatabaseVersion, getInstalledDatabaseVersion, setInstalledDatabaseVersion, "DatabaseVersion", Text, NIL, true, Plain) \
  X(InstalledClientVersion, getInstalledClientVersion, setInstalledClientVersion, "InstalledClientVersion", Text, NIL, true, Plain) \
  X(FileArchVersion, getInstalledFileArchVersion, setInstalledFileArchVersion, "FileArchVersion", Text, NIL, true, Plain) \
  X(BookshelfSortedMode, getBookshelfSortedMode, setBookshelfSortedMode, "BookshelfSortedMode", Integer, ZERO, true, Plain) \
  X(LastGetTime, lastGetTime, setLastGetTime, "LastGetTime", Text, NIL, false, Plain) \
  X(lastSelectPurchaseCategory, lastSelectPurchaseCategory, setLastSelectPurchaseCategory, "lastSelectPurchaseCategory", Text, NIL, false, Plain) \
  X(lastSelectedShelfCategory, lastSelectedShelfCategory, setLastSelectedShelfCategory, "lastSelectedShelfCategory", Integer, ZERO, false, Plain) \
  X(lastSelectShelfCategory, lastSelectShelfCategory, setLastSelectShelfCategory, "lastSelectShelfCategory", Text, NIL, false, Plain)
// clang-format on

#define QV_SETTING_TYPE(kind) QVSettingType<QVSettingKind::kind>::type
#define QV_SETTING_DECLARE_Plain(getter, setter, kind) \
  static QV_SETTING_TYPE(kind) getter();               \
  static void setter(const QV_SETTING_TYPE(kind) & value);
#define QV_SETTING_DECLARE_NotGet(getter, setter, kind) QV_SETTING_DECLARE_Plain(getter, setter, kind)
#define QV_SETTING_DECLARE_NotBoth(getter, setter, kind) QV_SETTING_DECLARE_Plain(getter, setter, kind)
#define QV_SETTING_DECLARE_GetOnly(getter, setter, kind) static QV_SETTING_TYPE(kind) getter();
#define QV_SETTING_DECLARE_Custom(getter, setter, kind)
#define QV_SETTING_DECLARE(id, getter, setter, key, kind, fresh, atOnce, shape) \
  QV_SETTING_DECLARE_##shape(getter, setter, kind)

class QVGlobal {
 public:
  // Row ids, in table order.
  enum class Setting {
#define QV_SETTING_ID(id, getter, setter, key, kind, fresh, atOnce, shape) id,
    QV_GLOBAL_SETTINGS(QV_SETTING_ID)
#undef QV_SETTING_ID
  };
  static const QVSettingKey& row(Setting setting);
  // Every row, in table order.
  static const std::vector<QVSettingKey>& settingRows();

  QV_GLOBAL_SETTINGS(QV_SETTING_DECLARE)

  // -- Accessors with more to them than storing.

  static bool isLogin();
  // Posting "userBuyNewBook" (object nil) comes first when the flag is YES,
  // also when it was YES already; then the flag is stored.
  static void setIsLogin(bool value);
  static std::optional<std::string> getCustPicUrl();
  static void setCustPicUrl(const std::optional<std::string>& value);
  // The night-mode flag chooses the night key.
  static float getReaderBrightness(bool nightMode);
  static void setReaderBrightness_nightMode(float value, bool nightMode);
  static int64_t getReaderBackgroundIndex(bool nightMode);
  static void setReaderBackgroundIndex_nightMode(int64_t value, bool nightMode);
  // The stored file name in its folder: the TXT import folder for ".txt",
  // the PDF import folder for ".pdf", else the store-books folder; nullopt
  // when none is stored.
  static std::optional<std::string> getCurrentBookFile();
  // Stores only the last component of the path.
  static void setCurrentBookFile(const std::string& path);
  // The style-sheet folder followed by the stored name.
  static std::string getCssFileName();
  static void setCssFileName(const std::optional<std::string>& value);
  static bool isBrightnessGestureHaveBeenUsed();
  // Writes only when the value differs from the stored one.
  static void setIsBrightnessGestureHaveBeenUsed(bool value);
  // Keyed by this build's number ("CFBundleVersion"): whether it was opened before.
  static bool hasOpenCurrentVersion();
  static void setOpenCurrentVersion(bool value);

  // Stores NO under the reader's first-open guide and the catalogue,
  // brightness, settings and underline tips; the font-download tip stays.
  static void resetAllReaderGuide();

  // -- Process-wide values, empty at every launch. Main thread.
  static std::string getDeviceType();
  static void setDeviceType(const std::string& value);
  static std::string getDviceSerialNo();
  static void setDviceSerialNo(const std::string& value);
  static int64_t getCurrentPage();
  static void setCurrentPage(int64_t value);
  static int64_t getMainBookShelfCurrentPage();
  static void setMainBookShelfCurrentPage(int64_t value);

  // -- Helpers.
  static constexpr const char* kResourceBundleName = "Quorvina.bundle";
  // <main bundle>/Quorvina.bundle/Configs/<name>.
  static std::string getConfigurePath(const std::string& name);
  // "bundle://Quorvina.bundle/Images/<name>", resolved by QVURLCache.
  static std::string getImagePath(const std::string& name);
  // "<n>MB" from 1 MB on, "<n>KB" from 2048 bytes on (both rounded down),
  // else "<n>Bytes"; a negative count reads as "0Bytes".
  static std::string fileSizeStr(int32_t bytes);
  static std::string MD5EncodedString(const std::string& text);
  // The 25 characters that count as punctuation next to words (spaces, CJK
  // and full-width marks, quotes, dashes and the ellipsis).
  static bool isPunctuation(char16_t character);
  // YES for nil, the text "(null)" and text of nothing but white space and
  // line breaks; NO for other text and for any value that is not text.
  static bool isBlankString(const pf::Value& value);
  // The main bundle's "CFBundleVersion".
  static std::string getBundleClientVersion();
  // There is no embedded HTTP server address to offer.
  static std::optional<std::string> httpServerAddress() { return std::nullopt; }
};

#undef QV_SETTING_DECLARE
