// The engine's fonts over FreeType: registered font files by family, three
// default slots, loaded fonts keyed by family and style, character widths
// cached per font and size, the metrics of Chinese punctuation, and glyph
// coverage bitmaps for the output system to blend.
//
// A font file may name one face of a collection with a "#N" suffix
// ("/fonts/NotoSerifCJK-Regular.ttc#2"), so a face travels through every
// interface that passes font paths as strings. When the selected font has
// no glyph for a character, the fallback face (set with setFallbackFont, or
// else default slot 0's file) supplies it instead of a box.
//
// Used from one thread at a time, under the caller's lock (the engine
// interface's engine mutex serialises every call that reaches the renderer).
// Registering a font whose file no record has open starts the opening of its
// face on a thread of its own and returns: a large CJK collection takes
// milliseconds to open, which a book's package and first chapter are read
// in meanwhile. Until that opening is joined the thread is the only user of
// the engine's font library; every call that may use the library or show
// what the registration selects first waits for it and completes the
// registration as registerFont would have done it there and then (see
// registerFont for the calls that need not).
// Rendered glyph bitmaps are kept in a byte-bounded cache of our own, in front
// of the font library's caches, so a glyph drawn again is a copy-free look-up
// whatever its style; that cache also takes a lock of its own, so a stray
// caller on another thread cannot corrupt its lists.
#pragma once

#include <pthread.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H
#include FT_GLYPH_H

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/render/output_types.h"

// Left bearing, advance and width of a glyph in em units.
struct __GlyphMetricsInfo {
  double leftBearing = 0.0;
  double advance = 0.0;
  double width = 0.0;
};

// One loaded font.
struct __QV_FONT {
  int32_t id = 0;
  std::string family;
  std::string path;  // as registered, face suffix included
  int32_t italicAngle = 0;
  int32_t weight = 400;
  double size = 0.0;
  // One face per file and face index is shared by every record of it (a
  // large CJK face costs milliseconds and a megabyte to open); each record
  // scales through a size of its own, made active before scaled work.
  FT_Face face = nullptr;
  FT_Size scale = nullptr;
  std::map<uint16_t, __GlyphMetricsInfo> glyphMetrics;
  // The file and face index the path names.
  std::string file;
  int faceIndex = 0;
};

// Style flags.
constexpr int32_t kFontBold = 0x1;
constexpr int32_t kFontItalic = 0x2;
constexpr int32_t kFontHeavy = 0x10;

class CQVFontEngine {
 public:
  struct FontNameAndStyle {
    std::string family;
    int32_t style = 0;
    bool operator<(const FontNameAndStyle& other) const;
  };

  struct DefaultSlot {
    std::string path;
    std::string family;
  };

  struct WidthCacheSlot {
    // Layout asks a width for every character it places, a whole chapter's
    // worth: the widths asked last sit in a table indexed by the low bits of
    // the character before the map is searched. An entry of width 0 is
    // empty (a zero width is looked up again anyway, see charWidth).
    struct Recent {
      uint32_t code = 0;
      double width = 0.0;
    };
    static constexpr uint32_t kRecentEntries = 2048;

    int32_t fontId = 0;
    double size = 0.0;
    std::unordered_map<uint32_t, double> widths;
    std::unique_ptr<Recent[]> recent;  // kRecentEntries, made at the first width asked
    int32_t lastUse = 0;
    int32_t hits = 0;

    // Forgets every width (the map and the table).
    void clearWidths();
  };

  static constexpr int kWidthCacheSlots = 5;
  // Sizes above this are clamped: a glyph bitmap of a larger size is never
  // worth its memory on a page.
  static constexpr double kMaxPixelSize = 1024.0;
  // The base font size of the default page (480 pixels wide, 10-pixel side
  // margins, 15 characters a line) until the owner tells us its own.
  static constexpr double kDefaultBaseFontSize = 31.0;
  // What the rendered-glyph cache may hold: bitmap bytes plus a fixed charge
  // per entry. About four thousand Chinese glyphs at 32 pixels.
  static constexpr size_t kGlyphCacheBytes = size_t{4} << 20;
  static constexpr size_t kGlyphEntryOverhead = 96;

  CQVFontEngine();
  virtual ~CQVFontEngine();
  CQVFontEngine(const CQVFontEngine&) = delete;
  CQVFontEngine& operator=(const CQVFontEngine&) = delete;

