/*
 * Keeps the list of reader fonts, downloads missing ones one at a time and writes each as a font
 * file into the sandbox folder. init loads the list from its archive or, failing that, from the
 * shipped plist, and registers the font files saved by earlier runs. A download goes from
 * downloadFont through handleDownloadEvent and writeFontFile to finishWrite, which announces the
 * font and looks for the next one. hasFontDownloading_ is held from the request until the file is
 * written or the download fails. Catalogue events and the results of file writing are brought to
 * the main queue before they touch the manager's state.
 */
#include "reader/settings/qv_reader_font_manager.h"

#include <algorithm>
#include <cmath>

#include "foundation/qv_global.h"
#include "foundation/qv_sandbox.h"
#include "platform/core/format.h"
#include "platform/core/logger.h"
#include "platform/core/path.h"
#include "platform/core/plist.h"
#include "platform/core/singleton.h"
#include "platform/gfx/font_catalogue.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/system/bundle.h"
#include "platform/system/file_manager.h"
#include "platform/system/local_notification.h"
#include "platform/system/reachability.h"
#include "platform/system/user_defaults.h"

using pf::Ref;

namespace {

constexpr const char* kLog = "reader.fonts";
constexpr const char* kFileScheme = "file://";

// Big-endian, as the font file format requires: 0x1234 is written as 12 34. There is no bounds
// check, so the caller must have sized `out` to hold both bytes.
void putU16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = uint8_t(v >> 8);
  out[at + 1] = uint8_t(v);
}

void putU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = uint8_t(v >> 24);
  out[at + 1] = uint8_t(v >> 16);
  out[at + 2] = uint8_t(v >> 8);
  out[at + 3] = uint8_t(v);
}

// Next multiple of 4: 5 gives 8, while 8 and 0 stay as they are. Tables in a font file start on
// 4-byte boundaries.
size_t roundUp4(size_t n) { return (n + 3) & ~size_t{3}; }

// The sum of the big-endian words of `bytes`, zero-padded to a whole word.
uint32_t tableChecksum(const uint8_t* bytes, size_t length) {
  // Unsigned, so the sum wraps at 32 bits as the format's checksum does. The five bytes 00 01 00
  // 02 03 form the words 0x00010002 and 0x03000000, giving 0x03010002. An empty table gives 0 and
  // its pointer is not read.
  uint32_t sum = 0;
  for (size_t i = 0; i < length; i += 4) {
    uint32_t word = 0;
    for (size_t k = 0; k < 4; ++k) word = (word << 8) | (i + k < length ? bytes[i + k] : 0);
    sum += word;
  }
  return sum;
}

std::string pathOfFileURL(const std::string& url) {
  if (url.rfind(kFileScheme, 0) != 0) return {};
  return url.substr(std::char_traits<char>::length(kFileScheme));
}

}  // namespace

// -- QVReaderFont

bool QVReaderFont::initWithCoder(pf::KeyedUnarchiver& coder) {
  // A missing value or one that is not a string becomes an empty string.
  const auto text = [&](const char* key) {
    const pf::Value v = coder.decodeObject(key);
    return v.string() ? v.string()->utf8() : std::string();
  };
  fontName_ = text("fontName");
  displayFontName_ = text("displayFontName");
  fontSizeStr_ = text("fontSizeStr");
  // The archive is read back from disk: keep the values in their ranges.
  fontState_ = std::clamp<int64_t>(coder.decodeInt64("fontState"), kNotDownloaded, kDownloaded);
  const double progress = coder.decodeDouble("downloadProgress");
  // NaN would pass through clamp unchanged, so values that are not finite become 0 first; 1.7
  // becomes 1.
  downloadProgress_ = std::isfinite(progress) ? float(std::clamp(progress, 0.0, 1.0)) : 0.0f;
  return true;
}

