#include "kernel/qv_txt_kernel.h"

#include <sys/stat.h>

#include <limits>

#include "engine/formats/chapter.h"
#include "engine/interface/engine_interface.h"
#include "kernel/qv_book_layout_cache.h"
#include "kernel/qv_parser_operation.h"
#include "kernel/qv_txt_chapter_cache_manager.h"
#include "platform/core/logger.h"
#include "platform/core/path.h"
#include "platform/core/pf_string.h"
#include "platform/system/file_manager.h"

namespace {

constexpr const char* kLog = "kernel.txt";

int32_t asEngineByte(uint32_t byte) {
  return byte > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())
             ? -1
             : static_cast<int32_t>(byte);
}

uint32_t asOutlineByte(int32_t byte) {
  return byte < 0 ? 0u : static_cast<uint32_t>(byte);
}

}  // namespace

void QVTxtKernel::registerWithKernelFactory() {
  registerKernelClass(DocumentKind::Txt, makeKernel<QVTxtKernel>);
}

std::string QVTxtKernel::_errorMessageByLayoutReKind(int32_t kind) {
  switch (kind) {
    case LayoutReSuccess:
      return "文件解析成功!";
    case LayoutReParseError:
      return "解析错误!";
    case LayoutReDecodeError:
      return "解码错误!";
    case LayoutReFileReadError:
      return "文件读取错误!";
    case LayoutReFileError:
      return "文件错误!";
    default:
      return "未知 LayoutReKind 类型值!";
  }
}

CTxtInterface* QVTxtKernel::txt() const {
  // Only ever set to the TXT interface.
  return static_cast<CTxtInterface*>(engine());
}

// ---- Content naming ----

void QVTxtKernel::nameContentOfOutline(CEBookParams& params, const QVOutline* outline) const {
  params.path = documentPath();
  params.startByte = outline != nullptr ? asEngineByte(outline->startByte()) : -1;
  params.endByte = outline != nullptr ? asEngineByte(outline->endByte()) : -1;
  params.key.clear();
  params.ComputeKey();
}

CEBookParams QVTxtKernel::paramsForOutline(const QVOutline& outline) const {
  CEBookParams params(documentPath().c_str(), bookType());
  nameContentOfOutline(params, &outline);
  return params;
}

std::string QVTxtKernel::layoutFileNameOfOutline(const QVOutline&) const {
  return pf::path::lastComponent(documentPath());
}

// ---- Loading ----

bool QVTxtKernel::loadDocumentWithFilePath(const std::string& path) {
  if (!path.empty() && path == documentPath())
    return true;
  reload_.store(true);
  {
    std::lock_guard<std::mutex> lock(openingMutex_);
    openingOutline_ = nullptr;
  }
  setDocumentPath(path);
  resetBookParams(path, EBookTypeTxt);
  forgetLists();
  if (engine() == nullptr) {
    setEngine(CTxtInterface::instance());
    // Readers another book left behind were laid out for its style.
    KernelLock lock(*this);
    engine()->resetLayout();
  }
  claimEngine();
  setPageStyle(defaulPpageStyle());
  syncPageStyleSettingToKernel();
  const CEBookParams params(path.c_str(), EBookTypeTxt);
  const int32_t detected = txt()->loadDocument(&params);
  if (detected != 0)
    pf::logWarning(kLog, "cannot tell the encoding of %@", path);
  giveSegmenterItsDictionary();
  return detected == 0;
}

// ---- Table of contents ----

QVOutlineList QVTxtKernel::outlinesOfEngineChapters(const std::vector<qv_shared_ptr<CChapter>>& list) {
  QVOutlineList outlines;
  outlines.reserve(list.size());
  std::string previous;
  bool hasPrevious = false;
  for (size_t i = 0; i < list.size(); ++i) {
    const CChapter* chapter = list[i].get();
    if (chapter == nullptr)
      continue;
    auto entry = pf::make<QVOutline>();
    std::string title;
    const DynamicArray<unsigned short>& units = chapter->title();
    if (units.data != nullptr && units.length > 0) {
      title = pf::String::fromUtf16(reinterpret_cast<const char16_t*>(units.data),
                                    static_cast<size_t>(units.length))
                  .utf8();
    }
    const auto position = static_cast<uint32_t>(outlines.size());
    entry->setStartByte(asOutlineByte(chapter->startByte()));
    entry->setEndByte(asOutlineByte(chapter->endByte()));
    entry->setOrderIndex(position);
    entry->setOutlineIndex(position);
    entry->setStartPageCount(0);
    // Two chapters in a row with one title would read alike in the
    // catalogue; the second is told apart (and the third compared with it).
    if (!title.empty() && hasPrevious && title == previous)
      title += pf::format("(%d)", 1);
    previous = title;
    hasPrevious = true;
    entry->setText(title);
    outlines.push_back(std::move(entry));
  }
  return outlines;
}