  virtual void initialize() {}
  virtual void terminate() {}
  virtual int selectFontByFamilies(const std::vector<std::string>& families, double size, int32_t slot,
                                   int32_t style);
  virtual int selectFont(const std::string& family, const std::string& path, double size, int32_t slot,
                         int32_t style);
  virtual int findRegisteredFamily(const std::vector<std::string>& families, std::string* name,
                                   std::string* path) const;
  virtual int setSize(double size);
  virtual double glyphAscent(uint32_t c);
  virtual double glyphDescent(uint32_t c);
  virtual double leftBearing(uint16_t c, double fontSize) const;
  virtual double rightBearing(uint16_t c, double fontSize) const;
  virtual double charWidth(uint32_t c);
  virtual int32_t currentFontId() const;

  // Always 0. A family that is already registered keeps its first file.
  // A new family is selected (at the base font size of the moment) and its
  // punctuation measured; when its face must be opened first, that is done
  // on another thread and the rest when the engine is next used. Calls that
  // neither use the font library nor see the selection leave such a
  // registration pending: registering a family already registered (slots and
  // families only), addLastResortFont (a list of paths; the measured widths
  // it forgets are empty after the selection either way), findRegisteredFamily,
  // defaultSlot, registeredFamilies, the setters and the glyph cache's counts.
  int registerFont(const char* family, const char* path, int32_t slot, bool replace);
  int registerFontReplacing(const char* family, const char* path, int32_t slot);
  // 0 on success (the record then holds the bitmap until releaseGlyph);
  // 4 without a selected font, 1 when no bitmap could be made, 18 for a
  // pixel format we cannot hand on.
  int32_t renderGlyph(uint32_t c, int32_t pixelSize, int32_t antialias, int32_t reserved, int32_t lcdMode,
                      __QV_GLYPH_IMAGE* out, int32_t* left, int32_t* top);
  void releaseGlyph(__QV_GLYPH_IMAGE* glyph);
  // The PostScript name of a font file; 1 when the file could be read.
  static int readPostScriptName(const std::string& path, std::string* name);

  // Where registration takes the size it selects new fonts at (the page
  // style's base font size, owned by the engine's application object).
  void setBaseFontSizeSource(std::function<double()> source) { baseFontSize_ = std::move(source); }
  void setFallbackFont(const std::string& path) { fallbackPath_ = path; }
  // Faces tried in order for a character that neither the selected font nor
  // the fallback face has (arrows and symbols a book's fonts lack), at most
  // kMaxLastResortFonts; a path already listed is ignored. Measured widths
  // are forgotten, since a character may now come from another face. 1 when
  // added.
  static constexpr size_t kMaxLastResortFonts = 8;
  int addLastResortFont(const std::string& path);

  // Splits "file#N" into the file and face index N; a path without a
  // suffix, or one naming a file that exists as written, is face 0.
  static void splitFontPath(const std::string& path, std::string* file, int* faceIndex);

  // Read-only views for tests and tools.
  bool hasFreeType() const { return ft_ != nullptr; }
  bool isSelected() const {
    settle();
    return selected_;
  }
  const __QV_FONT* currentFont() const {
    settle();
    return current_;
  }
  const DefaultSlot& defaultSlot(int i) const { return slots_[static_cast<size_t>(i)]; }
  const std::map<std::string, std::string>& registeredFamilies() const { return registered_; }
  int currentWidthSlot() const {
    settle();
    return currentSlot_;
  }
  const WidthCacheSlot& widthSlot(int i) const {
    settle();
    return widthSlots_[static_cast<size_t>(i)];
  }
  // For tests: whether a registration's face is still being opened or
  // waits to be taken (nothing has used the engine since).
  bool hasPendingFace() const { return pending_ != nullptr; }
  void selectWidthCache(int32_t fontId, double size);
  size_t glyphCacheBytes() const;
  size_t glyphCacheCount() const;

 private:
  struct FreeTypeState;
  // A registration whose face is being opened on a thread of its own.
  struct PendingFace;

  // One rendered glyph as drawn: everything that changes its pixels is in
  // the key (the face by its record's id, the pixel size the face was set
  // to, the glyph, the load flags and render mode, and the emboldening and
  // slant of the style asked for).
  struct GlyphKey {
    int32_t fontId = 0;
    uint32_t size = 0;
    uint32_t index = 0;
    int32_t loadFlags = 0;
    int32_t renderMode = 0;
    int32_t lcdMode = 0;
    int32_t weight = 0;
    int32_t italicAngle = 0;
    bool operator==(const GlyphKey& other) const;
  };
  struct GlyphKeyHash {
    size_t operator()(const GlyphKey& key) const;
  };
  struct GlyphEntry {
    GlyphKey key;
    int32_t pixelKind = 0;
    int32_t width = 0;
    int32_t rows = 0;
    int32_t pitch = 0;
    int32_t left = 0;
    int32_t top = 0;
    std::vector<unsigned char> pixels;
    // Records handed out and not yet released: such an entry is never evicted.
    int32_t pins = 0;
    size_t cost() const { return pixels.size() + kGlyphEntryOverhead; }
  };
  using GlyphList = std::list<GlyphEntry>;

