// pf::net::HTTPServer: a small HTTP/1.1 server for one local service (the
// Wi-Fi transfer), on plain sockets.
//
// Each accepted connection gets its own HTTPServerConnection, made by the
// server's factory, and is served by a thread of its own from its opening to
// its closing: the connection's requests are answered in order there (the
// connection's queue), and every hook of that connection runs there. The
// hooks: the connection opened (before any request), which methods a path
// takes, whether a POST's body is wanted, the multipart parts of a body as
// they stream in (no part is held in memory), the reply, the reply written,
// and the connection closed.
//
// A plain GET or HEAD is answered from the document root: "/" and any folder
// give their "index.html", and a path that is not a file below the root
// (".." segments, links leading out, control characters) gets 404.
//
// The server is meant for a network it does not trust. A request's head must
// arrive whole within a deadline and within limits of size and count; a body
// must keep a minimum rate; a body is read only once its request was taken,
// and every refusal closes the connection, so no byte of a refused body is
// ever read as a request. A body both chunked and of a stated length is
// refused. A request has an overall deadline from its first byte to its
// body's end, a reply one of its own, and a reply must be taken at the same
// minimum rate as a body. One address holds at most a few connections; when
// the server or an address is full, the oldest connection still waiting for
// a request makes room for the new one, and with none such the newcomer gets
// 503. When accepting fails (no descriptors left), the listener waits before
// trying again rather than spinning.
//
// start() binds and listens; it answers 0 or the system's error number of
// the bind (EACCES, EADDRINUSE, ...), so a caller can try another port.
// stop() closes the listening socket at once (the port is free again, and no
// client waits on a backlog nobody reads) and every open connection (a body
// under way ends as cut short, so its hooks remove what it stored) and waits
// for the connections' threads at most kStopWaitSeconds; a thread still in a
// hook then ends on its own, and can ask isStopping() to cut its work short. The object is used from one thread (the main
// thread); the hooks run on the connections' threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace pf::net {

class HTTPServer;

// The "boundary" parameter of a "multipart/form-data" type (type and
// parameter names in any case, blanks around ";" or none, the value quoted
// or not); "" when the type is another or has none.
std::string multipartBoundary(const std::string& contentType);

struct HTTPServerRequest {
  std::string method;
  std::string target;  // the URI as sent, with its query
  std::string path;    // percent-decoded, without the query
  std::vector<std::pair<std::string, std::string>> headers;
  std::string remoteAddress;

  // The first header of that name (case-insensitive), "" without one.
  std::string header(const std::string& name) const;
  bool hasHeader(const std::string& name) const;
  // The text after the first "?" of the target, "" without one.
  std::string query() const;
  // The announced body length; nullopt without a valid "Content-Length".
  std::optional<uint64_t> contentLength() const;
};

struct HTTPServerResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string contentType;  // "" leaves the server's choice
  std::string body;
  // When set, the body is this file, streamed; a file that cannot be opened
  // gives 404.
  std::string filePath;

  static HTTPServerResponse notFound();
  static HTTPServerResponse withStatus(int status);
  void setHeader(const std::string& name, const std::string& value);
};

// One part of a multipart body, as its header announced it.
struct HTTPMultipartPart {
  std::string name;
  std::string fileName;  // the "filename" parameter as sent, "" without one
  std::string contentType;
};

class HTTPServerConnection {
 public:
  virtual ~HTTPServerConnection() = default;

  const std::string& documentRoot() const { return documentRoot_; }
  // The port the server listens on (for checks of the "Host" header).
  int serverPort() const { return serverPort_; }
  // Whether the server is being stopped: long work in a hook ends early.
  bool isStopping() const { return stopping_ && stopping_->load(); }

  // Before the first request.
  virtual void connectionDidOpen() {}
  virtual void connectionDidClose() {}

