#include "reader/screen/qv_reader_book_handler.h"

#include <filesystem>
#include <system_error>

#include "foundation/qv_sandbox.h"
#include "kernel/qv_book_layout_cache.h"
#include "kernel/qv_txt_chapter_cache_manager.h"
#include "app/screens/qv_navigation.h"
#include "platform/system/file_manager.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/ui/navigation_controller.h"

namespace {

// Book ids and preset names come from the server and the shelf database; a
// name that is not one plain file name could reach outside the books'
// folder, so it names no file at all.
bool isPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

std::string joined(const std::string& folder, const std::string& name) {
  if (folder.empty() || !isPlainFileName(name)) return {};
  return folder + "/" + name;
}

void openNow(const pf::Ref<QVEBook>& ebook, const pf::Ref<pf::ui::NavigationController>& navigation,
             const QVReaderBookHandler::DismissHandler& dismissHandler, int from) {
  auto book = QVReadBook::readBookWithEBook(ebook);
  if (!book) return;
  book->setBookId(ebook->bookId());
  book->setFilePath(pf::String(QVReaderBookHandler::filePathForBook(*ebook)));

  // The router's blocks take no argument, so they reach the screen they
  // show through this slot, filled once the router has made it. Weak: the
  // screen keeps the blocks.
  auto slot = std::make_shared<pf::Weak<pf::ui::ViewController>>();
  QVReaderOpener::Block show = [navigation, slot] {
    if (auto screen = slot->lock()) navigation->presentViewController_animated_completion(screen, true, nullptr);
  };
  QVReaderOpener::Block hide = [slot, dismissHandler] {
    if (auto screen = slot->lock()) screen->dismissViewControllerAnimated_completion(true, nullptr);
    if (dismissHandler) dismissHandler();
  };
  auto screen = QVNavigation::openReaderWithReadBook_showBlock_hideBlock_from(book, show, hide, from);
  if (!screen) return;
  *slot = screen;
  show();
}

}  // namespace

void QVReaderBookHandler::openBookWithEBook_viewController_dismissHandler_from(
    const pf::Ref<QVEBook>& book, const pf::Ref<pf::ui::ViewController>& viewController,
    DismissHandler dismissHandler, int from) {
  pf::DispatchQueue::main()->after(kOpeningDelay, [book, viewController, dismissHandler, from] {
    auto navigation = std::dynamic_pointer_cast<pf::ui::NavigationController>(viewController);
    if (!navigation || !book) return;
    openNow(book, navigation, dismissHandler, from);
  });
}

bool QVReaderBookHandler::scanDir(const std::string& path) {
  std::error_code error;
  std::filesystem::directory_iterator it(path, error);
  if (error || it == std::filesystem::directory_iterator()) return false;
  return it->is_directory(error) && !error;
}

std::string QVReaderBookHandler::filePathForBook(const QVEBook& book) {
  const std::string bookId = book.bookId().utf8();
  if (book.importType() == QVEBook::kImportTypePreset) {
    const std::string name = book.importPath().isEmpty() ? bookId : book.importPath().utf8();
    return joined(QVSandbox::qvCorporationBooksDirectory(), name);
  }
  if (book.imported() == 1) {
    if (book.importType() == QVEBook::kImportTypeTxt) {
      return joined(QVSandbox::importedTxtBooksDirectory(), bookId);
    }
    if (book.importType() == QVEBook::kImportTypePdf) {
      return joined(QVSandbox::importedPDFBooksDirectory(), bookId);
    }
    return {};
  }
  if (!isPlainFileName(bookId)) return {};
  const std::string store = QVSandbox::qvCorporationBooksDirectory();
  const std::string epub = joined(store, bookId + ".epub");
  if (pf::FileManager::fileExists(epub)) return epub;
  const std::string folder = joined(store, bookId);
  return scanDir(folder) ? folder : epub;
}

namespace {

namespace fs = std::filesystem;

bool sameFileContentsByLook(const fs::path& a, const fs::path& b) {
  std::error_code e1, e2, e3, e4;
  const auto sizeA = fs::file_size(a, e1);
  const auto sizeB = fs::file_size(b, e2);
  const auto timeA = fs::last_write_time(a, e3);
  const auto timeB = fs::last_write_time(b, e4);
  return !e1 && !e2 && !e3 && !e4 && sizeA == sizeB && timeA == timeB;
}

// What pagination and the chapter list keep for a book file, found by the
// digest of its bytes.
void removeCachesOfBookFile(const std::string& path) {
  QVTxtChapterCacheManager::removeCachedChapterListForFile(path);
  const auto digest = QVBookLayoutCache::MD5StringWithFileURL(path);
  const auto folder = QVBookLayoutCache::cachesFolder();
  if (!digest || !folder) return;
  std::error_code error;
  for (fs::directory_iterator it(*folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(*digest + "-", 0) == 0) pf::FileManager::removeItem(it->path().string());
  }
}

}  // namespace

bool QVReaderBookHandler::placeCopyOfBookFile(const std::string& source, const std::string& copy,
                                              pf::Error* error) {
  auto fail = [&](const std::string& message) {
    if (error) *error = pf::Error{"QVReaderBookHandler", -1, message};
    return false;
  };
  std::error_code code;
  const bool isFile = fs::is_regular_file(source, code);
  if (!fs::exists(copy, code)) {
    pf::Error copyError;
    if (!pf::FileManager::copyItem(source, copy, &copyError)) {
      if (error) *error = copyError;
      return false;
    }
    // The copy keeps the time of its source: that is how a later opening
    // tells an updated book from the same one.
    if (isFile) fs::last_write_time(copy, fs::last_write_time(source, code), code);
    return true;
  }
  if (!isFile || sameFileContentsByLook(source, copy)) return true;

  // Written beside the old copy and moved over it, so that a failure half
  // way leaves the old book readable.
  const std::string fresh = copy + ".new";
  fs::remove(fresh, code);
  if (!fs::copy_file(source, fresh, fs::copy_options::overwrite_existing, code)) {
    fs::remove(fresh, code);
    return fail("the changed book could not be copied: " + code.message());
  }
  fs::last_write_time(fresh, fs::last_write_time(source, code), code);
  removeCachesOfBookFile(copy);
  fs::rename(fresh, copy, code);
  if (code) {
    fs::remove(fresh, code);
    return fail("the changed book could not replace its copy");
  }
  return true;
}
