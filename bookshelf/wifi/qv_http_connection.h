// QVHTTPConnection: one browser connection to the Wi-Fi transfer server.
//
// It takes POST on "/" only (the upload) and GET elsewhere: the page's
// actions (an "action" query key on any path), a book's download (a path
// containing "download", the book named by its last component), and the
// page's files from the document root. Actions, downloads and uploads are
// taken only from the page itself: the "Host" must be an address of this
// server (no name a foreign page could point at it) and the "Origin", or
// without one the "Referer", that host's page; anything else gets 403. A
// HEAD acts on nothing (405 where a GET would act).
//
// An upload is a multipart/form-data body. It is refused before a byte is
// read when its type carries no "boundary", or when its announced length
// (unsigned, up to 20 digits) is above the free space; every byte written,
// of a stated length or chunked, is counted against the free space read at
// the start. Each part with a usable file name is written into the body's
// own folder under the Caches folder's "Upload" (so two uploads of one name
// never share a file); its writes, its flush and its close are checked,
// and a part that did not land whole is removed and counted as not stored.
// Once the body is whole, its stored parts are posted together with
// kWiFiTransferSuccessNotification, whose observer files them and says so in
// the item, and only then is the reply sent: the page (200) when every file
// was filed; otherwise the worst status met (400 a name refused or a file
// empty, 500 a file not written or not filed, 507 no space) with a JSON list
// saying of each file whether it was stored and as which book. A body cut
// short by a dropped connection files nothing.
//
// A file name is read as browsers send it ("%22", "%0D" and "%0A" for a
// quote and line ends) and is the text after its last "/" or "\"; "", ".",
// ".." and names with control characters are refused; a name above 255
// bytes is shortened at a character boundary, its extension kept.
//
// Runs on the connection's thread; only the connected notification is posted
// on the main queue.
#pragma once

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/net/http_server.h"

// Notification names; the object of the start, success and delete ones is a
// QVWiFiTransferItem.
extern const char* const kWiFiTransferSuccessConnectedNotification;
extern const char* const kWiFiTransferStartNotification;
extern const char* const kWiFiTransferSuccessNotification;
extern const char* const kWiFiTransferDeleteBookNotification;

// The text a notification carries: a received file's path or a book's name.
// The success notification carries every file a body stored (paths(), text()
// the first); its observer files them and sets filedPaths to where each book
// now is, in the same order ("" for one that could not be filed). Filing
// asks isCancelled() between books: the server is stopping, and what is not
// filed by then is removed.
class QVWiFiTransferItem : public pf::Object {
 public:
  std::string className() const override { return "QVWiFiTransferItem"; }
  const std::string& text() const { return text_; }
  void setText(const std::string& text) { text_ = text; }
  const std::vector<std::string>& paths() const { return paths_; }
  void setPaths(std::vector<std::string> paths) {
    paths_ = std::move(paths);
    text_ = paths_.empty() ? "" : paths_.front();
  }
  const std::vector<std::string>& filedPaths() const { return filedPaths_; }
  void setFiledPaths(std::vector<std::string> paths) { filedPaths_ = std::move(paths); }
  const std::string& filedPath() const {
    static const std::string none;
    return filedPaths_.empty() ? none : filedPaths_.front();
  }
  bool isCancelled() const { return cancelled_ && cancelled_(); }
  void setCancelled(std::function<bool()> cancelled) { cancelled_ = std::move(cancelled); }

 private:
  std::string text_;
  std::vector<std::string> paths_;
  std::vector<std::string> filedPaths_;
  std::function<bool()> cancelled_;
};

class QVHTTPConnection : public pf::net::HTTPServerConnection {
 public:
  static constexpr const char* kUploadFolder = "Upload";
  static constexpr size_t kMaxFileNameBytes = 255;

  ~QVHTTPConnection() override;

  // The name a part is stored under, "" when refused.
  static std::string uploadFileName(const std::string& sent);
  // A name cut to kMaxFileNameBytes at a character boundary, its extension
  // kept; the name itself when it fits.
  static std::string shortenedFileName(const std::string& name);
  // Whether a request comes from this server's own page (see above).
  static bool isFromOwnPage(const pf::net::HTTPServerRequest& request, int serverPort);
  // The query's pairs, each side percent-decoded ("+" stays "+").
  static std::map<std::string, std::string> parseQuery(const std::string& query);

  void connectionDidOpen() override;
  void connectionDidClose() override;
  bool supportsMethod_atPath(const std::string& method, const std::string& path) override;
  bool expectsRequestBody(const pf::net::HTTPServerRequest& request, int* refusalStatus) override;
  bool processStartOfPart(const pf::net::HTTPMultipartPart& part) override;
  bool processPartContent(const char* data, size_t size) override;
  void processEndOfPart() override;
  void processBodyEnd(bool complete) override;
  int abandonedBodyStatus() const override { return abandonStatus_; }
  pf::net::HTTPServerResponse httpResponseForRequest(const pf::net::HTTPServerRequest& request) override;
  void responseDidWrite(const pf::net::HTTPServerRequest& request, int status) override;

  // The fields of the request being answered.
  const std::string& urlPath() const { return urlPath_; }
  const std::string& currentMethod() const { return currentMethod_; }
  const std::string& currentAction() const { return currentAction_; }
  const std::string& filePath() const { return filePath_; }
  uint64_t contentLength() const { return contentLength_; }
  uint64_t receivedContent() const { return receivedContent_; }

 private:
  // One file part of the upload: the name it was sent as, where it was
  // written, and 0 once stored whole or the status of why it was not.
  struct Part {
    std::string name;
    std::string path;
    int status = 0;
  };

  void closeStoreFile(bool keep);
  void failPart(int status);
  void removeStoredParts();
  pf::net::HTTPServerResponse uploadResponse(const pf::net::HTTPServerRequest& request);

  std::string urlPath_;
  std::string currentMethod_;
  std::string currentAction_;
  std::string filePath_;
  std::FILE* storeFile_ = nullptr;
  uint64_t contentLength_ = 0;
  uint64_t receivedContent_ = 0;
  // The free space the body's writes may still fill.
  uint64_t spaceLeft_ = 0;
  int abandonStatus_ = 500;
  bool isResponseFile_ = false;
  // The file parts of the current upload, in order; the stored ones are
  // posted to be filed once the body is whole.
  std::vector<Part> parts_;
  // Where the body's parts are written, made at its first file.
  std::string bodyFolder_;
  std::set<std::string> namesInBody_;
};
