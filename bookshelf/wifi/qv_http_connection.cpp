#include "bookshelf/wifi/qv_http_connection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "bookshelf/wifi/qv_http_action_handler.h"
#include "foundation/qv_sandbox.h"
#include "platform/core/logger.h"
#include "platform/core/path.h"
#include "platform/net/url.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/runtime/notification_center.h"
#include "platform/system/file_manager.h"

const char* const kWiFiTransferSuccessConnectedNotification = "kWiFiTransferSuccessConnectedNotification";
const char* const kWiFiTransferStartNotification = "kWiFiTransferStartNotification";
const char* const kWiFiTransferSuccessNotification = "kWiFiTransferSuccessNotification";
const char* const kWiFiTransferDeleteBookNotification = "kWiFiTransferDeleteBookNotification";

namespace {

constexpr const char* kLog = "QVHTTPConnection";
constexpr const char* kJSONType = "text/plain; charset=utf-8";

void post(const char* name, const std::string& text) {
  auto item = pf::make<QVWiFiTransferItem>();
  item->setText(text);
  pf::NotificationCenter::defaultCenter()->postNotificationName(name, item);
}

}  // namespace

QVHTTPConnection::~QVHTTPConnection() { closeStoreFile(false); }

std::string QVHTTPConnection::uploadFileName(const std::string& sent) {
  const auto slash = sent.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? sent : sent.substr(slash + 1);
  if (name.empty() || name == "." || name == ".." || name.size() > kMaxFileNameBytes) return "";
  if (std::any_of(name.begin(), name.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; })) return "";
  return name;
}

std::map<std::string, std::string> QVHTTPConnection::parseQuery(const std::string& query) {
  std::map<std::string, std::string> pairs;
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string piece = query.substr(start, end - start);
    start = end + 1;
    const auto equals = piece.find('=');
    if (piece.empty() || equals == std::string::npos) continue;
    const auto key = pf::percentDecode(piece.substr(0, equals));
    const auto value = pf::percentDecode(piece.substr(equals + 1));
    if (key && value) pairs.emplace(*key, *value);
  }
  return pairs;
}

void QVHTTPConnection::connectionDidOpen() {
  // Opened, and not yet given a request: the main thread hears of it.
  pf::DispatchQueue::main()->async([] {
    pf::logInfo(kLog, "a browser connected");
    pf::NotificationCenter::defaultCenter()->postNotificationName(kWiFiTransferSuccessConnectedNotification);
  });
}

void QVHTTPConnection::connectionDidClose() { closeStoreFile(false); }

bool QVHTTPConnection::supportsMethod_atPath(const std::string& method, const std::string& path) {
  if (method == "POST") return path == "/";
  return HTTPServerConnection::supportsMethod_atPath(method, path);
}

bool QVHTTPConnection::expectsRequestBody(const pf::net::HTTPServerRequest& request, int* refusalStatus) {
  if (pf::net::multipartBoundary(request.header("Content-Type")).empty()) {
    *refusalStatus = 400;
    return false;
  }
  const auto length = request.contentLength();
  if (!length) {
    *refusalStatus = 411;
    return false;
  }
  // Refused before a byte is written: a body that cannot fit.
  if (QVHTTPActionHandler::freeDiskSpaceInBytes() < static_cast<int64_t>(*length)) {
    *refusalStatus = 507;
    return false;
  }
  contentLength_ = static_cast<int64_t>(*length);
  receivedContent_ = 0;
  storedFiles_.clear();
  QVHTTPActionHandler::sharedInstance().setFileSize(contentLength_);
  QVHTTPActionHandler::sharedInstance().setTransferSize(0);
  return true;
}

bool QVHTTPConnection::processStartOfPart(const pf::net::HTTPMultipartPart& part) {
  closeStoreFile(false);
  const std::string name = uploadFileName(part.fileName);
  if (name.empty()) {
    if (!part.fileName.empty()) pf::logWarning(kLog, "a file name refused");
    return true;
  }
  const std::string uploads = pf::path::appendingComponent(QVSandbox::cachePath(), kUploadFolder);
  pf::FileManager::createDirectory(uploads, true);
  std::string folder = pf::path::appendingComponent(uploads, "part-XXXXXX");
  if (::mkdtemp(folder.data()) == nullptr) {
    pf::logWarning(kLog, "cannot make a folder for an upload");
    return false;
  }
  const std::string path = pf::path::appendingComponent(folder, name);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  storeFile_ = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (storeFile_ == nullptr) {
    if (fd >= 0) ::close(fd);
    pf::FileManager::removeItem(folder);
    pf::logWarning(kLog, "cannot open a file for an upload");
    return false;
  }
  filePath_ = path;
  post(kWiFiTransferStartNotification, path);
  return true;
}

