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
// read when its type carries no "boundary", or when its announced length is
// above the free space; a chunked body is counted against the free space as
// it arrives. Each part with a usable file name is written into a fresh
// folder of its own under the Caches folder's "Upload" (so two uploads of one
// name never share a file). Once the body is whole, each part is posted with
// kWiFiTransferSuccessNotification, whose observer files it and says so in
// the item, and only then is the reply sent: 200 when every file was filed,
// 400 when a name was refused or a file was empty (or no file came), 500 when
// filing failed. A part cut short, by a failed write or a dropped connection,
// is removed and posted nowhere.
//
// A file name is read as browsers send it ("%22", "%0D" and "%0A" for a
// quote and line ends) and is the text after its last "/" or "\"; "", ".",
// "..", names with control characters and names above 255 bytes are refused.
//
// Runs on the connection's thread; only the connected notification is posted
// on the main queue.
#pragma once

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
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
// The observer that files a received file sets filedPath to where the book
// now is ("" when it could not be filed).
class QVWiFiTransferItem : public pf::Object {
 public:
  std::string className() const override { return "QVWiFiTransferItem"; }
  const std::string& text() const { return text_; }
  void setText(const std::string& text) { text_ = text; }
  const std::string& filedPath() const { return filedPath_; }
  void setFiledPath(const std::string& path) { filedPath_ = path; }

 private:
  std::string text_;
  std::string filedPath_;
};

class QVHTTPConnection : public pf::net::HTTPServerConnection {
 public:
  static constexpr const char* kUploadFolder = "Upload";
  static constexpr size_t kMaxFileNameBytes = 255;

  ~QVHTTPConnection() override;

  // The name a part is stored under, "" when refused.
  static std::string uploadFileName(const std::string& sent);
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
  int64_t contentLength() const { return contentLength_; }
  int64_t receivedContent() const { return receivedContent_; }

 private:
  void closeStoreFile(bool keep);
  void refuseUpload(int status);

  std::string urlPath_;
  std::string currentMethod_;
  std::string currentAction_;
  std::string filePath_;
  std::FILE* storeFile_ = nullptr;
  int64_t contentLength_ = 0;
  int64_t receivedContent_ = 0;
  // The free space a chunked body may still fill; -1 for a body of stated length.
  int64_t spaceLeft_ = -1;
  // The status an upload is answered with when a part was refused (0: none).
  int uploadRefusal_ = 0;
  int abandonStatus_ = 500;
  bool isResponseFile_ = false;
  // The whole parts of the current upload, posted to be filed once the body is whole.
  std::vector<std::string> storedFiles_;
};
