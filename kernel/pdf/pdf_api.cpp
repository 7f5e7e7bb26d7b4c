#include "kernel/pdf/pdf_api.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/log/log.h"

// MuPDF reports failures by long jumps (fz_try/fz_catch). Inside those blocks
// this file only calls C functions and assigns plain variables declared
// before the block (marked with fz_var): no C++ object lives in a block a
// jump could leave, so no destructor is ever skipped. Strings and vectors of
// the record are only touched outside the blocks.

namespace {

constexpr const char* kLog = "pdf";
constexpr int kPdfMinResolution = 54;
constexpr int kPdfMaxResolution = 300;
// Outline walks stop here even when every level is asked for, so a hostile
// outline tree cannot run the stack out or fill memory.
constexpr int kPdfOutlineMaxDepth = 64;
constexpr size_t kPdfOutlineMaxEntries = 100000;
// Pages bigger than this (in pixels, as the caller asks for them) are refused.
constexpr int kPdfMaxPageSide = 1 << 20;
constexpr size_t kPdfSelectionMaxUnits = 1 << 22;
// MuPDF keeps every object it has parsed for as long as the document is
// open, about a kilobyte for each page drawn; after this many pages loaded
// the ones no loaded page holds are let go.
constexpr int kPdfLoadsPerXrefClearing = 256;
// Fonts named by the pages loaded since the glyph cache was last emptied,
// beyond which it is emptied again (see noteFontsOfPage).
constexpr int kPdfFontsPerGlyphCache = 16;

// MuPDF's own messages go to the debug level: on a damaged file or one that
// is no PDF at all they are many lines of repair noise, and our own line
// (cannot open, no pages) already says what failed.
void forwardWarning(void*, const char* message) { QV_LOG_DEBUG(kLog, "mupdf: %s", message); }
void forwardError(void*, const char* message) { QV_LOG_DEBUG(kLog, "mupdf: %s", message); }

// Only the abort flag is shared with other threads; see pdfApiCancel.
std::atomic_ref<int> abortFlag(pdf_context_s* pdf) { return std::atomic_ref<int>(pdf->cookie.abort); }

void resetCookie(pdf_context_s* pdf) {
  abortFlag(pdf).store(0);
  pdf->cookie.progress = 0;
  pdf->cookie.progress_max = 0;
  pdf->cookie.errors = 0;
  pdf->cookie.incomplete = 0;
}

int zoomOf(const pdf_context_s* pdf) {
  const int zoom = pdf->resolution / 72;
  return zoom < 1 ? 1 : zoom;
}

// The page box in whole pixels at the record's resolution.
fz_irect pixelBounds(const pdf_context_s* pdf, fz_rect bounds) {
  const float zoom = static_cast<float>(zoomOf(pdf));
  return fz_round_rect(fz_transform_rect(bounds, fz_scale(zoom, zoom)));
}

// Lets go of the parsed objects that nothing but the document holds; they are
// read from the file again when asked for. Not in a document holding changes
// of its own (appearances made for its annotations): those objects exist
// nowhere else.
void clearParsedObjects(fz_context* ctx, pdf_document* doc) {
  fz_try(ctx) {
    if (!pdf_has_unsaved_changes(ctx, doc)) pdf_clear_xref(ctx, doc);
  }
  fz_catch(ctx) { QV_LOG_WARN(kLog, "cannot let parsed objects go: %s", fz_caught_message(ctx)); }
}

// The object numbers of the fonts the page's resources name, at most `max`
// (fonts written into the dictionary directly have none and are left out);
// 0 when they cannot be read. A function of its own for fz_try (see
// fontBuffer in pdf_font_loader.cpp).
[[gnu::noinline]] int pageFontNumbers(fz_context* ctx, fz_page* page, int* numbers, int max) {
  int count = 0;
  fz_var(count);
  fz_try(ctx) {
    pdf_page* pdfPage = pdf_page_from_fz_page(ctx, page);
    pdf_obj* fonts = pdfPage != nullptr
                         ? pdf_dict_get(ctx, pdf_page_resources(ctx, pdfPage), PDF_NAME(Font))
                         : nullptr;
    const int n = pdf_dict_len(ctx, fonts);
    for (int i = 0; i < n && count < max; ++i) {
      const int number = pdf_to_num(ctx, pdf_dict_get_val(ctx, fonts, i));
      if (number > 0) numbers[count++] = number;
    }
  }
  fz_catch(ctx) { count = 0; }
  return count;
}

// Glyphs drawn for earlier pages each hold on to their font, and a font
// holds its file's bytes and its face: in a book put together from many
// documents, where every part embeds its fonts again, the glyph cache kept
// the fonts of hundreds of pages alive long after the store and the slots
// had let them go. It is emptied when the pages loaded since it last was
// have named more fonts than kPdfFontsPerGlyphCache; a book whose pages
// share a few fonts keeps its glyphs (drawing them again for every page cost
// a page of CJK text half as much again).
void noteFontsOfPage(pdf_context_s* pdf, fz_page* page) {
  int numbers[kPdfFontsPerGlyphCache];
  const int count = pageFontNumbers(pdf->ctx, page, numbers, kPdfFontsPerGlyphCache);
  std::vector<int>& seen = pdf->fontsSinceGlyphPurge;
  for (int i = 0; i < count; ++i) {
    if (std::find(seen.begin(), seen.end(), numbers[i]) != seen.end()) continue;
    if (seen.size() >= static_cast<size_t>(kPdfFontsPerGlyphCache)) {
      fz_purge_glyph_cache(pdf->ctx);
      seen.clear();
      // This page's own fonts start the new count.
      for (int j = 0; j < i; ++j) seen.push_back(numbers[j]);
    }
    seen.push_back(numbers[i]);
  }
}

// Forgets everything that belongs to one opened document. The MuPDF objects
// must already have been dropped.
void clearDocumentState(pdf_context_s* pdf) {
  pdf->document = nullptr;
  pdf->path.clear();
  pdf->fileName.clear();
  pdf->outline = nullptr;
  pdf->pageCount = 0;
  for (auto& slot : pdf->pages) slot = page_cache_s{};
  pdf->cacheSize = 0;
  pdf->currentSlot = 0;
  pdf->selectionText.clear();
  pdf->selectionText.shrink_to_fit();
  pdf->textLength = 0;
  pdf->lineBoxes.clear();
  pdf->lineBoxes.shrink_to_fit();
  pdf->lineBoxCount = 0;
  pdf->loadsSinceXrefCleared = 0;
  pdf->fontsSinceGlyphPurge.clear();
  pdf->needsPassword = 0;
  pdf->opened = 0;
  pdf->lastErrorCode = 0;
  pdf->lastErrorMessage.clear();
}

std::string lastComponent(const char* path) {
  const char* name = path;
  if (const char* slash = std::strrchr(name, '\\')) name = slash + 1;
  if (const char* slash = std::strrchr(name, '/')) name = slash + 1;
  return name;
}

fz_document* asDocument(pdf_document* doc) { return doc != nullptr ? &doc->super : nullptr; }

struct OpenedDocument {
  pdf_document* doc;
  int needsPassword;
  int authenticated;
  int pageCount;
  int failed;
};

// Page tree walks stop at this depth; a deeper tree is damaged.
constexpr int kPdfPageTreeMaxDepth = 64;

// The pages the tree really holds below `node`: the leaves of its Kids, not
// the Count each node claims (a damaged or hostile file may claim two
// billion). Cycles are cut by marking the nodes on the way down. Stops
// counting at `limit`. Throws as MuPDF does on a broken object.
int countTreePages(fz_context* ctx, pdf_obj* node, int depth, int limit) {
  if (depth > kPdfPageTreeMaxDepth || pdf_mark_obj(ctx, node)) return 0;
  int count = 0;
  fz_var(count);
  fz_try(ctx) {
    pdf_obj* kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
    if (!pdf_is_array(ctx, kids)) {
      // A node without kids is a page, whatever its type says (MuPDF reads
      // such leaves as pages too).
      count = 1;
    } else {
      const int n = pdf_array_len(ctx, kids);
      for (int i = 0; i < n && count < limit; ++i) {
        pdf_obj* kid = pdf_array_get(ctx, kids, i);
        if (pdf_is_dict(ctx, kid)) count += countTreePages(ctx, kid, depth + 1, limit - count);
      }
    }
  }
  fz_always(ctx) { pdf_unmark_obj(ctx, node); }
  fz_catch(ctx) { fz_rethrow(ctx); }
  return count;
}

// The document's page count as the pages that can be loaded: the count the
// root claims, but never more than its tree holds.
int realPageCount(fz_context* ctx, pdf_document* doc) {
  const int claimed = pdf_count_pages(ctx, doc);
  if (claimed <= 0) return claimed;
  pdf_obj* root = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages");
  if (!pdf_is_dict(ctx, root)) return claimed;
  return std::min(claimed, countTreePages(ctx, root, 0, claimed));
}

OpenedDocument openDocument(fz_context* ctx, const char* path, const char* password) {
  pdf_document* doc = nullptr;
  int needsPassword = 0;
  int authenticated = 0;
  int pageCount = 0;
  int failed = 0;
  fz_var(doc);
  fz_var(needsPassword);
  fz_var(authenticated);
  fz_var(pageCount);
  fz_try(ctx) {
    doc = pdf_open_document(ctx, path);
    // Asked exactly once: asking again after a successful authentication
    // would make MuPDF drop it.
    needsPassword = pdf_needs_password(ctx, doc);
    authenticated = 1;
    if (needsPassword || password != nullptr) {
      authenticated = pdf_authenticate_password(ctx, doc, password != nullptr ? password : "");
    }
    if (authenticated) pageCount = realPageCount(ctx, doc);
  }
  fz_catch(ctx) { failed = 1; }
  return {doc, needsPassword, authenticated, pageCount, failed};
}

// The outline as a tree of fz_outline nodes, read by walking MuPDF's
// outline iterator here rather than through fz_load_outline: its loader
// leaves nodes and strings behind when a malformed outline makes it throw
// half-way. Every node is linked into the tree before anything is copied
// into it, so on any failure dropping the head frees all that was read.
// The walk reads no deeper than the listing ever goes and stops after
// kPdfOutlineMaxEntries nodes, so an outline whose entries lead back into
// each other cannot keep it reading.
// A damaged outline costs the table of contents, not the book.
fz_outline* loadOutline(fz_context* ctx, pdf_document* doc, const char* path) {
  fz_outline* head = nullptr;
  fz_outline_iterator* iter = nullptr;
  // tails[d]: where the next node read at depth d is linked.
  fz_outline** tails[kPdfOutlineMaxDepth + 1] = {};
  fz_var(head);
  fz_var(iter);
  fz_try(ctx) {
    iter = fz_new_outline_iterator(ctx, asDocument(doc));
    int depth = 0;
    size_t nodes = 0;
    tails[0] = &head;
    bool more = iter != nullptr && fz_outline_iterator_item(ctx, iter) != nullptr;
    while (more) {
      const fz_outline_item* item = fz_outline_iterator_item(ctx, iter);
      if (item != nullptr) {
        fz_outline* node = fz_new_outline(ctx);
        *tails[depth] = node;
        tails[depth] = &node->next;
        node->page = fz_make_location(-1, -1);
        node->is_open = item->is_open;
        if (item->title != nullptr) node->title = fz_strdup(ctx, item->title);
        if (item->uri != nullptr) {
          node->uri = fz_strdup(ctx, item->uri);
          node->page = fz_resolve_link(ctx, asDocument(doc), node->uri, &node->x, &node->y);
        }
        if (++nodes >= kPdfOutlineMaxEntries) break;
        if (depth < kPdfOutlineMaxDepth) {
          const int down = fz_outline_iterator_down(ctx, iter);
          if (down == 0) {
            tails[++depth] = &node->down;
            continue;
          }
          if (down > 0) fz_outline_iterator_up(ctx, iter);
        }
      }
      // On to the next entry: of this level, else of the nearest level above.
      while (fz_outline_iterator_next(ctx, iter) != 0) {
        if (depth == 0 || fz_outline_iterator_up(ctx, iter) < 0) {
          more = false;
          break;
        }
        --depth;
      }
    }
  }
  fz_always(ctx) { fz_drop_outline_iterator(ctx, iter); }
  fz_catch(ctx) {
    QV_LOG_WARN(kLog, "cannot read the outline of %s: %s", path, fz_caught_message(ctx));
    fz_drop_outline(ctx, head);
    head = nullptr;
  }
  return head;
}

// One entry counts when it has a title and leads to a page of this document;
// external links (which MuPDF reports as page 0) do not.
bool isListedOutlineEntry(fz_context* ctx, const fz_outline* node, int pageCount) {
  if (node->title == nullptr || node->title[0] == '\0') return false;
  if (node->uri == nullptr || fz_is_external_link(ctx, node->uri)) return false;
  return node->page.page >= 0 && node->page.page < pageCount;
}

void walkOutline(fz_context* ctx, const fz_outline* node, int depth, int maxDepth,
                 int parentIndex, int pageCount, std::vector<pdf_outline_entry_s>* out) {
  for (; node != nullptr && out->size() < kPdfOutlineMaxEntries; node = node->next) {
    // Children hang under the nearest ancestor that made it into the list.
    int childParent = parentIndex;
    if (isListedOutlineEntry(ctx, node, pageCount)) {
      out->push_back({depth, node->title, node->page.page, parentIndex});
      childParent = static_cast<int>(out->size()) - 1;
    }
    const int depthLimit = maxDepth < 0 ? kPdfOutlineMaxDepth : std::min(maxDepth, kPdfOutlineMaxDepth);
    if (node->down != nullptr && depth < depthLimit) {
      walkOutline(ctx, node->down, depth + 1, maxDepth, childParent, pageCount, out);
    }
  }
}

void appendUnit(pdf_context_s* pdf, uint16_t unit) {
  if (pdf->selectionText.size() >= kPdfSelectionMaxUnits) return;
  pdf->selectionText.push_back(unit);
  pdf->textLength = static_cast<int>(pdf->selectionText.size());
}

void appendCharacter(pdf_context_s* pdf, int c) {
  if (c < 0 || c > 0x10FFFF) c = 0xFFFD;
  if (c >= 0x10000) {
    c -= 0x10000;
    appendUnit(pdf, static_cast<uint16_t>(0xD800 + (c >> 10)));
    appendUnit(pdf, static_cast<uint16_t>(0xDC00 + (c & 0x3FF)));
    return;
  }
  appendUnit(pdf, static_cast<uint16_t>(c));
}

// A new display list of what `run(device)` draws of the page; MuPDF's
// errors are rethrown, with nothing left allocated.
template <typename Run>
fz_display_list* recordPageList(fz_context* ctx, fz_page* page, Run run) {
  fz_display_list* list = nullptr;
  fz_device* dev = nullptr;
  fz_var(list);
  fz_var(dev);
  fz_try(ctx) {
    list = fz_new_display_list(ctx, fz_bound_page(ctx, page));
    dev = fz_new_list_device(ctx, list);
    run(dev);
    fz_close_device(ctx, dev);
  }
  fz_always(ctx) {
    fz_drop_device(ctx, dev);
  }
  fz_catch(ctx) {
    fz_drop_display_list(ctx, list);
    fz_rethrow(ctx);
  }
  return list;
}

// Records the display lists of a slot that has none yet. A list whose
// recording was cancelled is thrown away, so the next draw records the whole
// page instead of replaying half of it forever.
void recordDisplayLists(pdf_context_s* pdf, page_cache_s* slot) {
  fz_context* ctx = pdf->ctx;
  fz_cookie* cookie = &pdf->cookie;
  fz_page* page = slot->page;
  // Keeps a finished list in `*kept`; false when the load was cancelled.
  const auto keep = [&](fz_display_list* list, fz_display_list** kept) {
    if (abortFlag(pdf).load() != 0) {
      fz_drop_display_list(ctx, list);
      return false;
    }
    *kept = list;
    return true;
  };
  if (slot->contentsList == nullptr) {
    fz_display_list* list = recordPageList(ctx, page, [&](fz_device* dev) {
      fz_run_page_contents(ctx, page, dev, fz_identity, cookie);
    });
    if (!keep(list, &slot->contentsList))
      return;
  }
  if (slot->annotationsList == nullptr) {
    fz_display_list* list = recordPageList(ctx, page, [&](fz_device* dev) {
      fz_run_page_annots(ctx, page, dev, fz_identity, cookie);
      fz_run_page_widgets(ctx, page, dev, fz_identity, cookie);
    });
    keep(list, &slot->annotationsList);
  }
}

// Draws a loaded slot into the caller's pixels (already white) covering
// `patch` of a page scaled to pageW x pageH. Returns kPdfDrawOk or
// kPdfDrawFailed; a cancel shows in the cookie, not here.
int renderSlot(pdf_context_s* pdf, page_cache_s* slot, int pageW, int pageH, fz_irect patch,
               unsigned char* pixels) {
  fz_context* ctx = pdf->ctx;
  pdf_page* pdfPage = pdf_page_from_fz_page(ctx, slot->page);
  if (pdfPage != nullptr) {
    // Brings annotation appearances up to date; a failure here only costs
    // the annotations their fresh look.
    fz_try(ctx) { pdf_update_page(ctx, pdfPage); }
    fz_catch(ctx) { QV_LOG_WARN(kLog, "cannot update page: %s", fz_caught_message(ctx)); }
  }

  int result = kPdfDrawOk;
  fz_pixmap* pix = nullptr;
  fz_device* dev = nullptr;
  fz_var(result);
  fz_var(pix);
  fz_var(dev);
  fz_try(ctx) {
    recordDisplayLists(pdf, slot);
    if (abortFlag(pdf).load() == 0) {
      pix = fz_new_pixmap_with_bbox_and_data(ctx, pdf->colorspace, patch, nullptr, 1, pixels);
      const fz_irect box = pixelBounds(pdf, slot->bounds);
      const int boxW = box.x1 - box.x0;
      const int boxH = box.y1 - box.y0;
      if (slot->contentsList == nullptr && slot->annotationsList == nullptr) {
        fz_clear_pixmap_with_value(ctx, pix, 0xD0);
      } else if (boxW <= 0 || boxH <= 0) {
        fz_throw(ctx, FZ_ERROR_GENERIC, "empty page box");
      } else {
        const float zoom = static_cast<float>(zoomOf(pdf));
        slot->transform = fz_scale(static_cast<float>(pageW) / static_cast<float>(boxW),
                                   static_cast<float>(pageH) / static_cast<float>(boxH));
        const fz_matrix ctm = fz_concat(fz_scale(zoom, zoom), slot->transform);
        const fz_rect area = fz_transform_rect(slot->bounds, ctm);
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        if (slot->contentsList != nullptr) {
          fz_run_display_list(ctx, slot->contentsList, dev, ctm, area, &pdf->cookie);
        }
        if (slot->annotationsList != nullptr) {
          fz_run_display_list(ctx, slot->annotationsList, dev, ctm, area, &pdf->cookie);
        }
        fz_close_device(ctx, dev);
        if (pdf->invert) fz_invert_pixmap(ctx, pix);
      }
    }
  }
  fz_always(ctx) {
    fz_drop_device(ctx, dev);
    fz_drop_pixmap(ctx, pix);
  }
  fz_catch(ctx) {
    result = kPdfDrawFailed;
    QV_LOG_WARN(kLog, "cannot draw page %d: %s", slot->pageNumber, fz_caught_message(ctx));
  }
  return result;
}

// The slot's page as structured text, in pixels of the page as last drawn;
// null when MuPDF cannot extract it.
fz_stext_page* extractText(pdf_context_s* pdf, page_cache_s* slot) {
  fz_context* ctx = pdf->ctx;
  const float zoom = static_cast<float>(zoomOf(pdf));
  const fz_matrix ctm = fz_concat(fz_scale(zoom, zoom), slot->transform);
  fz_stext_page* textPage = nullptr;
  fz_device* dev = nullptr;
  fz_var(textPage);
  fz_var(dev);
  fz_try(ctx) {
    textPage = fz_new_stext_page(ctx, fz_transform_rect(slot->bounds, ctm));
    dev = fz_new_stext_device(ctx, textPage, nullptr);
    fz_run_page(ctx, slot->page, dev, ctm, nullptr);
    fz_close_device(ctx, dev);
  }
  fz_always(ctx) { fz_drop_device(ctx, dev); }
  fz_catch(ctx) {
    QV_LOG_WARN(kLog, "cannot extract the text of page %d: %s", slot->pageNumber,
                fz_caught_message(ctx));
    fz_drop_stext_page(ctx, textPage);
    textPage = nullptr;
  }
  return textPage;
}

}  // namespace

