/*
 * Offers fonts from a catalogue folder and, on request, copies one into a download folder and
 * registers it with FontManager. The catalogue is indexed by the PostScript names read from its
 * files, and nothing is cached here, so each lookup sees the folder as it is. Both folders are
 * process-wide settings behind one mutex, and an empty setting means a default derived from the
 * bundle or the sandbox. A download runs on the global dispatch queue and reports through its
 * handler: Begin, then any Progress, then one Finished or Failed.
 */
#include "platform/gfx/font_catalogue.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "platform/core/logger.h"
#include "platform/core/path.h"
#include "platform/gfx/font.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/system/bundle.h"
#include "platform/system/sandbox.h"

namespace pf::gfx {
namespace {

namespace fs = std::filesystem;

// Guards the two folder settings.
std::mutex& settingsMutex() {
  // A function-local static is built on first use, so the settings work even when another static
  // initialiser calls in early.
  static std::mutex mutex;
  return mutex;
}
std::string& catalogueSetting() {
  static std::string folder;
  return folder;
}
std::string& downloadSetting() {
  static std::string folder;
  return folder;
}
std::atomic<bool> failsDownloads{false};

// A catalogue never holds more than this many files worth reading.
constexpr size_t kMaxCatalogueFiles = 256;
constexpr size_t kChunkBytes = 64 << 10;

// PostScript name to file, read afresh each time (the folder is small).
std::map<std::string, std::string> catalogueIndex() {
  std::map<std::string, std::string> index;
  const std::string folder = FontCatalogue::catalogueFolder();
  std::error_code error;
  if (folder.empty() || !fs::is_directory(folder, error)) return index;
  size_t seen = 0;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    // Counts every directory entry, not just fonts, so subfolders and stray files use up the limit
    // too.
    if (++seen > kMaxCatalogueFiles) break;
    std::error_code e;
    // When the size cannot be read, file_size gives the largest uintmax_t, so the entry is skipped
    // as too big.
    if (!entry.is_regular_file(e) || entry.file_size(e) > FontCatalogue::kMaxFontFileBytes)
      continue;
    // A collection adds one entry per face, all leading to the same file. emplace keeps the first
    // file met for a name, and directory order is unspecified.
    for (const auto& name : FontManager::postScriptNamesOfFile(entry.path().string()))
      index.emplace(name, entry.path().string());
  }
  return index;
}

// Copies `from` into the download folder, reporting progress; the path of
// the copy, or empty with `why` set.
std::string copyFont(const std::string& from, const std::string& fontName,
                     const FontCatalogue::Handler& handler, std::string* why) {
  const std::string folder = FontCatalogue::downloadFolder();
  std::error_code error;
  // create_directories also answers false when the folder already exists, so only a set error
  // counts as failure.
  if (folder.empty() || (!fs::create_directories(folder, error) && error)) {
    *why = "no download folder";
    return {};
  }
  std::ifstream in(from, std::ios::binary);
  const auto total = fs::file_size(from, error);
  if (!in || error || total == 0) {
    *why = "the catalogue file cannot be read";
    return {};
  }
  const std::string target = path::appendingComponent(folder, path::lastComponent(from));
  // The copy grows under a temporary name in the same folder, so the final name never shows a
  // half-written font.
  const std::string partial = target + ".download";
  std::ofstream out(partial, std::ios::binary | std::ios::trunc);
  if (!out) {
    *why = "the download folder cannot be written";
    return {};
  }
  std::vector<char> chunk(kChunkBytes);
  uintmax_t copied = 0;
  // A file of 160 KiB arrives as 64, 64 and 32 KiB and reports 0.4, 0.8 and 1.0. Progress of 1.0
  // comes before the rename and registration, so Failed may still follow it.
  while (copied < total) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const std::streamsize got = in.gcount();
    if (got <= 0) break;
    out.write(chunk.data(), got);
    copied += static_cast<uintmax_t>(got);
    handler({FontCatalogue::State::Progress, fontName, double(copied) / double(total), {}, {}});
  }
  // Closing flushes the last buffered bytes; a failure there shows only in the stream state tested
  // next.
  out.close();
  if (copied != total || !out) {
    fs::remove(partial, error);
    *why = "the copy stopped short";
    return {};
  }
  fs::rename(partial, target, error);
  if (error) {
    fs::remove(partial, error);
    *why = "the downloaded file cannot be put in place";
    return {};
  }
  return target;
}

}  // namespace

