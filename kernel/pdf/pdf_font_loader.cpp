#include "kernel/pdf/pdf_font_loader.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "base/log/log.h"
#include "kernel/pdf/pdf_api.h"

// MuPDF reports failures by long jumps. Inside an fz_try block we only call C
// functions and touch plain variables: no C++ object is constructed there, so
// a jump never skips a destructor.

namespace {

constexpr const char* kLog = "pdf";

struct StandardFont {
  const char* name;
  const char* file;
};

constexpr StandardFont kStandardFonts[] = {
    {"Courier", "NimbusMonL-Regu.cff"},
    {"Courier-Bold", "NimbusMonL-Bold.cff"},
    {"Courier-Oblique", "NimbusMonL-ReguObli.cff"},
    {"Courier-BoldOblique", "NimbusMonL-BoldObli.cff"},
    {"Helvetica", "NimbusSanL-Regu.cff"},
    {"Helvetica-Bold", "NimbusSanL-Bold.cff"},
    {"Helvetica-Oblique", "NimbusSanL-ReguItal.cff"},
    {"Helvetica-BoldOblique", "NimbusSanL-BoldItal.cff"},
    {"Times-Roman", "NimbusRomNo9L-Regu.cff"},
    {"Times-Bold", "NimbusRomNo9L-Medi.cff"},
    {"Times-Italic", "NimbusRomNo9L-ReguItal.cff"},
    {"Times-BoldItalic", "NimbusRomNo9L-MediItal.cff"},
    {"Symbol", "StandardSymL.cff"},
    {"ZapfDingbats", "Dingbats.cff"},
};

const char* standardFontFile(const char* name) {
  if (name == nullptr) return nullptr;
  for (const auto& font : kStandardFonts) {
    if (std::strcmp(font.name, name) == 0) return font.file;
  }
  return nullptr;
}

pdf_font_list_s* fontListOf(fz_context* ctx) {
  if (ctx == nullptr) return nullptr;
  auto* pdf = static_cast<pdf_context_s*>(fz_user_context(ctx));
  return pdf != nullptr ? &pdf->fonts : nullptr;
}

pdf_font_file_s* cachedFontFile(pdf_font_list_s* list, const char* name) {
  for (int i = 0; i < list->count; ++i) {
    if (list->entries[i].name == name) return &list->entries[i];
  }
  return nullptr;
}

void emptyFontCache(fz_context* ctx, pdf_font_list_s* list) {
  for (int i = 0; i < list->count; ++i) {
    fz_drop_buffer(ctx, list->entries[i].data);
    list->entries[i].data = nullptr;
    list->entries[i].name.clear();
  }
  list->count = 0;
}

const unsigned char* bytesOf(fz_context* ctx, fz_buffer* buffer, int* len) {
  unsigned char* data = nullptr;
  const size_t size = fz_buffer_storage(ctx, buffer, &data);
  *len = static_cast<int>(size);
  return data;
}

// Looks `cacheName` up; on a miss reads the first of `paths` that gives bytes
// and caches it. Returns the cache entry or null.
pdf_font_file_s* findOrReadFontFile(fz_context* ctx, const char* cacheName,
                                    const std::string* paths, int pathCount) {
  pdf_font_list_s* list = fontListOf(ctx);
  if (list == nullptr) return nullptr;
  if (pdf_font_file_s* hit = cachedFontFile(list, cacheName)) return hit;
  if (list->count >= kPdfFontCacheEntries) {
    // Only 25 names can reach the cache; a full one means a caller outside
    // the hooks. Refuse rather than hand out bytes nobody would own.
    QV_LOG_WARN(kLog, "font cache full, not reading %s", cacheName);
    return nullptr;
  }
  fz_buffer* data = nullptr;
  for (int i = 0; i < pathCount && data == nullptr; ++i) {
    if (!paths[i].empty()) data = read_font_file(ctx, paths[i].c_str());
  }
  if (data == nullptr) return nullptr;
  pdf_font_file_s& entry = list->entries[list->count++];
  entry.name = cacheName;
  entry.data = data;
  return &entry;
}

// A folder path joined with a tail, or empty when the folder is unset or the
// result would be longer than the loaders accept.
std::string joinResourcePath(const std::string& folder, const char* tail, const char* file) {
  if (folder.empty()) return {};
  std::string path = folder + tail + file;
  if (path.size() > kPdfResourcePathMax) return {};
  return path;
}

pdf_font_file_s* standardFontEntry(fz_context* ctx, const char* name) {
  const char* file = standardFontFile(name);
  pdf_font_list_s* list = fontListOf(ctx);
  if (file == nullptr || list == nullptr) return nullptr;
  const std::string path = joinResourcePath(list->resourceFolder, "/fonts/", file);
  return findOrReadFontFile(ctx, name, &path, 1);
}

pdf_font_file_s* droidFontEntry(fz_context* ctx, const char* file) {
  pdf_font_list_s* list = fontListOf(ctx);
  if (file == nullptr || list == nullptr) return nullptr;
  const std::string paths[2] = {
      joinResourcePath(list->resourceFolder, "/fonts/droid/", file),
      joinResourcePath(list->systemFolder, "/", file),
  };
  return findOrReadFontFile(ctx, file, paths, 2);
}

const char* substituteFile(int mono) { return mono ? "DroidSansMono.ttf" : "DroidSans.ttf"; }

// A font over the cached bytes (face `index` of a collection); the font keeps
// its own reference to them.
fz_font* fontFromEntry(fz_context* ctx, pdf_font_file_s* entry, const char* fontName,
                       int index = 0) {
  if (entry == nullptr || entry->data == nullptr) return nullptr;
  fz_buffer* data = entry->data;
  fz_font* font = nullptr;
  fz_var(font);
  fz_try(ctx) { font = fz_new_font_from_buffer(ctx, fontName, data, index, 1); }
  fz_catch(ctx) {
    QV_LOG_WARN(kLog, "cannot use font file for %s: %s", fontName, fz_caught_message(ctx));
    font = nullptr;
  }
  return font;
}

bool nameSuggestsMonospace(const char* name) {
  return strcasestr(name, "mono") != nullptr || strcasestr(name, "courier") != nullptr;
}

// MuPDF's hook for a named font that the document does not embed. Standard
// names (and the aliases MuPDF knows for them) come from the standard files;
// other names get the sans or monospaced substitute unless exact metrics are
// needed, in which case MuPDF's own rule applies: fall back to Times.
fz_font* loadSystemFont(fz_context* ctx, const char* name, int bold, int italic,
                        int needsExactMetrics) {
  if (name == nullptr) return nullptr;
  const char* standard = pdf_clean_font_name(name);
  if (standardFontFile(standard) == nullptr && needsExactMetrics) standard = "Times-Roman";
  if (standardFontFile(standard) != nullptr) {
    return fontFromEntry(ctx, standardFontEntry(ctx, standard), name);
  }
  fz_font* font = fontFromEntry(ctx, droidFontEntry(ctx, substituteFile(nameSuggestsMonospace(name))), name);
  if (font != nullptr) {
    fz_font_flags_t* flags = fz_font_flags(font);
    flags->fake_bold = bold && !flags->is_bold;
    flags->fake_italic = italic && !flags->is_italic;
  }
  return font;
}

// Producers often leave the serif flag out of a CJK font's descriptor, so the
// usual serif names count too.
bool nameSuggestsSerif(const char* name) {
  if (name == nullptr) return false;
  for (const char* part :
       {"Song", "Sung", "SimSun", "Ming", "Mincho", "Myungjo", "Batang", "Serif"}) {
    if (strcasestr(name, part) != nullptr) return true;
  }
  return false;
}

const char* const kCjkFallbackFile = "DroidSansFallback.ttf";

// The system face for the collection and style: the style asked for, else
// the other one. Null when neither is set.
const pdf_cjk_face_s* systemCjkFace(pdf_font_list_s* list, int ordering, int serif) {
  if (list == nullptr || ordering < 0 || ordering > 3) return nullptr;
  const int style = serif ? 1 : 0;
  for (int s : {style, 1 - style}) {
    if (!list->cjkFaces[ordering][s].file.empty()) return &list->cjkFaces[ordering][s];
  }
  return nullptr;
}

// Asks the provider for the faces, once.
void provideCjkFaces(fz_context* ctx) {
  auto* pdf = ctx != nullptr ? static_cast<pdf_context_s*>(fz_user_context(ctx)) : nullptr;
  if (pdf == nullptr || pdf->fonts.cjkFacesProvided || pdf->fonts.cjkFaceProvider == nullptr) return;
  pdf->fonts.cjkFacesProvided = true;
  pdf->fonts.cjkFaceProvider(pdf);
}

// The cache entry of the face the hook uses, with its face index; the Droid
// fallback when no system face is set or its file cannot be read.
pdf_font_file_s* cjkFontEntry(fz_context* ctx, int ordering, int serif, int* index) {
  *index = 0;
  provideCjkFaces(ctx);
  if (const pdf_cjk_face_s* face = systemCjkFace(fontListOf(ctx), ordering, serif)) {
    // Cached under the path, so the faces of one collection share its bytes.
    if (pdf_font_file_s* entry = findOrReadFontFile(ctx, face->file.c_str(), &face->file, 1)) {
      *index = face->index;
      return entry;
    }
  }
  return droidFontEntry(ctx, kCjkFallbackFile);
}

fz_font* loadSystemCjkFont(fz_context* ctx, const char* name, int ordering, int serif) {
  int index = 0;
  pdf_font_file_s* entry = cjkFontEntry(ctx, ordering, serif || nameSuggestsSerif(name), &index);
  return fontFromEntry(ctx, entry, name != nullptr ? name : "CJK", index);
}

}  // namespace