fz_colorspace* pdf_init(pdf_context_s* pdf, size_t storeSize) {
  if (pdf == nullptr) {
    QV_LOG_ERROR(kLog, "pdf_init without a record");
    return nullptr;
  }
  // Initialising a live record again must not leak its MuPDF context.
  if (pdf->ctx != nullptr) pdfApiDestroy(pdf);
  clearDocumentState(pdf);
  pdf->resolution = 72;
  pdf->invert = 0;
  pdf->cookie = fz_cookie{};
  pdf->colorspace = nullptr;

  fz_context* ctx = fz_new_context(nullptr, nullptr, storeSize);
  if (ctx == nullptr) {
    QV_LOG_ERROR(kLog, "cannot make a MuPDF context");
    return nullptr;
  }
  pdf->ctx = ctx;
  fz_set_user_context(ctx, pdf);
  fz_set_warning_callback(ctx, forwardWarning, pdf);
  fz_set_error_callback(ctx, forwardError, pdf);
  pdf->colorspace = fz_device_rgb(ctx);
  installPdfFontHooks(pdf);
  return pdf->colorspace;
}

void pdfApiSetResourcePaths(pdf_context_s* pdf, const char* systemFontFolder,
                            const char* resourceFolder) {
  if (pdf == nullptr || systemFontFolder == nullptr || resourceFolder == nullptr) {
    QV_LOG_ERROR(kLog, "resource paths missing");
    return;
  }
  init_pdf_font_list(pdf, systemFontFolder, resourceFolder);
}

