#include "platform/gfx/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <shared_mutex>
#include <optional>
#include <sys/stat.h>

#include "platform/core/logger.h"
#include "platform/core/sanitizers.h"
#include "platform/gfx/font_catalogue.h"
#include "platform/gfx/font_lookups.h"
#include "platform/gfx/font_registration.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/runtime/main_loop.h"
#include "platform/system/bundle.h"
#include "platform/system/sandbox.h"

namespace pf::gfx {
namespace {

// FreeType's library object is not thread-safe; every use of it and of the
// faces it opens holds this lock.
std::mutex& freeTypeMutex() {
  static std::mutex mutex;
  return mutex;
}

FT_Library freeType() {
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    return lib;
  }();
  return library;
}

// Opens a face; the caller holds freeTypeMutex and closes it.
FT_Face openFace(const std::string& path, int index) {
  FT_Face face = nullptr;
  if (freeType() == nullptr || FT_New_Face(freeType(), path.c_str(), index, &face) != 0)
    return nullptr;
  return face;
}

// What readFace takes from a font file, as FreeType gave it.
struct FaceFileInfo {
  std::string fontName;
  std::string familyName;
  std::optional<std::array<double, 3>> lines;  // ascender, descender, line height
  std::optional<double> capHeight, xHeight;
};

// A file as it is on disk: a rewritten or replaced file is another file.
struct FileStamp {
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modified = 0;  // ns
  bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> stampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileStamp{uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(st.st_size),
                   int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Opening a large CJK collection with FreeType (tens of milliseconds, most
// of it zeroing the tables it builds) only to read a few numbers cost every
// launch that much twice: the faces' names and metrics are kept in the
// home's caches, by file, index and stamp, and read from there while the
// file stays as it was. Written only where the home's caches folder exists.
class FaceInfoCache {
 public:
  static FaceInfoCache& shared() {
    static auto* cache = new FaceInfoCache();
    return *cache;
  }

  std::optional<FaceFileInfo> find(const std::string& path, int index, const FileStamp& stamp) {
    std::lock_guard<std::mutex> lock(mutex_);
    loadLocked();
    const auto it = entries_.find(keyOf(path, index));
    if (it == entries_.end() || !(it->second.stamp == stamp)) return std::nullopt;
    return it->second.info;
  }

  void store(const std::string& path, int index, const FileStamp& stamp, const FaceFileInfo& info) {
    std::lock_guard<std::mutex> lock(mutex_);
    loadLocked();
    if (entries_.size() >= kMaxEntries) entries_.clear();
    entries_[keyOf(path, index)] = Entry{stamp, info};
    if (file_.empty() || !std::filesystem::is_directory(std::filesystem::path(file_).parent_path())) return;
    nlohmann::json faces = nlohmann::json::array();
    for (const auto& [key, entry] : entries_) {
      nlohmann::json e{{"file", key.first},         {"index", key.second},
                       {"device", entry.stamp.device}, {"inode", entry.stamp.inode},
                       {"size", entry.stamp.size},     {"modified", entry.stamp.modified},
                       {"fontName", entry.info.fontName}, {"familyName", entry.info.familyName}};
      if (entry.info.lines) e["lines"] = *entry.info.lines;
      if (entry.info.capHeight) e["capHeight"] = *entry.info.capHeight;
      if (entry.info.xHeight) e["xHeight"] = *entry.info.xHeight;
      faces.push_back(std::move(e));
    }
    const nlohmann::json doc{{"version", kVersion}, {"faces", std::move(faces)}};
    if (!Data::fromString(doc.dump()).writeToFile(file_)) logWarning("pf.font", "cannot write %@", file_);
  }

 private:
  static constexpr int kVersion = 1;
  static constexpr size_t kMaxEntries = 512;
  struct Entry {
    FileStamp stamp;
    FaceFileInfo info;
  };
  using Key = std::pair<std::string, int>;
  static Key keyOf(const std::string& path, int index) { return {path, index}; }

  // Reads the cache of the current home once; again when the home changed.
  void loadLocked() {
    const std::string caches = Sandbox::cachesPath();
    const std::string file = caches.empty() ? std::string() : caches + "/font-faces.json";
    if (loaded_ && file == file_) return;
    loaded_ = true;
    file_ = file;
    entries_.clear();
    const auto data = file.empty() ? std::nullopt : Data::contentsOfFile(file, 4 << 20);
    if (!data) return;
    const auto doc = nlohmann::json::parse(data->view(), nullptr, false);
    if (!doc.is_object() || doc.value("version", 0) != kVersion || !doc.contains("faces") ||
        !doc["faces"].is_array()) {
      return;
    }
    for (const auto& e : doc["faces"]) {
      if (!e.is_object()) continue;
      auto text = [&](const char* k) { return e.contains(k) && e[k].is_string(); };
      auto whole = [&](const char* k) { return e.contains(k) && e[k].is_number_integer(); };
      auto number = [&](const char* k) { return e.contains(k) && e[k].is_number(); };
      if (!text("file") || !whole("index") || !whole("device") || !whole("inode") || !whole("size") ||
          !whole("modified") || !text("fontName") || !text("familyName")) {
        continue;
      }
      Entry entry;
      entry.stamp = FileStamp{e["device"].get<uint64_t>(), e["inode"].get<uint64_t>(), e["size"].get<uint64_t>(),
                              e["modified"].get<int64_t>()};
      entry.info.fontName = e["fontName"].get<std::string>();
      entry.info.familyName = e["familyName"].get<std::string>();
      if (entry.info.fontName.empty()) continue;
      if (e.contains("lines")) {
        const auto& l = e["lines"];
        if (!l.is_array() || l.size() != 3 || !l[0].is_number() || !l[1].is_number() || !l[2].is_number()) continue;
        entry.info.lines = std::array<double, 3>{l[0].get<double>(), l[1].get<double>(), l[2].get<double>()};
      }
      if (number("capHeight")) entry.info.capHeight = e["capHeight"].get<double>();
      if (number("xHeight")) entry.info.xHeight = e["xHeight"].get<double>();
      entries_[keyOf(e["file"].get<std::string>(), e["index"].get<int>())] = std::move(entry);
      if (entries_.size() >= kMaxEntries) break;
    }
  }

  std::mutex mutex_;
  bool loaded_ = false;
  std::string file_;  // guarded by mutex_, as are the rest
  std::map<Key, Entry> entries_;
};

// The names and metrics of one face of a file, from FreeType; nullopt when
// the file does not open as a font.
std::optional<FaceFileInfo> readFaceFile(const std::string& path, int index) {
  std::lock_guard<std::mutex> lock(freeTypeMutex());
  FT_Face face = openFace(path, index);
  if (face == nullptr) return std::nullopt;
  FaceFileInfo info;
  const char* ps = FT_Get_Postscript_Name(face);
  if (ps != nullptr) info.fontName = ps;
  if (face->family_name != nullptr) info.familyName = face->family_name;
  const double upem = face->units_per_EM > 0 ? face->units_per_EM : 1000.0;
  if (FT_IS_SCALABLE(face)) {
    info.lines = std::array<double, 3>{face->ascender / upem, face->descender / upem, face->height / upem};
  }
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 != nullptr && os2->version >= 2 && os2->version != 0xFFFF) {
    if (os2->sCapHeight > 0) info.capHeight = os2->sCapHeight / upem;
    if (os2->sxHeight > 0) info.xHeight = os2->sxHeight / upem;
  }
  FT_Done_Face(face);
  return info;
}

// Fills the metrics and names of `face` from its file; false when the file
// does not open as a font.
bool readFace(Font::Face* out) {
  const std::optional<FileStamp> stamp = stampOf(out->filePath);
  std::optional<FaceFileInfo> info;
  if (stamp) info = FaceInfoCache::shared().find(out->filePath, out->faceIndex, *stamp);
  if (!info) {
    info = readFaceFile(out->filePath, out->faceIndex);
    if (!info) return false;
    if (stamp && !info->fontName.empty()) {
      FaceInfoCache::shared().store(out->filePath, out->faceIndex, *stamp, *info);
    }
  }
  out->fontName = info->fontName;
  if (out->familyName.empty()) out->familyName = info->familyName;
  if (info->lines) {
    out->ascender = (*info->lines)[0];
    out->descender = (*info->lines)[1];
    out->lineHeight = (*info->lines)[2];
  }
  if (info->capHeight) out->capHeight = *info->capHeight;
  if (info->xHeight) out->xHeight = *info->xHeight;
  return !out->fontName.empty();
}

std::atomic<uint64_t> fontGeneration{1};

}  // namespace

// Fontconfig does not lock its sets of fonts: adding a face to the
// application's set while another thread lists fonts may free the array that
// thread walks. Faces are added on the main thread (where Pango's own font
// map reads the sets) holding this exclusively; every other reading of the
// sets holds it shared.
std::shared_mutex& fontSetsMutex() {
  static auto* mutex = new std::shared_mutex();
  return *mutex;
}

namespace {

// Faces found by name, and names known to have none. Cleared whenever a font
// file is registered. `mutex` guards both maps.
struct FaceCache {
  std::mutex mutex;
  std::map<std::string, std::optional<Font::Face>> byName;
};

FaceCache& faceCache() {
  static auto* cache = new FaceCache();
  return *cache;
}

// Lookups in the system's list of fonts, for tests.
std::atomic<uint64_t> systemFaceLookups{0};

// The faces fontconfig lists for one property; the regular upright face
// first when there are several.
std::optional<Font::Face> listFace(const char* property, const std::string& value) {
  systemFaceLookups.fetch_add(1, std::memory_order_relaxed);
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, property, reinterpret_cast<const FcChar8*>(value.c_str()));
  FcObjectSet* objects =
      FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_POSTSCRIPT_NAME, FC_WEIGHT, FC_SLANT,
                       nullptr);
  FcFontSet* set = nullptr;
  {
    std::shared_lock<std::shared_mutex> lock(fontSetsMutex());
    set = FcFontList(nullptr, pattern, objects);
  }
  // Files the download catalogue offers stand for fonts the device does not
  // have until they are downloaded, although this machine has them.
  const auto offered = FontCatalogue::offeredFiles();
  std::optional<Font::Face> best;
  int bestScore = 0;
  for (int i = 0; set != nullptr && i < set->nfont; ++i) {
    FcPattern* font = set->fonts[i];
    FcChar8* file = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
    if (!offered.empty()) {
      std::error_code error;
      const auto canonical =
          std::filesystem::weakly_canonical(reinterpret_cast<const char*>(file), error);
      if (!error && offered.count(canonical.string()) != 0) continue;
    }
    int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(font, FC_SLANT, 0, &slant);
    const int css = static_cast<int>(FcWeightToOpenType(weight));
    // Closest to a regular upright face.
    const int score = std::abs(css - 400) + (slant != FC_SLANT_ROMAN ? 1000 : 0);
    if (best && score >= bestScore) continue;
    Font::Face face;
    face.filePath = reinterpret_cast<const char*>(file);
    face.faceIndex = index;
    FcChar8* family = nullptr;
    if (FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch)
      face.familyName = reinterpret_cast<const char*>(family);
    face.weight = css;
    face.italic = slant != FC_SLANT_ROMAN;
    best = face;
    bestScore = score;
  }
  if (set != nullptr) FcFontSetDestroy(set);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  if (best && !readFace(&*best)) best.reset();
  return best;
}

struct Aliases {
  std::string bundlePath;  // the main bundle they were read from
  std::map<std::string, std::string> names;
  std::string systemFont;
  std::string boldSystemFont;
};

Aliases readAliases(const Bundle& bundle) {
  Aliases a;
  a.bundlePath = bundle.bundlePath();
  const std::string path = bundle.pathForResource("aliases", "json", "fonts");
  const auto data = path.empty() ? std::nullopt : Data::contentsOfFile(path, 1 << 20);
  if (!data) {
    logWarning("pf.font", "no font aliases in the resources");
    return a;
  }
  const auto json = nlohmann::json::parse(data->view(), nullptr, false);
  if (!json.is_object()) {
    logWarning("pf.font", "the font aliases are not a JSON object");
    return a;
  }
  if (json.contains("aliases") && json["aliases"].is_object()) {
    for (const auto& [name, target] : json["aliases"].items()) {
      if (target.is_string()) a.names[name] = target.get<std::string>();
    }
  }
  if (json.contains("systemFont") && json["systemFont"].is_string())
    a.systemFont = json["systemFont"].get<std::string>();
  if (json.contains("boldSystemFont") && json["boldSystemFont"].is_string())
    a.boldSystemFont = json["boldSystemFont"].get<std::string>();
  return a;
}

// The aliases of the main bundle's fonts. Read again, and the faces found
// through them forgotten, when the main bundle has moved since: a process's
// first read must not decide for the rest of it (a test that pointed the
// bundle at a folder of its own, without fonts, left every later test of the
// process without the system font).
std::shared_ptr<const Aliases> aliases() {
  static std::mutex mutex;
  static std::shared_ptr<const Aliases> loaded;  // guarded by mutex
  const Ref<Bundle> bundle = Bundle::mainBundle();
  std::lock_guard<std::mutex> lock(mutex);
  if (!loaded || loaded->bundlePath != bundle->bundlePath()) {
    loaded = std::make_shared<const Aliases>(readAliases(*bundle));
    FaceCache& cache = faceCache();
    std::lock_guard<std::mutex> cacheLock(cache.mutex);
    cache.byName.clear();
  }
  return loaded;
}

// A real face of the name: PostScript name first, then family.
std::optional<Font::Face> realFace(const std::string& name) {
  if (auto face = listFace(FC_POSTSCRIPT_NAME, name)) return face;
  return listFace(FC_FAMILY, name);
}

std::optional<Font::Face> findFace(const std::string& name) {
  // First: a moved main bundle empties the cache of faces.
  const auto known = aliases();
  FaceCache& cache = faceCache();
  {
    std::lock_guard<std::mutex> lock(cache.mutex);
    if (auto found = cache.byName.find(name); found != cache.byName.end()) return found->second;
  }
  std::optional<Font::Face> face = realFace(name);
  if (!face) {
    if (auto alias = known->names.find(name); alias != known->names.end()) face = realFace(alias->second);
  }
  std::lock_guard<std::mutex> lock(cache.mutex);
  cache.byName[name] = face;
  return face;
}

bool validSize(double size) { return std::isfinite(size) && size > 0; }

}  // namespace