bool QVHTTPConnection::processPartContent(const char* data, size_t size) {
  receivedContent_ += static_cast<int64_t>(size);
  QVHTTPActionHandler::sharedInstance().setTransferSize(receivedContent_);
  if (storeFile_ == nullptr) return true;
  if (std::fwrite(data, 1, size, storeFile_) != size) {
    pf::logWarning(kLog, "cannot write an upload");
    closeStoreFile(false);
    return false;
  }
  return true;
}

void QVHTTPConnection::processEndOfPart() { closeStoreFile(true); }

void QVHTTPConnection::processBodyEnd(bool complete) {
  if (complete) return;
  // Nothing of a cut body is filed, not even its earlier whole parts: the
  // reader sees the upload fail and sends it again.
  closeStoreFile(false);
  for (const auto& path : storedFiles_) pf::FileManager::removeItem(pf::path::deletingLastComponent(path));
  storedFiles_.clear();
  filePath_.clear();
  QVHTTPActionHandler::sharedInstance().setTransferSize(0);
}

void QVHTTPConnection::closeStoreFile(bool keep) {
  if (storeFile_ == nullptr) return;
  const bool flushed = std::fclose(storeFile_) == 0;
  storeFile_ = nullptr;
  if (keep && flushed) {
    storedFiles_.push_back(filePath_);
  } else {
    pf::FileManager::removeItem(pf::path::deletingLastComponent(filePath_));
  }
}

pf::net::HTTPServerResponse QVHTTPConnection::httpResponseForRequest(const pf::net::HTTPServerRequest& request) {
  urlPath_ = request.target;
  currentMethod_ = request.method;
  currentAction_.clear();
  isResponseFile_ = false;
  if (request.method == "POST") {
    pf::net::HTTPServerRequest page = request;
    page.method = "GET";
    page.path = "/";
    return HTTPServerConnection::httpResponseForRequest(page);
  }
  auto& handler = QVHTTPActionHandler::sharedInstance();
  const auto query = parseQuery(request.query());
  const auto action = query.find("action");
  const auto value = [&](const char* key) {
    const auto found = query.find(key);
    return found == query.end() ? std::string() : found->second;
  };
  pf::net::HTTPServerResponse response;
  response.contentType = kJSONType;
  if (action != query.end()) {
    currentAction_ = action->second;
    if (currentAction_ == "beforeupload") {
      response.body = handler.beforeUploadAction(query);
      return response;
    }
    if (currentAction_ == "getbooklist") {
      response.body = handler.getBookListAction();
      return response;
    }
    if (currentAction_ == "deletebook") {
      filePath_ = value("bookname");
      response.body = handler.deleteBookAction(filePath_);
      return response;
    }
    if (currentAction_ == "isbookexit") {
      response.body = handler.isBookExitAction(value("bookname"));
      return response;
    }
    if (currentAction_ == "getProgress") {
      response.body = handler.getProgressWithName_andProgress_andFileSize(value("bookName"), handler.transferSize(),
                                                                           handler.fileSize());
      return response;
    }
    currentAction_.clear();
  }
  if (request.path.find("download") != std::string::npos) {
    currentAction_ = "download";
    isResponseFile_ = true;
    const std::string name = pf::path::lastComponent(request.path);
    const std::string path = handler.getBookPathWithName(name);
    if (path.empty() || !pf::FileManager::isRegularFile(path)) return pf::net::HTTPServerResponse::notFound();
    pf::net::HTTPServerResponse file;
    file.filePath = path;
    file.contentType = "application/octet-stream";
    return file;
  }
  return HTTPServerConnection::httpResponseForRequest(request);
}

void QVHTTPConnection::responseDidWrite(const pf::net::HTTPServerRequest& request, int status) {
  isResponseFile_ = false;
  if (request.method == "POST" && request.path == "/") {
    const std::vector<std::string> stored = std::move(storedFiles_);
    storedFiles_.clear();
    if (status == 200) {
      for (const auto& path : stored) post(kWiFiTransferSuccessNotification, path);
    } else {
      for (const auto& path : stored) pf::FileManager::removeItem(pf::path::deletingLastComponent(path));
    }
    filePath_.clear();
    QVHTTPActionHandler::sharedInstance().setTransferSize(0);
  } else if (request.method == "GET" && currentAction_ == "deletebook") {
    post(kWiFiTransferDeleteBookNotification, filePath_);
    filePath_.clear();
  }
}
