#include "kernel/qv_pdf_kernel.h"

#include <climits>
#include <cmath>
#include <mutex>
#include <vector>

#include "engine/render/font_locator.h"
#include "kernel/qv_point_pixel.h"
#include "kernel/qv_resources.h"
#include "platform/core/data.h"
#include "platform/core/logger.h"
#include "platform/system/file_manager.h"
#include "platform/system/screen.h"

namespace {

constexpr const char* kLog = "pdfkernel";

struct ClassSettings {
  std::mutex mutex;  // leaf; guards the field below
  std::optional<std::string> resourcePath;
};

ClassSettings& settings() {
  static ClassSettings* s = new ClassSettings();  // lives for the whole run
  return *s;
}

// A non-negative finite value truncated to an unsigned 32-bit number; false
// when it does not fit (a cast would be undefined there).
bool truncateToUnsigned(double value, uint32_t* out) {
  if (!(value >= 0) || !(value < 4294967296.0))
    return false;
  *out = static_cast<uint32_t>(value);
  return true;
}

// The layer numbers pages with an int; a page past that range is simply one
// that does not exist.
int layerPageNumber(uint32_t pageNumber) {
  return pageNumber > static_cast<uint32_t>(INT_MAX) ? -1 : static_cast<int>(pageNumber);
}

}  // namespace

// ---- Class settings ----

void QVPdfKernel::setResourcePath(std::string path) {
  ClassSettings& s = settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.resourcePath = std::move(path);
}

std::string QVPdfKernel::resourcePath() {
  ClassSettings& s = settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.resourcePath)
    s.resourcePath = qvResourcesFolder();
  return *s.resourcePath;
}

const QVPdfKernel::CjkFaces& QVPdfKernel::systemCjkFaces() {
  static const CjkFaces* faces = [] {
    // Each collection file holds the scripts in this order.
    struct Script {
      const char* suffix;
      int index;
    };
    // By collection: CNS, GB, Japan, Korea.
    constexpr Script kScripts[4] = {{"TC", 3}, {"SC", 2}, {"JP", 0}, {"KR", 1}};
    constexpr const char* kStyles[2] = {"Noto Sans CJK ", "Noto Serif CJK "};
    // Debian's files, looked for first: each fontconfig look-up loads its
    // whole configuration again, eight of them for the faces of one page,
    // and where the package is installed fontconfig names these same files.
    constexpr const char* kKnownFiles[2] = {
        "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
        "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc"};
    auto* found = new CjkFaces();
    for (int serif = 0; serif < 2; ++serif) {
      const bool known = pf::FileManager::fileExists(kKnownFiles[serif]);
      for (int ordering = 0; ordering < 4; ++ordering) {
        CjkFace& face = (*found)[ordering][serif];
        if (known) {
          face = CjkFace{kKnownFiles[serif], kScripts[ordering].index};
        } else if (const auto located =
                       qvFindFontFamily(std::string(kStyles[serif]) + kScripts[ordering].suffix)) {
          face = CjkFace{located->file, located->index};
        }
      }
    }
    return found;
  }();
  return *faces;
}

// Runs inside a draw, under the kernel mutex, the first time a page asks for
// a CJK font its file does not embed.
void QVPdfKernel::provideSystemCjkFaces(pdf_context_s* pdf) {
  const CjkFaces& faces = systemCjkFaces();
  for (int ordering = 0; ordering < 4; ++ordering) {
    for (int serif = 0; serif < 2; ++serif) {
      const CjkFace& face = faces[ordering][serif];
      if (!face.file.empty())
        pdfApiSetCjkFont(pdf, ordering, serif, face.file.c_str(), face.index);
    }
  }
}

void QVPdfKernel::registerWithKernelFactory() {
  registerKernelClass(DocumentKind::Pdf, makeKernel<QVPdfKernel>);
}

pf::Error QVPdfKernel::noContextError(std::string message) {
  return pf::Error{kErrorDomain, kErrorNoContext, std::move(message)};
}

// ---- Creation ----

bool QVPdfKernel::makeContext(pdf_context_s* pdf) {
  return pdf_init(pdf, kResourceStoreBytes) != nullptr;
}