Ref<Font> Font::withFace(const Face& face, double size) {
  auto font = make<Font>();
  font->filePath_ = face.filePath;
  font->faceIndex_ = face.faceIndex;
  font->fontName_ = face.fontName;
  font->familyName_ = face.familyName;
  font->weight_ = face.weight;
  font->italic_ = face.italic;
  font->pointSize_ = size;
  font->ascender_ = face.ascender;
  font->descender_ = face.descender;
  font->lineHeight_ = face.lineHeight;
  font->capHeight_ = face.capHeight;
  font->xHeight_ = face.xHeight;
  return font;
}

Ref<Font> Font::fontWithName_size(const std::string& name, double size) {
  if (name.empty() || !validSize(size)) return nullptr;
  const auto face = findFace(name);
  return face ? withFace(*face, size) : nullptr;
}

Ref<Font> Font::systemFontOfSize(double size) {
  const std::string name = aliases()->systemFont;
  if (auto font = fontWithName_size(name.empty() ? "DejaVu Sans" : name, size)) return font;
  return fontWithName_size("DejaVu Sans", size);
}

Ref<Font> Font::boldSystemFontOfSize(double size) {
  const std::string name = aliases()->boldSystemFont;
  if (auto font = fontWithName_size(name.empty() ? "DejaVuSans-Bold" : name, size)) return font;
  return systemFontOfSize(size);
}

