#include "bookshelf/wifi/qv_http_connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "bookshelf/wifi/qv_http_action_handler.h"
#include "foundation/qv_sandbox.h"
#include "platform/core/json.h"
#include "platform/core/logger.h"
#include "platform/core/pf_string.h"
#include "platform/core/value.h"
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

QVHTTPConnection::~QVHTTPConnection() {
  closeStoreFile(false);
  removeStoredParts();
}

std::string QVHTTPConnection::uploadFileName(const std::string& sent) {
  // Browsers escape only these three in a form's file name.
  std::string decoded;
  for (size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] == '%' && i + 2 < sent.size()) {
      const std::string code = sent.substr(i + 1, 2);
      const char* plain = code == "22"                   ? "\""
                          : (code == "0D" || code == "0d") ? "\r"
                          : (code == "0A" || code == "0a") ? "\n"
                                                           : nullptr;
      if (plain) {
        decoded += plain;
        i += 2;
        continue;
      }
    }
    decoded += sent[i];
  }
  const auto slash = decoded.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? decoded : decoded.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return "";
  if (std::any_of(name.begin(), name.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; })) return "";
  return shortenedFileName(name);
}

std::string QVHTTPConnection::shortenedFileName(const std::string& name) {
  if (name.size() <= kMaxFileNameBytes) return name;
  // Names longer than a file system takes (a long Chinese title is three
  // bytes a character) keep their start and their extension; the cut falls
  // before a character, never inside one.
  const auto dot = name.rfind('.');
  std::string extension = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
  if (extension.size() > 16) extension.clear();
  const std::string base = extension.empty() ? name : name.substr(0, dot);
  size_t cut = kMaxFileNameBytes - extension.size();
  while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
  if (cut == 0) return "";
  return base.substr(0, cut) + extension;
}