void pdfApiDestroy(pdf_context_s* pdf) {
  if (pdf == nullptr || pdf->ctx == nullptr) return;
  pdfApiClose(pdf);
  free_pdf_font_list(pdf->ctx);
  pdf->fonts.systemFolder.clear();
  pdf->fonts.resourceFolder.clear();
  fz_drop_context(pdf->ctx);
  pdf->ctx = nullptr;
  pdf->colorspace = nullptr;
}

int pdfApiOpen(pdf_context_s* pdf, const char* path, const char* password, int cacheSize) {
  if (pdf == nullptr || pdf->ctx == nullptr) return 0;
  // Reopening on a record that still holds a document must not leak it.
  pdfApiClose(pdf);
  if (path == nullptr) return 0;
  // MuPDF opens with a plain open, which waits forever on a pipe, and reads a
  // device to no end.
  struct stat info;
  if (::stat(path, &info) != 0 || !S_ISREG(info.st_mode)) {
    QV_LOG_WARN(kLog, "cannot open %s: not a regular file", path);
    return 0;
  }

  fz_context* ctx = pdf->ctx;
  const OpenedDocument opened = openDocument(ctx, path, password);
  pdf->document = opened.doc;
  pdf->needsPassword = opened.needsPassword;
  if (opened.failed) {
    QV_LOG_WARN(kLog, "cannot open %s: %s", path, fz_caught_message(ctx));
    return 0;
  }
  if (!opened.authenticated) {
    QV_LOG_WARN(kLog, "%s needs a password that was not given or is wrong", path);
    return 0;
  }
  if (opened.pageCount <= 0) {
    QV_LOG_WARN(kLog, "%s has no pages", path);
    return 0;
  }

  pdf->outline = loadOutline(ctx, opened.doc, path);
  pdf->pageCount = opened.pageCount;
  pdf->path = path;
  pdf->fileName = lastComponent(path);
  if (pdf->resolution < kPdfMinResolution) pdf->resolution = kPdfMinResolution;
  if (pdf->resolution > kPdfMaxResolution) pdf->resolution = kPdfMaxResolution;
  pdf->cacheSize = cacheSize < kPdfMinCachedPages ? kPdfMinCachedPages
                   : cacheSize > kPdfPageSlots    ? kPdfPageSlots
                                                  : cacheSize;
  pdf->currentSlot = 0;
  pdf->opened = 1;
  return 1;
}

