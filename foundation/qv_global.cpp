/*
 * Turns the settings table into one vector of rows and into the accessors: a getter and setter for
 * Plain, NotGet and NotBoth rows, a getter alone for GetOnly, and hand-written ones for Custom. A
 * setting accessor finds its row by enumerator and hands it to the qv_settings functions. The flag
 * for an opened build uses a row made on the spot, since its key comes from the bundle. Device and
 * page values take another path, through a mutex-guarded struct in memory. The path, size and text
 * helpers keep no state.
 */
#include "foundation/qv_global.h"

#include <memory>
#include <mutex>

#include "foundation/qv_functions.h"
#include "foundation/qv_sandbox.h"
#include "platform/core/format.h"
#include "platform/core/logger.h"
#include "platform/core/path.h"
#include "platform/core/singleton.h"
#include "platform/runtime/notification_center.h"
#include "platform/system/bundle.h"
#include "platform/system/user_defaults.h"

// The table's fresh column is pasted onto QV_FRESH_, so a new word there needs a macro of that
// name here. Pasting takes the word as written, so NO and YES work even where they are macros
// themselves.
#define QV_FRESH_NO pf::Value(false)
#define QV_FRESH_YES pf::Value(true)
#define QV_FRESH_ZERO pf::Value(0)
#define QV_FRESH_NIL pf::Value()
#define QV_FRESH_EMPTY pf::Value("")

