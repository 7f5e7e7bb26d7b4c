#include "engine/render/font_engine.h"

#include FT_BITMAP_H
#include FT_LCD_FILTER_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H
#include FT_SIZES_H

#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <semaphore>
#include <system_error>

#include "base/log/log.h"
#include "engine/base/scoped_lock.h"
#include "engine/base/text_utils.h"
#include "engine/render/font_file_stream.h"

namespace {

constexpr const char* kLogComponent = "output.font";
constexpr double kPi = 3.14159265358979323846;

// Ids of loaded fonts, unique for the process so width caches never mix fonts.
std::atomic<int32_t> gNextFontId{0};

const uint16_t kPunctuation[21] = {0x2018, 0x2019, 0x201C, 0x201D, 0x3001, 0x3002, 0x300A,
                                   0x300B, 0x300C, 0x300D, 0x300E, 0x300F, 0xFF01, 0x3010,
                                   0x3011, 0xFF08, 0xFF09, 0xFF0C, 0xFF1A, 0xFF1B, 0xFF1F};

bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

double clampPixelSize(double size) { return size > CQVFontEngine::kMaxPixelSize ? CQVFontEngine::kMaxPixelSize : size; }

// The unscaled metrics of the glyph that draws `c` in `face`, in ems; false
// when the face has none or it cannot be loaded. Independent of the face's
// size, so a face may be measured before any size of ours is made for it.
bool measureFaceGlyph(FT_Face face, uint16_t c, __GlyphMetricsInfo* out) {
  if (face == nullptr || face->units_per_EM == 0) return false;
  const FT_UInt index = FT_Get_Char_Index(face, c);
  if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE) != 0) return false;
  const double em = face->units_per_EM;
  const FT_Glyph_Metrics& m = face->glyph->metrics;
  out->leftBearing = m.horiBearingX / em;
  out->advance = m.horiAdvance / em;
  out->width = m.width / em;
  return true;
}

// Moves `thread`, which must still be running, off the processor the caller
// runs on, when the process may use another. A scheduler that packs threads
// onto few processors (as on the virtual machines the reader is measured on)
// queues a new thread behind the one that started it, which opens the book
// meanwhile: the face was opened only when the caller first waited or the
// balancer's next tick moved it, 1 to 4 ms later, and the first page waited
// for it. Advice only, for the few milliseconds the thread lives; it runs
// wherever it can when this fails.
void keepOffThisProcessor(std::thread& thread) {
  cpu_set_t others;
  if (sched_getaffinity(0, sizeof(others), &others) != 0) return;
  const int here = sched_getcpu();
  if (here < 0 || here >= CPU_SETSIZE) return;
  CPU_CLR(here, &others);
  if (CPU_COUNT(&others) == 0) return;
  (void)pthread_setaffinity_np(thread.native_handle(), sizeof(others), &others);
}

}  // namespace

struct CQVFontEngine::PendingFace {
  // The registration as registerFont made it, the size taken when it was.
  std::string family;
  std::string path;
  double size = 0.0;
  int32_t slot = 0;
  std::string file;
  int faceIndex = 0;
  // Written by the opening thread alone, read once it has released
  // `opened`: the face (null when it could not be opened) and its
  // punctuation's metrics.
  FT_Face face = nullptr;
  std::map<uint16_t, __GlyphMetricsInfo> punctuation;
  // The face openRecordFace took, to tell whether the selection used it.
  FT_Face taken = nullptr;
  // Released by the opener as its last step. The opener runs detached and
  // shares this record: the engine of a process lives until the process
  // ends, and a registration nothing waited for must not leave a thread
  // behind that only a join would end.
  std::binary_semaphore opened{0};
  // Released once the opener has been moved off the registering thread's
  // processor; it waits for that first, so that it is still running then (a
  // thread that has ended gives the system no thread to move, and asking to
  // move it moves the caller instead).
  std::binary_semaphore placed{0};
};

struct CQVFontEngine::FreeTypeState {
  FT_Library library = nullptr;
  FTC_Manager manager = nullptr;
  FTC_ImageCache imageCache = nullptr;
  FTC_SBitCache sbitCache = nullptr;
  bool useSbitCache = true;
  FTC_ScalerRec scaler{};
  FT_Int32 loadFlags = 0;
  bool hinted = true;
  bool antialias = true;
  bool embeddedBitmaps = false;
  bool lowPrecision = false;
  bool autohint = true;
  bool forceAutohint = false;
  int lcdMode = 0;
  FT_Bitmap conversion;

