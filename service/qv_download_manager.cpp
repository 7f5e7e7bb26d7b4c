#include "service/qv_download_manager.h"

#include <cctype>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "foundation/qv_global.h"
#include "foundation/qv_sandbox.h"
#include "model/qv_database_manager.h"
#include "platform/core/logger.h"
#include "platform/core/md5.h"
#include "platform/core/path.h"
#include "platform/core/plist.h"
#include "platform/core/singleton.h"
#include "platform/system/file_manager.h"
#include "service/qv_book_file_manager.h"
#include "service/qv_http_client.h"

namespace {

constexpr const char* kLogComponent = "qv.download";
constexpr const char* kSingletonName = "QVDownloadManager.default";

// The receipt of the book in the receipts file at `path`, when it has one.
std::optional<std::string> receiptInFile(const std::string& path, const std::string& bookId) {
  pf::Error error;
  const pf::Value receipts = pf::plist::readFile(path, &error);
  if (receipts.isNil() && error.code != pf::plist::kPlistFileError) {
    // Damaged: kept aside, so that the next purchase writing a new file does
    // not take the earlier receipts with it.
    const auto aside = pf::FileManager::moveAsideDamagedItem(path);
    pf::logError(kLogComponent, "%@ is damaged (%@); kept as %@", path, error.message,
                 aside.value_or("nothing"));
  }
  const pf::Dictionary* byBook = receipts.dictionary();
  if (byBook == nullptr) return std::nullopt;
  const pf::Value receipt = byBook->get(bookId);
  if (receipt.isNil()) return std::nullopt;
  const std::string text = QVHTTPClient::parameterText(receipt);
  if (text.empty()) return std::nullopt;
  return text;
}

pf::Ref<QVEBook> bookOfRequest(const pf::net::Request& request) {
  return request.userInfo().get(QVDownloadManager::kEBookKey).object<QVEBook>();
}

}  // namespace

std::string QVDownloadManager::receiptsFilePath() {
  return QVSandbox::libraryPath() + "/" + kReceiptsFileName;
}

std::string QVDownloadManager::legacyReceiptsFilePath() {
  return QVSandbox::documentPath() + "/" + kReceiptsFileName;
}

std::string QVDownloadManager::receiptsFilePathForAccount(const std::string& userId) {
  if (userId.empty()) return receiptsFilePath();
  // The userId comes from the server: anything but a short plain name is
  // written as hex, so it can never leave the folder or clash with a file.
  bool plain = userId.size() <= 64;
  for (const char c : userId) plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_');
  // A long one is named by its digest, so the file name stays within what a
  // file system takes.
  const pf::Data bytes = pf::Data::fromString(userId);
  std::string name = plain ? "a-" + userId : userId.size() <= 64 ? "h-" + bytes.hexString() : "m-" + pf::md5Hex(bytes);
  return QVSandbox::libraryPath() + "/IAP." + name + ".plist";
}

std::string QVDownloadManager::receiptsAccount() {
  if (!QVGlobal::isLogin()) return std::string();
  return QVGlobal::getUserId().value_or("");
}

std::optional<std::string> QVDownloadManager::receiptForBook(const std::string& bookId) {
  const std::string account = receiptsAccount();
  if (!account.empty()) {
    if (auto receipt = receiptInFile(receiptsFilePathForAccount(account), bookId)) return receipt;
  }
  if (auto receipt = receiptInFile(receiptsFilePath(), bookId)) return receipt;
  return receiptInFile(legacyReceiptsFilePath(), bookId);
}

pf::Ref<QVDownloadManager> QVDownloadManager::defaultManager() {
  return pf::Singleton::shared<QVDownloadManager>(kSingletonName,
                                                  [] { return pf::make<QVDownloadManager>(); });
}

bool QVDownloadManager::init() {
  queue_ = pf::make<pf::net::NetworkQueue>();
  queue_->setMaxConcurrentOperationCount(kMaxConcurrentDownloads);
  return true;
}

void QVDownloadManager::startDwonloadBookWithBook_delegate(
    const pf::Ref<QVEBook>& book, const pf::Ref<QVDownloadHandler>& handler) {
  std::lock_guard guard(lock_);
  if (!book || !handler) return;
  const std::string bookId = book->bookId().utf8();
  if (!QVBookFileManager::isPlainFileName(bookId)) {
    pf::logWarning(kLogComponent, "refusing to download a book with the id %@", bookId);
    return;
  }
  // Two transfers of one book would write one partial file: a request of
  // the book still waiting or running stops first, without a word (its
  // handler is replaced below). Requests go to the transport in order, so
  // the stopped one has let go of its file before the new one opens it.
  cancelRequestsOfBook(bookId);
  handler->setDownloadBook(book);
  handlerDict_.set(bookId, pf::Value(handler));

  if (book->_id() == 0) {
    // A record made afresh for a book already on the shelf (a second start
    // from another screen) takes the row it has rather than a second one.
    const pf::ClassInfo* cls = pf::classOf(*book);
    auto row = cls != nullptr ? std::dynamic_pointer_cast<QVEBook>(
                                    QVDatabaseManager::defaultManager()
                                        ->getModelWithModelClass_productId(*cls, bookId))
                              : nullptr;
    if (row && row->_id() != 0) {
      book->set_id(row->_id());
    } else {
      const std::string desc = book->desc().utf8();
      if (desc == "null" || desc == "(null)") book->setDesc(pf::String());
      handler->insertEBookWhenStartedDownload(book);
      QVDownloadHooks::postAddEbookToShelf(book);
    }
  }
  // The bytes another kind of request left (a sample's, before the bought
  // book) are not this book's.
  QVBookFileManager::removeDownloadFilesOfBook(handler->tempPath(), bookId,
                                               QVBookFileManager::downloadKindOfBook(*book));
  downloadEBookWithEBook_andHandler(book, handler);
}