bool QVHTTPConnection::isFromOwnPage(const pf::net::HTTPServerRequest& request, int serverPort) {
  const std::string host = request.header("Host");
  if (host.empty()) return false;
  // The host as typed from the transfer screen: an address, not a name, so
  // a foreign name bound to this address (DNS rebinding) is not the page.
  std::string address = host;
  int port = 80;
  if (!host.empty() && host.front() == '[') {
    const auto close = host.find(']');
    if (close == std::string::npos) return false;
    address = host.substr(1, close - 1);
    const std::string rest = host.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':' || rest.size() < 2 || rest.size() > 6) return false;
      port = std::atoi(rest.c_str() + 1);
    }
    in6_addr v6{};
    if (::inet_pton(AF_INET6, address.c_str(), &v6) != 1) return false;
  } else {
    const auto colon = host.find(':');
    if (colon != std::string::npos) {
      const std::string digits = host.substr(colon + 1);
      if (digits.empty() || digits.size() > 5 ||
          !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
      address = host.substr(0, colon);
      port = std::atoi(digits.c_str());
    }
    in_addr v4{};
    if (::inet_pton(AF_INET, address.c_str(), &v4) != 1) return false;
  }
  if (port != serverPort) return false;
  const std::string page = "http://" + host;
  const std::string origin = request.header("Origin");
  if (request.hasHeader("Origin")) return origin == page;
  const std::string referer = request.header("Referer");
  return referer == page || referer.compare(0, page.size() + 1, page + "/") == 0;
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

void QVHTTPConnection::connectionDidClose() {
  closeStoreFile(false);
  removeStoredParts();
}

bool QVHTTPConnection::supportsMethod_atPath(const std::string& method, const std::string& path) {
  if (method == "POST") return path == "/";
  return HTTPServerConnection::supportsMethod_atPath(method, path);
}

bool QVHTTPConnection::expectsRequestBody(const pf::net::HTTPServerRequest& request, int* refusalStatus) {
  if (!isFromOwnPage(request, serverPort())) {
    *refusalStatus = 403;
    return false;
  }
  if (pf::net::multipartBoundary(request.header("Content-Type")).empty()) {
    *refusalStatus = 400;
    return false;
  }
  const auto length = request.contentLength();
  const bool chunked = request.hasHeader("Transfer-Encoding");
  if (!length && !chunked) {
    *refusalStatus = 411;
    return false;
  }
  // Unknown free space (-1) fits nothing.
  const int64_t free = QVHTTPActionHandler::freeDiskSpaceInBytes();
  const uint64_t space = free < 0 ? 0 : static_cast<uint64_t>(free);
  // Refused before a byte is written: a body that cannot fit.
  if (length && space < *length) {
    *refusalStatus = 507;
    return false;
  }
  // Whatever the body says of its size, its writes may fill what is free
  // now and no more.
  spaceLeft_ = space;
  contentLength_ = length.value_or(0);
  receivedContent_ = 0;
  parts_.clear();
  abandonStatus_ = 500;
  QVHTTPActionHandler::sharedInstance().setFileSize(contentLength_);
  QVHTTPActionHandler::sharedInstance().setTransferSize(0);
  return true;
}

void QVHTTPConnection::failPart(int status) {
  if (!parts_.empty() && parts_.back().status == 0) parts_.back().status = status;
}

bool QVHTTPConnection::processStartOfPart(const pf::net::HTTPMultipartPart& part) {
  closeStoreFile(false);
  const std::string name = uploadFileName(part.fileName);
  if (name.empty()) {
    // A form field other than the file is no refusal; a file whose name
    // cannot be used is.
    if (!part.fileName.empty() || part.name == "file") {
      pf::logWarning(kLog, "a file name refused");
      parts_.push_back(Part{pf::sanitizeUtf8(part.fileName), "", 400});
    }
    return true;
  }
  // One folder for the body, so two uploads of one name never share a
  // file; a name the body repeats goes one level down. Folders are made and
  // removed once a body, not once a part: on some file systems each costs
  // milliseconds, and a body may hold thousands of parts.
  if (bodyFolder_.empty()) {
    const std::string uploads = pf::path::appendingComponent(QVSandbox::cachePath(), kUploadFolder);
    pf::FileManager::createDirectory(uploads, true);
    std::string folder = pf::path::appendingComponent(uploads, "body-XXXXXX");
    if (::mkdtemp(folder.data()) == nullptr) {
      pf::logWarning(kLog, "cannot make a folder for an upload");
      return false;
    }
    bodyFolder_ = folder;
  }
  std::string folder = bodyFolder_;
  if (!namesInBody_.insert(name).second) {
    folder = pf::path::appendingComponent(bodyFolder_, std::to_string(parts_.size()));
    if (::mkdir(folder.c_str(), 0755) != 0) {
      pf::logWarning(kLog, "cannot make a folder for an upload");
      return false;
    }
  }
  const std::string path = pf::path::appendingComponent(folder, name);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  storeFile_ = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (storeFile_ == nullptr) {
    if (fd >= 0) ::close(fd);
    pf::logWarning(kLog, "cannot open a file for an upload");
    return false;
  }
  filePath_ = path;
  parts_.push_back(Part{name, path, 0});
  post(kWiFiTransferStartNotification, path);
  return true;
}

namespace {

// The status of a file that could not be written: the disk is full, or
// something else went wrong.
int writeFailureStatus(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG ? 507 : 500; }

}  // namespace

bool QVHTTPConnection::processPartContent(const char* data, size_t size) {
  receivedContent_ += size;
  QVHTTPActionHandler::sharedInstance().setTransferSize(receivedContent_);
  if (storeFile_ == nullptr) return true;
  if (size > spaceLeft_) {
    pf::logWarning(kLog, "an upload is larger than the free space");
    abandonStatus_ = 507;
    failPart(507);
    closeStoreFile(false);
    return false;
  }
  spaceLeft_ -= size;
  if (std::fwrite(data, 1, size, storeFile_) != size) {
    // This file is lost; the body goes on, and the files after it may
    // still land.
    const int error = errno;
    pf::logWarning(kLog, "cannot write an upload (%@)", error);
    failPart(writeFailureStatus(error));
    closeStoreFile(false);
  }
  return true;
}

void QVHTTPConnection::processEndOfPart() { closeStoreFile(true); }

void QVHTTPConnection::removeStoredParts() {
  for (auto& part : parts_) part.path.clear();
  if (!bodyFolder_.empty()) pf::FileManager::removeItem(bodyFolder_);
  bodyFolder_.clear();
  namesInBody_.clear();
}

void QVHTTPConnection::processBodyEnd(bool complete) {
  if (complete) return;
  // Nothing of a cut body is filed, not even its earlier whole parts: the
  // reader sees the upload fail and sends it again.
  closeStoreFile(false);
  removeStoredParts();
  parts_.clear();
  filePath_.clear();
  QVHTTPActionHandler::sharedInstance().setTransferSize(0);
}

void QVHTTPConnection::closeStoreFile(bool keep) {
  if (storeFile_ == nullptr) return;
  // What sits in the buffer reaches the disk only here: a full disk shows
  // in the flush or the close, and the file is then not stored.
  const long size = std::ftell(storeFile_);
  errno = 0;
  const bool flushed = std::fflush(storeFile_) == 0 && !std::ferror(storeFile_);
  int error = errno;
  const bool closed = std::fclose(storeFile_) == 0;
  if (closed == false && error == 0) error = errno;
  storeFile_ = nullptr;
  const bool landed = flushed && closed;
  if (!landed) {
    pf::logWarning(kLog, "an upload did not reach the disk (%@)", error);
    failPart(writeFailureStatus(error));
  } else if (keep && size <= 0) {
    // An empty file is no book: it would only fail to open on the shelf.
    failPart(400);
  } else if (!keep) {
    failPart(500);
  }
  if (parts_.empty() || parts_.back().status != 0 || !keep) {
    pf::FileManager::removeItem(filePath_);
    if (!parts_.empty() && parts_.back().path == filePath_) parts_.back().path.clear();
  }
}

pf::net::HTTPServerResponse QVHTTPConnection::httpResponseForRequest(const pf::net::HTTPServerRequest& request) {
  urlPath_ = request.target;
  currentMethod_ = request.method;
  currentAction_.clear();
  isResponseFile_ = false;
  if (request.method == "POST") return uploadResponse(request);
  auto& handler = QVHTTPActionHandler::sharedInstance();
  const auto query = parseQuery(request.query());
  const auto action = query.find("action");
  const auto value = [&](const char* key) {
    const auto found = query.find(key);
    return found == query.end() ? std::string() : found->second;
  };
  const bool acts = action != query.end() || request.path.find("download") != std::string::npos;
  if (acts && request.method != "GET") return pf::net::HTTPServerResponse::withStatus(405);
  if (acts && !isFromOwnPage(request, serverPort())) return pf::net::HTTPServerResponse::withStatus(403);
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

pf::net::HTTPServerResponse QVHTTPConnection::uploadResponse(const pf::net::HTTPServerRequest& request) {
  // Filed before the reply: the page's next list shows every book it was
  // told is stored.
  std::vector<Part> parts = std::move(parts_);
  parts_.clear();
  std::vector<size_t> stored;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].status == 0 && !parts[i].path.empty()) stored.push_back(i);
  }
  std::vector<std::string> books(parts.size());
  if (!stored.empty()) {
    std::vector<std::string> paths;
    for (size_t i : stored) paths.push_back(parts[i].path);
    auto item = pf::make<QVWiFiTransferItem>();
    item->setPaths(paths);
    item->setCancelled([this] { return isStopping(); });
    pf::NotificationCenter::defaultCenter()->postNotificationName(kWiFiTransferSuccessNotification, item);
    const auto& filed = item->filedPaths();
    for (size_t k = 0; k < stored.size(); ++k) {
      const size_t i = stored[k];
      if (k < filed.size() && !filed[k].empty()) {
        books[i] = pf::path::deletingExtension(pf::path::lastComponent(filed[k]));
      } else {
        parts[i].status = 500;
      }
    }
  }
  // What was not filed goes with the body's folder.
  for (auto& part : parts) part.path.clear();
  if (!bodyFolder_.empty()) pf::FileManager::removeItem(bodyFolder_);
  bodyFolder_.clear();
  namesInBody_.clear();
  filePath_.clear();
  QVHTTPActionHandler::sharedInstance().setTransferSize(0);
  int status = 0;
  for (const auto& part : parts) status = std::max(status, part.status);
  if (parts.empty()) status = 400;
  if (status == 0) {
    pf::net::HTTPServerRequest page = request;
    page.method = std::string("GET");
    page.path = std::string("/");
    return HTTPServerConnection::httpResponseForRequest(page);
  }
  // Of several files some may have landed: each is told apart, so none is
  // sent again needlessly and none is taken as stored that was not.
  pf::Array files;
  for (size_t i = 0; i < parts.size(); ++i) {
    pf::Dictionary entry{{"name", pf::Value(pf::sanitizeUtf8(parts[i].name))}, {"stored", parts[i].status == 0 ? 1 : 0}};
    if (parts[i].status == 0) {
      entry.set("book", pf::Value(books[i]));
    } else {
      entry.set("status", parts[i].status);
    }
    files.add(entry);
  }
  pf::net::HTTPServerResponse response = pf::net::HTTPServerResponse::withStatus(status);
  response.contentType = kJSONType;
  response.body = pf::jsonString(pf::Value(pf::Dictionary{{"files", files}})).value_or("");
  return response;
}

void QVHTTPConnection::responseDidWrite(const pf::net::HTTPServerRequest& request, int) {
  isResponseFile_ = false;
  if (request.method == "GET" && currentAction_ == "deletebook") {
    post(kWiFiTransferDeleteBookNotification, filePath_);
    filePath_.clear();
  }
}
