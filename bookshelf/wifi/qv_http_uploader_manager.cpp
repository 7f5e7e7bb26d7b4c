#include "bookshelf/wifi/qv_http_uploader_manager.h"

#include <cerrno>
#include <mutex>

#include "app/services/qv_wifi_network.h"
#include "bookshelf/wifi/qv_http_action_handler.h"
#include "bookshelf/wifi/qv_http_connection.h"
#include "foundation/qv_sandbox.h"
#include "foundation/qv_sandbox_helper.h"
#include "model/qv_database_manager.h"
#include "model/qv_ebook.h"
#include "platform/core/logger.h"
#include "platform/core/path.h"
#include "platform/system/bundle.h"
#include "platform/system/file_manager.h"

namespace {

constexpr const char* kLog = "QVHTTPUploaderManager";

struct Binding {
  std::string host = "0.0.0.0";
  std::vector<int> ports = {80, 8888, 0};
  pf::net::HTTPServerLimits limits;
};

std::mutex& bindingMutex() {
  static std::mutex mutex;
  return mutex;
}
Binding& binding() {
  static Binding b;
  return b;
}

// One filing at a time: the free name is chosen and taken by the record
// before another upload looks for one.
std::mutex& filingMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string lowercased(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

}  // namespace

void QVHTTPUploaderManager::setBindingForTesting(const std::string& host, const std::vector<int>& ports) {
  std::lock_guard<std::mutex> lock(bindingMutex());
  binding().host = host;
  binding().ports = ports;
}

void QVHTTPUploaderManager::setServerLimitsForTesting(const pf::net::HTTPServerLimits& limits) {
  std::lock_guard<std::mutex> lock(bindingMutex());
  binding().limits = limits;
}

void QVHTTPUploaderManager::resetBindingForTesting() {
  std::lock_guard<std::mutex> lock(bindingMutex());
  binding() = Binding{};
}

bool QVHTTPUploaderManager::init() {
  auto center = pf::NotificationCenter::defaultCenter();
  auto me = self<QVHTTPUploaderManager>();
  center->addObserver(me, &QVHTTPUploaderManager::applicationDidBecomeActive,
                      pf::Application::kDidBecomeActiveNotification);
  center->addObserver(me, &QVHTTPUploaderManager::applicationDidEnterBackground,
                      pf::Application::kDidEnterBackgroundNotification);
  return true;
}

QVHTTPUploaderManager::~QVHTTPUploaderManager() {
  pf::NotificationCenter::defaultCenter()->removeObserver(this);
  if (httpServer_) httpServer_->stop();
}

bool QVHTTPUploaderManager::startHTTPServer() {
  if (isRunning()) return true;
  // No upload runs before the server: what the folder holds was cut short by
  // a kill or a crash.
  pf::FileManager::removeItem(pf::path::appendingComponent(QVSandbox::cachePath(), QVHTTPConnection::kUploadFolder));
  Binding where;
  {
    std::lock_guard<std::mutex> lock(bindingMutex());
    where = binding();
  }
  httpServer_ = std::make_unique<pf::net::HTTPServer>();
  httpServer_->setHost(where.host);
  httpServer_->setLimits(where.limits);
  httpServer_->setDocumentRoot(pf::path::appendingComponent(pf::Bundle::mainBundle()->resourcePath(), kDocumentRoot));
  httpServer_->setConnectionFactory([] { return std::make_unique<QVHTTPConnection>(); });
  // The next port is tried only for the failures it can cure: a refused
  // port (a privileged one) or a taken one.
  int error = 0;
  for (size_t i = 0; i < where.ports.size(); ++i) {
    if (i > 0 && error != EACCES && error != EADDRINUSE) break;
    httpServer_->setPort(where.ports[i]);
    error = httpServer_->start();
    if (error == 0) {
      pf::logInfo(kLog, "listening on port %@", httpServer_->port());
      return true;
    }
  }
  pf::logWarning(kLog, "the server did not start (%@)", error);
  httpServer_->stop();
  return false;
}

bool QVHTTPUploaderManager::stopHTTPServer() {
  if (httpServer_) httpServer_->stop();
  return true;
}

std::string QVHTTPUploaderManager::currentIPAddress() const { return QVWifiNetwork::currentIPAddress(); }

int QVHTTPUploaderManager::httpServerPort() const { return httpServer_ ? httpServer_->port() : 0; }

std::string QVHTTPUploaderManager::currentWifiSSID() const { return QVWifiNetwork::currentWifiSSID(); }

std::string QVHTTPUploaderManager::moveFileFrom(const std::string& path) {
  const std::string name = pf::path::lastComponent(path);
  const std::string extension = lowercased(pf::path::extension(name));
  std::string folder;
  if (extension == "txt") {
    folder = QVSandbox::importedTxtBooksDirectory();
  } else if (extension == "pdf") {
    folder = QVSandbox::importedPDFBooksDirectory();
  } else {
    folder = QVSandbox::documentPath();
  }
  pf::FileManager::createDirectory(folder, true);
  const auto wifiBookNamed = [](const std::string& base) { return QVHTTPActionHandler::sharedInstance().isBookExit(base); };
  const std::string moved =
      folder.empty() ? "" : QVSandboxHelper::moveFileToFolderUnderFreeName(path, folder, extension, wifiBookNamed);
  // The upload's own folder goes with its file, moved or not.
  const std::string uploadFolder = pf::path::deletingLastComponent(path);
  if (pf::path::lastComponent(pf::path::deletingLastComponent(uploadFolder)) == QVHTTPConnection::kUploadFolder) {
    pf::FileManager::removeItem(uploadFolder);
  } else if (moved.empty()) {
    pf::FileManager::removeItem(path);
  }
  if (moved.empty()) pf::logWarning(kLog, " ----- error = cannot move %@", name);
  return moved;
}

bool QVHTTPUploaderManager::saveFileToDataBaseWithFilePath(const std::string& path) {
  const std::string file = pf::path::lastComponent(path);
  const std::string extension = lowercased(pf::path::extension(file));
  auto book = pf::make<QVEBook>();
  book->setName(pf::String(pf::path::deletingExtension(file)));
  book->setImportPath(pf::String(file));
  book->setBookId(pf::String(file));
  book->setImportType(QVEBook::kImportTypeStore);
  if (extension == "txt") book->setImportType(QVEBook::kImportTypeTxt);
  if (extension == "pdf") book->setImportType(QVEBook::kImportTypePdf);
  book->setImported(1);
  book->setImportMode(0);
  book->setOperationTime(pf::Date::now().timeIntervalSince1970());
  book->setGroupId(-1);
  book->setIsNew(1);
  book->setDownloadState(QVEBook::kDownloadDone);
  book->setDownloadProgress(1.0f);
  book->setType(1);
  if (!QVDatabaseManager::defaultManager()->insertModelWithWithObject(book)) {
    pf::logWarning(kLog, "no shelf row for %@", file);
    return false;
  }
  return true;
}

std::string QVHTTPUploaderManager::fileReceivedFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(filingMutex());
  const std::string moved = moveFileFrom(path);
  if (moved.empty()) return "";
  if (saveFileToDataBaseWithFilePath(moved)) return moved;
  // A file without its record would be a book nobody can see or delete; the
  // page is told the upload failed and sends it again.
  pf::FileManager::removeItem(moved);
  return "";
}

void QVHTTPUploaderManager::applicationDidEnterBackground(const pf::Notification&) {
  if (!isRunning() || backgroundTaskIdentifier_ != pf::Application::kBackgroundTaskInvalid) return;
  pf::Weak<QVHTTPUploaderManager> weak = self<QVHTTPUploaderManager>();
  backgroundTaskIdentifier_ = pf::Application::sharedApplication()->beginBackgroundTaskWithExpirationHandler([weak] {
    auto me = weak.lock();
    if (!me) return;
    me->stopHTTPServer();
    pf::Application::sharedApplication()->endBackgroundTask(me->backgroundTaskIdentifier_);
    me->backgroundTaskIdentifier_ = pf::Application::kBackgroundTaskInvalid;
  });
}

void QVHTTPUploaderManager::applicationDidBecomeActive(const pf::Notification&) {
  if (!isRunning() || backgroundTaskIdentifier_ == pf::Application::kBackgroundTaskInvalid) return;
  pf::Application::sharedApplication()->endBackgroundTask(backgroundTaskIdentifier_);
  backgroundTaskIdentifier_ = pf::Application::kBackgroundTaskInvalid;
}
