#include "service/qv_download_handler.h"

#include <cmath>
#include <mutex>
#include <utility>

#include "foundation/qv_global.h"
#include "foundation/qv_sandbox.h"
#include "model/qv_database_manager.h"
#include "platform/core/class_registry.h"
#include "platform/core/logger.h"
#include "platform/runtime/main_loop.h"
#include "platform/runtime/notification_center.h"
#include "platform/system/file_manager.h"
#include "service/qv_book_file_manager.h"
#include "service/qv_download_manager.h"
#include "service/qv_http_client.h"

const char* const kAddEbookToshelfNotification = "kAddEbookToshelfNotification";
const char* const DownloadBookFileCompletedNotification = "DownloadBookFileCompletedNotification";
const char* const DownloadBookFileFailedNotification = "DownloadBookFileFailedNotification";
const char* const DownloadBookFilePausedNotification = "DownloadBookFilePausedNotification";

namespace {

constexpr const char* kLogComponent = "qv.download";
// The reply header through which the server refuses to deliver a file.
constexpr const char* kRefusalHeader = "addRunErrorCode";

// Cloud shelf states of a book's file.
constexpr int kCloudStarted = 1;
constexpr int kCloudPaused = 2;
constexpr int kCloudFinished = 3;

struct Hooks {
  std::mutex lock;
  QVDownloadHooks::CloudStateHook cloudState;  // guarded by lock
  QVDownloadHooks::AddToShelfHook addToShelf;  // guarded by lock
};

Hooks& hooks() {
  static Hooks instance;
  return instance;
}

// The cloud shelf keeps the state in its rows of the shelf database.
void defaultCloudState(const std::string& productId, int downloadState) {
  QVDatabaseManager::defaultManager()->modifyCloudBookDownloadState_productID(downloadState,
                                                                              productId);
}

// Notifications of the downloads reach their observers on the main thread.
void postOnMain(std::string name, pf::Ref<QVEBook> book, pf::Dictionary userInfo = {}) {
  auto post = [name = std::move(name), book = std::move(book), userInfo = std::move(userInfo)] {
    pf::NotificationCenter::defaultCenter()->postNotificationName(name, book, userInfo);
  };
  if (pf::MainLoop::isMainThread()) {
    post();
  } else {
    pf::MainLoop::main().post(std::move(post));
  }
}

std::string productIdOf(const pf::Ref<QVEBook>& book) {
  return book ? book->bookId().utf8() : std::string();
}

}  // namespace

// ---- Hooks ----

void QVDownloadHooks::modifyCloudBookDownloadState(const std::string& productId,
                                                   int downloadState) {
  CloudStateHook hook;
  {
    std::lock_guard guard(hooks().lock);
    hook = hooks().cloudState;
  }
  if (hook) {
    hook(productId, downloadState);
  } else {
    defaultCloudState(productId, downloadState);
  }
}

void QVDownloadHooks::setModifyCloudBookDownloadState(CloudStateHook hook) {
  std::lock_guard guard(hooks().lock);
  hooks().cloudState = std::move(hook);
}

void QVDownloadHooks::postAddEbookToShelf(const pf::Ref<QVEBook>& book) {
  AddToShelfHook hook;
  {
    std::lock_guard guard(hooks().lock);
    hook = hooks().addToShelf;
  }
  if (hook) {
    hook(book);
  } else {
    // Synchronously on the calling thread, like every shelf announcement.
    pf::NotificationCenter::defaultCenter()->postNotificationName(kAddEbookToshelfNotification,
                                                                  book);
  }
}

void QVDownloadHooks::setPostAddEbookToShelf(AddToShelfHook hook) {
  std::lock_guard guard(hooks().lock);
  hooks().addToShelf = std::move(hook);
}

// ---- QVDownloadHandler ----

void QVDownloadHandler::registerClass() {
  pf::ClassBuilder<QVDownloadHandler>("QVDownloadHandler")
      .property("downloadProgress", &QVDownloadHandler::downloadProgress,
                &QVDownloadHandler::setDownloadProgress)
      .commit();
}