Ref<Font> Font::fontWithSize(double size) const {
  if (!validSize(size)) return nullptr;
  Face face{filePath_, faceIndex_, fontName_, familyName_, weight_, italic_,
            ascender_, descender_, lineHeight_, capHeight_, xHeight_};
  return withFace(face, size);
}

std::string Font::description() const {
  char size[32];
  std::snprintf(size, sizeof size, "%g", pointSize_);
  return "<Font: " + fontName_ + " " + size + ">";
}

std::vector<uint32_t> Font::tableTags() const {
  std::vector<uint32_t> tags;
  std::lock_guard<std::mutex> lock(freeTypeMutex());
  FT_Face face = openFace(filePath_, faceIndex_);
  if (face == nullptr) return tags;
  FT_ULong count = 0;
  if (FT_IS_SFNT(face) && FT_Sfnt_Table_Info(face, 0, nullptr, &count) == 0) {
    for (FT_UInt i = 0; i < count; ++i) {
      FT_ULong tag = 0, length = 0;
      if (FT_Sfnt_Table_Info(face, i, &tag, &length) == 0) tags.push_back(static_cast<uint32_t>(tag));
    }
  }
  FT_Done_Face(face);
  return tags;
}

std::optional<Data> Font::tableData(uint32_t tag) const {
  std::lock_guard<std::mutex> lock(freeTypeMutex());
  FT_Face face = openFace(filePath_, faceIndex_);
  if (face == nullptr) return std::nullopt;
  std::optional<Data> result;
  FT_ULong length = 0;
  if (FT_IS_SFNT(face) && FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) == 0) {
    std::vector<uint8_t> bytes(length);
    if (FT_Load_Sfnt_Table(face, tag, 0, bytes.data(), &length) == 0)
      result = Data(std::move(bytes));
  }
  FT_Done_Face(face);
  return result;
}

