// Font files for PDF pages whose fonts are not embedded.
//
// MuPDF asks for such a font through the system-font hooks that pdf_init
// installs; the hooks find a file, read it once and keep its bytes in the
// record's font-file cache.
//   - The resources folder may hold fonts/ with the fourteen standard PDF
//     fonts as CFF files and fonts/droid/ with a sans, a monospaced and a CJK
//     fallback font. The application does not ship them: without them MuPDF
//     draws the standard fonts with its own built-in copies.
//   - CJK fonts (a CID font of one of the four Adobe collections, such as
//     STSong-Light) are drawn with the system's CJK faces the kernel hands
//     over (pdfApiSetCjkFont, or the provider pdfApiSetCjkFontProvider
//     names, asked when the first such font is looked for): the serif face of the collection's script for
//     a serif font (by the descriptor's flag or by a name such as "Song" or
//     "Mincho"), the sans face otherwise, the other style when one is
//     missing, and DroidSansFallback.ttf after that. When nothing is found
//     MuPDF falls back to its own substitute.
//
// The cache belongs to one pdf_context_s (reached from the MuPDF context's
// user pointer). Fonts made from it hold their own reference to the bytes, so
// emptying the cache never pulls data from under a font still in use.
#pragma once

#include <string>

#include <mupdf/fitz.h>

struct pdf_context_s;

// 14 standard names, 3 Droid files and at most 8 CJK face files.
constexpr int kPdfFontCacheEntries = 25;
constexpr size_t kPdfResourceFolderMax = 260;
constexpr size_t kPdfSystemFontFolderMax = 510;
constexpr size_t kPdfResourcePathMax = 254;
// A font file larger than this is not read (the system's CJK collections are
// 20 to 30 MB).
constexpr int64_t kPdfFontFileMaxBytes = 64ll * 1024 * 1024;

struct pdf_font_file_s {
  std::string name;            // standard font name or file name
  fz_buffer* data = nullptr;   // the file's bytes, one reference held by the cache
};

// One face of a font file (a collection holds several).
struct pdf_cjk_face_s {
  std::string file;
  int index = 0;
};

struct pdf_font_list_s {
  std::string systemFolder;
  std::string resourceFolder;
  // By Adobe collection (FZ_ADOBE_CNS, _GB, _JAPAN, _KOREA), then sans (0) or
  // serif (1); an empty file for none.
  pdf_cjk_face_s cjkFaces[4][2];
  // Fills cjkFaces when a page first asks for a CJK font that is not
  // embedded; null for none. Finding the system's faces loads the font
  // configuration, which costs more than opening and drawing most pages, and
  // a book whose fonts are all embedded never needs them.
  void (*cjkFaceProvider)(pdf_context_s*) = nullptr;
  bool cjkFacesProvided = false;
  pdf_font_file_s entries[kPdfFontCacheEntries];
  int count = 0;
};

// Makes `file` (face `index`) the CJK face for the collection `ordering` and
// style `serif`; an empty or null file removes it. Out-of-range orderings and
// paths longer than kPdfSystemFontFolderMax are refused (logged).
void pdfApiSetCjkFont(pdf_context_s* pdf, int ordering, int serif, const char* file, int index);

// Names the function that fills the CJK faces (with pdfApiSetCjkFont) the
// first time a CJK font is looked for; null for none. Faces set before that
// stay unless the provider sets them again.
void pdfApiSetCjkFontProvider(pdf_context_s* pdf, void (*provider)(pdf_context_s*));

// Stores both folders and empties the record's font-file cache. Folders that
// are null or too long are refused (logged; the cache is emptied and the
// folders cleared, so no stale folder is searched).
void init_pdf_font_list(pdf_context_s* pdf, const char* systemFolder, const char* resourceFolder);

// Frees every cached file of the record that owns `ctx`.
void free_pdf_font_list(fz_context* ctx);

// The bytes of the standard font `name` (one of the fourteen PDF names) from
// fonts/ of the resources folder, read once and cached. Returns a pointer into the cache
// (valid until the cache is emptied) and its length; null with length 0 for
// a name that is not standard, null with length -1 when the file is missing.
const unsigned char* find_standard_font_file(fz_context* ctx, const char* name, int* len);

// DroidSansMono.ttf when `mono` is set, else DroidSans.ttf; the other flags do
// not change the choice.
const unsigned char* find_substitute_font_file(fz_context* ctx, int mono, int serif, int bold,
                                               int italic, int* len);

// The CJK face the hook picks for the collection and style (see above), and
// in `index` its face within the file; DroidSansFallback.ttf (index 0) when
// no system face is set.
const unsigned char* find_cjk_font_file(fz_context* ctx, int ordering, int serif, int* len,
                                        int* index);

// fonts/droid/FILE of the resources folder, else SYSTEM_FOLDER/FILE, cached
// under FILE.
const unsigned char* find_droid_font_file(fz_context* ctx, const char* file, int* len);

// A buffer over the whole file, mapped read-only once for the process (the
// same file is mapped anew once replaced on disk); null when it does not
// exist, cannot be read or is larger than kPdfFontFileMaxBytes.
fz_buffer* read_font_file(fz_context* ctx, const char* path);

// Installs the system-font hooks on the record's MuPDF context.
void installPdfFontHooks(pdf_context_s* pdf);