bool QVDownloadHandler::init() {
  // Registered before anyone can observe a handler, so observers get the
  // new value with each change. Registering again changes nothing, and a
  // test that rolled the registry back gets the class again.
  if (pf::classFor<QVDownloadHandler>() == nullptr) registerClass();
  return true;
}

bool QVDownloadHandler::initDownloadHandlerWithURL(std::optional<std::string> url) {
  return initDownloadHandlerWithURL_destinationPath_tempPath(
      url ? std::move(*url) : QVHTTPClient::getDefaultURL(),
      QVSandbox::qvCorporationBooksDirectory(), QVSandbox::cachePath());
}

bool QVDownloadHandler::initDownloadHandlerWithURL_destinationPath_tempPath(
    std::string url, std::string destinationPath, std::string tempPath) {
  init();
  urlStr_ = std::move(url);
  filePath_ = std::move(destinationPath);
  tempPath_ = std::move(tempPath);
  return true;
}

void QVDownloadHandler::setDownloadProgress(float progress) {
  willChangeValueForKey("downloadProgress");
  downloadProgress_ = progress;
  didChangeValueForKey("downloadProgress");
}

void QVDownloadHandler::insertEBookWhenStartedDownload(const pf::Ref<QVEBook>& book) {
  if (!book) return;
  book->setDownloadState(QVEBook::kDownloadRequested);
  book->setGroupId(-1);
  book->setIsNew(1);
  book->setOperationTime(pf::Date::now().timeIntervalSince1970());
  // A purchase of the device's store account belongs to no reader's
  // account: it keeps the empty user it was made with.
  if (book->appStore() != 1) {
    book->setUser(QVGlobal::getUserName().value_or(std::string()));
    book->setUserId(QVGlobal::getUserId().value_or(std::string()));
  }
  int64_t rowId = 0;
  // The id comes back from the insert itself: asking for the last inserted
  // id afterwards could see another thread's row.
  if (QVDatabaseManager::defaultManager()->insertModelWithWithObject(book, &rowId) && rowId > 0) {
    book->set_id(static_cast<int32_t>(rowId));
  } else {
    pf::logWarning(kLogComponent, "no shelf row made for %@", book->bookId());
  }
  downloadBook_ = book;
}

void QVDownloadHandler::saveDownloadColumns(const QVEBook& book) {
  if (book._id() == 0) return;
  auto helper = QVDatabaseManager::getUsingDBHelper();
  const pf::ClassInfo* cls = pf::classOf(book);
  if (!helper || cls == nullptr || !helper->createTable(*cls)) return;
  const QVTableMapping* mapping = QVDBHelper::mappingFor(*cls);
  if (mapping == nullptr) return;
  const std::string sql =
      "UPDATE " + mapping->tableName + " SET downloadState = ?, downloadProgress = ? WHERE _id = ?";
  if (!helper->execute(sql, {pf::Value(static_cast<int64_t>(book.downloadState())),
                             pf::Value(static_cast<double>(book.downloadProgress())),
                             pf::Value(static_cast<int64_t>(book._id()))})) {
    pf::logWarning(kLogComponent, "cannot save the download state of %@: %@", book.bookId(),
                   helper->lastError());
  }
}

void QVDownloadHandler::setProgress(float progress) {
  pf::logDebug(kLogComponent, " ***** setProgress = %f", static_cast<double>(progress));
  if (std::isnan(progress) || progress < 0 || progress > 1) {
    pf::logWarning(kLogComponent, " ***** download ebook data error ***** ");
    if (downloadBook_) pausedDownloadStateForEBook(downloadBook_);
  } else if (progress == 0 || refused_) {
    // The bytes of a refused reply are not the book's.
    return;
  } else if (downloadBook_) {
    downloadBook_->setDownloadProgress(progress);
    // The last byte is stored with the finished book, once it proved to be
    // one: a stored 1 says the book is complete.
    const double now = pf::MainLoop::main().now();
    if (progress < 1 &&
        (lastProgressSave_ < 0 || now - lastProgressSave_ >= kProgressSaveInterval)) {
      lastProgressSave_ = now;
      saveDownloadColumns(*downloadBook_);
    }
  }
  setDownloadProgress(progress);
}