  // Renders through the font library, leaving its handles in the record.
  int32_t renderUncached(__QV_FONT* source, FT_UInt index, FT_UInt size, FT_Int32 flags, FT_Render_Mode mode,
                         int32_t lcdMode, __QV_GLYPH_IMAGE* out, int32_t* left, int32_t* top);
  // Gives back what renderUncached left in a record.
  void releaseLibraryHandles(__QV_GLYPH_IMAGE* glyph);
  // A cached glyph into the record, pinned until releaseGlyph. Under the
  // glyph-cache lock.
  void handOut(GlyphEntry* entry, __QV_GLYPH_IMAGE* out, int32_t* left, int32_t* top);
  // Oldest unpinned entries go until the cache is within its bound. Under
  // the glyph-cache lock.
  void trimGlyphCache();

  static FT_Error openFace(FTC_FaceID faceId, FT_Library library, FT_Pointer data, FT_Face* face);
  // Opens the record's face, or takes the one a pending registration opened
  // for its file and face index.
  bool openRecordFace(__QV_FONT* record);
  // Starts opening the face of a new registration on another thread; false
  // (nothing started) when the registration is better completed at once.
  bool openFaceAhead(const std::string& family, const std::string& path, int32_t slot);
  // Waits for a pending registration's face and completes the registration.
  // Const so that the read-only views can call it: completing a registration
  // changes nothing the engine has shown since it was made.
  void settle() const;
  void completePendingRegistration();
  // Measures the punctuation of the current font into its record.
  void measurePunctuation();
  // Joins the opening thread and closes what it opened.
  void abandonPendingFace();
  // An open face of `file`/`faceIndex` some record already holds, or null.
  FT_Face sharedFace(const std::string& file, int faceIndex) const;
  // Makes the record's own size the one its face scales by.
  static void activateScale(const __QV_FONT* record);
  static void closeRecordFace(__QV_FONT* record);
  // The face record of a font file, opened on first use and kept with the
  // fallback faces; null when the file cannot be opened (not tried again).
  __QV_FONT* extraFace(const std::string& path);
  __QV_FONT* fallbackFont();
  // The font and glyph index that draw `c`: the current font, or the
  // fallback face when the current one lacks the glyph, else the first
  // last-resort face that has it.
  __QV_FONT* glyphSource(uint32_t c, FT_UInt* index);
  // The unscaled metrics of the glyph that draws `c` (see glyphSource) and
  // its face's units per em; false when the glyph cannot be loaded.
  bool loadUnscaledGlyph(uint32_t c, const FT_Glyph_Metrics** metrics, double* unitsPerEm);
  bool measureGlyph(uint16_t c, __GlyphMetricsInfo* out);
  int32_t fillFromBitmapGlyph(FT_Glyph glyph, int32_t lcdMode, __QV_GLYPH_IMAGE* out, int32_t* left,
                              int32_t* top);
  bool fillFromBitmap(const FT_Bitmap& bitmap, int32_t lcdMode, __QV_GLYPH_IMAGE* out, int32_t* code);
  double baseFontSize() const;

  std::unique_ptr<FreeTypeState> ft_;
  bool lcdFilter_ = false;
  std::string currentFamily_;
  int32_t currentStyle_ = 0;
  __QV_FONT* current_ = nullptr;
  bool selected_ = false;
  std::map<FontNameAndStyle, __QV_FONT> fonts_;
  WidthCacheSlot widthSlots_[kWidthCacheSlots];
  int currentSlot_ = 0;
  int32_t useClock_ = 0;
  std::map<std::string, std::string> registered_;
  DefaultSlot slots_[3];
  std::function<double()> baseFontSize_;
  std::string fallbackPath_;
  std::map<std::string, std::unique_ptr<__QV_FONT>> fallbacks_;
  std::vector<std::string> lastResortPaths_;
  // At most one registration waits for its face; while it does, its thread
  // alone uses the font library. `adoptable_` offers its face to
  // openRecordFace while the registration completes.
  std::shared_ptr<PendingFace> pending_;
  PendingFace* adoptable_ = nullptr;
  // The rendered-glyph cache, most recently used first; all four guarded by
  // glyphCacheMutex_.
  mutable pthread_mutex_t glyphCacheMutex_;
  GlyphList glyphs_;
  std::unordered_map<GlyphKey, GlyphList::iterator, GlyphKeyHash> glyphIndex_;
  size_t glyphBytes_ = 0;
};
