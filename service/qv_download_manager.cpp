#include "service/qv_download_manager.h"

#include <optional>
#include <utility>
#include <vector>

#include "foundation/qv_global.h"
#include "foundation/qv_sandbox.h"
#include "platform/core/logger.h"
#include "platform/core/plist.h"
#include "platform/core/singleton.h"
#include "service/qv_book_file_manager.h"
#include "service/qv_http_client.h"

namespace {

constexpr const char* kLogComponent = "qv.download";
constexpr const char* kSingletonName = "QVDownloadManager.default";

// The receipt kept for the book after its purchase, when there is one.
std::optional<std::string> receiptForBook(const std::string& bookId) {
  const std::string path = QVSandbox::documentPath() + "/" + QVDownloadManager::kReceiptsFileName;
  const pf::Value receipts = pf::plist::readFile(path);
  const pf::Dictionary* byBook = receipts.dictionary();
  if (byBook == nullptr) return std::nullopt;
  const pf::Value receipt = byBook->get(bookId);
  if (receipt.isNil()) return std::nullopt;
  return QVHTTPClient::parameterText(receipt);
}

pf::Ref<QVEBook> bookOfRequest(const pf::net::Request& request) {
  return request.userInfo().get(QVDownloadManager::kEBookKey).object<QVEBook>();
}

}  // namespace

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
  handler->setDownloadBook(book);
  handlerDict_.set(bookId, pf::Value(handler));

  if (book->_id() == 0) {
    const std::string desc = book->desc().utf8();
    if (desc == "null" || desc == "(null)") book->setDesc(pf::String());
    handler->insertEBookWhenStartedDownload(book);
    QVDownloadHooks::postAddEbookToShelf(book);
  }
  downloadEBookWithEBook_andHandler(book, handler);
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
  const std::string fileName = bookId + ".epub";
  request->setDownloadDestinationPath(handler->receivedPathForBook(bookId));
  request->setTemporaryFileDownloadPath(QVHTTPClient::filePathIn(handler->tempPath(), fileName));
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
  for (const auto& request : queue_->requests()) {
    auto book = bookOfRequest(*request);
    if (book && book->bookId().utf8() == bookId) {
      request->clearDelegatesAndCancel();
      return;
    }
  }
}

void QVDownloadManager::pauseAllDownloadTask() {
  for (const auto& request : queue_->requests()) {
    auto book = bookOfRequest(*request);
    if (!book) continue;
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