// The keys must match those in initWithCoder. The selected flag is not archived.
void QVReaderFont::encodeWithCoder(pf::KeyedArchiver& coder) const {
  coder.encodeObject(fontName_, "fontName");
  coder.encodeObject(displayFontName_, "displayFontName");
  coder.encodeObject(fontSizeStr_, "fontSizeStr");
  coder.encodeInt64(fontState_, "fontState");
  coder.encodeDouble(downloadProgress_, "downloadProgress");
}

void QVReaderFont::setFontName(const std::string& name) {
  fontName_ = name;
  // The cached path is built from the name, so it has to be worked out again.
  fontFilePath_.reset();
}

// The will/did pair tells observers of this key about the change, even when the value stays the
// same. Code that writes the field directly, as initWithCoder does, notifies nobody.
void QVReaderFont::setFontState(int64_t state) {
  willChangeValueForKey("fontState");
  fontState_ = state;
  didChangeValueForKey("fontState");
}

void QVReaderFont::setDownloadProgress(float progress) {
  willChangeValueForKey("downloadProgress");
  downloadProgress_ = progress;
  didChangeValueForKey("downloadProgress");
}

void QVReaderFont::setSelected(bool selected) {
  willChangeValueForKey("selected");
  selected_ = selected;
  didChangeValueForKey("selected");
}

// The name comes from an archive or a plist and is used as a file name, so it must not lead out of
// the fonts folder: "../x" and "a/b" are refused, "a.ttf" is accepted. A NUL would end the path
// early in C file calls.
bool QVReaderFont::isPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// Worked out on first use and then cached, including the empty result for a missing folder or an
// unusable name. Callers must treat an empty string as having no file.
std::string QVReaderFont::fontFilePath() {
  if (!fontFilePath_) {
    const std::string folder = QVSandbox::fontFilesDirectory();
    fontFilePath_ = folder.empty() || !isPlainFileName(fontName_)
                        ? std::string()
                        : pf::path::appendingComponent(folder, fontName_);
  }
  return *fontFilePath_;
}

// -- QVReaderFontManager

void registerReaderSettingsClasses() { pf::registerCodingClass<QVReaderFont>(); }

Ref<QVReaderFontManager> QVReaderFontManager::sharedManager() {
  return pf::Singleton::shared<QVReaderFontManager>(
      "QVReaderFontManager", [] { return pf::make<QVReaderFontManager>(&QVReaderFontManager::init); });
}

QVReaderFontManager::~QVReaderFontManager() {
  // The block observer is removed through its token, the two method observers by object.
  if (reachabilityToken_) reachabilityToken_->remove();
  pf::NotificationCenter::defaultCenter()->removeObserver(this);
}

// The order matters: the coding class must be registered before the archive is read, and the
// preset font must be copied before loadFontList checks which files exist.
bool QVReaderFontManager::init() {
  registerReaderSettingsClasses();
  auto app = pf::Application::sharedApplication();
  pf::Weak<QVReaderFontManager> weak = self<QVReaderFontManager>();
  backgroundTask_ = app->beginBackgroundTaskWithExpirationHandler([weak] {
    // The handler moves to the main queue and holds the manager only weakly. The check against the
    // invalid id keeps the task from being ended twice.
    pf::DispatchQueue::main()->async([weak] {
      auto self = weak.lock();
      if (!self || self->backgroundTask_ == pf::Application::kBackgroundTaskInvalid) return;
      pf::Application::sharedApplication()->endBackgroundTask(self->backgroundTask_);
      self->backgroundTask_ = pf::Application::kBackgroundTaskInvalid;
      self->saveFontListToFile();
      if (self->reachabilityToken_) {
        self->reachabilityToken_->remove();
        self->reachabilityToken_ = nullptr;
        // Remembered so that willEnterForeground can start watching again; it does so only when
        // the watch was stopped here.
        self->reachabilityStoppedByExpiry_ = true;
      }
    });
  });
  copyPresetFont();
  loadFontList();
  auto me = self<QVReaderFontManager>();
  auto center = pf::NotificationCenter::defaultCenter();
  center->addObserver(me, &QVReaderFontManager::didEnterBackground,
                      pf::Application::kDidEnterBackgroundNotification);
  center->addObserver(me, &QVReaderFontManager::willEnterForeground,
                      pf::Application::kWillEnterForegroundNotification);
  const pf::Value urls = pf::UserDefaults::standardUserDefaults()->objectForKey(kFontURLsKey);
  if (const pf::Array* list = urls.array()) {
    for (const auto& url : *list) {
      // Font files from earlier runs are registered again in each run. Nothing is saved, because
      // the URLs come from the stored list itself.
      if (url.string()) registFontWithFileURL_saveToFontURLs(url.string()->utf8(), false);
    }
  }
  watchReachability();
  pf::Reachability::startNotifier();
  return true;
}