void pdfApiClose(pdf_context_s* pdf) {
  if (pdf == nullptr) return;
  if (pdf->ctx != nullptr) {
    for (int i = 0; i < kPdfPageSlots; ++i) pdfApiFreeSlot(pdf, i);
    fz_drop_outline(pdf->ctx, pdf->outline);
    fz_drop_document(pdf->ctx, asDocument(pdf->document));
  }
  clearDocumentState(pdf);
}

void pdfApiFreeSlot(pdf_context_s* pdf, int slot) {
  if (pdf == nullptr || pdf->ctx == nullptr || slot < 0 || slot >= kPdfPageSlots) return;
  page_cache_s& s = pdf->pages[slot];
  fz_drop_display_list(pdf->ctx, s.contentsList);
  fz_drop_display_list(pdf->ctx, s.annotationsList);
  fz_drop_stext_page(pdf->ctx, s.textPage);
  fz_drop_page(pdf->ctx, s.page);
  s.contentsList = nullptr;
  s.annotationsList = nullptr;
  s.textPage = nullptr;
  s.page = nullptr;
}

int pdfApiPageCount(pdf_context_s* pdf) {
  return pdf != nullptr && pdf->opened ? pdf->pageCount : 0;
}

int pdfApiHasOutline(pdf_context_s* pdf) {
  return pdf != nullptr && pdf->opened && pdf->outline != nullptr ? 1 : 0;
}