bool QVPdfKernel::init() {
  if (!QVKernel::init())
    return false;
  {
    KernelLock lock(*this);
    if (hasContext_.exchange(false))
      pdfApiDestroy(&pdf_);
    hasContext_.store(makeContext(&pdf_));
  }
  if (!hasContext_.load()) {
    const pf::Error error = noContextError("no PDF context");
    pf::logError(kLog, "PDF 上下文初始化失败!");
    pf::logError(kLog, "%@ %d: %@", error.domain, error.code, error.message);
    return false;
  }
  // Nothing else can reach this kernel yet, so the hand-over needs no lock.
  const std::string folder = resourcePath();
  if (folder.empty()) {
    pf::logWarning(kLog, "no resource folder; PDF fonts fall back to the built-in ones");
  } else {
    pdfApiSetResourcePaths(&pdf_, folder.c_str(), folder.c_str());
  }
  pdfApiSetCjkFontProvider(&pdf_, &QVPdfKernel::provideSystemCjkFaces);
  pf::logInfo(kLog, "Resource path :%@", folder);
  pf::logInfo(kLog, "Load PDF file finished!");
  return true;
}

QVPdfKernel::~QVPdfKernel() {
  KernelLock lock(*this);
  if (hasContext_.exchange(false))
    pdfApiDestroy(&pdf_);  // closes the document first
}

// ---- Loading ----

bool QVPdfKernel::loadDocumentWithFilePath(const std::string& path) {
  if (!path.empty() && path == documentPath()) {
    // Only a document that actually opened counts as loaded: after a failed
    // open the path is still kept, and answering yes for it again would hand
    // the screen a book with no pages as if it had opened.
    KernelLock lock(*this);
    if (hasContext_.load() && pdf_.opened)
      return true;
  }
  unloadDocument();
  return openDocument(path, nullptr, kCachedPages);
}

bool QVPdfKernel::openDocument(const std::string& path, const char* password, int cachedPages) {
  if (path.empty()) {
    pf::logWarning(kLog, "路径为空!");
    pf::logWarning(kLog, "path :[%@]", path);
    return false;
  }
  bool isDirectory = false;
  if (!pf::FileManager::fileExists(path, &isDirectory)) {
    pf::logWarning(kLog, "文件不存在!");
    pf::logWarning(kLog, "path :[%@]", path);
    return false;
  }
  if (isDirectory) {
    pf::logWarning(kLog, "该路径是文件夹!");
    pf::logWarning(kLog, "path :[%@]", path);
    return false;
  }

  KernelLock lock(*this);
  setDocumentPath(path);
  pf::logInfo(kLog, "文件正常!");
  if (!hasContext_.load()) {
    pf::logError(kLog, "打开 pdf 失败!");
    return false;
  }
  const bool opened = pdfApiOpen(&pdf_, path.c_str(), password, cachedPages) == 1;
  // Asked here, once: the layer keeps the answer it got at the open, and the
  // screens ask right after a failed load, from the main thread, without the
  // mutex.
  needsPassword_.store(pdfApiNeedsPassword(&pdf_) == 1);
  if (!opened) {
    pf::logWarning(kLog, "打开 pdf 失败!");
    if (needsPassword_.load())
      pf::logWarning(kLog, "%@ is password-protected; such books cannot be opened", path);
    else
      pf::logWarning(kLog, "%@ cannot be opened as a PDF (damaged, not a PDF, or no pages)", path);
    return false;
  }
  const auto pages = static_cast<uint32_t>(pdfApiPageCount(&pdf_));
  setTotalPageNumber(pages);
  pf::logInfo(kLog, "打开 pdf 成功！\n%@", path);
  pf::logInfo(kLog, "总共 :%lu(页)", pages);
  return true;
}

void QVPdfKernel::unloadDocument() {
  {
    KernelLock lock(*this);
    if (hasContext_.load())
      pdfApiClose(&pdf_);
    needsPassword_.store(false);
  }
  setDocumentPath(std::string());
  setTotalPageNumber(0);
  installOutlines(std::nullopt);
  installChapters(std::nullopt);
}

