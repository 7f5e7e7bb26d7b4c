#include "platform/net/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <httplib.h>

#include "platform/core/logger.h"

namespace pf::net {

namespace {

constexpr const char* kLog = "pf.net.HTTPServer";
constexpr size_t kWorkers = 8;
constexpr size_t kFileChunk = 64 * 1024;

std::mutex& hookMutex() {
  static std::mutex mutex;
  return mutex;
}
HTTPServer::BindHook& bindHook() {
  static HTTPServer::BindHook hook;
  return hook;
}

// The connection a worker thread is serving.
thread_local HTTPServerConnection* tConnection = nullptr;

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// httplib tells why a bind failed only as false: the same bind, made here,
// gives the system's error number.
int bindError(const std::string& host, int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  int error = 0;
  if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
    error = EADDRNOTAVAIL;
  } else if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    error = errno;
  }
  ::close(fd);
  return error;
}

std::string contentTypeForFile(const std::string& path) {
  const auto dot = path.rfind('.');
  std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  static const std::map<std::string, std::string> types = {
      {"html", "text/html; charset=utf-8"}, {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"}, {"css", "text/css; charset=utf-8"},
      {"json", "application/json"}, {"png", "image/png"}, {"jpg", "image/jpeg"},
      {"gif", "image/gif"}, {"svg", "image/svg+xml"}, {"ico", "image/x-icon"},
      {"txt", "text/plain; charset=utf-8"}};
  const auto found = types.find(ext);
  return found == types.end() ? "application/octet-stream" : found->second;
}

HTTPServerRequest requestFrom(const httplib::Request& req) {
  HTTPServerRequest out;
  out.method = req.method;
  out.target = req.target;
  out.path = req.path;
  out.remoteAddress = req.remote_addr;
  for (const auto& [name, value] : req.headers) out.headers.emplace_back(name, value);
  return out;
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.erase(0, 1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  return text;
}

std::string lowercased(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

}  // namespace

std::string multipartBoundary(const std::string& contentType) {
  const auto semicolon = contentType.find(';');
  if (semicolon == std::string::npos) return "";
  if (lowercased(trimmed(contentType.substr(0, semicolon))) != "multipart/form-data") return "";
  size_t start = semicolon + 1;
  while (start <= contentType.size()) {
    size_t end = contentType.find(';', start);
    if (end == std::string::npos) end = contentType.size();
    const std::string piece = contentType.substr(start, end - start);
    start = end + 1;
    const auto equals = piece.find('=');
    if (equals == std::string::npos) continue;
    if (lowercased(trimmed(piece.substr(0, equals))) != "boundary") continue;
    std::string value = trimmed(piece.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return value;
  }
  return "";
}

// -- Request and response -----------------------------------------------------

std::string HTTPServerRequest::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (equalsIgnoringCase(key, name)) return value;
  }
  return "";
}

bool HTTPServerRequest::hasHeader(const std::string& name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return equalsIgnoringCase(h.first, name); });
}

std::string HTTPServerRequest::query() const {
  const auto mark = target.find('?');
  return mark == std::string::npos ? "" : target.substr(mark + 1);
}