std::optional<QVOutlineList> QVTxtKernel::outlinesOfDocument() {
  CTxtInterface* e = txt();
  if (e == nullptr)
    return std::nullopt;
  std::vector<qv_shared_ptr<CChapter>> found;
  int32_t kind = LayoutReFileError;
  {
    // Without the kernel mutex: the search keeps nothing in the engine, and
    // the first chapter's page is laid out and drawn meanwhile.
    const std::string path = documentPath();
    const CEBookParams params(path.c_str(), EBookTypeTxt);
    kind = e->chapters(&params, &found);
  }
  if (kind != LayoutReSuccess) {
    pf::logWarning(kLog, "%@", _errorMessageByLayoutReKind(kind));
    pf::logWarning(kLog, "no chapters: %@ cannot be read as text (status %d)", documentPath(),
                   kind);
    return std::nullopt;
  }
  return withOpeningEntry(outlinesOfEngineChapters(found));
}

QVOutlineList QVTxtKernel::withOpeningEntry(QVOutlineList list) {
  // The entry a screen showed before the list was known stays the list's
  // first: its pages keep their entry.
  std::lock_guard<std::mutex> lock(openingMutex_);
  if (!openingOutline_ || list.empty())
    return list;
  const QVOutline& shown = *openingOutline_;
  const QVOutline& first = *list.front();
  if (shown.startByte() == first.startByte() && shown.endByte() == first.endByte() &&
      shown.text() == first.text())
    list.front() = openingOutline_;
  return list;
}

QVOutlineList QVTxtKernel::chaptersOfOutlines(const QVOutlineList& outlines) {
  QVOutlineList chapters;
  for (const auto& entry : outlines) {
    if (entry->text().empty())
      continue;
    entry->setChapterIndex(static_cast<uint32_t>(chapters.size()));
    chapters.push_back(entry);
  }
  return chapters;
}

void QVTxtKernel::setOutlines(QVOutlineList outlines) {
  installOutlines(std::move(outlines));
}

uint32_t QVTxtKernel::totalPageNumber() const {
  if (engine() != nullptr && reload_.exchange(false)) {
    // The lists are the kernel's own state; a const read may still build or
    // total them, as the first read after a load always did.
    auto* self = const_cast<QVTxtKernel*>(this);
    uint32_t sum = 0;
    for (const auto& entry : self->outlines())
      sum += entry->pageCount();
    self->setTotalPageNumber(sum);
  }
  return QVTypesetKernel::totalPageNumber();
}

pf::Ref<QVOutline> QVTxtKernel::layOutFirstChapterAhead() {
  CTxtInterface* e = txt();
  if (e == nullptr)
    return nullptr;
  qv_shared_ptr<CChapter> first(new CChapter());
  {
    const std::string path = documentPath();
    const CEBookParams params(path.c_str(), EBookTypeTxt);
    if (e->firstChapter(&params, first.get()) != LayoutReSuccess)
      return nullptr;
  }
  // Made as the list makes its first entry, title and all.
  QVOutlineList made = outlinesOfEngineChapters({first});
  if (made.empty())
    return nullptr;
  pf::Ref<QVOutline> entry = made.front();
  // Without the kernel mutex: the engine's own lock orders this layout with
  // every other engine call.
  QVParserOperation::operationWithTask_startNow(
      [e, params = paramsForOutline(*entry)](QVParserOperation& task) {
        if (!task.isCancelled())
          e->pageCount(&params, 0);
      },
      true);
  return entry;
}

pf::Ref<QVOutline> QVTxtKernel::openFirstEntry() {
  std::lock_guard<std::mutex> lock(openingMutex_);
  if (!openingOutline_)
    openingOutline_ = layOutFirstChapterAhead();
  return openingOutline_;
}

QVOutlineList QVTxtKernel::outlinesUsingChapterListCache() {
  // The file name is the digest of the whole book: worked out once for both
  // the look-up and the store. The digest of a big book reads as many bytes
  // as finding its chapters does, and with no list stored at all (a first
  // start) no look-up can succeed: then the chapters are found without it,
  // the digest is read in the background meanwhile, and the list is filed
  // under it there too, with no wait on the way to the first page.
  const std::string path = documentPath();
  struct stat info;
  const bool big = ::stat(path.c_str(), &info) == 0 && info.st_size >= kDigestFirstBytes;
  const bool lookUp = (!big || QVBookLayoutCache::knownDigest(path)) &&
                      QVTxtChapterCacheManager::holdsAnyList();
  std::optional<std::string> cachePath;
  if (lookUp) {
    cachePath = QVTxtChapterCacheManager::cachePathForFile(path);
    if (cachePath) {
      if (auto stored = QVTxtChapterCacheManager::chapterListAtPath(*cachePath)) {
        setOutlines(withOpeningEntry(std::move(*stored)));
        return outlines();
      }
    }
  }
  if (!outlinesBuilt())
    openFirstEntry();
  QVOutlineList detected = outlines();
  if (detected.empty())
    return detected;
  // The digest the store needs is read once the chapters are known: read
  // beside the detection, it took a processor and the memory's bandwidth
  // from the pieces of the file being searched, on the way to the first page.
  if (!lookUp && pf::FileManager::isRegularFile(path))
    QVBookLayoutCache::digestInBackground(path);
  // Stored in the background: the first page need not wait for the write.
  // Without a look-up, a list stored meanwhile (the book read through
  // another kernel) is the same list: it is left as it is.
  if (lookUp && cachePath)
    QVTxtChapterCacheManager::cacheChapterListInBackground(detected, *cachePath);
  else if (!lookUp)
    QVTxtChapterCacheManager::cacheChapterListOfBookInBackground(detected, path);
  return detected;
}