  ~FreeTypeState() {
    if (library != nullptr) FT_Bitmap_Done(library, &conversion);
    if (manager != nullptr) FTC_Manager_Done(manager);
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

bool CQVFontEngine::FontNameAndStyle::operator<(const FontNameAndStyle& other) const {
  const int c = family.compare(other.family);
  if (c != 0) return c < 0;
  return style < other.style;
}

void CQVFontEngine::splitFontPath(const std::string& path, std::string* file, int* faceIndex) {
  *file = path;
  *faceIndex = 0;
  const size_t hash = path.rfind('#');
  if (hash == std::string::npos || hash + 1 >= path.size() || path.size() - hash - 1 > 4) return;
  for (size_t i = hash + 1; i < path.size(); ++i) {
    if (path[i] < '0' || path[i] > '9') return;
  }
  if (fileExists(path)) return;  // a file that really is called so
  *file = path.substr(0, hash);
  *faceIndex = std::atoi(path.c_str() + hash + 1);
}

CQVFontEngine::CQVFontEngine() {
  initMutex(&glyphCacheMutex_);
  auto state = std::make_unique<FreeTypeState>();
  if (FT_Init_FreeType(&state->library) != 0) {
    state->library = nullptr;
    QV_LOG_ERROR(kLogComponent, "the font library did not start");
    return;
  }
  FT_Bitmap_Init(&state->conversion);
  // The font library's caches keep faces, sizes and glyphs; its glyphs are
  // what our own glyph cache copies from, which keeps them afterwards. Its
  // byte budget only needs to hold the glyphs of a line or two between the
  // two: with 2 MB it kept a second copy of every glyph drawn lately (1.6 MB
  // of bitmaps while paging through a Chinese book).
  constexpr FT_ULong kLibraryCacheBytes = 200000;
  if (FTC_Manager_New(state->library, 6, 15, kLibraryCacheBytes, &CQVFontEngine::openFace, this,
                      &state->manager) != 0 ||
      FTC_ImageCache_New(state->manager, &state->imageCache) != 0 ||
      FTC_SBitCache_New(state->manager, &state->sbitCache) != 0) {
    QV_LOG_ERROR(kLogComponent, "the font cache did not start");
    return;
  }
  lcdFilter_ = FT_Library_SetLcdFilter(state->library, FT_LCD_FILTER_LIGHT) == 0;
  state->scaler.pixel = 1;
  ft_ = std::move(state);
}

CQVFontEngine::~CQVFontEngine() {
  // A face still being opened uses the library: waited for, and closed
  // before anything else goes.
  abandonPendingFace();
  // The caches hold faces of their own; they go first, then ours.
  if (ft_ && ft_->manager != nullptr) {
    FTC_Manager_Done(ft_->manager);
    ft_->manager = nullptr;
  }
  for (auto& entry : fonts_) closeRecordFace(&entry.second);
  for (auto& entry : fallbacks_) {
    if (entry.second) closeRecordFace(entry.second.get());
  }
  ft_.reset();
  glyphIndex_.clear();
  glyphs_.clear();
  destroyMutex(&glyphCacheMutex_);
}

FT_Error CQVFontEngine::openFace(FTC_FaceID faceId, FT_Library library, FT_Pointer, FT_Face* face) {
  const auto* record = static_cast<const __QV_FONT*>(faceId);
  // The cache takes a reference to the record's face rather than a face of
  // its own, and scales through sizes it makes. It drops whatever size is
  // active on a face it is handed, so a spare one is made active for it to
  // drop instead of a record's or another cache entry's.
  FT_Size spare = nullptr;
  if (record->face != nullptr && FT_New_Size(record->face, &spare) == 0) {
    FT_Activate_Size(spare);
    FT_Reference_Face(record->face);
    *face = record->face;
    return 0;
  }
  FT_Error error = font_file_stream::openFace(library, record->file, record->faceIndex, face);
  if (error == 0) {
    error = FT_Select_Charmap(*face, FT_ENCODING_UNICODE);
    if (error != 0) {
      FT_Done_Face(*face);
      *face = nullptr;
    }
  }
  return error;
}

FT_Face CQVFontEngine::sharedFace(const std::string& file, int faceIndex) const {
  for (const auto& entry : fonts_) {
    const __QV_FONT& other = entry.second;
    if (other.face != nullptr && other.faceIndex == faceIndex && other.file == file) return other.face;
  }
  for (const auto& entry : fallbacks_) {
    const __QV_FONT* other = entry.second.get();
    if (other != nullptr && other->face != nullptr && other->faceIndex == faceIndex && other->file == file) {
      return other->face;
    }
  }
  return nullptr;
}

bool CQVFontEngine::openRecordFace(__QV_FONT* record) {
  splitFontPath(record->path, &record->file, &record->faceIndex);
  if (record->file.empty()) return false;
  if (adoptable_ != nullptr && adoptable_->face != nullptr && adoptable_->file == record->file &&
      adoptable_->faceIndex == record->faceIndex) {
    // Opened ahead, with its character map selected.
    record->face = adoptable_->face;
    adoptable_->taken = adoptable_->face;
    adoptable_->face = nullptr;
  } else if (FT_Face open = sharedFace(record->file, record->faceIndex); open != nullptr) {
    if (FT_Reference_Face(open) != 0) return false;
    record->face = open;
  } else {
    if (font_file_stream::openFace(ft_->library, record->file, record->faceIndex, &record->face) != 0) {
      record->face = nullptr;
      return false;
    }
    if (FT_Select_Charmap(record->face, FT_ENCODING_UNICODE) != 0) {
      FT_Done_Face(record->face);
      record->face = nullptr;
      return false;
    }
  }
  if (FT_New_Size(record->face, &record->scale) != 0) {
    record->scale = nullptr;
    FT_Done_Face(record->face);
    record->face = nullptr;
    return false;
  }
  return true;
}

void CQVFontEngine::activateScale(const __QV_FONT* record) {
  if (record->scale != nullptr) FT_Activate_Size(record->scale);
}

void CQVFontEngine::closeRecordFace(__QV_FONT* record) {
  if (record->face == nullptr) return;
  if (record->scale != nullptr) FT_Done_Size(record->scale);
  record->scale = nullptr;
  FT_Done_Face(record->face);
  record->face = nullptr;
}

bool CQVFontEngine::openFaceAhead(const std::string& family, const std::string& path, int32_t slot) {
  // Only a registration that would open a file: a family selected before
  // under this name keeps its record, and a face some record holds open is
  // shared at once.
  if (!ft_ || fonts_.count(FontNameAndStyle{family, 0}) != 0) return false;
  auto pending = std::make_shared<PendingFace>();
  splitFontPath(path, &pending->file, &pending->faceIndex);
  if (pending->file.empty() || sharedFace(pending->file, pending->faceIndex) != nullptr) return false;
  pending->family = family;
  pending->path = path;
  pending->size = baseFontSize();
  pending->slot = slot;
  FT_Library library = ft_->library;
  try {
    std::thread opener([p = pending, library] {
      p->placed.acquire();
      FT_Face face = nullptr;
      if (font_file_stream::openFace(library, p->file, p->faceIndex, &face) != 0) {
        face = nullptr;
      } else if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
        FT_Done_Face(face);
        face = nullptr;
      }
      for (uint16_t c : kPunctuation) {
        __GlyphMetricsInfo info;
        if (measureFaceGlyph(face, c, &info)) p->punctuation[c] = info;
      }
      p->face = face;
      p->opened.release();
    });
    keepOffThisProcessor(opener);
    pending->placed.release();
    opener.detach();
  } catch (const std::system_error&) {
    return false;  // no thread to be had: opened when selected, as ever
  }
  pending_ = std::move(pending);
  return true;
}

void CQVFontEngine::settle() const {
  // The engine is never made const; the views only look const.
  if (pending_) const_cast<CQVFontEngine*>(this)->completePendingRegistration();
}

void CQVFontEngine::completePendingRegistration() {
  std::shared_ptr<PendingFace> p = std::move(pending_);
  p->opened.acquire();
  // What registerFont leaves undone: the selection, which takes the face
  // opened ahead, and the punctuation, measured on that face already.
  adoptable_ = p.get();
  const int selected = selectFont(p->family, p->path, p->size, p->slot, 0);
  adoptable_ = nullptr;
  if (p->face != nullptr) FT_Done_Face(p->face);  // not taken
  if (selected != 1) return;
  if (p->taken == nullptr || current_->face != p->taken) {
    measurePunctuation();
    return;
  }
  for (const auto& [c, info] : p->punctuation) current_->glyphMetrics[c] = info;
}

void CQVFontEngine::abandonPendingFace() {
  if (!pending_) return;
  pending_->opened.acquire();
  if (pending_->face != nullptr) FT_Done_Face(pending_->face);
  pending_.reset();
}

void CQVFontEngine::measurePunctuation() {
  for (uint16_t c : kPunctuation) {
    __GlyphMetricsInfo info;
    if (measureGlyph(c, &info)) current_->glyphMetrics[c] = info;
  }
}

double CQVFontEngine::baseFontSize() const {
  return baseFontSize_ ? baseFontSize_() : kDefaultBaseFontSize;
}

int CQVFontEngine::selectFontByFamilies(const std::vector<std::string>& families, double size, int32_t slot,
                                        int32_t style) {
  settle();
  std::string name;
  std::string path;
  findRegisteredFamily(families, &name, &path);
  return selectFont(name, path, size, slot, style);
}

int CQVFontEngine::findRegisteredFamily(const std::vector<std::string>& families, std::string* name,
                                        std::string* path) const {
  for (const auto& family : families) {
    auto it = registered_.find(family);
    if (it != registered_.end()) {
      *name = it->first;
      *path = it->second;
      return 1;
    }
  }
  *name = slots_[0].family;
  *path = slots_[0].path;
  return 0;
}

int CQVFontEngine::selectFont(const std::string& family, const std::string&, double size, int32_t slot,
                              int32_t style) {
  settle();
  if (!ft_) return 0;
  if (selected_ && family == currentFamily_ && style == currentStyle_) return setSize(size);
  const FontNameAndStyle key{family, style};
  const int32_t scaled = static_cast<int32_t>(clampPixelSize(size > 1.0 ? std::trunc(size) : 1.0));
  auto it = fonts_.find(key);
  if (it != fonts_.end()) {
    current_ = &it->second;
    currentFamily_ = family;
    currentStyle_ = style;
    ft_->scaler.face_id = current_;
    ft_->scaler.width = ft_->scaler.height = static_cast<FT_UInt>(scaled);
    selected_ = true;
    selectWidthCache(current_->id, current_->size);
    return setSize(size);
  }
  selected_ = false;
  __QV_FONT record;
  record.id = ++gNextFontId;
  record.family = family;
  record.italicAngle = (style & kFontItalic) ? 12 : 0;
  record.weight = (style & kFontHeavy) ? 900 : (style & kFontBold) ? 700 : 400;
  auto registered = registered_.find(family);
  if (registered != registered_.end()) {
    record.path = registered->second;
  } else if (slot >= 0 && slot <= 2) {
    record.path = slots_[slot].path;
  }
  if (!openRecordFace(&record)) {
    QV_LOG_DEBUG(kLogComponent, "no usable face for family '%s'", family.c_str());
    return 0;
  }
  auto inserted = fonts_.emplace(key, std::move(record));
  current_ = &inserted.first->second;
  ft_->scaler.face_id = current_;
  ft_->scaler.width = ft_->scaler.height = static_cast<FT_UInt>(scaled);
  FT_Size ftSize = nullptr;
  FTC_Manager_LookupSize(ft_->manager, &ft_->scaler, &ftSize);
  currentFamily_ = family;
  currentStyle_ = style;
  selected_ = true;
  return setSize(size);
}

int CQVFontEngine::setSize(double size) {
  settle();
  if (!selected_ || current_ == nullptr || !(size > 0.0)) return 0;
  if (std::fabs(size - current_->size) <= 0.0001) return 1;
  const double newSize = clampPixelSize(size < 1.0 ? 1.0 : std::trunc(size));
  current_->size = newSize;
  activateScale(current_);
  if (FT_Set_Pixel_Sizes(current_->face, 0, static_cast<FT_UInt>(newSize)) != 0) return 0;
  selectWidthCache(current_->id, newSize);
  return 1;
}

void CQVFontEngine::selectWidthCache(int32_t fontId, double size) {
  settle();
  ++useClock_;
  WidthCacheSlot& current = widthSlots_[currentSlot_];
  if (current.fontId == fontId && std::fabs(current.size - size) <= 0.0001) {
    current.lastUse = useClock_;
    return;
  }
  for (int i = 0; i < kWidthCacheSlots; ++i) {
    if (i == currentSlot_) continue;
    WidthCacheSlot& s = widthSlots_[i];
    if (s.fontId == fontId && std::fabs(s.size - size) <= 0.0001) {
      currentSlot_ = i;
      s.lastUse = useClock_;
      return;
    }
  }
  // An old slot goes before a busy one.
  int victim = -1;
  for (int i = 0; i < kWidthCacheSlots; ++i) {
    const WidthCacheSlot& s = widthSlots_[i];
    if (useClock_ - s.lastUse >= 19 && (victim < 0 || s.lastUse < widthSlots_[victim].lastUse)) victim = i;
  }
  if (victim < 0) {
    victim = 0;
    for (int i = 1; i < kWidthCacheSlots; ++i) {
      if (widthSlots_[i].hits < widthSlots_[victim].hits) victim = i;
    }
  }
  WidthCacheSlot& v = widthSlots_[victim];
  v.fontId = fontId;
  v.size = size;
  v.lastUse = useClock_;
  v.hits = 0;
  v.clearWidths();
  currentSlot_ = victim;
}

__QV_FONT* CQVFontEngine::fallbackFont() {
  return extraFace(!fallbackPath_.empty() ? fallbackPath_ : slots_[0].path);
}

int CQVFontEngine::addLastResortFont(const std::string& path) {
  if (path.empty() || lastResortPaths_.size() >= kMaxLastResortFonts ||
      std::find(lastResortPaths_.begin(), lastResortPaths_.end(), path) != lastResortPaths_.end()) {
    return 0;
  }
  lastResortPaths_.push_back(path);
  for (WidthCacheSlot& slot : widthSlots_) slot.clearWidths();
  return 1;
}

__QV_FONT* CQVFontEngine::extraFace(const std::string& path) {
  if (path.empty() || !ft_) return nullptr;
  auto it = fallbacks_.find(path);
  if (it != fallbacks_.end()) return it->second ? it->second.get() : nullptr;
  auto record = std::make_unique<__QV_FONT>();
  record->id = ++gNextFontId;
  record->path = path;
  if (!openRecordFace(record.get())) {
    fallbacks_[path] = nullptr;  // not tried again
    return nullptr;
  }
  __QV_FONT* raw = record.get();
  fallbacks_[path] = std::move(record);
  return raw;
}

__QV_FONT* CQVFontEngine::glyphSource(uint32_t c, FT_UInt* index) {
  *index = 0;
  if (current_ == nullptr || current_->face == nullptr) return nullptr;
  *index = FT_Get_Char_Index(current_->face, c);
  if (*index != 0) return current_;
  __QV_FONT* fallback = fallbackFont();
  if (fallback != nullptr && fallback != current_) {
    const FT_UInt other = FT_Get_Char_Index(fallback->face, c);
    if (other != 0) {
      *index = other;
      return fallback;
    }
  }
  for (const std::string& path : lastResortPaths_) {
    __QV_FONT* face = extraFace(path);
    if (face == nullptr || face == current_ || face == fallback) continue;
    const FT_UInt other = FT_Get_Char_Index(face->face, c);
    if (other != 0) {
      *index = other;
      return face;
    }
  }
  return current_;
}

bool CQVFontEngine::loadUnscaledGlyph(uint32_t c, const FT_Glyph_Metrics** metrics,
                                      double* unitsPerEm) {
  FT_UInt index = 0;
  __QV_FONT* source = glyphSource(c, &index);
  if (source == nullptr || FT_Load_Glyph(source->face, index, FT_LOAD_NO_SCALE) != 0 ||
      source->face->units_per_EM == 0) {
    return false;
  }
  *metrics = &source->face->glyph->metrics;
  *unitsPerEm = source->face->units_per_EM;
  return true;
}

double CQVFontEngine::glyphAscent(uint32_t c) {
  settle();
  const double size = current_ != nullptr ? current_->size : 0.0;
  const FT_Glyph_Metrics* m = nullptr;
  double em = 0.0;
  if (!ft_ || !selected_ || !loadUnscaledGlyph(c, &m, &em)) return size;
  return m->horiBearingY * size / em;
}

double CQVFontEngine::glyphDescent(uint32_t c) {
  settle();
  const double size = current_ != nullptr ? current_->size : 0.0;
  const FT_Glyph_Metrics* m = nullptr;
  double em = 0.0;
  if (!ft_ || !selected_ || !loadUnscaledGlyph(c, &m, &em)) return size;
  return static_cast<double>(m->height - m->horiBearingY) * size / em;
}

double CQVFontEngine::leftBearing(uint16_t c, double fontSize) const {
  settle();
  if (current_ == nullptr) return 0.0;
  auto it = current_->glyphMetrics.find(c);
  return it == current_->glyphMetrics.end() ? 0.0 : it->second.leftBearing * fontSize;
}

double CQVFontEngine::rightBearing(uint16_t c, double fontSize) const {
  settle();
  if (current_ == nullptr) return 0.0;
  auto it = current_->glyphMetrics.find(c);
  if (it == current_->glyphMetrics.end()) return 0.0;
  const __GlyphMetricsInfo& m = it->second;
  return (m.advance - m.width - m.leftBearing) * fontSize;
}

void CQVFontEngine::WidthCacheSlot::clearWidths() {
  widths.clear();
  recent.reset();
}

double CQVFontEngine::charWidth(uint32_t c) {
  settle();
  WidthCacheSlot& slot = widthSlots_[currentSlot_];
  if (!slot.recent) slot.recent.reset(new WidthCacheSlot::Recent[WidthCacheSlot::kRecentEntries]());
  WidthCacheSlot::Recent& recent = slot.recent[c & (WidthCacheSlot::kRecentEntries - 1)];
  if (recent.code == c && recent.width >= 0.000001) {
    ++slot.hits;
    return recent.width;
  }
  auto found = slot.widths.find(c);
  double value = found == slot.widths.end() ? 0.0 : found->second;
  if (value < 0.000001) {
    value = current_ != nullptr ? current_->size : 0.0;
    if (ft_ && selected_ && current_ != nullptr) {
      FT_UInt index = 0;
      __QV_FONT* source = glyphSource(c, &index);
      FT_Fixed advance = 0;
      if (source != nullptr && source->face->units_per_EM != 0 &&
          FT_Get_Advance(source->face, index, FT_LOAD_NO_SCALE, &advance) == 0) {
        value = static_cast<double>(advance) * current_->size / source->face->units_per_EM;
      }
    }
    slot.widths[c] = value;
  }
  recent.code = c;
  recent.width = value;
  ++slot.hits;
  return value;
}

int32_t CQVFontEngine::currentFontId() const {
  settle();
  return current_ != nullptr ? current_->id : 0;
}

bool CQVFontEngine::measureGlyph(uint16_t c, __GlyphMetricsInfo* out) {
  return current_ != nullptr && measureFaceGlyph(current_->face, c, out);
}

int CQVFontEngine::registerFont(const char* family, const char* path, int32_t slot, bool replace) {
  if (path == nullptr || *path == '\0') return 0;
  std::string name = family != nullptr ? family : "";
  if (name.empty()) readPostScriptName(path, &name);
  if (name.empty()) return 0;
  if (slot >= 0 && slot <= 2) {
    if (replace || slots_[slot].path.empty()) slots_[slot] = {path, name};
    if (slot == 1 && (replace || slots_[0].family.empty())) slots_[0] = {path, name};
  }
  if (registered_.count(name) != 0) return 0;
  registered_[name] = path;
  // Fonts are selected in the order they were registered.
  settle();
  if (openFaceAhead(name, path, slot)) return 0;
  if (selectFont(name, path, baseFontSize(), slot, 0) != 1) return 0;
  measurePunctuation();
  return 0;
}

int CQVFontEngine::registerFontReplacing(const char* family, const char* path, int32_t slot) {
  return registerFont(family, path, slot, true);
}

bool CQVFontEngine::fillFromBitmap(const FT_Bitmap& bitmap, int32_t lcdMode, __QV_GLYPH_IMAGE* out,
                                   int32_t* code) {
  switch (bitmap.pixel_mode) {
    case FT_PIXEL_MODE_GRAY:
      out->pixelKind = 0;
      out->width = static_cast<int32_t>(bitmap.width);
      out->rows = static_cast<int32_t>(bitmap.rows);
      out->pitch = bitmap.pitch;
      out->buffer = bitmap.buffer;
      return true;
    case FT_PIXEL_MODE_MONO:
    case FT_PIXEL_MODE_GRAY2:
    case FT_PIXEL_MODE_GRAY4: {
      if (FT_Bitmap_Convert(ft_->library, &bitmap, &ft_->conversion, 1) != 0) {
        *code = 1;
        return false;
      }
      // The conversion keeps the source's levels (0..1 for one bit per
      // pixel); coverage is drawn as 0..255.
      const int levels = ft_->conversion.num_grays > 1 ? ft_->conversion.num_grays - 1 : 1;
      for (unsigned y = 0; y < ft_->conversion.rows; ++y) {
        unsigned char* row = ft_->conversion.buffer + static_cast<size_t>(y) * static_cast<size_t>(ft_->conversion.pitch);
        for (unsigned x = 0; x < ft_->conversion.width; ++x) {
          row[x] = static_cast<unsigned char>(std::min(255, row[x] * 255 / levels));
        }
      }
      out->pixelKind = 0;
      out->width = static_cast<int32_t>(ft_->conversion.width);
      out->rows = static_cast<int32_t>(ft_->conversion.rows);
      out->pitch = ft_->conversion.pitch;
      out->buffer = ft_->conversion.buffer;
      return true;
    }
    case FT_PIXEL_MODE_LCD:
    case FT_PIXEL_MODE_LCD_V:
      out->pixelKind = lcdMode;
      out->width = static_cast<int32_t>(bitmap.width);
      out->rows = static_cast<int32_t>(bitmap.rows);
      out->pitch = bitmap.pitch;
      out->buffer = bitmap.buffer;
      return true;
    default:
      *code = 18;
      return false;
  }
}

int32_t CQVFontEngine::fillFromBitmapGlyph(FT_Glyph glyph, int32_t lcdMode, __QV_GLYPH_IMAGE* out, int32_t* left,
                                           int32_t* top) {
  const auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
  int32_t code = 0;
  if (!fillFromBitmap(bitmapGlyph->bitmap, lcdMode, out, &code)) return code;
  if (left != nullptr) *left = bitmapGlyph->left;
  if (top != nullptr) *top = bitmapGlyph->top;
  return 0;
}

int32_t CQVFontEngine::renderGlyph(uint32_t c, int32_t pixelSize, int32_t antialias, int32_t, int32_t lcdMode,
                                   __QV_GLYPH_IMAGE* out, int32_t* left, int32_t* top) {
  settle();
  if (out == nullptr || !ft_ || current_ == nullptr) return 0;
  if (!selected_) return 4;
  FT_UInt index = 0;
  __QV_FONT* source = glyphSource(c, &index);
  if (source == nullptr) return 1;
  FreeTypeState& ft = *ft_;
  ft.antialias = antialias != 0;
  ft.lcdMode = lcdMode;
  ft.autohint = true;
  const FT_UInt size = static_cast<FT_UInt>(clampPixelSize(pixelSize < 1 ? 1 : pixelSize));
  ft.scaler.face_id = source;
  ft.scaler.width = ft.scaler.height = size;
  ft.scaler.pixel = 1;

  FT_Int32 flags = FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH;
  if (ft.forceAutohint || (!ft.antialias && ft.autohint && ft.hinted)) {
    flags |= FT_LOAD_FORCE_AUTOHINT;
  } else {
    flags |= FT_LOAD_NO_HINTING;
  }
  if (!ft.embeddedBitmaps) flags |= FT_LOAD_NO_BITMAP;
  if (!ft.hinted) {
    flags |= FT_LOAD_NO_HINTING;
  } else if (!ft.antialias) {
    flags |= FT_LOAD_TARGET_MONO;
  } else if (lcdFilter_ && lcdMode >= 1 && lcdMode <= 4) {
    flags |= lcdMode <= 2 ? FT_LOAD_TARGET_LCD : FT_LOAD_TARGET_LCD_V;
  } else {
    flags |= FT_LOAD_TARGET_NORMAL;
  }
  ft.loadFlags = flags;
  const FT_Render_Mode mode = !ft.antialias   ? FT_RENDER_MODE_MONO
                              : lcdMode == 0  ? FT_RENDER_MODE_NORMAL
                              : lcdMode <= 2  ? FT_RENDER_MODE_LCD
                                              : FT_RENDER_MODE_LCD_V;

  // Style comes from the font asked for, even when the fallback face draws.
  const bool regular = current_->weight == 400 && current_->italicAngle == 0;
  GlyphKey key;
  key.fontId = source->id;
  // Bold and slanted glyphs are drawn from the face at the size it was set
  // to (the selected font's), not at the size asked for.
  key.size = regular                ? size
             : source == current_   ? static_cast<uint32_t>(current_->size)
             : current_->size > 0.0 ? static_cast<uint32_t>(current_->size)
                                    : size;
  key.index = index;
  key.loadFlags = flags;
  key.renderMode = mode;
  key.lcdMode = lcdMode;
  key.weight = current_->weight;
  key.italicAngle = current_->italicAngle;
  {
    ScopedLock lock(&glyphCacheMutex_);
    auto found = glyphIndex_.find(key);
    if (found != glyphIndex_.end()) {
      glyphs_.splice(glyphs_.begin(), glyphs_, found->second);
      handOut(&*found->second, out, left, top);
      return 0;
    }
  }

  __QV_GLYPH_IMAGE made;
  int32_t madeLeft = 0;
  int32_t madeTop = 0;
  const int32_t code = renderUncached(source, index, size, flags, mode, lcdMode, &made, &madeLeft, &madeTop);
  if (code != 0 || (made.glyph == nullptr && made.bitmapGlyph == nullptr && made.cacheNode == nullptr)) {
    // A failure, or a glyph that could not be loaded (success with nothing
    // to draw): handed on as it came, and tried again next time.
    releaseLibraryHandles(&made);
    *out = made;
    return code;
  }
  GlyphEntry entry;
  entry.key = key;
  entry.pixelKind = made.pixelKind;
  entry.width = made.width;
  entry.rows = made.rows;
  entry.pitch = made.pitch;
  entry.left = madeLeft;
  entry.top = madeTop;
  const size_t rowBytes = static_cast<size_t>(made.pitch < 0 ? -static_cast<int64_t>(made.pitch) : made.pitch);
  const size_t bytes = made.rows > 0 ? rowBytes * static_cast<size_t>(made.rows) : 0;
  // Rows run from the lowest address whatever the pitch's sign; the copy
  // keeps the layout, so the pitch means what it meant.
  if (bytes > 0 && made.buffer != nullptr) entry.pixels.assign(made.buffer, made.buffer + bytes);
  releaseLibraryHandles(&made);
  ScopedLock lock(&glyphCacheMutex_);
  glyphs_.push_front(std::move(entry));
  glyphIndex_[key] = glyphs_.begin();
  glyphBytes_ += glyphs_.front().cost();
  handOut(&glyphs_.front(), out, left, top);
  trimGlyphCache();
  return 0;
}

void CQVFontEngine::handOut(GlyphEntry* entry, __QV_GLYPH_IMAGE* out, int32_t* left, int32_t* top) {
  ++entry->pins;
  *out = {};
  out->pixelKind = entry->pixelKind;
  out->width = entry->width;
  out->rows = entry->rows;
  out->pitch = entry->pitch;
  out->buffer = entry->pixels.empty() ? nullptr : entry->pixels.data();
  out->cacheNode = entry;
  if (left != nullptr) *left = entry->left;
  if (top != nullptr) *top = entry->top;
}

void CQVFontEngine::trimGlyphCache() {
  auto it = glyphs_.end();
  while (glyphBytes_ > kGlyphCacheBytes && it != glyphs_.begin()) {
    --it;
    if (it->pins > 0) continue;
    glyphBytes_ -= it->cost();
    glyphIndex_.erase(it->key);
    it = glyphs_.erase(it);
  }
}

size_t CQVFontEngine::glyphCacheBytes() const {
  ScopedLock lock(&glyphCacheMutex_);
  return glyphBytes_;
}

size_t CQVFontEngine::glyphCacheCount() const {
  ScopedLock lock(&glyphCacheMutex_);
  return glyphs_.size();
}

bool CQVFontEngine::GlyphKey::operator==(const GlyphKey& other) const {
  return fontId == other.fontId && size == other.size && index == other.index && loadFlags == other.loadFlags &&
         renderMode == other.renderMode && lcdMode == other.lcdMode && weight == other.weight &&
         italicAngle == other.italicAngle;
}

size_t CQVFontEngine::GlyphKeyHash::operator()(const GlyphKey& key) const {
  uint64_t h = 0xcbf29ce484222325ull;
  const int64_t parts[] = {key.fontId, key.size,   key.index,  key.loadFlags,
                           key.renderMode, key.lcdMode, key.weight, key.italicAngle};
  for (const int64_t part : parts) {
    h ^= static_cast<uint64_t>(part);
    h *= 0x100000001b3ull;
  }
  return static_cast<size_t>(h ^ (h >> 29));
}

int32_t CQVFontEngine::renderUncached(__QV_FONT* source, FT_UInt index, FT_UInt size, FT_Int32 flags,
                                      FT_Render_Mode mode, int32_t lcdMode, __QV_GLYPH_IMAGE* out, int32_t* left,
                                      int32_t* top) {
  FreeTypeState& ft = *ft_;
  const bool regular = current_->weight == 400 && current_->italicAngle == 0;
  if (regular) {
    if (ft.useSbitCache) {
      FTC_SBit sbit = nullptr;
      FTC_Node node = nullptr;
      if (FTC_SBitCache_LookupScaler(ft.sbitCache, &ft.scaler, static_cast<FT_ULong>(flags), index, &sbit, &node) ==
              0 &&
          sbit != nullptr && sbit->format != 0 && sbit->buffer != nullptr) {
        FT_Bitmap view;
        FT_Bitmap_Init(&view);
        view.width = sbit->width;
        view.rows = sbit->height;
        view.pitch = sbit->pitch;
        view.buffer = sbit->buffer;
        view.pixel_mode = sbit->format;
        view.num_grays = sbit->max_grays + 1;
        int32_t code = 0;
        if (!fillFromBitmap(view, lcdMode, out, &code)) {
          FTC_Node_Unref(node, ft.manager);
          *out = {};
          return code;
        }
        out->cacheNode = node;
        if (left != nullptr) *left = sbit->left;
        if (top != nullptr) *top = sbit->top;
        return 0;
      }
      if (node != nullptr) FTC_Node_Unref(node, ft.manager);
    }
    FT_Glyph cached = nullptr;
    if (FTC_ImageCache_LookupScaler(ft.imageCache, &ft.scaler, static_cast<FT_ULong>(flags), index, &cached,
                                    nullptr) != 0 ||
        cached == nullptr) {
      return 1;
    }
    FT_Glyph bitmap = nullptr;
    if (FT_Glyph_Copy(cached, &bitmap) != 0) return 1;
    if (bitmap->format != FT_GLYPH_FORMAT_BITMAP && FT_Glyph_To_Bitmap(&bitmap, mode, nullptr, 1) != 0) {
      FT_Done_Glyph(bitmap);
      return 1;
    }
    const int32_t code = fillFromBitmapGlyph(bitmap, lcdMode, out, left, top);
    if (code != 0) {
      FT_Done_Glyph(bitmap);
      *out = {};
      return code;
    }
    out->bitmapGlyph = bitmap;
    return 0;
  }

  FT_Face face = source->face;
  activateScale(source);
  if (source != current_) {
    // The fallback face follows the selected font's size.
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(current_->size > 0 ? current_->size : size));
  }
  if (FT_Load_Glyph(face, index, flags) != 0) return 0;
  if (current_->weight != 400 && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->size != nullptr) {
    const FT_Pos em = FT_MulFix(face->units_per_EM, face->size->metrics.y_scale);
    const FT_Pos strength = em / 72 * (current_->weight - 400) / 100;
    FT_Outline_Embolden(&face->glyph->outline, strength);
  }
  FT_Glyph glyph = nullptr;
  if (FT_Get_Glyph(face->glyph, &glyph) != 0) return 1;
  if (current_->italicAngle != 0) {
    FT_Matrix shear;
    shear.xx = 0x10000;
    shear.xy = static_cast<FT_Fixed>(std::tan(current_->italicAngle * kPi / 180.0) * 0x10000);
    shear.yx = 0;
    shear.yy = 0x10000;
    FT_Glyph_Transform(glyph, &shear, nullptr);
  }
  FT_Glyph bitmap = nullptr;
  if (FT_Glyph_Copy(glyph, &bitmap) != 0) {
    FT_Done_Glyph(glyph);
    return 1;
  }
  if (bitmap->format != FT_GLYPH_FORMAT_BITMAP && FT_Glyph_To_Bitmap(&bitmap, mode, nullptr, 1) != 0) {
    FT_Done_Glyph(bitmap);
    FT_Done_Glyph(glyph);
    return 1;
  }
  const int32_t code = fillFromBitmapGlyph(bitmap, lcdMode, out, left, top);
  if (code != 0) {
    FT_Done_Glyph(bitmap);
    FT_Done_Glyph(glyph);
    *out = {};
    return code;
  }
  out->glyph = glyph;
  out->bitmapGlyph = bitmap;
  return 0;
}