void QVDownloadHandler::requestStarted(pf::net::Request& request) { startDownload(request); }

void QVDownloadHandler::request_didReceiveResponseHeaders(pf::net::Request& request,
                                                          const pf::net::Headers& headers) {
  // Names only: values such as cookies do not belong in the log.
  std::string names;
  for (const auto& field : headers.fields) names += (names.empty() ? "" : ", ") + field.first;
  pf::logDebug(kLogComponent, " ***** responseHeaders = %@", names);
  if (auto refusal = headers.value(kRefusalHeader)) {
    refused_ = true;
    refusal_ = *refusal;
    request.cancel();
  }
}

void QVDownloadHandler::requestFinished(pf::net::Request& request,
                                        const pf::net::Response& response) {
  // A small reply can be complete before the cancel that follows its refusal
  // header lands, so the header is looked at again here.
  if (auto refusal = response.headers.value(kRefusalHeader); refusal && !refused_) {
    refused_ = true;
    refusal_ = *refusal;
  }
  const bool whole = response.status == 200 || response.status == 206;
  if (!whole) {
    pf::logWarning(kLogComponent, "book file request answered with status %d", response.status);
  }
  Failure failure = refused_ ? Failure::kRefused : Failure::kTransfer;
  if (whole && !refused_) {
    const std::string shelfName = productIdOf(downloadBook_) + ".epub";
    if (response.filePath.empty() ||
        !QVBookFileManager::looksLikeBookFile(response.filePath, shelfName)) {
      pf::logWarning(kLogComponent, "the reply for %@ is not a book", productIdOf(downloadBook_));
      failure = Failure::kNotABook;
    } else if (installReceivedFile(response)) {
      finishedDownload(request);
      return;
    } else {
      failure = Failure::kInstall;
    }
  }
  if (!response.filePath.empty()) pf::FileManager::removeItem(response.filePath);
  failWith(failure);
}

std::string QVDownloadHandler::partialPathForBook(const QVEBook& book) const {
  return QVBookFileManager::partialDownloadPath(
      tempPath_, QVBookFileManager::downloadKindOfBook(book), book.bookId().utf8());
}

std::string QVDownloadHandler::receivedPathForBook(const QVEBook& book) const {
  return QVBookFileManager::receivedDownloadPath(
      tempPath_, QVBookFileManager::downloadKindOfBook(book), book.bookId().utf8());
}

bool QVDownloadHandler::installReceivedFile(const pf::net::Response& response) {
  const std::string bookId = productIdOf(downloadBook_);
  if (response.filePath.empty() || !QVBookFileManager::isPlainFileName(bookId)) return false;
  const std::string target = QVHTTPClient::filePathIn(filePath_, bookId + ".epub");
  if (target.empty() || !QVBookFileManager::installBookFile(response.filePath, target)) {
    pf::logWarning(kLogComponent, "cannot put the received file of %@ on the shelf", bookId);
    return false;
  }
  return true;
}

void QVDownloadHandler::requestFailed(pf::net::Request& request, pf::net::FailureKind kind) {
  pf::logWarning(kLogComponent, "book file request failed: %@",
                 std::string(pf::net::failureKindName(kind)));
  failedDownload(request);
}

void QVDownloadHandler::startDownload(pf::net::Request& /*request*/) {
  pf::logInfo(kLogComponent, " ***** startDownload ***** ");
  refused_ = false;
  refusal_.clear();
  lastProgressSave_ = -1;
  if (!downloadBook_) return;
  progressAtStart_ = downloadBook_->downloadProgress();
  if (std::isnan(progressAtStart_) || progressAtStart_ >= 1) progressAtStart_ = 0;
  downloadBook_->setDownloadState(QVEBook::kDownloadRunning);
  setProgress(0);
  saveDownloadColumns(*downloadBook_);
  QVDownloadHooks::modifyCloudBookDownloadState(productIdOf(downloadBook_), kCloudStarted);
}