void QVReaderFontManager::watchReachability() {
  // One observer at a time; a second one would run the check twice for each change.
  if (reachabilityToken_) return;
  pf::Weak<QVReaderFontManager> weak = self<QVReaderFontManager>();
  reachabilityToken_ = pf::NotificationCenter::defaultCenter()->addObserverForName(
      pf::Reachability::kReachabilityChangedNotification, nullptr, [weak](const pf::Notification&) {
        if (auto self = weak.lock()) self->checkAutoDownloadTask();
      });
}

void QVReaderFontManager::copyPresetFont() {
  const std::string folder = QVSandbox::fontFilesDirectory();
  if (folder.empty()) return;
  const std::string target = pf::path::appendingComponent(folder, kPresetFontName);
  // An existing file is kept, so the copy is normally made once.
  if (pf::FileManager::fileExists(target)) return;
  const std::string preset = pf::Bundle::mainBundle()->pathForResource(kPresetFontResource, "TTF");
  if (preset.empty() || !pf::FileManager::copyItem(preset, target))
    pf::logWarning(kLog, "the preset reader font could not be copied");
}

void QVReaderFontManager::loadFontList() {
  const std::string folder = QVSandbox::fontFilesDirectory();
  if (!folder.empty()) {
    const pf::Value archived =
        pf::KeyedUnarchiver::unarchiveObjectWithFile(pf::path::appendingComponent(folder, kFontListFile));
    if (const pf::Array* list = archived.array()) {
      for (const auto& entry : *list) {
        auto font = entry.object<QVReaderFont>();
        // Entries of another type are skipped, and so is everything beyond kMaxFonts.
        if (!font || fonts_.size() >= kMaxFonts) continue;
        // A download cannot go on in a new run.
        if (font->fontState() == QVReaderFont::kDownloading) font->setFontState(QVReaderFont::kStopped);
        fonts_.push_back(font);
      }
      // A single usable archived font is enough to take the archive as the list. The shipped plist
      // is read only when the archive gives none, for instance on the first run.
      if (!fonts_.empty()) return;
    }
  }
  const std::string shipped = pf::Bundle::mainBundle()->pathForResource(kShippedList, "plist");
  const pf::Value parsed = shipped.empty() ? pf::Value() : pf::plist::readFile(shipped);
  const pf::Array* list = parsed.array();
  if (list == nullptr) {
    pf::logWarning(kLog, "no reader font list in the resources");
    return;
  }
  for (const auto& entry : *list) {
    const pf::Dictionary* d = entry.dictionary();
    if (d == nullptr || fonts_.size() >= kMaxFonts) continue;
    auto font = pf::make<QVReaderFont>();
    font->setDisplayFontName(d->get("FontName").stringValue().utf8());
    font->setFontName(d->get("PostScript").stringValue().utf8());
    font->setFontSizeStr(d->get("FontSize").stringValue().utf8());
    // Must follow setFontName, since the path is built from that name.
    const std::string file = font->fontFilePath();
    bool folder = false;
    // A directory with the font's name does not count as a downloaded font.
    const bool exists = !file.empty() && pf::FileManager::fileExists(file, &folder) && !folder;
    font->setFontState(exists ? QVReaderFont::kDownloaded : QVReaderFont::kNotDownloaded);
    fonts_.push_back(font);
  }
}