void CQVFontEngine::releaseLibraryHandles(__QV_GLYPH_IMAGE* glyph) {
  if (glyph->glyph != nullptr) FT_Done_Glyph(static_cast<FT_Glyph>(glyph->glyph));
  if (glyph->bitmapGlyph != nullptr) FT_Done_Glyph(static_cast<FT_Glyph>(glyph->bitmapGlyph));
  if (glyph->cacheNode != nullptr && ft_ && ft_->manager != nullptr) {
    FTC_Node_Unref(static_cast<FTC_Node>(glyph->cacheNode), ft_->manager);
  }
  glyph->glyph = nullptr;
  glyph->bitmapGlyph = nullptr;
  glyph->cacheNode = nullptr;
}

void CQVFontEngine::releaseGlyph(__QV_GLYPH_IMAGE* glyph) {
  if (glyph == nullptr) return;
  // Records handed out hold at most a pin on one of our cache entries.
  if (glyph->glyph != nullptr) FT_Done_Glyph(static_cast<FT_Glyph>(glyph->glyph));
  if (glyph->bitmapGlyph != nullptr) FT_Done_Glyph(static_cast<FT_Glyph>(glyph->bitmapGlyph));
  if (glyph->cacheNode != nullptr) {
    ScopedLock lock(&glyphCacheMutex_);
    auto* entry = static_cast<GlyphEntry*>(glyph->cacheNode);
    if (entry->pins > 0) --entry->pins;
  }
  glyph->glyph = nullptr;
  glyph->bitmapGlyph = nullptr;
  glyph->cacheNode = nullptr;
}

