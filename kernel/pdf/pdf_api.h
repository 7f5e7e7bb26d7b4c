// The PDF layer: our own thin set of functions between the PDF kernel and
// MuPDF.
//
// One `pdf_context_s` record belongs to one PDF kernel. It holds a private
// MuPDF context, the open document with its page count and outline, a cache of
// up to ten loaded pages (each with the display lists recorded on its first
// draw and its text, extracted on demand), the drawing resolution, the cookie a
// draw polls for cancellation, and the font-file cache the font loader fills
// (see pdf_font_loader.h). MuPDF resolves the CMaps of non-embedded CJK fonts
// from its own built-in set. MuPDF's glyph cache is emptied when the pages
// loaded into slots have named more than a few fonts, and every 256 loads the
// parsed objects no loaded page holds are let go, so the memory a record holds stays level however many pages it draws:
// the slots, the resource store and what the open document needs. Nothing
// here is shared between two records, so a reader and a cover maker can each
// hold one without touching the other's fonts.
//
// Threads: the layer starts no thread and takes no lock. Every call for one
// record must be serialised by the caller (the kernel's mutex) with a single
// exception: pdfApiCancel may be called from any thread at any time, because
// it only stores the cookie's abort flag atomically and never waits.
//
// Units: page widths and heights are pixels at the record's resolution (72
// dpi, so one pixel per PDF point); pixel buffers are 4 bytes per pixel in the
// order red, green, blue, alpha, rows top to bottom without padding.
//
// Errors: MuPDF failures are caught inside each call and become return values;
// nothing throws or jumps out of this layer. MuPDF's own warnings and errors
// go to our logger under the component "pdf".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include "kernel/pdf/pdf_font_loader.h"

// Results of pdfApiDrawPage.
constexpr int kPdfDrawOk = 0;
// The draw did not happen or broke off: bad arguments, no page loaded, or a
// MuPDF error. The buffer is white where the draw did not reach (or untouched
// when the arguments themselves were unusable).
constexpr int kPdfDrawFailed = 9001;
// pdfApiCancel stopped the draw; the buffer holds what was drawn so far over
// white.
constexpr int kPdfDrawCanceled = 9002;

constexpr int kPdfPageSlots = 10;
constexpr int kPdfMinCachedPages = 3;
constexpr int kPdfLineBoxCapacity = 512;
// Upper bounds of one draw: anything larger is refused before a byte is
// written, so a size computed from a hostile page cannot overflow a buffer.
constexpr int kPdfMaxDrawSide = 16384;
constexpr int64_t kPdfMaxDrawPixels = 64ll * 1024 * 1024;

// One cached page.
struct page_cache_s {
  int pageNumber = 0;           // 0-based
  int width = 0;                // pixels at the resolution; 100 when the page did not load
  int height = 0;
  fz_matrix transform = {1, 0, 0, 1, 0, 0};  // scale of the last draw
  fz_rect bounds = {0, 0, 0, 0};             // page bounding box in points
  fz_page* page = nullptr;                   // null: empty slot or failed load
  fz_stext_page* textPage = nullptr;         // extracted on demand, dropped by each draw
  fz_display_list* contentsList = nullptr;   // recorded on the first complete draw
  fz_display_list* annotationsList = nullptr;
};

// One entry of a flattened outline. The title is a copy, so the vector
// outlives the document it came from.
struct pdf_outline_entry_s {
  int level = 0;        // 0 at the top
  std::string title;    // UTF-8
  int page = 0;         // 0-based
  int parent = -1;      // index of the nearest listed ancestor, -1 for none
};

// The caller allocates the record (usually as a member) and calls pdf_init
// once; pdfApiDestroy releases what pdf_init made, after which pdf_init may
// run again. Fields are public for the kernel's and the tests' inspection;
// only the layer writes them.
struct pdf_context_s {
  pdf_context_s() = default;
  pdf_context_s(const pdf_context_s&) = delete;
  pdf_context_s& operator=(const pdf_context_s&) = delete;

