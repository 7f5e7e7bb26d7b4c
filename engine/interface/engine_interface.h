// The engine's programming interface: the one door through which the kernels
// reach the typesetting engine.
//
// Two process-wide objects, CEpubInterface for EPUB books and CTxtInterface
// for TXT books, share the calls of CInterface. Page-level calls name their
// content through a CEBookParams (passed by pointer, never changed); the
// interface resolves it through the book cache, which parses and paginates
// on demand, and hands the work to hit testing (interface_impl.h) or to the
// page renderer. The objects hold no state of their own: the book, its
// readers and paginations live in the Application and its book cache.
//
// Failures are results, never exceptions: 0 from the 1/0 calls, -1 from
// index and count calls, an empty pointer from pageInfo(), a LayoutReKind
// from CTxtInterface::chapters(). A null params pointer is a failure too.
//
// Threads. The engine's caches (book cache, archive directories, file-system
// manager, the renderer's pen and brush) are not safe for concurrent use,
// yet the engine is entered from the main thread (taps, selection, opening),
// from pagination tasks and from the render thread. So every call below
// takes one engine-wide lock for its whole duration: no two calls ever run
// inside the engine at once, whichever kernel makes them. The only call that
// does not wait for that lock is cancelLayout(), whose whole point is to
// reach a layout that holds it. The lock is not recursive and is always the
// outermost engine lock (taken before the application's and the book
// cache's mutexes).
//
// Taps (CEpubInterface::clickOnPage) answer from the pagination already
// computed: they never parse or lay out on the caller's thread, so a tap on
// a content that is not laid out (or was reset) answers 0 at once.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/base/dynamic_array.h"
#include "engine/base/engine_records.h"
#include "engine/base/qv_geometry.h"
#include "engine/base/qv_shared_ptr.h"

class CChapter;
class PageInfo;
struct __QV_SURFACE;

// The page settings a kernel hands the engine in one go (see
// CInterface::setPageStyle): sizes and margins in pixels, colours 0xRRGGBB.
struct EnginePageSettings {
  int32_t pageWidth = 480;
  int32_t pageHeight = 800;
  int32_t charsPerLine = 15;
  double marginTop = 10.0;
  // The engine keeps one margin for both sides.
  double marginSide = 10.0;
  double marginBottom = 10.0;
  // Empty: the open book's own style sheet.
  std::string cssPath;
  int32_t backgroundColor = 0xFFFFFF;
  int32_t textColor = 0x000000;
};

class CInterface {
 public:
  virtual ~CInterface();
  CInterface(const CInterface&) = delete;
  CInterface& operator=(const CInterface&) = delete;

  // --- Book and engine state ---

  // After a page-style change: every cached reader is marked stale and every
  // cached pagination dropped, so the next call lays out again.
  void resetLayout();
  // When a book is closed (and before another is opened): frees the open
  // EPUB book, the book cache and the archive-directory cache.
  void releaseBook();
  // Asks a layout running inside the engine (a pagination task's parse) to
  // stop as soon as it can; the call it runs in then fails as a failed parse
  // does. Any thread; takes no engine lock and never waits. 1 when a running
  // layout was reached, 0 when none was running.
  int cancelLayout();
  // Hands the word segmenter its dictionary and rules files. 1; 0 (and
  // nothing set) when either path is null.
  int setSegmentDictionary(const char* dictionaryPath, const char* rulesPath);
  // Colours 0xRRGGBB. Stores both in the page style, then every cached
  // reader takes them again (pages stay). 1.
  int setColors(int32_t backgroundColor, int32_t textColor);
  // Stores every setting in the page style (vertical spacing back to 1),
  // then hands the base font size that follows from the geometry to the
  // renderer as its default size. Cached readers are left alone: call
  // resetLayout() after. The base font size in pixels (at least 1).
  int32_t setPageStyle(const EnginePageSettings& settings);
  // Registers a font file in `slot` (0-2), replacing what the slot holds.
  // A null or empty family is read from the file. 1; 0 for a null path.
  int registerFont(const char* family, const char* path, int32_t slot);
  // The same, but the slot takes the font only while it holds none.
  int registerDefaultFont(const char* family, const char* path, int32_t slot);
  // A face for characters that no registered font has, tried after them
  // (the platform's symbol font). 1 when added; 0 for a null path, a path
  // already added or a full list.
  int registerLastResortFont(const char* path);