int pdfApiNeedsPassword(pdf_context_s* pdf) {
  return pdf != nullptr && pdf->document != nullptr && pdf->needsPassword ? 1 : 0;
}

int pdfApiOutline(pdf_context_s* pdf, int maxDepth, std::vector<pdf_outline_entry_s>* out) {
  if (out == nullptr) return 0;
  out->clear();
  if (!pdfApiHasOutline(pdf)) return 0;
  walkOutline(pdf->ctx, pdf->outline, 0, maxDepth, -1, pdf->pageCount, out);
  return static_cast<int>(out->size());
}

void pdfApiSelectPage(pdf_context_s* pdf, int page) {
  if (pdf == nullptr || pdf->ctx == nullptr) return;
  int victim = 0;
  double best = -1.0;
  for (int i = 0; i < pdf->cacheSize; ++i) {
    const page_cache_s& slot = pdf->pages[i];
    if (slot.page == nullptr) {
      victim = i;
      best = INFINITY;
      continue;
    }
    if (slot.pageNumber == page) {
      pdf->currentSlot = i;
      return;
    }
    const double distance = std::fabs(static_cast<double>(slot.pageNumber) - page);
    if (distance > best) {
      best = distance;
      victim = i;
    }
  }

  pdf->currentSlot = victim;
  pdfApiFreeSlot(pdf, victim);
  if (pdf->document != nullptr && ++pdf->loadsSinceXrefCleared >= kPdfLoadsPerXrefClearing) {
    pdf->loadsSinceXrefCleared = 0;
    clearParsedObjects(pdf->ctx, pdf->document);
  }
  page_cache_s& slot = pdf->pages[victim];
  slot.pageNumber = page;
  slot.width = 100;
  slot.height = 100;
  slot.transform = fz_identity;
  slot.bounds = fz_empty_rect;
  if (!pdf->opened || page < 0 || page >= pdf->pageCount) return;

  fz_context* ctx = pdf->ctx;
  fz_document* doc = asDocument(pdf->document);
  fz_page* loaded = nullptr;
  fz_rect bounds = fz_empty_rect;
  fz_var(loaded);
  fz_var(bounds);
  fz_try(ctx) {
    loaded = fz_load_page(ctx, doc, page);
    bounds = fz_bound_page(ctx, loaded);
  }
  fz_catch(ctx) {
    fz_drop_page(ctx, loaded);
    loaded = nullptr;
  }
  if (loaded == nullptr) {
    QV_LOG_WARN(kLog, "cannot load page %d: %s", page, fz_caught_message(ctx));
    return;
  }
  noteFontsOfPage(pdf, loaded);
  slot.page = loaded;
  slot.bounds = bounds;
  const fz_irect box = pixelBounds(pdf, bounds);
  slot.width = box.x1 - box.x0;
  slot.height = box.y1 - box.y0;
}

