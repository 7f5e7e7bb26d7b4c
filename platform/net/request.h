// pf::net::Request: one asynchronous HTTP request.
//
// A request is set up on one thread (its URL, method, headers, time-out, user
// info, body and download paths), then started; from then on its setup is
// frozen and a copy of it runs on the network thread (see transport.h). Every
// callback arrives later on the main loop, never inside start() or cancel(),
// in this order: started, response headers, progress (any number), then one
// of finished or failed. A request runs once.
//
// Bodies: URL-encoded form values, multipart form data (text fields, files
// read from disk at send time, data held in memory), or raw bytes. A later
// field with a name already used replaces the earlier one and goes last.
// Texts are UTF-8.
//
// Time-out: the request fails as kTimedOut once no byte has moved in either
// direction for timeOutSeconds() (connecting counts as not moving), or once
// deadlineSeconds() have passed since it was started, however the bytes
// move: a reply that trickles in a byte at a time still ends.
//
// Reply kinds: a body held in memory is bounded by its byte count and, by its
// kind, by what it grows into once the caller decodes it: a JSON document of
// a few megabytes of "0," is millions of values. A reply beyond either bound
// fails as kOther as soon as that shows: a Content-Length above the byte
// bound before any body is read, the values or the picture's declared size
// as the bytes arrive.
//
// Downloads: with a destination path, a 200 or 206 body goes into a
// temporary file (the temporary path, else the destination followed by
// ".download") and only a complete body replaces the destination. With resume
// allowed and a partial temporary file of N bytes present, the request asks
// for "Range: bytes=N-": a 206 whose Content-Range starts at N is appended, a
// 200 starts the file over, a 416 or a 206 from elsewhere drops the partial
// file and asks once more for the whole. Any other status delivers its body
// in memory and leaves the partial file alone, and so does a failure.
//
// Ownership: a started request keeps itself alive until its last callback;
// callers need not hold it. The callbacks are released after the last one,
// so a callback may hold a Ref to its own request without a leak.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/data.h"
#include "platform/core/object.h"
#include "platform/core/value.h"

namespace pf::net {

enum class FailureKind {
  kConnection,      // no connection, or it broke off
  kTimedOut,        // nothing moved for the time-out
  kAuthentication,  // the server asked for credentials we do not have or it refused
  kCancelled,       // cancel()
  kBadRequest,      // the URL or the request could not be made
  kInternal,        // something went wrong while building the request (a file part missing)
  kCredentials,     // the credentials could not be applied
  kFileMove,        // the download could not be written, moved or removed
  kRedirections,    // too many redirections
  kOther,           // anything else, a reply larger than allowed among them
};
std::string_view failureKindName(FailureKind kind);

// Header names (and a few other protocol words) compare this way.
bool equalsIgnoringASCIICase(std::string_view a, std::string_view b);

// Header fields in arrival order.
struct Headers {
  std::vector<std::pair<std::string, std::string>> fields;
  // The first field named `name`, ASCII case ignored.
  std::optional<std::string> value(std::string_view name) const;
  bool contains(std::string_view name) const { return value(name).has_value(); }
};

struct Progress {
  enum class Direction { kUpload, kDownload };
  Direction direction = Direction::kDownload;
  int64_t stepBytes = 0;   // moved since the previous report in this direction
  int64_t doneBytes = 0;   // so far; a resumed download counts its earlier part
  int64_t totalBytes = 0;  // expected in all; 0 while unknown
  // doneBytes / totalBytes, 0 while the total is unknown.
  double fraction() const {
    return totalBytes > 0 ? static_cast<double>(doneBytes) / static_cast<double>(totalBytes) : 0;
  }
};

struct Response {
  int status = 0;
  Headers headers;
  Data body;             // the body, unless it went into the destination file
  std::string filePath;  // the destination file, when the body went into it
};

enum class PostFormat { kURLEncoded, kMultipart };

// What a body held in memory is for, which bounds what it may become.
enum class ReplyKind {
  kAny,      // bytes the caller uses as they are: only the byte bound
  kJSON,     // a JSON document (a list, a record): at most Request::kMaxJSONValues values
  kPicture,  // a PNG, JPEG or GIF: at most kMaxPictureBytes, declaring at most kMaxPicturePixels
};

namespace detail {
class Transport;

struct FormField {
  std::string name;
  bool isFile = false;
  std::string value;        // text fields
  std::string path;         // file fields read from disk
  Data data;                // file fields held in memory
  std::string fileName;     // file fields
  std::string contentType;  // file fields
};

// The frozen setup a started request hands to the network thread.
struct RequestSpec {
  std::string url;
  std::string method;
  std::vector<std::pair<std::string, std::string>> headers;
  double timeOutSeconds = 0;
  double deadlineSeconds = 0;
  ReplyKind replyKind = ReplyKind::kAny;
  std::string username;
  std::string password;
  PostFormat postFormat = PostFormat::kURLEncoded;
  std::string postCharset;
  std::vector<FormField> fields;
  std::optional<Data> rawBody;
  std::string rawBodyType;
  std::string destinationPath;
  std::string temporaryPath;
  bool allowResume = false;
  size_t maxBodyBytes = 0;
  uint64_t maxFileBytes = 0;
  bool followRedirects = true;
};
}  // namespace detail

class NetworkQueue;

class Request : public Object {
 public:
  static constexpr double kDefaultTimeOutSeconds = 10;
  // From start() to the end, for a reply held in memory and for a body
  // written to a file (a book over a slow line).
  static constexpr double kDefaultDeadlineSeconds = 120;
  static constexpr double kDefaultDownloadDeadlineSeconds = 3600;
  // The bounds of ReplyKind::kJSON and ReplyKind::kPicture. A JSON value
  // decodes into some hundred bytes, a pixel into four.
  static constexpr size_t kMaxJSONValues = size_t{1} << 20;
  static constexpr size_t kMaxPictureBytes = size_t{16} << 20;
  static constexpr int64_t kMaxPicturePixels = int64_t{16} << 20;
  // A body kept in memory larger than this fails the request (kOther).
  static constexpr size_t kDefaultMaxBodyBytes = size_t{64} << 20;
  // A body written to a file larger than this fails the request (kOther).
  static constexpr uint64_t kDefaultMaxFileBytes = uint64_t{4} << 30;

