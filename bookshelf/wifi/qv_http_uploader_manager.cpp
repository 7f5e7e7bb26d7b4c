#include "bookshelf/wifi/qv_http_uploader_manager.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <mutex>
#include <set>

#include "app/services/qv_wifi_network.h"
#include "bookshelf/wifi/qv_http_action_handler.h"
#include "bookshelf/wifi/qv_http_connection.h"
#include "foundation/qv_sandbox.h"
#include "foundation/qv_sandbox_helper.h"
#include "model/qv_database_manager.h"
#include "model/qv_db_transaction.h"
#include "model/qv_ebook.h"
#include "platform/core/logger.h"
#include "platform/core/path.h"
#include "platform/core/pf_string.h"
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

// The filing lock: a free name is chosen and the file moved to it as one
// step, one file at a time. A name moved to stays in `inFlight` until no
// filing runs: a filing that read the taken names before another's records
// went in still sees that other's names there.
struct Filing {
  std::mutex mutex;
  std::set<std::string> inFlight;
  int active = 0;
  std::function<void(size_t)> hook;
};
Filing& filing() {
  static Filing state;
  return state;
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

void QVHTTPUploaderManager::setFilingHookForTesting(std::function<void(size_t)> hook) {
  std::lock_guard<std::mutex> lock(filing().mutex);
  filing().hook = std::move(hook);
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

int QVHTTPUploaderManager::httpServerPort() const { return isRunning() ? httpServer_->port() : 0; }

std::string QVHTTPUploaderManager::serverAddress() const {
  if (!isRunning()) return "";
  std::string address = currentIPAddress();
  if (address.empty()) return "";
  const int port = httpServer_->port();
  if (port != 80) address.append(":").append(std::to_string(port));
  return address;
}

std::string QVHTTPUploaderManager::currentWifiSSID() const { return QVWifiNetwork::currentWifiSSID(); }

bool QVHTTPUploaderManager::isReservedDocumentsName(const std::string& fileName) {
  // What the application itself keeps in Documents, where uploads of other
  // kinds land: an upload under one of these names would be taken for the
  // application's own file (the database of an older layout, above all,
  // which the launch's upgrade moves into place).
  static const std::set<std::string> kept = {"qvreader.db",      "qvreader.db-journal", "qvreader.db-wal",
                                             "qvreader.db-shm",  "iap.plist",           "searchhistory.arr",
                                             "style.css",        "inbox"};
  const std::string lower = lowercased(fileName);
  if (lower.empty() || lower.front() == '.' || kept.count(lower) != 0) return true;
  // The older layout unpacked store books into folders named by product id.
  return std::all_of(lower.begin(), lower.end(), [](unsigned char c) { return std::isdigit(c); });
}

namespace {

// Moves a received file into the folder of its kind under the first name
// `taken` leaves free; a file that cannot be moved is removed. (The folder it
// was received in is its connection's to remove.)
std::string placeReceivedFile(const std::string& path, const std::function<bool(const std::string&)>& taken,
                              std::set<std::string>* foldersMade = nullptr) {
  const std::string name = pf::path::lastComponent(path);
  const std::string extension = lowercased(pf::path::extension(name));
  std::string folder;
  bool documents = false;
  if (extension == "txt") {
    folder = QVSandbox::importedTxtBooksDirectory();
  } else if (extension == "pdf") {
    folder = QVSandbox::importedPDFBooksDirectory();
  } else {
    folder = QVSandbox::documentPath();
    documents = true;
  }
  if (!foldersMade || foldersMade->insert(folder).second) pf::FileManager::createDirectory(folder, true);
  const std::string dot = extension.empty() ? std::string() : std::string(".").append(pf::sanitizeUtf8(extension));
  const auto free = [&](const std::string& base) {
    return (documents && QVHTTPUploaderManager::isReservedDocumentsName(base + dot)) || (taken && taken(base));
  };
  const std::string moved = folder.empty() ? "" : QVSandboxHelper::moveFileToFolderUnderFreeName(path, folder, extension, free);
  if (moved.empty()) pf::FileManager::removeItem(path);
  if (moved.empty()) pf::logWarning(kLog, " ----- error = cannot move %@", name);
  return moved;
}

pf::Ref<QVEBook> wifiBookRecord(const std::string& path) {
  const std::string file = pf::path::lastComponent(path);
  const std::string extension = lowercased(pf::path::extension(file));
  auto book = pf::make<QVEBook>();
  book->setName(pf::String(pf::path::deletingExtension(file)));
  book->setImportPath(pf::String(file));
  book->setBookId(pf::String(file));
  // A file of any other kind is filed as the shelf's other kind, 9999, the
  // value every new record starts from; 0 is only read from earlier rows.
  book->setImportType(QVEBook::kImportTypeBuilt);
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
  return book;
}

}  // namespace

std::string QVHTTPUploaderManager::moveFileFrom(const std::string& path) {
  return placeReceivedFile(path, [](const std::string& base) { return QVHTTPActionHandler::sharedInstance().isBookExit(base); });
}

bool QVHTTPUploaderManager::saveFileToDataBaseWithFilePath(const std::string& path) {
  if (!QVDatabaseManager::defaultManager()->insertModelWithWithObject(wifiBookRecord(path))) {
    pf::logWarning(kLog, "no shelf row for %@", pf::path::lastComponent(path));
    return false;
  }
  return true;
}

std::string QVHTTPUploaderManager::fileReceivedFile(const std::string& path) {
  return fileReceivedFiles({path}).front();
}

std::vector<std::string> QVHTTPUploaderManager::fileReceivedFiles(const std::vector<std::string>& paths,
                                                                   const std::function<bool()>& cancelled) {
  std::vector<std::string> filed(paths.size());
  if (paths.empty()) return filed;
  Filing& state = filing();
  std::function<void(size_t)> hook;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    ++state.active;
    hook = state.hook;
  }
  // Read once, after this filing counts as running (see Filing).
  std::set<std::string> names;
  if (const auto books = QVDatabaseManager::defaultManager()->getAllWiFiTransferEBooks()) {
    for (const auto& book : *books) names.insert(book->name().utf8());
  }
  std::vector<pf::Ref<QVEBook>> records;
  std::set<std::string> foldersMade;
  for (size_t i = 0; i < paths.size(); ++i) {
    if (cancelled && cancelled()) {
      // The server is stopping: what is not filed yet goes.
      pf::FileManager::removeItem(paths[i]);
      continue;
    }
    {
      std::lock_guard<std::mutex> lock(state.mutex);
      filed[i] = placeReceivedFile(paths[i], [&](const std::string& base) {
        return names.count(base) != 0 || state.inFlight.count(base) != 0;
      }, &foldersMade);
      if (!filed[i].empty()) state.inFlight.insert(pf::path::deletingExtension(pf::path::lastComponent(filed[i])));
    }
    if (!filed[i].empty()) records.push_back(wifiBookRecord(filed[i]));
    if (hook) hook(i);
  }
  // One transaction for the upload's books: one journal sync, and a process
  // ended part-way leaves no half of them.
  const bool saved = records.empty() || QVPerformInTransaction([&] {
    auto db = QVDatabaseManager::defaultManager();
    return std::all_of(records.begin(), records.end(), [&](const auto& record) { return db->insertModelWithWithObject(record); });
  });
  if (!saved) {
    // A file without its record would be a book nobody can see or delete;
    // the page is told the upload failed and sends it again.
    pf::logWarning(kLog, "no shelf rows for %@ uploaded files", records.size());
    for (auto& path : filed) {
      if (!path.empty()) pf::FileManager::removeItem(path);
      path.clear();
    }
  }
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    if (--state.active == 0) state.inFlight.clear();
  }
  return filed;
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