void init_pdf_font_list(pdf_context_s* pdf, const char* systemFolder, const char* resourceFolder) {
  if (pdf == nullptr) {
    QV_LOG_ERROR(kLog, "init_pdf_font_list without a context");
    return;
  }
  pdf_font_list_s& list = pdf->fonts;
  if (pdf->ctx != nullptr) emptyFontCache(pdf->ctx, &list);
  list.systemFolder.clear();
  list.resourceFolder.clear();
  if (systemFolder == nullptr || resourceFolder == nullptr) {
    QV_LOG_ERROR(kLog, "font folders missing");
    return;
  }
  if (std::strlen(systemFolder) > kPdfSystemFontFolderMax ||
      std::strlen(resourceFolder) > kPdfResourceFolderMax) {
    QV_LOG_ERROR(kLog, "font folder path too long");
    return;
  }
  list.systemFolder = systemFolder;
  list.resourceFolder = resourceFolder;
}

void free_pdf_font_list(fz_context* ctx) {
  pdf_font_list_s* list = fontListOf(ctx);
  if (list != nullptr) emptyFontCache(ctx, list);
}

const unsigned char* find_standard_font_file(fz_context* ctx, const char* name, int* len) {
  int ignored = 0;
  if (len == nullptr) len = &ignored;
  *len = 0;
  if (standardFontFile(name) == nullptr) return nullptr;
  pdf_font_file_s* entry = standardFontEntry(ctx, name);
  if (entry == nullptr) {
    *len = -1;
    return nullptr;
  }
  return bytesOf(ctx, entry->data, len);
}