void QVDownloadHandler::finishedDownload(pf::net::Request& /*request*/) {
  if (!downloadBook_) return;
  downloadBook_->setDownloadProgress(1.0f);
  downloadBook_->setDownloadState(QVEBook::kDownloadDone);
  setProgress(1.0f);
  saveDownloadColumns(*downloadBook_);
  QVDownloadHooks::modifyCloudBookDownloadState(productIdOf(downloadBook_), kCloudFinished);
  postOnMain(DownloadBookFileCompletedNotification, downloadBook_);
}

void QVDownloadHandler::failedDownload(pf::net::Request& /*request*/) {
  failWith(refused_ ? Failure::kRefused : Failure::kTransfer);
}

void QVDownloadHandler::failWith(Failure failure) {
  pf::Dictionary userInfo;
  if (failure == Failure::kRefused) {
    userInfo.set(kFailureReasonKey, kFailureReasonRefused);
    userInfo.set(kRefusalHeader, refusal_);
  }
  if (downloadBook_) {
    // A failed reply never becomes the book: its staging file goes whichever
    // way the request ended (a refusal cancelled mid-way ends as a failure
    // with the file still there).
    pf::FileManager::removeItem(receivedPathForBook(*downloadBook_));
    float progress = downloadBook_->downloadProgress();
    if (failure != Failure::kTransfer) {
      // None of these bytes are the book: the next attempt starts afresh
      // instead of appending the book to them.
      pf::FileManager::removeItem(partialPathForBook(*downloadBook_));
      if (progressAtStart_ >= 0) progress = progressAtStart_;
    }
    // Only a complete book shows a whole progress.
    if (progress < 0 || progress >= 1) progress = 0;
    downloadBook_->setDownloadProgress(progress);
  }
  refused_ = false;
  refusal_.clear();
  stopWithFailure();
  if (downloadBook_) {
    QVDownloadHooks::modifyCloudBookDownloadState(productIdOf(downloadBook_), kCloudPaused);
  }
  postFailedNotification(userInfo);
}

void QVDownloadHandler::stopWithFailure() {
  if (downloadBook_) {
    downloadBook_->setDownloadState(QVEBook::kDownloadPaused);
    saveDownloadColumns(*downloadBook_);
  }
  setProgress(kProgressStopped);
}

void QVDownloadHandler::pauseDownloadWithEBook(const pf::Ref<QVEBook>& book) {
  pf::logInfo(kLogComponent, " ***** pauseDownloadWithEBook ");
  if (!book) return;
  QVDownloadManager::defaultManager()->pauseDownloadWithBookId(book->bookId().utf8());
  book->setDownloadState(QVEBook::kDownloadPaused);
  // Every byte may have arrived before the pause, but the book was not put
  // in place: the stored progress must not say it is complete.
  if (!(book->downloadProgress() < 1)) book->setDownloadProgress(progressAtStart_ > 0 ? progressAtStart_ : 0);
  saveDownloadColumns(*book);
  setProgress(kProgressStopped);
  QVDownloadHooks::modifyCloudBookDownloadState(productIdOf(book), kCloudPaused);
  postOnMain(DownloadBookFilePausedNotification, book);
}

void QVDownloadHandler::postFailedNotification(const pf::Dictionary& userInfo) {
  postOnMain(DownloadBookFileFailedNotification, downloadBook_, userInfo);
}

void QVDownloadHandler::pausedDownloadStateForEBook(const pf::Ref<QVEBook>& book) {
  if (!book) return;
  book->setDownloadState(QVEBook::kDownloadPaused);
  saveDownloadColumns(*book);
}

void QVDownloadHandler::updateEBook(const pf::Ref<QVEBook>& book) {
  if (book) QVDatabaseManager::defaultManager()->updateModelWithModelObject(book);
}