int pdfApiPageWidth(pdf_context_s* pdf) {
  return pdf != nullptr ? pdf->pages[pdf->currentSlot].width : 0;
}

int pdfApiPageHeight(pdf_context_s* pdf) {
  return pdf != nullptr ? pdf->pages[pdf->currentSlot].height : 0;
}

int pdfApiDrawPage(pdf_context_s* pdf, int pageW, int pageH, int patchX, int patchY, int patchW,
                   int patchH, unsigned char* pixels) {
  if (pdf == nullptr || pdf->ctx == nullptr || pixels == nullptr) return kPdfDrawFailed;
  if (pageW <= 0 || pageH <= 0 || pageW > kPdfMaxPageSide || pageH > kPdfMaxPageSide ||
      patchW <= 0 || patchH <= 0 || patchW > kPdfMaxDrawSide || patchH > kPdfMaxDrawSide ||
      static_cast<int64_t>(patchW) * patchH > kPdfMaxDrawPixels || std::abs(patchX) > kPdfMaxPageSide ||
      std::abs(patchY) > kPdfMaxPageSide) {
    QV_LOG_WARN(kLog, "refusing to draw %dx%d (patch %d,%d %dx%d)", pageW, pageH, patchX, patchY,
                patchW, patchH);
    return kPdfDrawFailed;
  }
  // White before anything else, so no path below leaves a pixel as the
  // caller's allocation had it.
  std::memset(pixels, 0xFF, static_cast<size_t>(patchW) * static_cast<size_t>(patchH) * 4);
  pdf->lastErrorCode = 0;
  pdf->lastErrorMessage.clear();
  resetCookie(pdf);

  page_cache_s* slot = &pdf->pages[pdf->currentSlot];
  if (slot->page == nullptr) {
    pdf->lastErrorCode = kPdfDrawFailed;
    pdf->lastErrorMessage = "no page loaded";
    return kPdfDrawFailed;
  }

  const int result = renderSlot(pdf, slot, pageW, pageH,
                                fz_make_irect(patchX, patchY, patchX + patchW, patchY + patchH), pixels);
  // The text was extracted at the previous scale.
  fz_drop_stext_page(pdf->ctx, slot->textPage);
  slot->textPage = nullptr;

  if (abortFlag(pdf).load() != 0) {
    pdf->lastErrorCode = kPdfDrawCanceled;
    pdf->lastErrorMessage = "drawPage canceled";
    return kPdfDrawCanceled;
  }
  if (result != kPdfDrawOk) {
    pdf->lastErrorCode = result;
    pdf->lastErrorMessage = "drawPage failed";
  }
  return result;
}