std::string FontManager::postScriptNameOfFile(const std::string& path) {
  Font::Face face;
  face.filePath = path;
  return readFace(&face) ? face.fontName : std::string();
}

std::vector<std::string> FontManager::postScriptNamesOfFile(const std::string& path) {
  constexpr FT_Long kMaxFaces = 64;
  FT_Long count = 0;
  {
    std::lock_guard<std::mutex> lock(freeTypeMutex());
    FT_Face face = openFace(path, 0);
    if (face == nullptr) return {};
    count = std::min(face->num_faces, kMaxFaces);
    FT_Done_Face(face);
  }
  std::vector<std::string> names;
  for (FT_Long i = 0; i < count; ++i) {
    Font::Face face;
    face.filePath = path;
    face.faceIndex = static_cast<int>(i);
    if (readFace(&face)) names.push_back(face.fontName);
  }
  return names;
}

void FontManager::forgetFoundFaces() {
  {
    FaceCache& cache = faceCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.byName.clear();
  }
  fontGeneration.fetch_add(1);
}

namespace {

// A font file as it was when it was registered: a web page names its faces
// on every load, and adding a file to fontconfig again (a scan of the whole
// file) and refreshing every text layout's font map cost a page with a large
// CJK face a quarter of a second each time.
struct RegisteredFile {
  off_t size = 0;
  int64_t modified = 0;  // ns
  std::string name;
};

std::optional<RegisteredFile> fileIdentity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  RegisteredFile file;
  file.size = st.st_size;
  file.modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return file;
}