// A stored index outside the list falls back to the first font: with 5 fonts, both 7 and -1 give
// 0. An empty list gives 0 as well, so callers must check fonts() before indexing.
size_t QVReaderFontManager::selectedFontIndex() const {
  const int64_t index = QVGlobal::getReaderFontIndex();
  return index >= 0 && size_t(index) < fonts_.size() ? size_t(index) : 0;
}

// Writes the archive that loadFontList reads first at the next start. Returns false when there is
// no folder or the archive cannot be written.
bool QVReaderFontManager::saveFontListToFile() {
  const std::string folder = QVSandbox::fontFilesDirectory();
  if (folder.empty()) return false;
  pf::Array list;
  for (const auto& font : fonts_) list.add(font);
  return pf::KeyedArchiver::archiveRootObject(list, pf::path::appendingComponent(folder, kFontListFile));
}

void QVReaderFontManager::didEnterBackground(const pf::Notification&) { saveFontListToFile(); }

void QVReaderFontManager::willEnterForeground(const pf::Notification&) {
  // The background task's expiry only means the run was suspended for a
  // while; automatic downloads should follow Wi-Fi again once it is back.
  if (reachabilityStoppedByExpiry_) {
    reachabilityStoppedByExpiry_ = false;
    watchReachability();
    pf::Reachability::startNotifier();
  }
}

void QVReaderFontManager::startAutoDownloadTask() {
  // Later calls change nothing; from here on reachability changes and finished fonts drive the
  // checks.
  if (autoDownload_) return;
  autoDownload_ = true;
  checkAutoDownloadTask();
}

// Starts at most one download, the first font in list order that is not downloaded or was stopped.
// The following one is started from finishWrite, so the list is worked through one by one while
// Wi-Fi lasts.
void QVReaderFontManager::checkAutoDownloadTask() {
  if (!autoDownload_ || hasFontDownloading_) return;
  if (pf::Reachability::internetStatus() != pf::Reachability::Status::ReachableViaWiFi) return;
  for (const auto& font : fonts_) {
    if (font->fontState() == QVReaderFont::kNotDownloaded || font->fontState() == QVReaderFont::kStopped) {
      downloadFont(font);
      return;
    }
  }
}

bool QVReaderFontManager::registFontWithFileURL_saveToFontURLs(const std::string& url, bool save) {
  const std::string file = pathOfFileURL(url);
  // A URL without the file scheme gives an empty path and is refused here, as is a file from which
  // no font could be registered.
  if (file.empty() || pf::gfx::FontManager::registerFontFile(file).empty()) return false;
  if (save) {
    auto defaults = pf::UserDefaults::standardUserDefaults();
    const pf::Value stored = defaults->objectForKey(kFontURLsKey);
    // Works on a copy of the stored array, or on a new one if nothing usable is stored. The
    // contains check keeps a font downloaded again from being listed twice.
    pf::Array urls = stored.array() ? stored.array()->mutableCopy() : pf::Array();
    if (!urls.contains(url)) urls.add(url);
    defaults->setObject(urls, kFontURLsKey);
  }
  return true;
}