void QVDownloadManager::cancelRequestsOfBook(const std::string& bookId) {
  for (const auto& request : queue_->requests()) {
    auto book = bookOfRequest(*request);
    if (book && book->bookId().utf8() == bookId) request->clearDelegatesAndCancel();
  }
}

std::vector<std::pair<std::string, std::string>> QVDownloadManager::actionParametersForBook(
    const QVEBook& book) {
  const std::string bookId = book.bookId().utf8();
  switch (book.type()) {
    case 1:
    case 2:
      if (book.appStore() == 1) {
        std::vector<std::pair<std::string, std::string>> pairs{{"action", "iapBookFile"}};
        if (auto receipt = receiptForBook(bookId)) pairs.emplace_back("receiptData", *receipt);
        return pairs;
      }
      return {{"action", "getBookFile"}, {"productId", bookId}, {"version", "1.0"}};
    case 0:
    case 3:
      return {{"action", "getReadBookFile"}, {"productId", bookId}, {"version", "1.0"}};
    default:
      return {};
  }
}

pf::Ref<pf::net::Request> QVDownloadManager::downloadEBookWithEBook_andHandler(
    const pf::Ref<QVEBook>& book, const pf::Ref<QVDownloadHandler>& handler) {
  if (!book || !handler) return nullptr;
  const std::string bookId = book->bookId().utf8();
  if (!QVBookFileManager::isPlainFileName(bookId)) {
    pf::logWarning(kLogComponent, "refusing to download a book with the id %@", bookId);
    return nullptr;
  }
  // A folder that could not be made comes back empty; joined to a name it
  // would point at the root.
  if (handler->filePath().empty() || handler->tempPath().empty()) {
    pf::logWarning(kLogComponent, "no folder to download %@ into", bookId);
    return nullptr;
  }
  auto request = pf::net::Request::requestWithURL(handler->urlStr());
  request->setMethod("POST");
  request->setPostFormat(pf::net::PostFormat::kMultipart);
  for (const auto& [key, value] : QVHTTPClient::defaultClient()->getDefaultParameters()) {
    request->setPostValue(key, QVHTTPClient::parameterText(value));
  }
  for (auto& [key, value] : actionParametersForBook(*book)) request->setPostValue(key, value);
  request->setPostValue("token", QVGlobal::getToken().value_or(""));

  handler->setDownloadBook(book);
  const std::string partial = handler->partialPathForBook(*book);
  if (partial.empty() ||
      !pf::FileManager::createDirectory(pf::path::deletingLastComponent(partial), true)) {
    pf::logWarning(kLogComponent, "no folder to download %@ into", bookId);
    return nullptr;
  }
  request->setDownloadDestinationPath(handler->receivedPathForBook(*book));
  request->setTemporaryFileDownloadPath(partial);
  request->setAllowResumeForFileDownloads(true);
  request->setUserInfo(pf::Dictionary{{kEBookKey, pf::Value(book)}});

  // The request does not own its delegate: a handler let go of while its
  // request runs simply hears nothing more.
  pf::Weak<QVDownloadHandler> weak = handler;
  request->setStartedHandler([weak](pf::net::Request& r) {
    if (auto h = weak.lock()) h->requestStarted(r);
  });
  request->setHeadersHandler([weak](pf::net::Request& r, const pf::net::Headers& headers) {
    if (auto h = weak.lock()) h->request_didReceiveResponseHeaders(r, headers);
  });
  request->setProgressHandler([weak](pf::net::Request&, const pf::net::Progress& progress) {
    if (progress.direction != pf::net::Progress::Direction::kDownload) return;
    if (auto h = weak.lock()) h->setProgress(static_cast<float>(progress.fraction()));
  });
  request->setFinishedHandler([weak](pf::net::Request& r, const pf::net::Response& response) {
    if (auto h = weak.lock()) h->requestFinished(r, response);
  });
  request->setFailedHandler([weak](pf::net::Request& r, pf::net::FailureKind kind) {
    if (auto h = weak.lock()) h->requestFailed(r, kind);
  });
  queue_->addRequest(request);
  return request;
}

void QVDownloadManager::pauseDownloadWithBookId(const std::string& bookId) {
  cancelRequestsOfBook(bookId);
}

void QVDownloadManager::pauseAllDownloadTask() {
  std::set<std::string> paused;
  for (const auto& request : queue_->requests()) {
    auto book = bookOfRequest(*request);
    if (!book || !paused.insert(book->bookId().utf8()).second) continue;
    if (auto handler = getDownloadHandlerWithEBook(book)) handler->pauseDownloadWithEBook(book);
  }
}

pf::Ref<QVDownloadHandler> QVDownloadManager::getDownloadHandlerWithEBook(
    const pf::Ref<QVEBook>& book) {
  if (!book) return nullptr;
  std::lock_guard guard(lock_);
  return handlerDict_.get(book->bookId().utf8()).object<QVDownloadHandler>();
}

void QVDownloadManager::removeDownloadHandlerWithEBook(const pf::Ref<QVEBook>& book) {
  if (!book) return;
  std::lock_guard guard(lock_);
  handlerDict_.remove(book->bookId().utf8());
}