  pdf_document* document = nullptr;  // kept after a failed password check
  std::string path;                  // copy of the path given to pdfApiOpen
  std::string fileName;              // its last component
  fz_outline* outline = nullptr;
  int pageCount = 0;
  page_cache_s pages[kPdfPageSlots];
  // Pages loaded into a slot since the parsed objects were last let go, and
  // the object numbers of the fonts those since the glyph cache was emptied
  // named.
  int loadsSinceXrefCleared = 0;
  std::vector<int> fontsSinceGlyphPurge;
  int cacheSize = 0;                 // slots in use, 3..10 once a document is open
  int currentSlot = 0;
  int resolution = 72;               // dots per inch, kept within 54..300
  fz_colorspace* colorspace = nullptr;  // device RGB, borrowed from the MuPDF context
  int invert = 0;                    // when set, drawn pages are colour-inverted
  // Only `abort` may be written while a draw runs, and only atomically
  // (pdfApiCancel); everything else belongs to the drawing thread.
  fz_cookie cookie = {};
  std::vector<uint16_t> selectionText;  // UTF-16 units of the last selection, 0-terminated
  int textLength = 0;                   // units used, without the terminator
  std::vector<fz_rect> lineBoxes;       // one per text line examined, at most 512
  int lineBoxCount = 0;
  fz_context* ctx = nullptr;

  // Whether the document needs a password, asked once when it was opened:
  // MuPDF forgets a successful authentication when asked again.
  int needsPassword = 0;
  // Whether the last pdfApiOpen succeeded (authenticated, pages counted).
  int opened = 0;
  // The last failure the layer recorded (9002 "drawPage canceled" after a
  // cancelled draw); 0 and empty after a clean draw.
  int lastErrorCode = 0;
  std::string lastErrorMessage;

  pdf_font_list_s fonts;
};

// Resets the record, makes its MuPDF context with a resource store of
// `storeSize` bytes and installs the font hooks and the log routing. Returns
// the device RGB colour space, or null when the MuPDF context cannot be made
// (or `pdf` is null).
fz_colorspace* pdf_init(pdf_context_s* pdf, size_t storeSize);

// Gives the font loader its system font folder and the resources folder (the
// one that may hold fonts/), emptying its cache. Null folders are refused
// (logged, nothing changes).
void pdfApiSetResourcePaths(pdf_context_s* pdf, const char* systemFontFolder,
                            const char* resourceFolder);

// Closes any open document, empties the caches and frees the MuPDF context.
// The record stays the caller's and can be initialised again.
void pdfApiDestroy(pdf_context_s* pdf);

// Opens `path` as a PDF whatever its extension, authenticating with
// `password` (UTF-8, null for none) when the document needs one or one is
// given. `cacheSize` is kept within 3..10. A document already open is closed
// first. Returns 1 on success, 0 otherwise; after a failed password check the
// document stays in the record so pdfApiNeedsPassword can be asked.
int pdfApiOpen(pdf_context_s* pdf, const char* path, const char* password, int cacheSize);

// Closes the document and empties every slot. Safe on a record without one.
void pdfApiClose(pdf_context_s* pdf);

// Drops one slot's lists, text and page. Out-of-range slots are ignored.
void pdfApiFreeSlot(pdf_context_s* pdf, int slot);

int pdfApiPageCount(pdf_context_s* pdf);
// 1 when the open document has an outline.
int pdfApiHasOutline(pdf_context_s* pdf);
// 1 when the record holds a document that needs a password (the answer given
// when it was opened, whether or not authentication then succeeded).
int pdfApiNeedsPassword(pdf_context_s* pdf);

// Flattens the outline into `out` (replaced), walking entries in document
// order down to `maxDepth` (0 = top level only, -1 = all levels, bounded).
// Only entries with a title that point at a page of this document are listed;
// the children of a skipped entry are still visited. Returns the count.
int pdfApiOutline(pdf_context_s* pdf, int maxDepth, std::vector<pdf_outline_entry_s>* out);

// Makes `page` the current page, loading it into a slot unless it is cached.
// The victim is the last empty slot, else the slot farthest from `page`.
void pdfApiSelectPage(pdf_context_s* pdf, int page);
int pdfApiPageWidth(pdf_context_s* pdf);
int pdfApiPageHeight(pdf_context_s* pdf);

// Draws the current page scaled to pageW x pageH pixels; the patch
// (patchX, patchY, patchW, patchH) of that picture goes into `pixels`
// (patchW * patchH * 4 bytes, RGBA). Returns kPdfDrawOk, kPdfDrawFailed or
// kPdfDrawCanceled. A cancel made before the draw starts does not affect it.
int pdfApiDrawPage(pdf_context_s* pdf, int pageW, int pageH, int patchX, int patchY, int patchW,
                   int patchH, unsigned char* pixels);

// Asks a running draw to stop at its next check. Any thread; never waits.
void pdfApiCancel(pdf_context_s* pdf);

// Collects the text of the current page between two points given in pixels of
// the page as last drawn. `text` receives a borrowed pointer to 0-terminated
// UTF-16 units valid until the next call or close. Returns the number of text
// lines examined, 0 on failure (then `text` is left unset).
int pdfApiSelectText(pdf_context_s* pdf, float x0, float y0, float x1, float y1,
                     const uint16_t** text);