  static Ref<Request> requestWithURL(std::string url);
  std::string className() const override { return "Request"; }

  // ---- setup: before start(), on the thread that starts the request ----
  const std::string& url() const { return spec_.url; }
  void setURL(std::string url) { spec_.url = std::move(url); }
  // "GET" unless set, or "POST" once a body is set.
  std::string method() const;
  void setMethod(std::string method) { method_ = std::move(method); }
  // Replaces a field of the same name (ASCII case ignored).
  void setHeader(std::string name, std::string value);
  // Seconds without a byte moving before the request fails; a value that is
  // not positive (or NaN) means kDefaultTimeOutSeconds.
  double timeOutSeconds() const;
  void setTimeOutSeconds(double seconds) { spec_.timeOutSeconds = seconds; }
  // Seconds from start() before the request fails as kTimedOut whatever
  // moves meanwhile; a value that is not positive (or NaN) means
  // kDefaultDeadlineSeconds, or kDefaultDownloadDeadlineSeconds with a
  // download destination. Infinity: no deadline.
  double deadlineSeconds() const;
  void setDeadlineSeconds(double seconds) { spec_.deadlineSeconds = seconds; }
  ReplyKind replyKind() const { return spec_.replyKind; }
  void setReplyKind(ReplyKind kind) { spec_.replyKind = kind; }
  const Dictionary& userInfo() const { return userInfo_; }
  void setUserInfo(Dictionary userInfo) { userInfo_ = std::move(userInfo); }
  // A number of the caller's own that travels with the request, so one
  // callback can serve several requests; 0 unless set. Set it before start()
  // and read it on the main thread.
  int64_t tag() const { return tag_; }
  void setTag(int64_t tag) { tag_ = tag; }
  void setUsername(std::string username) { spec_.username = std::move(username); }
  void setPassword(std::string password) { spec_.password = std::move(password); }
  void setMaxBodyBytes(size_t bytes) { spec_.maxBodyBytes = bytes; }
  void setMaxFileBytes(uint64_t bytes) { spec_.maxFileBytes = bytes; }
  // Off: a 3xx reply is delivered as it is (a web view asks about every hop).
  void setFollowsRedirects(bool follow) { spec_.followRedirects = follow; }

