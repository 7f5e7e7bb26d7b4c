// Font files for PDF pages whose fonts are not embedded.
//
// The application unpacks a resource folder at every launch; below it,
// resources/fonts/ holds the fourteen standard PDF fonts as CFF files and
// resources/fonts/droid/ a sans, a monospaced and a CJK fallback font. MuPDF
// asks for a font through the system-font hooks that pdf_init installs; the
// hooks find the file here, read it once and keep its bytes in the record's
// font-file cache. When a file is missing the hooks answer nothing and MuPDF
// falls back to its own built-in substitutes.
//
// The cache belongs to one pdf_context_s (reached from the MuPDF context's
// user pointer). Fonts made from it hold their own reference to the bytes, so
// emptying the cache never pulls data from under a font still in use.
#pragma once

#include <string>

#include <mupdf/fitz.h>

struct pdf_context_s;

constexpr int kPdfFontCacheEntries = 20;
constexpr size_t kPdfResourceFolderMax = 260;
constexpr size_t kPdfSystemFontFolderMax = 510;
constexpr size_t kPdfResourcePathMax = 254;
// A font file larger than this is not read (our own CJK fallbacks are about
// 20 MB).
constexpr int64_t kPdfFontFileMaxBytes = 64ll * 1024 * 1024;

struct pdf_font_file_s {
  std::string name;            // standard font name or file name
  fz_buffer* data = nullptr;   // the file's bytes, one reference held by the cache
};

struct pdf_font_list_s {
  std::string systemFolder;
  std::string resourceFolder;
  pdf_font_file_s entries[kPdfFontCacheEntries];
  int count = 0;
};

// Stores both folders and empties the record's font-file cache. Folders that
// are null or too long are refused (logged; the cache is emptied and the
// folders cleared, so no stale folder is searched).
void init_pdf_font_list(pdf_context_s* pdf, const char* systemFolder, const char* resourceFolder);

// Frees every cached file of the record that owns `ctx`.
void free_pdf_font_list(fz_context* ctx);

// The bytes of the standard font `name` (one of the fourteen PDF names) from
// resources/fonts/, read once and cached. Returns a pointer into the cache
// (valid until the cache is emptied) and its length; null with length 0 for
// a name that is not standard, null with length -1 when the file is missing.
const unsigned char* find_standard_font_file(fz_context* ctx, const char* name, int* len);

// DroidSansMono.ttf when `mono` is set, else DroidSans.ttf; the other flags do
// not change the choice.
const unsigned char* find_substitute_font_file(fz_context* ctx, int mono, int serif, int bold,
                                               int italic, int* len);

// DroidSansFallback.ttf, whatever the ordering.
const unsigned char* find_cjk_font_file(fz_context* ctx, int ordering, int serif, int* len);

// resources/fonts/droid/FILE, else SYSTEM_FOLDER/FILE, cached under FILE.
const unsigned char* find_droid_font_file(fz_context* ctx, const char* file, int* len);

// Reads a whole file into a new buffer; null when it does not exist, cannot be
// read or is larger than kPdfFontFileMaxBytes.
fz_buffer* read_font_file(fz_context* ctx, const char* path);

// Installs the system-font hooks on the record's MuPDF context.
void installPdfFontHooks(pdf_context_s* pdf);
