/*
 * Draws the first page of an imported PDF as a PNG in a disk cache and shows it in an image view.
 * A view first looks for the cached file; on a miss it shows the placeholder and queues a render,
 * which writes the file and then calls back on the main thread, where the view's request reads it
 * in. The path built from book name and size is all that links writer and reader, so both must get
 * it from the same function.
 */
#include "reader/pdf/qv_pdf_cover.h"

#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "foundation/qv_sandbox.h"
#include "platform/core/format.h"
#include "platform/core/logger.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/system/screen.h"

namespace fs = std::filesystem;
using pf::Ref;

namespace {

constexpr const char* kLog = "reader";

double screenScale() {
  auto screen = pf::Screen::mainScreen();
  // Falls back to 1 without a usable screen, so pixel sizes never come out as zero.
  return screen && screen->scale() > 0 ? screen->scale() : 1.0;
}

// Names are joined to folder paths, so one with a slash, or "." or "..", would lead to another
// place than a file in that folder.
bool isPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

Ref<pf::gfx::Image> loadCover(const std::string& path) {
  if (path.empty()) return nullptr;
  // With an error code a failed lookup does not throw; it just counts as no cover.
  std::error_code ec;
  if (!fs::exists(path, ec)) return nullptr;
  return pf::gfx::Image::imageWithContentsOfFile(path, screenScale());
}

}  // namespace

// ---------------------------------------------------------------------------
// File names

std::string QVPDFCoverCacheManager::cacheImageNameForImportPDFBookName_imageSize(const std::string& bookName,
                                                                                  pf::Size size) {
  if (!isPlainFileName(bookName)) return "";
  return pf::format("%@-%@.png", bookName, pf::describe(size));
}

std::string QVPDFCoverCacheManager::cachePathForImportPDFBookName_imageSize(const std::string& bookName,
                                                                            pf::Size size) {
  const std::string name = cacheImageNameForImportPDFBookName_imageSize(bookName, size);
  if (name.empty()) return "";
  return (fs::path(QVSandbox::pdfCoverCachePath()) / name).string();
}

void QVPDFCoverCacheManager::removeCachedImagesForBookName(const std::string& bookName) {
  if (!isPlainFileName(bookName)) return;
  // The size follows the name as "-{": "a.pdf" must not take "a.pdf.bak"'s
  // covers with it.
  const std::string prefix = bookName + "-{";
  std::error_code ec;
  for (fs::directory_iterator it(QVSandbox::pdfCoverCachePath(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) == 0) {
      // A separate code, so that one file that cannot be deleted does not end the walk through the
      // folder.
      std::error_code ignored;
      fs::remove(it->path(), ignored);
    }
  }
}

// ---------------------------------------------------------------------------
// One render

void QVPDFCoverOperation::main() {
  auto manager = QVPDFCoverManager::defaultManager();
  auto kernel = manager->pdfKernel();
  const std::string coverPath =
      QVPDFCoverCacheManager::cachePathForImportPDFBookName_imageSize(bookName_, imageSize_);
  // The path is empty for a name that is not a plain file name, so this also has to come before
  // the name is joined to the books folder.
  if (!kernel || coverPath.empty()) return;
  const std::string filePath = (fs::path(QVSandbox::importedPDFBooksDirectory()) / bookName_).string();
  if (!kernel->loadDocumentWithFilePath(filePath)) {
    // Locked, missing or damaged: no cover, and the view keeps its placeholder.
    pf::logInfo(kLog, "no cover for %@: the file does not open", bookName_);
    return;
  }
  std::error_code ec;
  fs::create_directories(fs::path(coverPath).parent_path(), ec);
  const double scale = screenScale();
  auto image = kernel->imageOfPageNumber_withSize_atScale(
      0, pf::Size{imageSize_.width * scale, imageSize_.height * scale}, 1.0f);
  if (!image || !image->writePNGToFile(coverPath)) {
    pf::logWarning(kLog, "the cover of %@ could not be drawn or written", bookName_);
    return;
  }
  // The strong reference keeps the operation alive during the callback. The call blocks the queue
  // until the main thread has run it, so the main thread must never wait for this queue.
  auto self = this->self<QVPDFCoverOperation>();
  pf::DispatchQueue::main()->sync([self] { self->fetchImageCoverDidFinish(); });
}

void QVPDFCoverOperation::fetchImageCoverDidFinish() {
  // If the delegate has gone, nothing is told, but the file stays in the cache for the next
  // request.
  if (auto d = delegate_.lock()) d->operationDidFinishWithBookName_imageSize(bookName_, imageSize_);
}