  // --- Pagination ---

  // 1 when a reader that needs no new layout is cached under params->key.
  int hasReader(const CEBookParams* params);
  // 1 when a pagination is cached under params->key.
  int hasPageInfo(const CEBookParams* params);
  // The cached pagination; empty when none is cached (never paginates).
  qv_shared_ptr<PageInfo> pageInfo(const CEBookParams* params);
  // The page of the cached pagination whose range holds `elementIndex`; -1
  // when the content is not paginated or no page holds it.
  int32_t pageIndexOfElement(const CEBookParams* params, int32_t elementIndex);
  // The number of pages: from the cached pagination, else by parsing and
  // laying out the content (`countOnly` 1 lays out for counting only). -1
  // when the content cannot be parsed.
  int32_t pageCount(const CEBookParams* params, int32_t countOnly);
  // First and last element of page params->pageIndex, gallery sub-pages
  // included. 1; 0 when the page does not exist.
  int pageElementRange(const CEBookParams* params, int32_t* first, int32_t* last);

  // --- Points, selection and text (page params->pageIndex, page pixels) ---

  // The element under (x, y) on a line inside the text area; -1 for none.
  int32_t indexAtPoint(const CEBookParams* params, double x, double y);
  // The elements at the start and at the end point of a drag, nearest line
  // and element taken when a point misses. The pair comes back in the order
  // of the points (*start may be greater than *end). 1, or 0.
  int indexesForPoints(const CEBookParams* params, double startX, double startY, double endX,
                       double endY, int32_t* start, int32_t* end);
  // Rectangles covering the text between two points, appended to `rects`;
  // the same whichever way the drag went. 1, or 0.
  int selectionRects(const CEBookParams* params, double startX, double startY, double endX,
                     double endY, std::vector<__QV_BOX>* rects);
  // The word under (x, y): its first and last element go to *first and
  // *last, its rectangles are appended to `rects`. 1, or 0.
  int wordRectsAtPoint(const CEBookParams* params, double x, double y, int32_t* first,
                       int32_t* last, std::vector<__QV_BOX>* rects);
  // Rectangles covering the elements first..last (clamped to the page),
  // appended to `rects`. 1, or 0 when the range is not on the page.
  int rectsForIndexes(const CEBookParams* params, int32_t first, int32_t last,
                      std::vector<__QV_BOX>* rects);
  // Appends the characters of elements first..last (clamped to the content;
  // pictures skipped; nothing when last < first) as UTF-16 units. 1; 0 when
  // the content cannot be parsed or `text` is null.
  int textForIndexes(const CEBookParams* params, int32_t first, int32_t last,
                     DynamicArray<unsigned short>* text);
  // The same as code points, one 32-bit unit per character (surrogate pairs
  // joined, a lone surrogate read as U+FFFD).
  int pageText(const CEBookParams* params, int32_t first, int32_t last, std::u32string* text);

  // --- Drawing ---

  // Draws page params->pageIndex into `surface` (a gallery page first makes
  // sub-page params->galleryPage its current one, unless that is -1) and
  // writes the page's kind (0 ordinary, 1 full-page picture, 4 gallery) to
  // *pageKind. 1 when drawn; 0 when the content cannot be parsed or the page
  // does not exist, in which case neither the buffer nor *pageKind is
  // touched.
  int drawPage(const CEBookParams* params, __QV_SURFACE* surface, int32_t* pageKind);

 protected:
  CInterface() = default;
};

class CEpubInterface : public CInterface {
 public:
  // The one object, made on the first call (safe from any thread) and
  // never destroyed.
  static CEpubInterface* instance();
  ~CEpubInterface() override;