void FontCatalogue::setCatalogueFolder(const std::string& folder) {
  {
    std::lock_guard<std::mutex> lock(settingsMutex());
    catalogueSetting() = folder;
  }
  // Called after the lock is released: the mutex is not recursive, and catalogueFolder() takes it
  // too.
  FontManager::forgetFoundFaces();
}

std::set<std::string> FontCatalogue::offeredFiles() {
  std::set<std::string> files;
  const std::string folder = catalogueFolder();
  std::error_code error;
  if (folder.empty() || !fs::is_directory(folder, error)) return files;
  size_t seen = 0;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (++seen > kMaxCatalogueFiles) break;
    std::error_code e;
    // Resolves symbolic links, so the set holds real paths and two links to one file count once.
    // Entries that do not resolve are left out.
    const auto canonical = fs::canonical(entry.path(), e);
    if (!e && fs::is_regular_file(canonical, e)) files.insert(canonical.string());
  }
  return files;
}

std::string FontCatalogue::catalogueFolder() {
  {
    std::lock_guard<std::mutex> lock(settingsMutex());
    // The returned copy is made before the lock is released.
    if (!catalogueSetting().empty()) return catalogueSetting();
  }
  const std::string resources = Bundle::mainBundle()->resourcePath();
  return resources.empty() ? std::string() : path::appendingComponent(resources, "fonts/catalogue");
}

void FontCatalogue::setDownloadFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(settingsMutex());
  downloadSetting() = folder;
}

std::string FontCatalogue::downloadFolder() {
  {
    std::lock_guard<std::mutex> lock(settingsMutex());
    if (!downloadSetting().empty()) return downloadSetting();
  }
  const std::string library = Sandbox::libraryPath();
  return library.empty() ? std::string() : path::appendingComponent(library, "SystemFonts");
}

// A download reads this once, just after Begin; one already past that point carries on.
void FontCatalogue::setFailsDownloads(bool fails) { failsDownloads = fails; }

// Sorted and without duplicates, as the names are map keys. Opens the catalogue's files on the
// calling thread.
std::vector<std::string> FontCatalogue::availableFontNames() {
  std::vector<std::string> names;
  for (const auto& [name, file] : catalogueIndex()) names.push_back(name);
  return names;
}

void FontCatalogue::downloadFontNamed(const std::string& fontName, Handler handler) {
  if (!handler) handler = [](const Event&) {};
  // Captures by value, because the task can outlive the caller's arguments. The handler runs on
  // the queue's thread, not the caller's.
  DispatchQueue::global()->async([fontName, handler] {
    handler({State::Begin, fontName, 0, {}, {}});
    auto fail = [&](const std::string& why) {
      logInfo("pf.font", "download of %@ failed: %@", fontName, why);
      handler({State::Failed, fontName, 0, {}, why});
    };
    if (failsDownloads) return fail("downloads are switched to fail");
    const auto index = catalogueIndex();
    const auto found = index.find(fontName);
    if (found == index.end()) return fail("not in the catalogue");
    std::string why;
    const std::string file = copyFont(found->second, fontName, handler, &why);
    if (file.empty()) return fail(why);
    // Registration comes before Finished, so the font is already known to the process when the
    // handler hears of it.
    if (FontManager::registerFontFile(file).empty()) return fail("the downloaded file is no font");
    handler({State::Finished, fontName, 1, file, {}});
  });
}

}  // namespace pf::gfx