// ---------------------------------------------------------------------------
// The manager

Ref<QVPDFCoverManager> QVPDFCoverManager::defaultManager() {
  static std::once_flag once;
  static Ref<QVPDFCoverManager> manager;
  std::call_once(once, [] { manager = pf::make<QVPDFCoverManager>(&QVPDFCoverManager::init); });
  return manager;
}

bool QVPDFCoverManager::init() {
  if (!pf::Object::init()) return false;
  queue_ = pf::make<pf::OperationQueue>();
  // One at a time, because each render loads its document into the one shared kernel; two at once
  // could draw a page of the wrong book.
  queue_->setMaxConcurrentOperationCount(1);
  pdfKernel_ = pf::make<QVPdfKernel>(&QVPdfKernel::init);
  return true;
}

void QVPDFCoverManager::fetchPDFCoverImageWithBookName_imageSize(const std::string& bookName, pf::Size size) {
  auto operation = pf::make<QVPDFCoverOperation>();
  operation->setBookName(bookName);
  operation->setImageSize(size);
  operation->setDelegate(delegate_);
  queue_->addOperation(operation);
}

// ---------------------------------------------------------------------------
// Image views

namespace {

// What an image view asked for, standing in for the view as the renders'
// delegate.
class CoverRequest : public pf::Object, public QVPdfCoverOparationProtocol {
 public:
  std::string className() const override { return "QVPDFCoverRequest"; }
  // Weak, so a render still in the queue does not keep its view alive.
  pf::Weak<pf::ui::ImageView> view;
  std::string bookName;
  void operationDidFinishWithBookName_imageSize(const std::string& name, pf::Size size) override {
    auto v = view.lock();
    // A view may have moved on to another book while the render ran: if it asked for a.pdf and
    // then b.pdf, the late a.pdf is ignored.
    if (!v || name != bookName) return;
    if (auto image = loadCover(QVPDFCoverCacheManager::cachePathForImportPDFBookName_imageSize(name, size))) {
      v->setImage(image);
    }
  }
};

// Holds the strong references to the requests, which the manager is given only weakly. There is no
// lock, so use it from the main thread, where the finished renders also arrive.
std::unordered_map<const pf::ui::ImageView*, Ref<CoverRequest>>& requests() {
  static std::unordered_map<const pf::ui::ImageView*, Ref<CoverRequest>> map;
  return map;
}

Ref<CoverRequest> requestFor(pf::ui::ImageView& view) {
  auto& map = requests();
  for (auto it = map.begin(); it != map.end();) {
    // Dead views are swept out first, as a new view can get the address of an old one and would
    // otherwise inherit its request.
    it = it->second->view.expired() ? map.erase(it) : std::next(it);
  }
  auto& slot = map[&view];
  if (!slot) {
    slot = pf::make<CoverRequest>();
    slot->view = view.self<pf::ui::ImageView>();
  }
  return slot;
}

}  // namespace

namespace UIImageView_PDFCover {

void setImageWithPDFBookName_imageSize_placeHolderImage(pf::ui::ImageView& view, const std::string& bookName,
                                                        pf::Size size, const Ref<pf::gfx::Image>& placeholder) {
  if (bookName.empty()) {
    view.setImage(placeholder);
    return;
  }
  auto request = requestFor(view);
  // Recorded before the cache is tried, so that even a hit makes the view ignore an earlier render
  // of another book.
  request->bookName = bookName;
  if (auto image = loadCover(QVPDFCoverCacheManager::cachePathForImportPDFBookName_imageSize(bookName, size))) {
    view.setImage(image);
    return;
  }
  // Stays until the render reports back, or for good if the book yields no cover.
  view.setImage(placeholder);
  auto manager = QVPDFCoverManager::defaultManager();
  // The manager has one delegate slot for all views, so it must be set right before each fetch.
  manager->setDelegate(pf::Weak<QVPdfCoverOparationProtocol>(request));
  manager->fetchPDFCoverImageWithBookName_imageSize(bookName, size);
}

std::string bookNameOf(const pf::ui::ImageView& view) {
  auto it = requests().find(&view);
  // An expired entry may belong to an earlier view at the same address, so it counts as having no
  // name.
  return it != requests().end() && !it->second->view.expired() ? it->second->bookName : std::string();
}

}  // namespace UIImageView_PDFCover