void pdfApiCancel(pdf_context_s* pdf) {
  if (pdf != nullptr) abortFlag(pdf).store(1);
}

int pdfApiSelectText(pdf_context_s* pdf, float x0, float y0, float x1, float y1,
                     const uint16_t** text) {
  if (pdf == nullptr || pdf->ctx == nullptr) return 0;
  page_cache_s* slot = &pdf->pages[pdf->currentSlot];
  if (slot->page == nullptr) return 0;
  if (slot->textPage == nullptr) {
    slot->textPage = extractText(pdf, slot);
    if (slot->textPage == nullptr) return 0;
  }

  const bool firstIsUpper = y0 <= y1;
  const fz_point upper = firstIsUpper ? fz_make_point(x0, y0) : fz_make_point(x1, y1);
  const fz_point lower = firstIsUpper ? fz_make_point(x1, y1) : fz_make_point(x0, y0);
  const float minX = std::min(x0, x1);
  const float maxX = std::max(x0, x1);

  if (pdf->lineBoxes.size() != static_cast<size_t>(kPdfLineBoxCapacity)) {
    pdf->lineBoxes.assign(kPdfLineBoxCapacity, fz_empty_rect);
  }
  pdf->lineBoxCount = 0;
  pdf->selectionText.clear();
  pdf->textLength = 0;

  int lines = 0;
  for (fz_stext_block* block = slot->textPage->first_block; block != nullptr; block = block->next) {
    if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
    for (fz_stext_line* line = block->u.t.first_line; line != nullptr; line = line->next) {
      ++lines;
      fz_rect* box = nullptr;
      if (pdf->lineBoxCount < kPdfLineBoxCapacity) {
        box = &pdf->lineBoxes[pdf->lineBoxCount++];
        *box = fz_empty_rect;
      }
      const float top = line->bbox.y0;
      const float bottom = line->bbox.y1;
      if (top > upper.y && bottom < lower.y) {
        if (box != nullptr) *box = line->bbox;
        for (fz_stext_char* ch = line->first_char; ch != nullptr; ch = ch->next) {
          appendCharacter(pdf, ch->c);
        }
        continue;
      }
      if (bottom < upper.y || top > lower.y) continue;
      const bool upperIn = upper.y > top && upper.y < bottom;
      const bool lowerIn = lower.y > top && lower.y < bottom;
      for (fz_stext_char* ch = line->first_char; ch != nullptr; ch = ch->next) {
        const fz_rect r = fz_rect_from_quad(ch->quad);
        const bool take = (upperIn && lowerIn && r.x0 < maxX && r.x1 > minX) ||
                          (upperIn && !lowerIn && r.x1 > upper.x) ||
                          (lowerIn && !upperIn && r.x0 < lower.x);
        if (!take) continue;
        appendCharacter(pdf, ch->c);
        if (box != nullptr) *box = fz_union_rect(*box, r);
      }
    }
    appendUnit(pdf, 10);
  }
  pdf->selectionText.push_back(0);
  if (text != nullptr) *text = pdf->selectionText.data();
  return lines;
}