namespace {

uint16_t be16(const unsigned char* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t be32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

class FileReader {
 public:
  explicit FileReader(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {
    if (file_ != nullptr && std::fseek(file_, 0, SEEK_END) == 0) {
      const long size = std::ftell(file_);
      size_ = size > 0 ? static_cast<uint64_t>(size) : 0;
    }
  }
  ~FileReader() {
    if (file_ != nullptr) std::fclose(file_);
  }
  bool ok() const { return file_ != nullptr; }
  uint64_t size() const { return size_; }
  // Reads exactly `count` bytes at `offset`, all inside the file.
  bool read(uint64_t offset, size_t count, unsigned char* out) {
    if (offset > size_ || count > size_ - offset) return false;
    if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) return false;
    return std::fread(out, 1, count, file_) == count;
  }

 private:
  std::FILE* file_;
  uint64_t size_ = 0;
};

// The name table's PostScript name. -1 when the file is not a single
// TrueType font (a collection, OpenType with CFF outlines), 0 when it cannot
// be read, 1 when read (the name may be empty).
int readNameTable(const std::string& path, int faceIndex, std::string* name) {
  FileReader in(path);
  if (!in.ok()) return 0;
  unsigned char header[12];
  if (!in.read(0, 12, header)) return 0;
  // A collection lists where each face's table directory starts.
  uint64_t directory = 0;
  if (std::memcmp(header, "ttcf", 4) == 0) {
    if (faceIndex < 0 || static_cast<uint32_t>(faceIndex) >= be32(header + 8)) return -1;
    unsigned char offset[4];
    if (!in.read(12 + uint64_t{4} * static_cast<uint32_t>(faceIndex), 4, offset)) return 0;
    directory = be32(offset);
    if (!in.read(directory, 12, header)) return 0;
  } else if (faceIndex != 0) {
    return -1;
  }
  if (be32(header) != 0x00010000u && std::memcmp(header, "OTTO", 4) != 0) return -1;
  const uint16_t tables = be16(header + 4);
  uint32_t nameOffset = 0;
  uint32_t nameLength = 0;
  bool found = false;
  for (uint32_t i = 0; i < tables; ++i) {
    unsigned char record[16];
    if (!in.read(directory + 12 + uint64_t{i} * 16, 16, record)) return 0;
    if (std::memcmp(record, "name", 4) == 0) {
      nameOffset = be32(record + 8);
      nameLength = be32(record + 12);
      found = true;
      break;
    }
  }
  if (!found) return 1;
  // Every offset below stays inside the table, and the table inside the file.
  if (nameOffset > in.size() || nameLength > in.size() - nameOffset || nameLength < 6) return 0;
  unsigned char tableHeader[6];
  if (!in.read(nameOffset, 6, tableHeader)) return 0;
  const uint16_t count = be16(tableHeader + 2);
  const uint32_t stringOffset = be16(tableHeader + 4);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t at = uint64_t{6} + uint64_t{i} * 12;
    if (at + 12 > nameLength) return 1;
    unsigned char record[12];
    if (!in.read(nameOffset + at, 12, record)) return 0;
    const uint16_t encoding = be16(record + 2);
    const uint16_t nameId = be16(record + 6);
    const uint16_t length = be16(record + 8);
    const uint16_t offset = be16(record + 10);
    if (nameId != 6 || length == 0) continue;
    const uint64_t start = uint64_t{stringOffset} + offset;
    if (start > nameLength || length > nameLength - start) continue;
    std::vector<unsigned char> bytes(length);
    if (!in.read(nameOffset + start, length, bytes.data())) continue;
    std::string value;
    // PostScript names are ASCII: taken as they stand, they spare the
    // character-set converter, whose first use loads a module of its own
    // (a library load on every process's first page).
    bool ascii = encoding == 1 && length % 2 == 0;
    for (uint16_t k = 0; ascii && k < length; k += 2) {
      ascii = bytes[k] == 0 && bytes[k + 1] != 0 && bytes[k + 1] < 0x80;
    }
    if (ascii) {
      for (uint16_t k = 1; k < length; k += 2) value.push_back(static_cast<char>(bytes[k]));
    } else if (encoding == 1) {
      std::vector<char> utf8(static_cast<size_t>(length) * 2 + 4, 0);
      size_t outLength = utf8.size();
      convertCharset("UTF-16BE", "UTF-8", reinterpret_cast<const char*>(bytes.data()), length, utf8.data(),
                     &outLength);
      value.assign(utf8.data(), outLength);
    } else {
      value.assign(reinterpret_cast<const char*>(bytes.data()), length);
    }
    if (!value.empty()) {
      *name = value;
      return 1;
    }
  }
  return 1;
}

}  // namespace

int CQVFontEngine::readPostScriptName(const std::string& path, std::string* name) {
  if (name == nullptr) return 0;
  std::string file;
  int faceIndex = 0;
  splitFontPath(path, &file, &faceIndex);
  int result = readNameTable(file, faceIndex, name);
  if (result == 0 || (result == 1 && !name->empty())) return result;
  // Files that are not OpenType (Type 1, bitmap formats) and tables without
  // the name: ask the font library, which knows them all. Opening a face
  // costs far more than reading the table, which is why it comes second.
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return result == 1 ? 1 : 0;
  FT_Face face = nullptr;
  if (FT_New_Face(library, file.c_str(), faceIndex, &face) == 0) {
    const char* ps = FT_Get_Postscript_Name(face);
    if (ps != nullptr) *name = ps;
    result = 1;
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return result == 1 ? 1 : 0;
}
