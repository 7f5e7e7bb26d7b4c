#include "kernel/pdf/pdf_cmap_loader.h"

#include <sys/stat.h>

#include <cstring>

#include "engine/base/log.h"
#include "kernel/pdf/pdf_api.h"

// As in the font loader, fz_try blocks hold only C calls on plain variables.

namespace {

constexpr const char* kLog = "pdf";

constexpr const char* kCmapFolders[] = {
    "/resources/cmaps/cns/",
    "/resources/cmaps/gb/",
    "/resources/cmaps/japan/",
    "/resources/cmaps/korea/",
};

pdf_cmap_list_s* cmapListOf(fz_context* ctx) {
  if (ctx == nullptr) return nullptr;
  auto* pdf = static_cast<pdf_context_s*>(fz_user_context(ctx));
  return pdf != nullptr ? &pdf->cmaps : nullptr;
}

void emptyCmapTable(fz_context* ctx, pdf_cmap_list_s* list) {
  for (int i = 0; i < list->count; ++i) {
    pdf_drop_cmap(ctx, list->entries[i]);
    list->entries[i] = nullptr;
    list->names[i].clear();
  }
  list->count = 0;
}

// A CMap name comes from a font dictionary, so it must not be able to name a
// file outside the CMap folders.
bool isSafeCmapName(const char* name) {
  if (name == nullptr || name[0] == '\0' || name[0] == '.') return false;
  if (std::strlen(name) > 255) return false;
  return std::strchr(name, '/') == nullptr && std::strchr(name, '\\') == nullptr;
}

bool fileExists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

void init_cmap_list(pdf_context_s* pdf, const char* resourceFolder) {
  if (pdf == nullptr) {
    QV_LOG_ERROR(kLog, "init_cmap_list without a context");
    return;
  }
  pdf_cmap_list_s& list = pdf->cmaps;
  if (pdf->ctx != nullptr) emptyCmapTable(pdf->ctx, &list);
  list.resourceFolder.clear();
  if (resourceFolder == nullptr || std::strlen(resourceFolder) > kPdfResourceFolderMax) {
    QV_LOG_ERROR(kLog, "CMap folder missing or too long");
    return;
  }
  list.resourceFolder = resourceFolder;
}

void free_cmap_list(fz_context* ctx) {
  pdf_cmap_list_s* list = cmapListOf(ctx);
  if (list != nullptr) emptyCmapTable(ctx, list);
}

pdf_cmap* find_cmap_file(fz_context* ctx, const char* name) {
  pdf_cmap_list_s* list = cmapListOf(ctx);
  if (list == nullptr || !isSafeCmapName(name)) return nullptr;
  for (int i = 0; i < list->count; ++i) {
    if (list->names[i] == name) {
      return pdf_keep_cmap(ctx, list->entries[i]);
    }
  }
  if (list->resourceFolder.empty()) return nullptr;
  for (const char* folder : kCmapFolders) {
    const std::string path = list->resourceFolder + "/" + folder + name;
    if (path.size() > kPdfResourcePathMax || !fileExists(path)) continue;
    pdf_cmap* cmap = read_cmap_file(ctx, path.c_str());
    if (cmap == nullptr) return nullptr;
    if (list->count < kPdfCmapTableEntries) {
      list->names[list->count] = name;
      list->entries[list->count++] = pdf_keep_cmap(ctx, cmap);
    }
    return cmap;
  }
  return nullptr;
}

pdf_cmap* read_cmap_file(fz_context* ctx, const char* path) {
  if (ctx == nullptr || path == nullptr) return nullptr;
  fz_stream* file = nullptr;
  pdf_cmap* cmap = nullptr;
  fz_var(file);
  fz_var(cmap);
  fz_try(ctx) {
    file = fz_open_file(ctx, path);
    cmap = pdf_load_cmap(ctx, file);
  }
  fz_always(ctx) { fz_drop_stream(ctx, file); }
  fz_catch(ctx) {
    QV_LOG_WARN(kLog, "cannot open file %s", path);
    cmap = nullptr;
  }
  // MuPDF's CMap reader skips what it does not understand instead of failing,
  // so any file "parses". One that declares neither a code space nor a CMap to
  // build on is not a CMap at all.
  if (cmap != nullptr && cmap->codespace_len == 0 && cmap->usecmap_name[0] == '\0') {
    QV_LOG_WARN(kLog, "%s is not a CMap", path);
    pdf_drop_cmap(ctx, cmap);
    cmap = nullptr;
  }
  return cmap;
}
