#include "kernel/qv_epub_kernel.h"

#include <cstdint>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/base/text_utils.h"
#include "engine/interface/engine_interface.h"
#include "engine/render/image_decoder.h"
#include "kernel/qv_point_pixel.h"
#include "platform/core/logger.h"
#include "platform/core/path.h"
#include "platform/core/pf_string.h"

namespace {

constexpr const char* kLog = "kernel.epub";

// The store's purchase page of a sample book: never part of the reading.
constexpr const char* kPurchasePage = "paytip.html";

std::string utf8OfUtf16(const DynamicArray<unsigned short>& units) {
  if (units.data == nullptr || units.length <= 0)
    return std::string();
  // Always valid UTF-8 (a lone surrogate becomes U+FFFD): nothing to check
  // after it.
  return utf16ToUtf8(units.data, units.length);
}

// A note's text marks its line breaks with a backslash and an n.
std::string withLineBreaks(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A picture of the book decoded at the screen's scale; null when it cannot
// be read or decoded.
pf::Ref<pf::gfx::Image> pictureOfBook(CEpubInterface* engine, const std::string& path,
                                      double scale) {
  std::vector<uint8_t> bytes;
  if (engine->readPicture(path.c_str(), &bytes) != 1)
    return nullptr;
  // Decoding works on our own copy and needs no lock.
  const std::unique_ptr<QVBitmap> bitmap = decodeImage(bytes.data(), bytes.size(), 1, 1);
  if (!bitmap || !bitmap->hasPixels())
    return nullptr;
  const auto* first = reinterpret_cast<const uint8_t*>(bitmap->pixels());
  const size_t size = static_cast<size_t>(bitmap->rowBytes()) * static_cast<size_t>(bitmap->height());
  return pf::gfx::Image::imageWithBGRXData(pf::Data(first, size), bitmap->width(),
                                           bitmap->height(), scale);
}

}  // namespace

void QVEpubKernel::registerWithKernelFactory() {
  registerKernelClass(DocumentKind::Epub, makeKernel<QVEpubKernel>);
}

bool QVEpubKernel::init() {
  if (!QVTypesetKernel::init())
    return false;
  resetBookParams(std::string(), EBookTypeEpub);
  setEngine(CEpubInterface::instance());
  return true;
}

CEpubInterface* QVEpubKernel::epub() const {
  // Only ever set to the EPUB interface.
  return static_cast<CEpubInterface*>(engine());
}

// ---- Content naming ----

void QVEpubKernel::nameContentOfOutline(CEBookParams& params, const QVOutline* outline) const {
  params.path = outline != nullptr ? outline->documentPath() : std::string();
  // ComputeKey leaves the key alone for an empty path; a stale key would
  // name the content of the previous call.
  params.key.clear();
  params.ComputeKey();
}

CEBookParams QVEpubKernel::paramsForOutline(const QVOutline& outline) const {
  CEBookParams params(outline.documentPath().c_str(), bookType());
  params.key.clear();
  params.ComputeKey();
  return params;
}

// ---- Opening ----

bool QVEpubKernel::loadDocumentWithFilePath(const std::string& path) {
  if (!path.empty() && path == documentPath())
    return true;
  setDocumentPath(path);
  resetBookParams(path, EBookTypeEpub);
  forgetLists();
  if (engine() == nullptr)
    setEngine(CEpubInterface::instance());
  claimEngine();
  giveSegmenterItsDictionary();
  setPageStyle(defaulPpageStyle());
  syncPageStyleSettingToKernel();

  const CEBookParams params(path.c_str(), EBookTypeEpub);
  epub()->openBook(&params);
  const size_t files = epub()->spineSize();
  pf::logDebug(kLog, "%s html list size :%ld", path, static_cast<long>(files));
  return files > 0;
}

// ---- Table of contents ----

std::optional<QVOutlineList> QVEpubKernel::outlinesOfDocument() {
  CEpubInterface* e = epub();
  if (e == nullptr)
    return std::nullopt;
  // Asked through the interface, under the engine-wide lock, with every
  // target's existence at once: the file layer shares its caches with every
  // layout.
  std::vector<CEpubInterface::TocEntry> points = e->tableOfContents();
  QVOutlineList list;
  list.reserve(points.size());
  uint32_t counter = 0;
  uint32_t parent = 0;
  for (CEpubInterface::TocEntry& point : points) {
    auto entry = pf::make<QVOutline>();
    entry->setText(std::move(point.label));
    // The store's purchase page is never part of the reading.
    entry->setIsExist(point.exists && !endsWith(point.src, kPurchasePage));
    entry->setDocumentPath(std::move(point.src));
    entry->setLevel(static_cast<uint32_t>(point.level));
    // The engine numbers the points from 0 in document order, so the
    // number is the entry's position; taking one off would give the first
    // entry 0xFFFFFFFF.
    entry->setOrderIndex(point.playOrder < 0 ? 0u : static_cast<uint32_t>(point.playOrder));
    entry->setChapterIndex(counter++);
    entry->setStartPageCount(0);
    if (!point.fragment.empty())
      entry->setAnchorLabel(std::move(point.fragment));
    if (entry->level() == 0)
      parent = entry->chapterIndex();
    entry->setParentIndex(parent);
    list.push_back(std::move(entry));
  }
  return list;
}

QVOutlineList QVEpubKernel::outlinesOfChapters(const QVOutlineList& chapters,
                                               bool oneOutlinePerFileRun) {
  QVOutlineList outlines;
  outlines.reserve(chapters.size());
  // The file of the last entry whose file exists. Entries of one file come
  // in runs: a path is copied once a run, not twice an entry.
  std::string previousFile;
  bool hasPrevious = false;
  for (const auto& entry : chapters) {
    if (!entry->isExist())
      continue;
    const bool sameFile = hasPrevious && entry->hasDocumentPath(previousFile);
    if (!sameFile) {
      previousFile = entry->documentPath();
      hasPrevious = true;
    }
    if (!sameFile || (!oneOutlinePerFileRun && !entry->hasAnchorLabel())) {
      outlines.push_back(entry);
    }
    entry->setOutlineIndex(static_cast<uint32_t>(outlines.size() - 1));
  }
  return outlines;
}

bool QVEpubKernel::namesEveryFile(const QVOutlineList& chapters,
                                  const std::vector<std::string>& readingOrder) {
  // Nearly every table of contents names the files in reading order: one
  // walk along both lists shows it, comparing paths rather than gathering
  // thousands of them in a set.
  size_t next = 0;
  for (const auto& entry : chapters) {
    if (next < readingOrder.size() && entry->isExist() &&
        entry->hasDocumentPath(readingOrder[next])) {
      ++next;
    }
  }
  if (next == readingOrder.size())
    return true;
  std::unordered_set<std::string> named;
  for (const auto& entry : chapters) {
    if (entry->isExist())
      named.insert(entry->documentPath());
  }
  for (const std::string& file : readingOrder) {
    if (named.count(file) == 0)
      return false;
  }
  return true;
}

QVOutlineList QVEpubKernel::withUnnamedFiles(
    QVOutlineList outlines, const QVOutlineList& chapters,
    const std::vector<std::string>& readingOrder,
    const std::function<std::string(const std::string&)>& titleOf,
    const std::function<bool(const std::string&)>& exists) {
  // The last outline of each named file; an unnamed file goes after the
  // outlines of the nearest file before it that has one (slot -1: before
  // every outline).
  std::unordered_map<std::string, int64_t> lastOutlineOf;
  for (size_t k = 0; k < outlines.size(); ++k) {
    lastOutlineOf[outlines[k]->documentPath()] = static_cast<int64_t>(k);
  }
  std::map<int64_t, std::vector<std::string>> unnamedAfter;
  std::unordered_set<std::string> taken;
  int64_t slot = -1;
  for (const std::string& file : readingOrder) {
    const auto named = lastOutlineOf.find(file);
    if (named != lastOutlineOf.end()) {
      slot = named->second;
    } else if (taken.insert(file).second && exists(file)) {
      unnamedAfter[slot].push_back(file);
    }
  }
  if (unnamedAfter.empty())
    return outlines;

  QVOutlineList merged;
  merged.reserve(outlines.size() + taken.size());
  std::vector<uint32_t> newIndex(outlines.size(), 0);
  auto addUnnamed = [&](int64_t after) {
    const auto files = unnamedAfter.find(after);
    if (files == unnamedAfter.end())
      return;
    for (const std::string& file : files->second) {
      const QVOutline* previous = merged.empty() ? nullptr : merged.back().get();
      auto entry = pf::make<QVOutline>();
      std::string title = titleOf(file);
      if (title.empty())
        title = previous != nullptr ? previous->text() : pf::path::lastComponent(file);
      entry->setText(std::move(title));
      entry->setDocumentPath(file);
      entry->setIsExist(true);
      entry->setLevel(0);
      // Numbered as the entry before it: it belongs to no chapter, and no
      // chapter's anchor lies in its file.
      entry->setOrderIndex(previous != nullptr ? previous->orderIndex() : 0);
      entry->setChapterIndex(previous != nullptr ? previous->chapterIndex() : 0);
      entry->setParentIndex(previous != nullptr ? previous->parentIndex() : 0);
      entry->setOutlineIndex(static_cast<uint32_t>(merged.size()));
      merged.push_back(std::move(entry));
    }
  };
  addUnnamed(-1);
  for (size_t k = 0; k < outlines.size(); ++k) {
    newIndex[k] = static_cast<uint32_t>(merged.size());
    merged.push_back(outlines[k]);
    addUnnamed(static_cast<int64_t>(k));
  }
  for (const auto& entry : chapters) {
    if (entry->isExist() && entry->outlineIndex() < newIndex.size())
      entry->setOutlineIndex(newIndex[entry->outlineIndex()]);
  }
  return merged;
}

QVOutlineList QVEpubKernel::countingOrder(const QVOutlineList& chapters,
                                          const QVOutlineList& outlines) {
  std::unordered_set<const QVOutline*> listed;
  for (const auto& entry : chapters)
    listed.insert(entry.get());
  QVOutlineList unnamed;
  for (const auto& outline : outlines) {
    if (listed.count(outline.get()) == 0)
      unnamed.push_back(outline);
  }
  if (unnamed.empty())
    return chapters;
  // Chapters are in outline order: an unnamed file's outline goes before
  // the first existing chapter of a later outline.
  QVOutlineList order;
  order.reserve(chapters.size() + unnamed.size());
  size_t next = 0;
  for (const auto& entry : chapters) {
    while (entry->isExist() && next < unnamed.size() &&
           unnamed[next]->outlineIndex() < entry->outlineIndex()) {
      order.push_back(unnamed[next++]);
    }
    order.push_back(entry);
  }
  while (next < unnamed.size())
    order.push_back(unnamed[next++]);
  return order;
}

std::optional<QVOutlineList> QVEpubKernel::makeOutlines() {
  const QVOutlineList entries = chapters();
  CEpubInterface* e = epub();
  if (e == nullptr)
    return outlinesOfChapters(entries);
  // Books whose table of contents names every file of the spine keep the
  // outlines they always had: marks store their numbers. Any other book's
  // outlines follow its reading order: one per run of entries in one file
  // (a title entry and its first section often name the same file, which
  // would otherwise be read and counted twice), and one for each file no
  // entry names.
  if (namesEveryFile(entries, e->spine()))
    return outlinesOfChapters(entries);
  return withUnnamedFiles(outlinesOfChapters(entries, true),
      entries, e->linearSpine(),
      [e](const std::string& file) { return e->firstHeading(file); },
      [e](const std::string& file) { return e->fileExists(file.c_str()) == 1; });
}

QVOutlineList QVEpubKernel::entriesForWholeBookCount() {
  // Outlines first: building them renumbers the chapters' outline indexes.
  const QVOutlineList files = outlines();
  return countingOrder(chapters(), files);
}

// ---- Anchors ----

int32_t QVEpubKernel::pageIndexOfAnchorInEntry(const QVOutline& entry, const std::string& anchor,
                                               const QVKernelTask&) {
  CEpubInterface* e = epub();
  if (e == nullptr)
    return -1;
  const CEBookParams params = paramsForOutline(entry);
  return e->pageIndexOfAnchor(&params, anchor.c_str());
}

int32_t QVEpubKernel::getPageIndexByAnchor_inOutline(const std::string& anchorLabel,
                                                     const pf::Ref<QVOutline>& outline) {
  if (!outline)
    return 0;
  int32_t page = -1;
  {
    KernelLock lock(*this);
    if (const auto cache = heldLayoutCache()) {
      page = cache->getPageIndexByAnchor_inOutline(anchorLabel, outline->outlineIndex());
    } else if (CEpubInterface* e = epub()) {
      const CEBookParams params = paramsForOutline(*outline);
      page = e->pageIndexOfAnchor(&params, anchorLabel.c_str());
    }
  }
  return page < 0 ? 0 : page;
}

// ---- Taps ----

pf::Ref<QVClickResult> QVEpubKernel::clickOnPage_atPoint(const PageModel& page, pf::Point point) {
  if (!page)
    return nullptr;
  CEpubInterface* e = epub();
  const int32_t number = page->pageNumber();
  const pf::Ref<QVOutline> outline = page->outline();
  const auto params =
      pageParams(number < 0 ? UINT32_MAX : static_cast<uint32_t>(number), outline.get());
  if (e == nullptr || !params)
    return nullptr;
  const pf::Size pixels =
      QVPixelSizeFromPointSize(static_cast<float>(point.x), static_cast<float>(point.y));
  __ClickInfo info;
  if (e->clickOnPage(&*params, pixels.width, pixels.height, &info) != 1) {
    pf::logDebug(kLog, "未点击到组件!");
    return nullptr;
  }

  auto result = pf::make<QVClickResult>();
  result->setType(static_cast<uint32_t>(info.type));
  result->setAType(static_cast<uint32_t>(info.linkKind));
  result->setHref(pf::sanitizeUtf8(info.href));
  result->setTagId(pf::sanitizeUtf8(info.fragment));
  if (info.type == QVClickResult::kBodyPicture || info.type == QVClickResult::kFootnote) {
    result->setText(withLineBreaks(utf8OfUtf16(info.text)));
  } else {
    result->setText(std::string());
  }
  result->setImgSrc(pf::sanitizeUtf8(info.imageSrc));
  const double scale = QVScreenScale();
  result->setBounds(pf::makeRect(info.box.left / scale, info.box.top / scale,
                                 (info.box.right - info.box.left) / scale,
                                 (info.box.bottom - info.box.top) / scale));
  if (!info.imageSrc.empty()) {
    const pf::Ref<pf::gfx::Image> image = pictureOfBook(e, info.imageSrc, scale);
    if (image)
      result->images().push_back(std::move(image));
  }
  return result;
}
