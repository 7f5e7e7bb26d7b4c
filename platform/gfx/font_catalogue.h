// pf::gfx::FontCatalogue: fonts the platform offers for download on demand.
//
// On this desktop platform the "server" is a catalogue folder of font files
// (fonts/catalogue in the main bundle unless set); downloading a font copies its file
// into the download folder (<Library>/SystemFonts of the sandbox unless set)
// piece by piece, registers it with FontManager, and from then on
// Font::fontWithName_size finds it. The catalogue's own files are hidden from
// lookups by name, since this machine may have them installed while the
// device it stands for does not; a collection offers each of its faces. Progress is reported the way a real
// download reports it, on a background thread: Begin, Progress (0 to 1) one
// or more times, then Finished or Failed. The failure switch makes every
// download fail after it began, so the callers' failure paths can be run.
// All functions may be called from any thread.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace pf::gfx {

class FontCatalogue {
 public:
  enum class State { Begin, Progress, Failed, Finished };
  struct Event {
    State state;
    std::string fontName;  // the PostScript name asked for
    double progress = 0;   // 0...1
    std::string filePath;  // Finished: the downloaded file
    std::string error;     // Failed: why, for the log
  };
  using Handler = std::function<void(const Event&)>;

  // Files larger than this are not offered.
  static constexpr size_t kMaxFontFileBytes = size_t{64} << 20;

  static void setCatalogueFolder(const std::string& folder);  // empty: the default
  static std::string catalogueFolder();
  static void setDownloadFolder(const std::string& folder);  // empty: the default
  static std::string downloadFolder();
  // When on, every download reports Begin and then Failed.
  static void setFailsDownloads(bool fails);

  // The canonical paths of the files in the catalogue folder.
  static std::set<std::string> offeredFiles();
  // The PostScript names the catalogue offers, sorted.
  static std::vector<std::string> availableFontNames();
  // Starts downloading the font of that PostScript name; `handler` is
  // called on a background thread, one event at a time, and always ends
  // with Finished or Failed (a name the catalogue does not hold fails). The
  // downloaded font is registered on the main loop's turn
  // (FontManager::registerFontFile), so a download finishes only while the
  // main loop runs.
  static void downloadFontNamed(const std::string& fontName, Handler handler);
};

}  // namespace pf::gfx