// ---- Outline ----

std::optional<QVOutlineList> QVPdfKernel::outlinesOfDocument() {
  if (!hasContext_.load())
    return std::nullopt;  // the missing-context error is not passed on from here
  std::vector<pdf_outline_entry_s> entries;
  {
    KernelLock lock(*this);
    if (pdfApiHasOutline(&pdf_) == 1) {
      pdfApiOutline(&pdf_, 2, &entries);
      pf::logDebug(kLog, "outline Num :%d", static_cast<int>(entries.size()));
    }
  }
  QVOutlineList list;
  list.reserve(entries.size());
  std::string text;
  for (size_t i = 0; i < entries.size(); ++i) {
    const pdf_outline_entry_s& e = entries[i];
    auto outline = pf::make<QVOutline>();
    outline->setPageNumber(static_cast<uint32_t>(e.page));
    outline->setOrderIndex(static_cast<uint32_t>(i));
    outline->setOutlineIndex(static_cast<uint32_t>(i));
    outline->setText(e.title);
    outline->setLevel(static_cast<uint32_t>(e.level));
    // -1 (no listed ancestor) reads as 0xFFFFFFFF in the unsigned field.
    outline->setParentIndex(static_cast<uint32_t>(e.parent));
    text += outline->description();
    text += '\n';
    list.push_back(std::move(outline));
  }
  pf::logDebug(kLog, "outlines :\n%@", text);
  return list;
}

uint32_t QVPdfKernel::outlineIdWhichContainsPageNumber(uint32_t pageNumber) {
  const QVOutlineList list = outlines();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if ((*it)->pageNumber() <= pageNumber)
      return (*it)->orderIndex();
  }
  return kNotFound;
}

// ---- Fitting ----

std::optional<pf::Size> QVPdfKernel::fitPageSize(int pageWidth, int pageHeight,
                                                 double targetWidth, double targetHeight,
                                                 float scale) {
  uint32_t targetW = 0;
  uint32_t targetH = 0;
  if (pageWidth <= 0 || pageHeight <= 0 || !truncateToUnsigned(targetWidth, &targetW) ||
      !truncateToUnsigned(targetHeight, &targetH) || targetW == 0 || targetH == 0 ||
      !(scale > 0) || !std::isfinite(scale)) {
    return std::nullopt;
  }
  // The precisions are the screens' own: the page's proportions in single
  // precision against the target's computed in double and rounded to single,
  // so a page exactly as proportioned as the target is fitted by width.
  const float pageRatio = static_cast<float>(pageWidth) / static_cast<float>(pageHeight);
  const auto targetRatio =
      static_cast<float>(static_cast<double>(targetW) / static_cast<double>(targetH));
  uint32_t width = 0;
  uint32_t height = 0;
  if (pageRatio < targetRatio) {
    height = targetH;
    if (!truncateToUnsigned(static_cast<float>(targetH) * pageRatio, &width))
      return std::nullopt;
  } else {
    width = targetW;
    const float product = static_cast<float>(pageHeight) * static_cast<float>(targetW);
    if (!truncateToUnsigned(static_cast<double>(product) / pageWidth, &height))
      return std::nullopt;
  }
  if (!truncateToUnsigned(static_cast<float>(width) * scale, &width) ||
      !truncateToUnsigned(static_cast<float>(height) * scale, &height)) {
    return std::nullopt;
  }
  // Anything the layer would refuse is refused here, before a buffer is
  // sized from it.
  if (width == 0 || height == 0 || width > static_cast<uint32_t>(kPdfMaxDrawSide) ||
      height > static_cast<uint32_t>(kPdfMaxDrawSide) ||
      static_cast<int64_t>(width) * height > kPdfMaxDrawPixels) {
    return std::nullopt;
  }
  return pf::Size{static_cast<double>(width), static_cast<double>(height)};
}