void QVReaderFontManager::downloadFont(const Ref<QVReaderFont>& font) {
  if (!font) return;
  const std::string name = font->fontName();
  const auto existing = pf::gfx::Font::fontWithName_size(name, 12);
  // A lookup by name may return a substitute, so the font counts as present only if its own name
  // or family name is the one asked for.
  if (existing && (existing->fontName() == name || existing->familyName() == name)) {
    font->setFontState(QVReaderFont::kDownloaded);
    // No download is running for this font, so `false` tells writeFontFile to leave
    // hasFontDownloading_ alone.
    writeFontFile(font, false);
    return;
  }
  // Taken at once, not when the platform's first report reaches the main
  // queue: a second tap or a reachability change in between would start
  // another download beside this one.
  hasFontDownloading_ = true;
  // Shared by all calls of the event callback for this download, so that a failure is remembered
  // when later events arrive.
  auto failed = std::make_shared<std::atomic<bool>>(false);
  pf::Weak<QVReaderFontManager> weak = self<QVReaderFontManager>();
  pf::gfx::FontCatalogue::downloadFontNamed(
      name, [weak, font, failed](const pf::gfx::FontCatalogue::Event& event) {
        using S = pf::gfx::FontCatalogue::State;
        if (event.state == S::Failed) failed->store(true);
        // A Finished that follows a failure is passed on as Failed, so that no file is registered
        // or written for it. Begin and Progress go through unchanged.
        const int state = event.state == S::Failed && failed->load() ? int(S::Failed)
                          : event.state == S::Finished && failed->load() ? int(S::Failed)
                                                                         : int(event.state);
        // The event is only a reference, so the needed values are copied before moving to the main
        // queue.
        pf::DispatchQueue::main()->async([weak, font, state, progress = event.progress,
                                          file = event.filePath] {
          if (auto self = weak.lock()) self->handleDownloadEvent(font, state, progress, file);
        });
      });
}

void QVReaderFontManager::handleDownloadEvent(const Ref<QVReaderFont>& font, int state, double progress,
                                              const std::string& file) {
  using S = pf::gfx::FontCatalogue::State;
  // Runs on the main queue. Failed gives up the download slot at once, whereas Finished leaves
  // that to writeFontFile.
  switch (S(state)) {
    case S::Begin:
      hasFontDownloading_ = true;
      font->setFontState(QVReaderFont::kDownloading);
      break;
    case S::Progress:
      // Sets the state only when it differs, so observers are not told about it again with every
      // progress report.
      if (font->fontState() != QVReaderFont::kDownloading) font->setFontState(QVReaderFont::kDownloading);
      font->setDownloadProgress(float(std::clamp(progress, 0.0, 1.0)));
      break;
    case S::Failed:
      font->setFontState(QVReaderFont::kStopped);
      hasFontDownloading_ = false;
      break;
    case S::Finished:
      // The download lasts until its font file is written: a check for the
      // next automatic download in between would start a second one.
      registFontWithFileURL_saveToFontURLs(kFileScheme + file, true);
      // `true` makes the write clear hasFontDownloading_ when it ends, whether it succeeded or
      // not.
      writeFontFile(font, true);
      break;
  }
}