std::mutex& registeredMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<std::string, RegisteredFile>& registeredFiles() {
  static auto* files = new std::map<std::string, RegisteredFile>;
  return *files;
}

// The name `path` was registered under while it is the file `identity`
// says; empty otherwise.
std::string registeredNameOf(const std::string& path, const RegisteredFile& identity) {
  std::lock_guard<std::mutex> lock(registeredMutex());
  const auto it = registeredFiles().find(path);
  if (it != registeredFiles().end() && it->second.size == identity.size && it->second.modified == identity.modified) {
    return it->second.name;
  }
  return {};
}

}  // namespace

std::string FontManager::registeredName(const std::string& path) {
  const std::optional<RegisteredFile> identity = fileIdentity(path);
  return identity ? registeredNameOf(path, *identity) : std::string();
}

namespace {

// A font file read for registering: its faces as fontconfig describes them,
// ready to be added to the application's set of fonts.
struct PreparedFontFile {
  std::string path;
  std::optional<RegisteredFile> identity;
  std::string name;  // of the first face; empty when the file is no font
  bool known = false;  // registered already, as the file is now
  FcFontSet* faces = nullptr;  // owned
  PreparedFontFile() = default;
  PreparedFontFile(const PreparedFontFile&) = delete;
  PreparedFontFile& operator=(const PreparedFontFile&) = delete;
  ~PreparedFontFile() {
    if (faces != nullptr) FcFontSetDestroy(faces);
  }
};

// Any thread: the slow part of registering, reading every face of the file
// (a large CJK file takes a tenth of a second and more). Touches none of
// fontconfig's sets of fonts.
std::shared_ptr<PreparedFontFile> prepareFontFile(const std::string& path) {
  // One file read at a time: a file asked for by two threads at once is read
  // once, the second finding it registered when the first was added by then.
  static std::mutex reading;
  std::lock_guard<std::mutex> one(reading);
  auto prepared = std::make_shared<PreparedFontFile>();
  prepared->path = path;
  prepared->identity = fileIdentity(path);
  if (prepared->identity) {
    prepared->name = registeredNameOf(path, *prepared->identity);
    prepared->known = !prepared->name.empty();
    if (prepared->known) return prepared;
  }
  prepared->name = FontManager::postScriptNameOfFile(path);
  if (prepared->name.empty()) {
    logWarning("pf.font", "not a font file: %@", path);
    return prepared;
  }
  prepared->faces = FcFontSetCreate();
  int count = 0;
  if (prepared->faces != nullptr) {
    FcFreeTypeQueryAll(reinterpret_cast<const FcChar8*>(path.c_str()), unsigned(-1), nullptr, &count,
                       prepared->faces);
    // The configuration's scan rules, as fontconfig applies them to the
    // files it scans itself. They only read the configuration.
    for (int i = 0; i < prepared->faces->nfont; ++i) {
      FcConfigSubstitute(nullptr, prepared->faces->fonts[i], FcMatchScan);
    }
  }
  if (prepared->faces == nullptr || prepared->faces->nfont == 0) {
    logWarning("pf.font", "fontconfig refused the font file %@", path);
    prepared->name.clear();
  }
  return prepared;
}

// Main thread: adds the faces read to the application's fonts.
std::string addPreparedFontFile(const PreparedFontFile& prepared) {
  if (prepared.name.empty() || prepared.known) return prepared.name;
  if (prepared.identity) {
    // Added by an earlier call since this one was read.
    if (std::string known = registeredNameOf(prepared.path, *prepared.identity); known == prepared.name) return known;
  }
  {
    std::unique_lock<std::shared_mutex> lock(fontSetsMutex());
    FcFontSet* application = FcConfigGetFonts(nullptr, FcSetApplication);
    if (application == nullptr) {
      // Fontconfig makes the application's set only as it adds a file or a
      // folder to it; a folder that is not there makes it without reading.
      FcConfigAppFontAddDir(nullptr, reinterpret_cast<const FcChar8*>("/nonexistent/qv-no-fonts"));
      application = FcConfigGetFonts(nullptr, FcSetApplication);
    }
    if (application == nullptr) {
      logWarning("pf.font", "fontconfig has no set for the font file %@", prepared.path);
      return {};
    }
    for (int i = 0; i < prepared.faces->nfont; ++i) {
      FcPattern* face = prepared.faces->fonts[i];
      FcPatternReference(face);
      if (!FcFontSetAdd(application, face)) FcPatternDestroy(face);
    }
  }
  FontManager::forgetFoundFaces();
  if (prepared.identity) {
    RegisteredFile file = *prepared.identity;
    file.name = prepared.name;
    std::lock_guard<std::mutex> lock(registeredMutex());
    registeredFiles()[prepared.path] = std::move(file);
  }
  return prepared.name;
}

}  // namespace