pf::Size QVPdfKernel::fitPageNumber_withSize_atScale_error(uint32_t pageNumber, pf::Size size,
                                                           float scale, pf::Error* error) {
  if (!hasContext_.load()) {
    if (error != nullptr)
      *error = noContextError("内核使用错误: _pdfCtx 未创建");
    return pf::Size{};
  }
  pf::logDebug(kLog, "%s", "-[QVPdfKernel fitPageNumber:withSize:atScale:error:]");
  int pageWidth = 0;
  int pageHeight = 0;
  {
    KernelLock lock(*this);
    pdfApiSelectPage(&pdf_, layerPageNumber(pageNumber));
    pageWidth = pdfApiPageWidth(&pdf_);
    pageHeight = pdfApiPageHeight(&pdf_);
  }
  const auto fitted = fitPageSize(pageWidth, pageHeight, size.width, size.height, scale);
  if (!fitted) {
    pf::logWarning(kLog, "page %lu (%d x %d) does not fit into %@ x %@ at scale %f", pageNumber,
                   pageWidth, pageHeight, size.width, size.height, scale);
    return pf::Size{};
  }
  return *fitted;
}

// ---- Page images ----

pf::Ref<pf::gfx::Image> QVPdfKernel::imageOfPageNumber_withSize_atScale(uint32_t pageNumber,
                                                                        pf::Size size,
                                                                        float scale) {
  if (!hasContext_.load())
    return nullptr;
  std::vector<uint8_t> pixels;
  int width = 0;
  int height = 0;
  int pageWidth = 0;
  int pageHeight = 0;
  {
    KernelLock lock(*this);
    pdfApiSelectPage(&pdf_, layerPageNumber(pageNumber));
    pageWidth = pdfApiPageWidth(&pdf_);
    pageHeight = pdfApiPageHeight(&pdf_);
    const auto fitted = fitPageSize(pageWidth, pageHeight, size.width, size.height, scale);
    if (!fitted) {
      pf::logWarning(kLog, "page %lu (%d x %d) does not fit into %@ x %@ at scale %f; no image",
                     pageNumber, pageWidth, pageHeight, size.width, size.height, scale);
      return nullptr;
    }
    width = static_cast<int>(fitted->width);
    height = static_cast<int>(fitted->height);
    pf::logDebug(kLog, "number :%lu, pch_w :%d, pch_h :%d, ratePch :%f", pageNumber, width,
                 height, static_cast<double>(width) / height);
    pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    const int result = pdfApiDrawPage(&pdf_, width, height, 0, 0, width, height, pixels.data());
    lastDrawResult_.store(result);
    pf::logDebug(kLog, "errocode :%ld", static_cast<long>(result));
  }
  pf::logDebug(kLog, "drawPage OK! page number :%lu, scale :%f.", pageNumber, scale);
  pf::logDebug(kLog, "page size :(%ld, %ld)", static_cast<long>(pageWidth),
               static_cast<long>(pageHeight));
  auto image = QVImageFromRGBXData(pf::Data(std::move(pixels)), static_cast<float>(width),
                                   static_cast<float>(height));
  if (image) {
    pf::logDebug(kLog, "img :%d x %d pixels, size :%@ x %@", image->pixelWidth(),
                 image->pixelHeight(), image->size().width, image->size().height);
  }
  return image;
}

pf::Ref<pf::gfx::Image> QVPdfKernel::imageOfPageNumber(uint32_t pageNumber) {
  const auto screen = pf::Screen::mainScreen();
  if (!screen) {
    pf::logWarning(kLog, "no main screen to size page %lu for", pageNumber);
    return nullptr;
  }
  const pf::Rect bounds = screen->bounds();
  const pf::Size pixels{bounds.size.width * screen->scale(), bounds.size.height * screen->scale()};
  return imageOfPageNumber_withSize_atScale(pageNumber, pixels, 1.0f);
}

pf::Ref<pf::gfx::Image> QVPdfKernel::imageOfPageNumber_inChapterNumber(uint32_t pageNumber,
                                                                       uint32_t) {
  return imageOfPageNumber(pageNumber);
}

void QVPdfKernel::cancel() {
  // No kernel mutex: the draw to be stopped holds it for as long as it runs.
  // The layer's cancel only stores the abort flag atomically, so it is safe
  // beside the draw.
  if (hasContext_.load())
    pdfApiCancel(&pdf_);
}
