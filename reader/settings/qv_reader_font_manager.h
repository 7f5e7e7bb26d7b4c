// The reader's fonts: the preset font shipped with the application and the
// fonts the platform offers for download, each kept in a font file of its
// own in the fonts folder for the typesetting engine.
//
// QVReaderFont is one list entry with its download state; the one
// QVReaderFontManager owns the list (built from the shipped "ReaderFont_iOS7"
// the first time, then kept in the keyed archive "fontList"), downloads one
// font at a time, automatically on Wi-Fi once asked to, writes each
// downloaded font into a file of its own and announces it with
// "kFontDidFinishDownloading" and a local notification.
//
// Threads: the platform reports download progress on a thread of its own
// and font files are built on a global queue; every change of a font or of
// the manager is made on the main queue, so observers of the fonts (the list
// cells) are told on the main thread. Everything public is main thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/data.h"
#include "platform/core/keyed_archiver.h"
#include "platform/core/object.h"
#include "platform/gfx/font.h"
#include "platform/runtime/notification_center.h"
#include "platform/system/application.h"

class QVReaderFont : public pf::Object, public pf::Coding {
 public:
  enum State : int64_t { kNotDownloaded = 0, kDownloading = 1, kStopped = 2, kDownloaded = 3 };

  std::string className() const override { return "QVReaderFont"; }
  bool initWithCoder(pf::KeyedUnarchiver& coder);
  void encodeWithCoder(pf::KeyedArchiver& coder) const override;

  // The PostScript name, also the name of the font's file.
  const std::string& fontName() const { return fontName_; }
  void setFontName(const std::string& name);
  const std::string& displayFontName() const { return displayFontName_; }
  void setDisplayFontName(const std::string& name) { displayFontName_ = name; }
  const std::string& fontSizeStr() const { return fontSizeStr_; }
  void setFontSizeStr(const std::string& text) { fontSizeStr_ = text; }

  // Changes of these three are announced to observers of their keys
  // ("fontState", "downloadProgress", "selected").
  int64_t fontState() const { return fontState_; }
  void setFontState(int64_t state);
  float downloadProgress() const { return downloadProgress_; }
  void setDownloadProgress(float progress);
  bool selected() const { return selected_; }
  void setSelected(bool selected);

  // The fonts folder joined with the font name, made on first use; empty
  // when there is no fonts folder or the name is not a plain file name, and
  // then no file is ever written for the font.
  std::string fontFilePath();
  // No "/", not empty, ".", "..": a name that stays inside the fonts folder.
  static bool isPlainFileName(const std::string& name);

 private:
  std::string fontName_, displayFontName_, fontSizeStr_;
  int64_t fontState_ = kNotDownloaded;
  float downloadProgress_ = 0;
  bool selected_ = false;
  std::optional<std::string> fontFilePath_;
};

class QVReaderFontManager : public pf::Object {
 public:
  static constexpr const char* kFontDidFinishDownloading = "kFontDidFinishDownloading";
  static constexpr const char* kFontListFile = "fontList";
  static constexpr const char* kFontURLsKey = "fontURLs";
  static constexpr const char* kShippedList = "ReaderFont_iOS7";
  static constexpr const char* kPresetFontResource = "FZLTKHK";  // .TTF
  static constexpr const char* kPresetFontName = "FZLTKHK--GBK1-0";
  // A shipped list or archive longer than this is cut.
  static constexpr size_t kMaxFonts = 256;

  static pf::Ref<QVReaderFontManager> sharedManager();
  ~QVReaderFontManager() override;
  std::string className() const override { return "QVReaderFontManager"; }

  const std::vector<pf::Ref<QVReaderFont>>& fonts() const { return fonts_; }
  // "ReaderFontIndex" when it names a font of the list, else 0.
  size_t selectedFontIndex() const;

  // Starts fetching one font; the caller checks hasFontDownloading first.
  void downloadFont(const pf::Ref<QVReaderFont>& font);
  // A running download cannot be stopped.
  void pauseDownloadFont(const pf::Ref<QVReaderFont>&) {}
  void startAutoDownloadTask();
  void checkAutoDownloadTask();
  bool autoDownload() const { return autoDownload_; }
  bool hasFontDownloading() const { return hasFontDownloading_; }
  // Whether reachability changes still reach the manager.
  bool isWatchingReachability() const { return reachabilityToken_ != nullptr; }
  bool saveFontListToFile();
  // Registers the font file at a file URL for this process; with `save`
  // appends the URL to "fontURLs" so the next start registers it again.
  static bool registFontWithFileURL_saveToFontURLs(const std::string& url, bool save);

  // An OpenType file holding the tables of `font`'s face, in the order the
  // face lists them; nullopt when the face has no tables.
  static std::optional<pf::Data> fontFileDataWithFont(const pf::gfx::Font& font);

  // Public for make<>; use sharedManager().
  bool init() override;

 private:
  void loadFontList();
  void copyPresetFont();
  void didEnterBackground(const pf::Notification&);
  void willEnterForeground(const pf::Notification&);
  void watchReachability();
  void handleDownloadEvent(const pf::Ref<QVReaderFont>& font, int state, double progress,
                           const std::string& file);
  // Builds and writes the font file on a global queue, then settles the
  // font on the main queue: state 3 with the notifications and the next
  // automatic download, or state 2 when no file could be made.
  // `downloaded`: the file ends a download of ours, which ends with it.
  void writeFontFile(const pf::Ref<QVReaderFont>& font, bool downloaded);
  void finishWrite(const pf::Ref<QVReaderFont>& font, bool written);

  std::vector<pf::Ref<QVReaderFont>> fonts_;
  bool autoDownload_ = false;
  bool hasFontDownloading_ = false;
  bool reachabilityStoppedByExpiry_ = false;
  pf::Application::BackgroundTaskIdentifier backgroundTask_ = pf::Application::kBackgroundTaskInvalid;
  pf::Ref<pf::NotificationToken> reachabilityToken_;
};

// Registers the archivable classes of this folder.
void registerReaderSettingsClasses();