std::optional<uint64_t> HTTPServerRequest::contentLength() const {
  const std::string text = header("Content-Length");
  if (text.empty() || text.size() > 19 ||
      !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
    return std::nullopt;
  return std::stoull(text);
}

HTTPServerResponse HTTPServerResponse::notFound() { return withStatus(404); }

HTTPServerResponse HTTPServerResponse::withStatus(int status) {
  HTTPServerResponse response;
  response.status = status;
  return response;
}

void HTTPServerResponse::setHeader(const std::string& name, const std::string& value) {
  for (auto& [key, v] : headers) {
    if (equalsIgnoringCase(key, name)) {
      v = value;
      return;
    }
  }
  headers.emplace_back(name, value);
}

// -- Connection ---------------------------------------------------------------

const std::string& HTTPServerConnection::documentRoot() const {
  static const std::string none;
  return server_ ? server_->documentRoot() : none;
}

bool HTTPServerConnection::supportsMethod_atPath(const std::string& method, const std::string&) {
  return method == "GET" || method == "HEAD";
}

std::optional<std::string> HTTPServerConnection::filePathForURIPath(const std::string& path) const {
  const std::string& root = documentRoot();
  if (root.empty() || path.empty() || path.front() != '/') return std::nullopt;
  std::string relative;
  size_t start = 1;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string segment = path.substr(start, end - start);
    start = end + 1;
    if (segment.empty() || segment == ".") continue;
    if (segment == ".." || segment.find('\\') != std::string::npos ||
        std::any_of(segment.begin(), segment.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
      return std::nullopt;
    relative += "/" + segment;
  }
  char rootReal[PATH_MAX];
  if (::realpath(root.c_str(), rootReal) == nullptr) return std::nullopt;
  std::string candidate = std::string(rootReal) + relative;
  char real[PATH_MAX];
  if (::realpath(candidate.c_str(), real) == nullptr) return std::nullopt;
  std::string resolved = real;
  // Links may lead anywhere: what they reach must still lie below the root.
  const std::string prefix = std::string(rootReal) + "/";
  if (resolved != rootReal && resolved.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  std::error_code ec;
  if (std::filesystem::is_directory(resolved, ec)) {
    resolved += "/index.html";
    if (::realpath(resolved.c_str(), real) == nullptr) return std::nullopt;
    resolved = real;
    if (resolved.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  }
  if (!std::filesystem::is_regular_file(resolved, ec)) return std::nullopt;
  return resolved;
}

HTTPServerResponse HTTPServerConnection::httpResponseForRequest(const HTTPServerRequest& request) {
  if (request.method != "GET" && request.method != "HEAD") return HTTPServerResponse::withStatus(405);
  const auto file = filePathForURIPath(request.path);
  if (!file) return HTTPServerResponse::notFound();
  HTTPServerResponse response;
  response.filePath = *file;
  response.contentType = contentTypeForFile(*file);
  return response;
}

// -- Server -------------------------------------------------------------------

struct HTTPServer::Impl {
  // Each accepted socket becomes one task: the connection's life.
  class ConnectionQueue : public httplib::TaskQueue {
   public:
    explicit ConnectionQueue(Impl* impl) : impl_(impl), pool_(kWorkers) {}
    void enqueue(std::function<void()> fn) override {
      pool_.enqueue([impl = impl_, fn = std::move(fn)] { impl->serve(fn); });
    }
    void shutdown() override { pool_.shutdown(); }

   private:
    Impl* impl_;
    httplib::ThreadPool pool_;
  };

  explicit Impl(HTTPServer* owner) : owner(owner) {
    server.new_task_queue = [this] { return new ConnectionQueue(this); };
    // httplib's own options add SO_REUSEPORT, which lets a second server
    // share a taken port silently; a taken port must fail the bind.
    server.set_socket_options([](socket_t sock) {
      int yes = 1;
      ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server.set_keep_alive_timeout(owner->keepAliveSeconds_);
    server.set_read_timeout(kReadTimeoutSeconds);
    // httplib's own multipart reader finds the boundary only as it expects
    // it; the type is given to it in that one form.
    server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
      const std::string boundary = multipartBoundary(req.get_header_value("Content-Type"));
      if (!boundary.empty()) {
        // The request is httplib's own, non-const object, lent as const.
        const_cast<httplib::Request&>(req).set_header("Content-Type", "multipart/form-data; boundary=" + boundary);
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_expect_100_continue_handler(
        [this](const httplib::Request& req, httplib::Response& res) { return expectContinue(req, res); });
    server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
    server.Post(".*", [this](const httplib::Request& req, httplib::Response& res,
                             const httplib::ContentReader& reader) { receive(req, res, reader); });
    auto refuse = [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); };
    server.Put(".*", refuse);
    server.Patch(".*", refuse);
    server.Delete(".*", refuse);
    server.Options(".*", refuse);
    server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
      if (tConnection) tConnection->responseDidWrite(requestFrom(req), res.status);
    });
  }

  void serve(const std::function<void()>& fn) {
    std::unique_ptr<HTTPServerConnection> connection =
        owner->factory_ ? owner->factory_() : std::make_unique<HTTPServerConnection>();
    if (!connection) connection = std::make_unique<HTTPServerConnection>();
    connection->server_ = owner;
    tConnection = connection.get();
    ++connections;
    connection->connectionDidOpen();
    fn();
    connection->connectionDidClose();
    --connections;
    tConnection = nullptr;
  }

  static void apply(const HTTPServerResponse& response, httplib::Response& res) {
    res.status = response.status;
    for (const auto& [name, value] : response.headers) res.set_header(name, value);
    if (!response.filePath.empty()) {
      auto file = std::make_shared<std::ifstream>(response.filePath, std::ios::binary);
      std::error_code ec;
      const auto size = std::filesystem::file_size(response.filePath, ec);
      if (!*file || ec) {
        res.status = 404;
        return;
      }
      const std::string type = response.contentType.empty() ? "application/octet-stream" : response.contentType;
      res.set_content_provider(size, type, [file](size_t offset, size_t length, httplib::DataSink& sink) {
        std::vector<char> buffer(std::min(length, kFileChunk));
        file->clear();
        file->seekg(static_cast<std::streamoff>(offset));
        file->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = file->gcount();
        if (got <= 0) return false;
        return sink.write(buffer.data(), static_cast<size_t>(got));
      });
    } else if (!response.body.empty() || !response.contentType.empty()) {
      res.set_content(response.body, response.contentType.empty() ? "text/plain" : response.contentType.c_str());
    }
  }

  void answer(const httplib::Request& req, httplib::Response& res) {
    HTTPServerConnection* connection = tConnection;
    if (!connection) {
      res.status = 500;
      return;
    }
    const HTTPServerRequest request = requestFrom(req);
    if (!connection->supportsMethod_atPath(request.method, request.path)) {
      res.status = 405;
      return;
    }
    apply(connection->httpResponseForRequest(request), res);
  }

  // A refused body: status and a closing connection (its bytes were not read).
  static void refuseBody(httplib::Response& res, int status) {
    res.status = status;
    res.set_header("Connection", "close");
  }

  int expectContinue(const httplib::Request& req, httplib::Response& res) {
    HTTPServerConnection* connection = tConnection;
    if (!connection || req.method != "POST") return 100;
    const HTTPServerRequest request = requestFrom(req);
    if (!connection->supportsMethod_atPath(request.method, request.path)) {
      refuseBody(res, 405);
      return 405;
    }
    int status = 400;
    if (!connection->expectsRequestBody(request, &status)) {
      refuseBody(res, status);
      return status;
    }
    return 100;
  }

  void receive(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    HTTPServerConnection* connection = tConnection;
    if (!connection) {
      refuseBody(res, 500);
      return;
    }
    const HTTPServerRequest request = requestFrom(req);
    if (!connection->supportsMethod_atPath(request.method, request.path)) {
      refuseBody(res, 405);
      return;
    }
    int status = 400;
    if (!connection->expectsRequestBody(request, &status)) {
      refuseBody(res, status);
      return;
    }
    if (!req.is_multipart_form_data()) {
      connection->processBodyEnd(false);
      refuseBody(res, 400);
      return;
    }
    bool inPart = false;
    const bool complete = reader(
        [&](const httplib::MultipartFormData& part) {
          if (inPart) connection->processEndOfPart();
          inPart = true;
          return connection->processStartOfPart({part.name, part.filename, part.content_type});
        },
        [&](const char* data, size_t size) { return connection->processPartContent(data, size); });
    if (inPart) connection->processEndOfPart();
    connection->processBodyEnd(complete);
    if (!complete) {
      // Nothing was taken: say so and close rather than answer as if it had been.
      refuseBody(res, 500);
      return;
    }
    apply(connection->httpResponseForRequest(request), res);
  }

  HTTPServer* owner;
  httplib::Server server;
  std::atomic<size_t> connections{0};
};

HTTPServer::HTTPServer() = default;

HTTPServer::~HTTPServer() { stop(); }

void HTTPServer::setBindHookForTesting(BindHook hook) {
  std::lock_guard<std::mutex> lock(hookMutex());
  bindHook() = std::move(hook);
}

int HTTPServer::start() {
  if (running_) return 0;
  {
    std::lock_guard<std::mutex> lock(hookMutex());
    if (bindHook()) {
      if (const int error = bindHook()(host_, port_)) return error;
    }
  }
  impl_ = std::make_unique<Impl>(this);
  int bound = -1;
  if (port_ == 0) {
    bound = impl_->server.bind_to_any_port(host_);
  } else if (impl_->server.bind_to_port(host_, port_)) {
    bound = port_;
  }
  if (bound <= 0) {
    impl_.reset();
    const int error = bindError(host_, port_);
    logWarning(kLog, "cannot listen on %@:%@ (%@)", host_, port_, error);
    return error != 0 ? error : EADDRNOTAVAIL;
  }
  port_ = bound;
  running_ = true;
  Impl* impl = impl_.get();
  listener_ = std::thread([impl] { impl->server.listen_after_bind(); });
  // httplib's stop() does nothing before its loop runs: wait for the loop,
  // so a stop right after the start is not lost.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!impl->server.is_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  return 0;
}

void HTTPServer::stop() {
  if (!running_) return;
  impl_->server.stop();
  // listen_after_bind returns once its workers, and so every connection, ended.
  if (listener_.joinable()) listener_.join();
  impl_.reset();
  running_ = false;
}

size_t HTTPServer::connectionCount() const { return impl_ ? impl_->connections.load() : 0; }

}  // namespace pf::net