  // Methods taken on a path; others get 405. GET and HEAD by default.
  virtual bool supportsMethod_atPath(const std::string& method, const std::string& path);
  // Asked once a POST's headers are in, before any "100 Continue": whether
  // its body is wanted. A refused body is not read: the reply is
  // `*refusalStatus` (400 unless set) and the connection closes after it.
  virtual bool expectsRequestBody(const HTTPServerRequest& request, int* refusalStatus) { return false; }
  // The body's parts: a part begins, its content arrives in pieces, it ends.
  // Answering false from processStartOfPart or processPartContent abandons
  // the body: the reply is abandonedBodyStatus() and the connection closes.
  virtual bool processStartOfPart(const HTTPMultipartPart& part) { return true; }
  virtual bool processPartContent(const char* data, size_t size) { return true; }
  virtual void processEndOfPart() {}
  // The body is over: `complete` is false when it was abandoned, cut short
  // by the peer or by stop(), too slow, or not multipart.
  virtual void processBodyEnd(bool complete) {}
  // The status of the reply to an abandoned body.
  virtual int abandonedBodyStatus() const { return 500; }
  // The reply. The default serves the document root for GET and HEAD.
  virtual HTTPServerResponse httpResponseForRequest(const HTTPServerRequest& request);
  // The reply to `request` has been written (or failed to be).
  virtual void responseDidWrite(const HTTPServerRequest& request, int status) {}

  // The document root's file for a request path, nullopt when there is none
  // or the path leaves the root.
  std::optional<std::string> filePathForURIPath(const std::string& path) const;

 private:
  friend class HTTPServer;
  std::string documentRoot_;
  int serverPort_ = 0;
  std::shared_ptr<std::atomic<bool>> stopping_;
};

// What one client may take of the server; the defaults suit a browser on a
// local network, tests shorten the times.
struct HTTPServerLimits {
  double headerSeconds = 10;          // a request's head, from its first byte
  double bodyWindowSeconds = 10;      // a body, or a reply, must move minBodyBytes in each such window
  size_t minBodyBytes = 16 * 1024;
  double writeStallSeconds = 30;      // a reply the client does not take at all
  double requestSeconds = 3600;       // a request whole, from its first byte to its body's end
  double responseSeconds = 3600;      // a reply whole
  size_t maxHeaderBytes = 32 * 1024;  // request line and headers together
  size_t maxHeaderCount = 100;
  size_t maxConnections = 64;
  size_t maxConnectionsPerAddress = 16;  // a browser opens six
};

class HTTPServer {
 public:
  using ConnectionFactory = std::function<std::unique_ptr<HTTPServerConnection>()>;
  // A bind to try in place of the system's: answers an error number to fail
  // with, or 0 to bind for real (tests refuse ports this way).
  using BindHook = std::function<int(const std::string& host, int port)>;

  static constexpr int kKeepAliveSeconds = 1;
  static constexpr double kStopWaitSeconds = 1;

  HTTPServer();
  ~HTTPServer();
  HTTPServer(const HTTPServer&) = delete;
  HTTPServer& operator=(const HTTPServer&) = delete;

  void setHost(const std::string& host) { host_ = host; }
  const std::string& host() const { return host_; }
  // 0: any free port.
  void setPort(int port) { port_ = port; }
  // The port asked for; while running, the port bound.
  int port() const { return port_; }
  void setDocumentRoot(const std::string& root) { documentRoot_ = root; }
  const std::string& documentRoot() const { return documentRoot_; }
  void setConnectionFactory(ConnectionFactory factory) { factory_ = std::move(factory); }
  // How long an idle kept-alive connection waits for its next request
  // (kKeepAliveSeconds unless set before start).
  void setKeepAliveSeconds(int seconds) { keepAliveSeconds_ = seconds; }
  // Taken at start.
  void setLimits(const HTTPServerLimits& limits) { limits_ = limits; }
  const HTTPServerLimits& limits() const { return limits_; }
  static void setBindHookForTesting(BindHook hook);

  // 0 once listening, else the bind's error number (nothing runs then).
  int start();
  void stop();
  bool isRunning() const { return running_; }
  // Connections open now.
  size_t connectionCount() const;

 private:
  struct Impl;
  friend struct Impl;
  std::string host_ = "0.0.0.0";
  int port_ = 0;
  std::string documentRoot_;
  ConnectionFactory factory_;
  int keepAliveSeconds_ = kKeepAliveSeconds;
  HTTPServerLimits limits_;
  bool running_ = false;
  // Shared with the connections' threads, which may outlive a stop.
  std::shared_ptr<Impl> impl_;
  std::thread listener_;
};

}  // namespace pf::net