  // Form bodies. Fields go out in the order set; a file field makes the body
  // multipart whatever the format says.
  PostFormat postFormat() const { return spec_.postFormat; }
  void setPostFormat(PostFormat format) { spec_.postFormat = format; }
  // The charset a URL-encoded body names in its Content-Type ("utf-8" unless
  // set). The values are sent as the bytes given: a caller that names
  // another charset encodes its values in it.
  void setPostCharset(std::string charset) { spec_.postCharset = std::move(charset); }
  void setPostValue(std::string name, std::string value);
  // A file read when the request is sent; missing then, the request fails
  // with kInternal.
  void setFile(std::string name, std::string path, std::string fileName, std::string contentType);
  void setData(std::string name, Data data, std::string fileName, std::string contentType);
  // Raw bytes in place of a form.
  void setBody(Data bytes, std::string contentType);
  const std::vector<detail::FormField>& postFields() const { return spec_.fields; }

  // Downloads (see the note above).
  void setDownloadDestinationPath(std::string path) { spec_.destinationPath = std::move(path); }
  void setTemporaryFileDownloadPath(std::string path) { spec_.temporaryPath = std::move(path); }
  void setAllowResumeForFileDownloads(bool allow) { spec_.allowResume = allow; }

  // ---- callbacks: set before start(); each runs on the main thread ----
  void setStartedHandler(std::function<void(Request&)> handler) { started_ = std::move(handler); }
  void setHeadersHandler(std::function<void(Request&, const Headers&)> handler) {
    headers_ = std::move(handler);
  }
  void setProgressHandler(std::function<void(Request&, const Progress&)> handler) {
    progress_ = std::move(handler);
  }
  void setFinishedHandler(std::function<void(Request&, const Response&)> handler) {
    finished_ = std::move(handler);
  }
  void setFailedHandler(std::function<void(Request&, FailureKind)> handler) {
    failed_ = std::move(handler);
  }

  // ---- running: any thread ----
  // Hands the request to the network thread. A second start, or a start
  // after cancel, does nothing.
  void start();
  // Ends the request as failed with kCancelled (unless it has ended already).
  // A download keeps its partial file.
  void cancel();
  // Ends the request without any further callback (unless it has ended
  // already); the partial file stays, as with cancel().
  void clearDelegatesAndCancel();

  // Whether cancel() or clearDelegatesAndCancel() ended the request, as
  // opposed to a reply or a failure of its own (which a later cancel does not
  // change). Any thread.
  bool isCancelled() const { return cancelled_.load(); }

  // ---- results: main thread, once the request has ended ----
  bool isFinished() const { return ended_; }
  int responseStatusCode() const { return response_.status; }
  const Response& response() const { return response_; }
  std::optional<FailureKind> failure() const { return failure_; }

 private:
  friend class detail::Transport;
  friend class NetworkQueue;
  enum Phase : int { kIdle, kRunning, kEnded };

  void setFileField(std::string name, detail::FormField field, std::string fileName,
                    std::string contentType);
  detail::RequestSpec frozenSpec() const;
  // Claims the end of the request; true for the one caller that may report it.
  bool claimEnd();
  void endCancelled(bool silent);
  // Main thread deliveries.
  void deliverStarted();
  void deliverHeaders(const Headers& headers);
  void deliverProgress(const Progress& progress);
  void deliverEnd(std::optional<Response> response, std::optional<FailureKind> failure);
  bool quiet() const { return ended_ || silenced_.load() || cancelled_.load(); }

  detail::RequestSpec spec_;
  std::optional<std::string> method_;
  Dictionary userInfo_;
  int64_t tag_ = 0;
  static uint64_t nextId();
  const uint64_t id_ = nextId();

  std::atomic<int> phase_{kIdle};
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> silenced_{false};

  // Main thread only.
  std::function<void(Request&)> started_;
  std::function<void(Request&, const Headers&)> headers_;
  std::function<void(Request&, const Progress&)> progress_;
  std::function<void(Request&, const Response&)> finished_;
  std::function<void(Request&, FailureKind)> failed_;
  // The queue's own taps, called whether or not the request was silenced.
  std::function<void(Request&, const Progress&)> queueProgress_;
  std::function<void(Request&)> queueEnded_;
  bool ended_ = false;
  Response response_;
  std::optional<FailureKind> failure_;
};

}  // namespace pf::net