std::optional<pf::Data> QVReaderFontManager::fontFileDataWithFont(const pf::gfx::Font& font) {
  const std::vector<uint32_t> tags = font.tableTags();
  // The header stores the table count in 16 bits, so larger counts cannot be written. Ruling out
  // zero also makes sure the power-of-two loop below starts from a valid count.
  if (tags.empty() || tags.size() > 0xFFFF) return std::nullopt;
  std::vector<pf::Data> tables;
  // A 12-byte header and a 16-byte record per table, followed by the padded tables. Two tables of
  // 5 and 8 bytes take 12 + 32 + 8 + 8 = 60 bytes, with the tables at offsets 44 and 52.
  size_t size = 12 + 16 * tags.size();
  bool cff = false;
  for (uint32_t tag : tags) {
    // A table without data stays in the directory with length 0, so tables and tags keep the same
    // indexes.
    tables.push_back(font.tableData(tag).value_or(pf::Data()));
    size += roundUp4(tables.back().length());
    cff = cff || tag == 0x43464620;  // 'CFF '
  }
  const uint32_t n = uint32_t(tags.size());
  uint32_t power = 1, log2 = 0;
  // Finds the largest power of two not above n for the header's search fields. For n = 10 the
  // power is 8 and log2 is 3, so the fields written below are 128, 3 and 160 - 128 = 32.
  while (power * 2 <= n) {
    power *= 2;
    ++log2;
  }
  // Filled with zeros, so the padding after each table is already right and agrees with the zero
  // padding in tableChecksum.
  std::vector<uint8_t> out(size, 0);
  putU32(out, 0, cff ? 0x4F54544F : 0x00010000);  // "OTTO" or 1.0
  putU16(out, 4, n);
  putU16(out, 6, 16 * power);
  putU16(out, 8, log2);
  putU16(out, 10, 16 * n - 16 * power);
  size_t offset = 12 + 16 * tags.size();
  for (size_t i = 0; i < tags.size(); ++i) {
    const pf::Data& table = tables[i];
    if (!table.isEmpty()) std::copy(table.bytes(), table.bytes() + table.length(), out.begin() + offset);
    const size_t record = 12 + 16 * i;
    putU32(out, record, tags[i]);
    putU32(out, record + 4, tableChecksum(table.bytes(), table.length()));
    putU32(out, record + 8, uint32_t(offset));
    // The record holds the real length without padding; only the offset moves on by the rounded
    // one.
    putU32(out, record + 12, uint32_t(table.length()));
    offset += roundUp4(table.length());
  }
  return pf::Data(std::move(out));
}

// Rebuilds the font file from the installed font on a background queue, then reports the result on
// the main queue. Name and path are read before the switch because fontFilePath() may fill the
// font's cache.
void QVReaderFontManager::writeFontFile(const Ref<QVReaderFont>& font, bool downloaded) {
  const std::string name = font->fontName();
  const std::string target = font->fontFilePath();
  pf::Weak<QVReaderFontManager> weak = self<QVReaderFontManager>();
  pf::DispatchQueue::global()->async([weak, font, name, target, downloaded] {
    bool written = false;
    if (!target.empty()) {
      if (const auto made = pf::gfx::Font::fontWithName_size(name, 12)) {
        const auto data = fontFileDataWithFont(*made);
        written = data && data->writeToFile(target, true);
      }
    }
    if (!written) pf::logWarning(kLog, "no font file could be written for %@", name);
    // Must be sync: the block captures this function's locals by reference, and they would be gone
    // if it ran later.
    pf::DispatchQueue::main()->sync([&] {
      auto self = weak.lock();
      if (!self) return;
      // Cleared before finishWrite, whose check for the next download returns at once while the
      // flag is set.
      if (downloaded) self->hasFontDownloading_ = false;
      self->finishWrite(font, written);
    });
  });
}

void QVReaderFontManager::finishWrite(const Ref<QVReaderFont>& font, bool written) {
  if (!written) {
    // Announcing a font that has no file would let the reader pick a font
    // the engine cannot load; the font is offered for download again.
    font->setFontState(QVReaderFont::kStopped);
    // Leaving here also skips the check for the next download, which could pick this stopped font
    // again at once and repeat the failure in a loop.
    return;
  }
  // Set before the notices go out, so whoever reacts to them finds the font already marked as
  // downloaded.
  font->setFontState(QVReaderFont::kDownloaded);
  pf::LocalNotification note;
  note.alertBody = pf::format("字体“%@”已下载完毕。您可到“设置-其他更多设置-字体”页面更换。",
                              font->displayFontName());
  note.alertAction = "View Details";
  note.soundName = pf::LocalNotification::kDefaultSoundName;
  pf::LocalNotificationCenter::sharedCenter()->presentLocalNotificationNow(note);
  pf::NotificationCenter::defaultCenter()->postNotificationName(
      kFontDidFinishDownloading, font, pf::Dictionary{{"fontName", font->displayFontName()}});
  // Moves on to the next missing font if automatic downloading is on and Wi-Fi is available.
  checkAutoDownloadTask();
}