  // Opens the book at params->path (an archive or an unpacked folder) as the
  // engine's open book. A book whose own format version is above "1.3" is
  // typeset with its own style sheet. A book that fails to open shows as an
  // empty table of contents and spine.
  void openBook(const CEBookParams* params);
  // The open book's table of contents by order number, ascending (a copy).
  std::map<int32_t, __NavPoint> navPoints();
  // One entry of the open book's table of contents as the outlines take it.
  struct TocEntry {
    int32_t playOrder = 0;
    int32_t level = 0;
    std::string label;     // UTF-8 (a lone surrogate as U+FFFD)
    std::string src;       // the content file
    std::string fragment;  // empty for the top of the file
    bool exists = false;   // src names a file that is there (as fileExists)
  };
  // The entries in order, each target looked up once under one hold of the
  // engine's lock: what navPoints and filesExist of the targets give, without
  // a copy of the whole table in between (a 400-entry table's was half a
  // million instructions and 300 KB on the way to a book's first page).
  std::vector<TocEntry> tableOfContents();
  // The open book's content files in reading order (a copy).
  std::vector<std::string> spine();
  // How many there are, without the copy.
  size_t spineSize();
  // Those of them that are part of the primary reading order: the spine
  // without the files marked linear="no".
  std::vector<std::string> linearSpine();
  // The first heading of a content file of the open book (UTF-8, white space
  // collapsed); empty when it has none.
  std::string firstHeading(const std::string& path);
  // The page of params' file holding the anchor `name`; parses and lays the
  // file out when it is not paginated yet. -1 when not found.
  int32_t pageIndexOfAnchor(const CEBookParams* params, const char* name);
  // What a tap at (x, y) on page params->pageIndex hit (see __ClickInfo).
  // 1 when something was hit, else 0. Works only on a content that is
  // already laid out and not stale; it never parses or paginates, and a
  // link's target page is taken from the target's cached pagination (-1
  // when that is not computed yet).
  int clickOnPage(const CEBookParams* params, double x, double y, __ClickInfo* info);
  // 1 when the file at `path` (a plain path, or an entry of the open book's
  // archive) exists, else 0; 0 for a null or empty path. Goes through the
  // engine's file layer and its archive-directory cache.
  int fileExists(const char* path);
  // fileExists of each path in turn, under one hold of the engine's lock and
  // with one look at the archive for all of them: true where it gives 1.
  std::vector<bool> filesExist(const std::vector<std::string>& paths);
  // Reads the picture file at `path` (as fileExists names it) into `bytes`,
  // exactly its content. 1; 0 (and `bytes` empty) when the path is null or
  // empty, the file cannot be read or is empty, or it is over the size the
  // renderer accepts for a picture.
  int readPicture(const char* path, std::vector<uint8_t>* bytes);

 private:
  CEpubInterface() = default;
};

class CTxtInterface : public CInterface {
 public:
  // The one object, made on the first call (safe from any thread) and
  // never destroyed.
  static CTxtInterface* instance();
  ~CTxtInterface() override;

  // Detects the encoding of the TXT file at params->path and keeps it for
  // the chapters read afterwards. 0; -1 when it cannot be determined.
  int32_t loadDocument(const CEBookParams* params);
  // Finds the chapters of the TXT file at params->path with the kept
  // encoding and appends them to `chapters`. A LayoutReKind: -1 on success.
  // Takes no engine lock: the read keeps nothing in the engine, so a chapter
  // can be laid out meanwhile. A big file is read in a few pieces at once, on
  // threads started for the call and ended before it returns.
  int32_t chapters(const CEBookParams* params, std::vector<qv_shared_ptr<CChapter>>* chapters);
  // The first of those chapters, found without reading the whole file (see
  // TxtBookReaderForChapterList::stopOnceFirstEntryKnown): -1 when found.
  int32_t firstChapter(const CEBookParams* params, CChapter* chapter);

 private:
  CTxtInterface() = default;
};