const std::vector<QVSettingKey>& QVGlobal::settingRows() {
  // Built once, on the first call, in table order. The enumerators of Setting come from the same
  // table, so id and position agree: token is 1, and rows[1] has the key "token".
  static const std::vector<QVSettingKey> rows = {
#define QV_SETTING_ROW(id, getter, setter, key, kind, fresh, atOnce, shape) \
  {key, QVSettingKind::kind, QV_FRESH_##fresh, atOnce},
      QV_GLOBAL_SETTINGS(QV_SETTING_ROW)
#undef QV_SETTING_ROW
  };
  return rows;
}

// The index is not range-checked, so only real enumerators may be passed.
const QVSettingKey& QVGlobal::row(Setting setting) {
  return settingRows()[static_cast<size_t>(setting)];
}

// The getter and setter of a row; `getNot` and `setNot` are "!" where a side
// answers or stores the negation of the flag.
#define QV_SETTING_ACCESSORS(id, getter, setter, kind, getNot, setNot)             \
  QV_SETTING_TYPE(kind) QVGlobal::getter() {                                        \
    return getNot qv_settings::read<QVSettingKind::kind>(row(Setting::id));         \
  }                                                                                 \
  void QVGlobal::setter(const QV_SETTING_TYPE(kind) & value) {                     \
    qv_settings::write<QVSettingKind::kind>(row(Setting::id), setNot value);        \
  }
#define QV_SETTING_DEFINE_Plain(id, getter, setter, kind) \
  QV_SETTING_ACCESSORS(id, getter, setter, kind, , )
// Both rows of this shape have the fresh answer NO, so an unwritten key reads as true; after
// setter(true) the getter answers false.
#define QV_SETTING_DEFINE_NotGet(id, getter, setter, kind) \
  QV_SETTING_ACCESSORS(id, getter, setter, kind, !, )
// The negations cancel for a value that was set: setter(true) stores NO, which reads as true
// again. An unwritten key with the fresh answer NO reads as true as well.
#define QV_SETTING_DEFINE_NotBoth(id, getter, setter, kind) \
  QV_SETTING_ACCESSORS(id, getter, setter, kind, !, !)
// No setter is defined; the setter column of such a row is a placeholder that gets dropped.
#define QV_SETTING_DEFINE_GetOnly(id, getter, setter, kind)                        \
  QV_SETTING_TYPE(kind) QVGlobal::getter() {                                        \
    return qv_settings::read<QVSettingKind::kind>(row(Setting::id));                \
  }
// Expands to nothing. The day and night rows name the same accessors, so generating them per row
// would define each one twice.
#define QV_SETTING_DEFINE_Custom(id, getter, setter, kind)
#define QV_SETTING_DEFINE(id, getter, setter, key, kind, fresh, atOnce, shape) \
  QV_SETTING_DEFINE_##shape(id, getter, setter, kind)

QV_GLOBAL_SETTINGS(QV_SETTING_DEFINE)

// -- Accessors with more to them than storing.

bool QVGlobal::isLogin() { return qv_settings::readBool(row(Setting::isLogin)); }

void QVGlobal::setIsLogin(bool value) {
  // Observers that call isLogin() during the post still see the former flag: NO on a first login,
  // YES on a repeated one. Storing first would make the two look alike.
  if (value)
    pf::NotificationCenter::defaultCenter()->postNotificationName("userBuyNewBook");
  qv_settings::write<QVSettingKind::Bool>(row(Setting::isLogin), value);
}

std::optional<std::string> QVGlobal::getCustPicUrl() {
  return qv_settings::readText(row(Setting::CustPicUrl));
}

void QVGlobal::setCustPicUrl(const std::optional<std::string>& value) {
  pf::logInfo("qv.global", "CustPicUrl = %@", value ? pf::Value(*value) : pf::Value());
  qv_settings::write<QVSettingKind::Text>(row(Setting::CustPicUrl), value);
}

// Day and night are separate rows, so changing one leaves the other as it was.
float QVGlobal::getReaderBrightness(bool nightMode) {
  return qv_settings::readFloat(
      row(nightMode ? Setting::ReaderBrightnessNight : Setting::ReaderBrightness));
}

void QVGlobal::setReaderBrightness_nightMode(float value, bool nightMode) {
  qv_settings::write<QVSettingKind::Float>(
      row(nightMode ? Setting::ReaderBrightnessNight : Setting::ReaderBrightness), value);
}

int64_t QVGlobal::getReaderBackgroundIndex(bool nightMode) {
  return qv_settings::readInteger(
      row(nightMode ? Setting::ReaderBackgroundIndexNight : Setting::ReaderBackgroundIndex));
}

void QVGlobal::setReaderBackgroundIndex_nightMode(int64_t value, bool nightMode) {
  qv_settings::write<QVSettingKind::Integer>(
      row(nightMode ? Setting::ReaderBackgroundIndexNight : Setting::ReaderBackgroundIndex), value);
}

// Only a name is stored, so the folder is worked out on each read from the ending of that name.
std::optional<std::string> QVGlobal::getCurrentBookFile() {
  const std::optional<std::string> name = qv_settings::readText(row(Setting::curBookPath));
  if (!name)
    return std::nullopt;
  const std::string_view text = *name;
  const auto endsWith = [text](std::string_view suffix) {
    // The size test has to come first: for a name shorter than the suffix the subtraction would
    // wrap and substr would throw.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
  };
  // The match is case-sensitive: "a.txt" goes to the TXT folder, "a.TXT" to the store-books
  // folder.
  const std::string folder = endsWith(".txt")   ? QVSandbox::importedTxtBooksDirectory()
                             : endsWith(".pdf") ? QVSandbox::importedPDFBooksDirectory()
                                                : QVSandbox::qvCorporationBooksDirectory();
  return pf::path::appendingComponent(folder, *name);
}

void QVGlobal::setCurrentBookFile(const std::string& path) {
  qv_settings::write<QVSettingKind::Text>(row(Setting::curBookPath), pf::path::lastComponent(path));
}

std::string QVGlobal::getCssFileName() {
  // With no name stored the path ends at the style-sheet folder itself, so callers get a path
  // either way.
  return pf::path::appendingComponent(QVSandbox::cssFilesDirectory(),
                                      qv_settings::readText(row(Setting::cssFileName)).value_or(""));
}

void QVGlobal::setCssFileName(const std::optional<std::string>& value) {
  qv_settings::write<QVSettingKind::Text>(row(Setting::cssFileName), value);
}

bool QVGlobal::isBrightnessGestureHaveBeenUsed() {
  return qv_settings::readBool(row(Setting::isBrightnessGestureHaveBeenUsed));
}

void QVGlobal::setIsBrightnessGestureHaveBeenUsed(bool value) {
  const QVSettingKey& key = row(Setting::isBrightnessGestureHaveBeenUsed);
  // An unwritten key compares as its fresh answer NO, so setting false leaves it absent.
  if (qv_settings::readBool(key) != value)
    qv_settings::write<QVSettingKind::Bool>(key, value);
}

namespace {

// The row of this build's own flag; its key is only known at run time.
QVSettingKey currentVersionRow(const std::string& version) {
  // The key is given as the string's own character pointer; both callers hold the version in a
  // local that outlives the row.
  return {version.c_str(), QVSettingKind::Bool, pf::Value(false), true};
}

}  // namespace

bool QVGlobal::hasOpenCurrentVersion() {
  const std::string version = getBundleClientVersion();
  // A bundle without a version text counts as not opened, and no lookup is made.
  return !version.empty() && qv_settings::readBool(currentVersionRow(version));
}

void QVGlobal::setOpenCurrentVersion(bool value) {
  const std::string version = getBundleClientVersion();
  // Without a version there is no key to store under, so the value is dropped.
  if (!version.empty())
    qv_settings::write<QVSettingKind::Bool>(currentVersionRow(version), value);
}

// None of these five rows is marked atOnce, so the resets do not ask for a disk write of their
// own.
void QVGlobal::resetAllReaderGuide() {
  setHasOpenNewReader(false);
  setIsAlreadyShowCategoryTip(false);
  setIsAlreadyShowBrightnessTip(false);
  setIsAlreadyShowSettingTip(false);
  setIsAlreadyShowDoLineTip(false);
}

// -- Process-wide values.

namespace {

// One mutex guards the four fields, and only readValue and writeValue touch them. Each call locks
// for a single field, so two reads in a row are not one snapshot.
struct ProcessValues {
  std::mutex mutex;
  std::string deviceType;
  std::string serialNo;
  int64_t currentPage = 0;
  int64_t shelfCurrentPage = 0;
};

// Kept as a singleton so a reset world (a test) starts them empty again.
ProcessValues& processValues() {
  static const char* kName = "QVGlobal.processValues";
  return *pf::Singleton::shared<ProcessValues>(kName,
                                               [] { return std::make_shared<ProcessValues>(); });
}

template <class T>
T readValue(T ProcessValues::*field) {
  ProcessValues& values = processValues();
  std::lock_guard<std::mutex> lock(values.mutex);
  // The caller's copy is made before the lock is released.
  return values.*field;
}

// T is deduced from the field and from the value, so both must have exactly the same type.
template <class T>
void writeValue(T ProcessValues::*field, const T& value) {
  ProcessValues& values = processValues();
  std::lock_guard<std::mutex> lock(values.mutex);
  values.*field = value;
}

}  // namespace

std::string QVGlobal::getDeviceType() { return readValue(&ProcessValues::deviceType); }
void QVGlobal::setDeviceType(const std::string& value) {
  writeValue(&ProcessValues::deviceType, value);
}
std::string QVGlobal::getDviceSerialNo() { return readValue(&ProcessValues::serialNo); }
void QVGlobal::setDviceSerialNo(const std::string& value) {
  writeValue(&ProcessValues::serialNo, value);
}
int64_t QVGlobal::getCurrentPage() { return readValue(&ProcessValues::currentPage); }
void QVGlobal::setCurrentPage(int64_t value) { writeValue(&ProcessValues::currentPage, value); }
int64_t QVGlobal::getMainBookShelfCurrentPage() {
  return readValue(&ProcessValues::shelfCurrentPage);
}
void QVGlobal::setMainBookShelfCurrentPage(int64_t value) {
  writeValue(&ProcessValues::shelfCurrentPage, value);
}

// -- Helpers.

std::string QVGlobal::getConfigurePath(const std::string& name) {
  return pf::Bundle::mainBundle()->bundlePath() + "/" + kResourceBundleName + "/Configs/" + name;
}

std::string QVGlobal::getImagePath(const std::string& name) {
  // The std::string starts the joining because two C strings cannot be added.
  return std::string("bundle://") + kResourceBundleName + "/Images/" + name;
}

std::string QVGlobal::fileSizeStr(int32_t bytes) {
  if (bytes < 0)
    return "0Bytes";
  // Negative counts have returned already, so the cast keeps the number.
  const uint32_t n = static_cast<uint32_t>(bytes);
  if (n >= 1048576)
    return std::to_string(n / 1048576) + "MB";
  // Kilobytes start at two, not one: 2047 reads as "2047Bytes", 2048 as "2KB", and 1048575 as
  // "1023KB".
  if (n >= 2048)
    return std::to_string(n / 1024) + "KB";
  return std::to_string(n) + "Bytes";
}

std::string QVGlobal::MD5EncodedString(const std::string& text) { return QVMD5HexString(text); }

bool QVGlobal::isPunctuation(char16_t c) {
  // Compared one by one, so the order is free. The full-width comma 0xFF0C counts, the ASCII comma
  // does not.
  static constexpr char16_t kMarks[] = {
      0x0020, 0x00B7, 0x00D7, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2026,
      0x3000, 0x3001, 0x3002, 0x300A, 0x300B, 0x300E, 0x300F, 0x3010, 0x3011,
      0xFF01, 0xFF08, 0xFF09, 0xFF0C, 0xFF1A, 0xFF1B, 0xFF1F};
  for (char16_t mark : kMarks)
    if (c == mark)
      return true;
  return false;
}

bool QVGlobal::isBlankString(const pf::Value& value) {
  if (value.isNil())
    return true;
  const pf::String* text = value.string();
  if (!text)
    return false;
  // The whole text is compared, before trimming: "(null)" with spaces around it is not blank, as
  // trimming still leaves "(null)".
  if (text->utf8() == "(null)")
    return true;
  return QVTrimmedString(text->utf8()).empty();
}

std::string QVGlobal::getBundleClientVersion() {
  const pf::Value version = pf::Bundle::mainBundle()->objectForInfoDictionaryKey("CFBundleVersion");
  // An entry that is missing or is not text gives an empty string, which the accessors of the
  // build flag test for.
  return version.string() ? version.string()->utf8() : "";
}