const unsigned char* find_droid_font_file(fz_context* ctx, const char* file, int* len) {
  int ignored = 0;
  if (len == nullptr) len = &ignored;
  *len = 0;
  pdf_font_file_s* entry = droidFontEntry(ctx, file);
  if (entry == nullptr) {
    *len = -1;
    return nullptr;
  }
  return bytesOf(ctx, entry->data, len);
}

const unsigned char* find_substitute_font_file(fz_context* ctx, int mono, int serif, int bold,
                                               int italic, int* len) {
  return find_droid_font_file(ctx, substituteFile(mono), len);
}

const unsigned char* find_cjk_font_file(fz_context* ctx, int ordering, int serif, int* len,
                                        int* index) {
  int ignoredLength = 0;
  int ignoredIndex = 0;
  if (len == nullptr) len = &ignoredLength;
  if (index == nullptr) index = &ignoredIndex;
  *len = 0;
  pdf_font_file_s* entry = cjkFontEntry(ctx, ordering, serif, index);
  if (entry == nullptr) {
    *len = -1;
    return nullptr;
  }
  return bytesOf(ctx, entry->data, len);
}

void pdfApiSetCjkFont(pdf_context_s* pdf, int ordering, int serif, const char* file, int index) {
  if (pdf == nullptr || ordering < 0 || ordering > 3 || index < 0) {
    QV_LOG_ERROR(kLog, "no such CJK font slot");
    return;
  }
  pdf_cjk_face_s& face = pdf->fonts.cjkFaces[ordering][serif ? 1 : 0];
  if (file != nullptr && std::strlen(file) > kPdfSystemFontFolderMax) {
    QV_LOG_ERROR(kLog, "CJK font path too long");
    return;
  }
  face.file = file != nullptr ? file : "";
  face.index = face.file.empty() ? 0 : index;
}