std::string FontManager::registerFontFile(const std::string& path) {
  const std::shared_ptr<PreparedFontFile> prepared = prepareFontFile(path);
  if (prepared->name.empty() || prepared->known) return prepared->name;
  if (MainLoop::isMainThread()) return addPreparedFontFile(*prepared);
  std::string name;
  DispatchQueue::main()->sync([&] { name = addPreparedFontFile(*prepared); });
  return name;
}

void registerFontFileInBackground(const std::string& path, std::function<void(const std::string&)> done) {
  DispatchQueue::global()->async([path, done = std::move(done)]() mutable {
    std::shared_ptr<PreparedFontFile> prepared = prepareFontFile(path);
    MainLoop::main().post([prepared = std::move(prepared), done = std::move(done)] {
      const std::string name = addPreparedFontFile(*prepared);
      if (done) done(name);
    });
  });
}

uint64_t FontManager::generation() { return fontGeneration.load(); }

uint64_t systemFaceLookupsForTesting() { return systemFaceLookups.load(std::memory_order_relaxed); }

}  // namespace pf::gfx

#if defined(QV_ADDRESS_SANITIZER)
// fontconfig loses a few small blocks while it parses its configuration
// files, once per process; they are the library's, not ours. Every program
// that looks fonts up links this file, so the sanitizer build of each of
// them knows to pass over those blocks.
//
// MuPDF: under load, a PDF page's default colour spaces (two 40-byte blocks
// its content runner hands to the page's display list) are now and then
// reported lost at exit, from inside MuPDF. Its archive is built without
// frame pointers, so such a report's stack ends at MuPDF's allocator, and
// that frame is all a suppression can name: every block MuPDF allocates is
// passed over, ours lost through its API included (the price of a checker
// that does not fail at random).
//
// cairo: after the local bookstore's bad-request table (covers drawn with
// cairo's toy text functions on the server's threads), six of cairo's own
// growing arrays (768 bytes each) are reported lost at exit, from inside
// cairo, whose build has no frame pointers either. As with MuPDF, the
// library's frame is all a suppression can name, so blocks lost through
// cairo's API are passed over too; the bookstore destroys every context
// and surface it makes.
//
// D-Bus: SDL's video start-up reaches for the session bus (screen saver,
// input methods); where there is none (Xvfb in the tests) libdbus loses the
// 1 KB buffer of its failed connection, once per process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libcairo.so\n"
         "leak:libdbus-1.so\n"
         "leak:do_scavenging_malloc\n";
}
#endif

#if defined(QV_THREAD_SANITIZER)
// Pango's fontconfig font map finishes loading fontconfig, and sorts the
// faces for a new description, on threads of its own, and hands the results
// over under GLib's locks, which sit on futexes the thread sanitizer does not
// see; it then reports the hand-over as a race (the sorting thread's frames
// are HarfBuzz's as it frees what the thread that asked had made).
extern "C" const char* __tsan_default_suppressions() {
  return "race:libpangoft2-1.0.so\n"
         "race:libfontconfig.so\n"
         "race:libharfbuzz.so\n";
}
#endif