void pdfApiSetCjkFontProvider(pdf_context_s* pdf, void (*provider)(pdf_context_s*)) {
  if (pdf == nullptr) return;
  pdf->fonts.cjkFaceProvider = provider;
  pdf->fonts.cjkFacesProvided = false;
}

namespace {

// Font files mapped into memory, shared by every context of the process and
// never unmapped (fonts made from them may outlive any one context). A CJK
// collection is 20 to 30 MB of which a book touches a few glyphs: read in
// whole, it cost the first page of such a book a copy of every byte into
// fresh memory, twice over as the buffer grew, and tens of megabytes of
// resident memory for the rest of the run. Mapped, only the glyphs drawn are
// read, from the system's page cache. A file is known by its identity and
// stamp, so a font file replaced on disk (a package upgrade writes a new
// one) is mapped anew.
class MappedFontFiles {
 public:
  static MappedFontFiles& shared() {
    static MappedFontFiles* const files = new MappedFontFiles();  // lives for the whole run
    return *files;
  }

  // The bytes of the open regular file `fd` described by `info`, mapped once;
  // null when it cannot be mapped.
  const unsigned char* map(int fd, const struct stat& info) {
    const Key key{info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec,
                  info.st_mtim.tv_nsec};
    std::lock_guard<std::mutex> lock(mutex_);
    if (const auto it = mapped_.find(key); it != mapped_.end()) return it->second;
    void* bytes = ::mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (bytes == MAP_FAILED) return nullptr;
    const auto* data = static_cast<const unsigned char*>(bytes);
    mapped_.emplace(key, data);
    return data;
  }

 private:
  using Key = std::tuple<dev_t, ino_t, off_t, time_t, long>;
  std::mutex mutex_;  // leaf; guards mapped_
  std::map<Key, const unsigned char*> mapped_;
};

// The buffer of a font file: its mapped bytes, or the file read when it could
// not be mapped. A function of its own that is never inlined: fz_try's
// setjmp puts every local of the function it stands in at risk of a long
// jump's clobbering, so it stands where the only locals are its own.
[[gnu::noinline]] fz_buffer* fontBuffer(fz_context* ctx, const char* path, const unsigned char* mapped,
                                        size_t size) {
  fz_buffer* data = nullptr;
  fz_var(data);
  fz_try(ctx) {
    data = mapped != nullptr ? fz_new_buffer_from_shared_data(ctx, mapped, size) : fz_read_file(ctx, path);
  }
  fz_catch(ctx) {
    QV_LOG_WARN(kLog, "cannot open file %s", path);
    data = nullptr;
  }
  return data;
}

}  // namespace

fz_buffer* read_font_file(fz_context* ctx, const char* path) {
  if (ctx == nullptr || path == nullptr) return nullptr;
  // Not blocking: a pipe named like a font would otherwise wait for a writer.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kPdfFontFileMaxBytes) {
    ::close(fd);
    QV_LOG_WARN(kLog, "cannot open file %s", path);
    return nullptr;
  }
  // An empty file cannot be mapped; it reads as an empty buffer below.
  const unsigned char* mapped =
      info.st_size > 0 ? MappedFontFiles::shared().map(fd, info) : nullptr;
  ::close(fd);
  return fontBuffer(ctx, path, mapped, static_cast<size_t>(info.st_size));
}

void installPdfFontHooks(pdf_context_s* pdf) {
  if (pdf == nullptr || pdf->ctx == nullptr) return;
  fz_install_load_system_font_funcs(pdf->ctx, loadSystemFont, loadSystemCjkFont, nullptr);
}
