#include "platform/net/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>

#include "platform/core/logger.h"
#include "platform/net/url.h"

namespace pf::net {

namespace {

constexpr const char* kLog = "pf.net.HTTPServer";
constexpr size_t kReadChunk = 64 * 1024;
constexpr size_t kFileChunk = 64 * 1024;
constexpr size_t kMaxPartHeaderBytes = 16 * 1024;
constexpr size_t kMaxChunkLineBytes = 1024;
// What a refused request may still send before the connection is dropped:
// read and thrown away, so the client gets to read the refusal.
constexpr size_t kMaxDrainBytes = 256 * 1024;
constexpr double kDrainSeconds = 0.5;
constexpr double kDrainQuietSeconds = 0.05;

using Clock = std::chrono::steady_clock;

std::mutex& hookMutex() {
  static std::mutex mutex;
  return mutex;
}
HTTPServer::BindHook& bindHook() {
  static HTTPServer::BindHook hook;
  return hook;
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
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

namespace {

const char* reasonPhrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    case 507: return "Insufficient Storage";
    default: return "Status";
  }
}

// The lines of a header block from `start`, without their line ends.
std::vector<std::string> headerLines(const std::string& block, size_t start) {
  std::vector<std::string> lines;
  while (start < block.size()) {
    size_t end = block.find("\r\n", start);
    if (end == std::string::npos) end = block.size();
    lines.push_back(block.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// One client socket, read through a buffer. Every wait has a deadline, and a
// socket shut down by stop() ends every wait at once.
class Socket {
 public:
  enum class Read { Data, Closed, TimedOut };

  explicit Socket(int fd) : fd_(fd) {}

  // Appends what arrives before `deadline` to buffer().
  Read fill(Clock::time_point deadline) {
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return Read::TimedOut;
      pollfd p{fd_, POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left + 1, INT_MAX)));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return Read::Closed;
      if (ready == 0) continue;  // the deadline is checked above
      chunk_.resize(kReadChunk);
      const ssize_t n = ::recv(fd_, chunk_.data(), chunk_.size(), MSG_DONTWAIT);
      if (n > 0) {
        buffer_.append(chunk_.data(), static_cast<size_t>(n));
        return Read::Data;
      }
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      return Read::Closed;
    }
  }

  // What a reply may take: an overall deadline, and a floor of bytes the
  // client must take in each window (a reader that takes a few bytes now
  // and then never hits a stall, and would hold its connection forever).
  struct Pace {
    Clock::time_point deadline;
    std::chrono::milliseconds window;
    uint64_t minBytes;
    double stallSeconds;
    uint64_t left;  // bytes of the reply still to go
    Clock::time_point windowEnd;
    uint64_t windowBytes = 0;
    uint64_t leftAtWindowStart;
    Pace(const HTTPServerLimits& limits, uint64_t total)
        : deadline(Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(limits.responseSeconds * 1000))),
          window(static_cast<int64_t>(limits.bodyWindowSeconds * 1000)),
          minBytes(limits.minBodyBytes),
          stallSeconds(limits.writeStallSeconds),
          left(total),
          windowEnd(Clock::now() + window),
          leftAtWindowStart(total) {}
  };

  bool write(const char* data, size_t size, Pace& pace) {
    while (size > 0) {
      const auto now = Clock::now();
      if (now >= pace.deadline) return false;
      if (now >= pace.windowEnd) {
        if (pace.windowBytes < std::min(pace.minBytes, pace.leftAtWindowStart)) return false;
        pace.windowEnd = now + pace.window;
        pace.windowBytes = 0;
        pace.leftAtWindowStart = pace.left;
      }
      const auto wait = std::min({std::chrono::duration_cast<std::chrono::milliseconds>(pace.deadline - now),
                                  std::chrono::duration_cast<std::chrono::milliseconds>(pace.windowEnd - now),
                                  std::chrono::milliseconds(static_cast<int64_t>(pace.stallSeconds * 1000))});
      pollfd p{fd_, POLLOUT, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(std::max<int64_t>(1, wait.count())));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return false;
      if (ready == 0) {
        if (wait.count() >= static_cast<int64_t>(pace.stallSeconds * 1000)) return false;  // nothing taken at all
        continue;  // a window or the deadline: checked above
      }
      const ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (n <= 0) return false;
      data += n;
      size -= static_cast<size_t>(n);
      pace.windowBytes += static_cast<uint64_t>(n);
      pace.left -= std::min<uint64_t>(pace.left, static_cast<uint64_t>(n));
    }
    return true;
  }
  bool write(const std::string& text, Pace& pace) { return write(text.data(), text.size(), pace); }
  // A short write outside any reply (an interim "100 Continue").
  bool write(const std::string& text, const HTTPServerLimits& limits) {
    Pace pace(limits, text.size());
    return write(text, pace);
  }

  // Stops sending, then reads and throws away what the client still sends
  // (a little, briefly), so that the close does not reset the connection
  // before the client has read the reply.
  void closeGently() {
    ::shutdown(fd_, SHUT_WR);
    buffer_.clear();
    size_t drained = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<int>(kDrainSeconds * 1000));
    // A client that has sent all it had goes quiet at once: no need to wait
    // for its end of the connection.
    const auto quiet = std::chrono::milliseconds(static_cast<int>(kDrainQuietSeconds * 1000));
    while (drained < kMaxDrainBytes && fill(std::min(deadline, Clock::now() + quiet)) == Read::Data) {
      drained += buffer_.size();
      buffer_.clear();
    }
  }

  std::string& buffer() { return buffer_; }

 private:
  int fd_;
  std::string buffer_;
  std::vector<char> chunk_;
};

// Streams a multipart/form-data body into a connection's part hooks, holding
// back only what could be the start of the next delimiter.
class MultipartReader {
 public:
  enum class State { Preamble, AfterDelimiter, Headers, Content, Done, Failed, Abandoned };

  MultipartReader(HTTPServerConnection& connection, const std::string& boundary)
      : connection_(connection), delimiter_("\r\n--" + boundary), pending_("\r\n") {}

  // False once the body is malformed or the connection abandoned it.
  bool feed(const char* data, size_t size) {
    pending_.append(data, size);
    while (step()) {
    }
    return state_ != State::Failed && state_ != State::Abandoned;
  }
  State state() const { return state_; }

 private:
  // One move of the state machine; false when it needs more bytes or stopped.
  bool step() {
    switch (state_) {
      case State::Preamble: {
        const auto at = pending_.find(delimiter_);
        if (at == std::string::npos) {
          keepTail();
          return false;
        }
        pending_.erase(0, at + delimiter_.size());
        state_ = State::AfterDelimiter;
        return true;
      }
      case State::AfterDelimiter: {
        size_t blanks = 0;
        while (blanks < pending_.size() && (pending_[blanks] == ' ' || pending_[blanks] == '\t')) ++blanks;
        pending_.erase(0, blanks);
        if (pending_.size() < 2) return false;
        if (pending_.compare(0, 2, "--") == 0) {
          pending_.clear();
          state_ = State::Done;
          return false;
        }
        if (pending_.compare(0, 2, "\r\n") != 0) return fail();
        pending_.erase(0, 2);
        state_ = State::Headers;
        return true;
      }
      case State::Headers: {
        size_t end = 0;
        size_t skip = 0;
        if (pending_.compare(0, 2, "\r\n") == 0) {
          skip = 2;  // a part without headers
        } else {
          end = pending_.find("\r\n\r\n");
          if (end == std::string::npos) return pending_.size() > kMaxPartHeaderBytes ? fail() : false;
          skip = end + 4;
        }
        if (end > kMaxPartHeaderBytes) return fail();
        const HTTPMultipartPart part = parsePartHeaders(pending_.substr(0, end));
        pending_.erase(0, skip);
        inPart_ = true;
        if (!connection_.processStartOfPart(part)) return abandon();
        state_ = State::Content;
        return true;
      }
      case State::Content: {
        const auto at = pending_.find(delimiter_);
        if (at == std::string::npos) {
          const size_t keep = std::min(pending_.size(), delimiter_.size() - 1);
          const size_t ready = pending_.size() - keep;
          if (ready > 0 && !connection_.processPartContent(pending_.data(), ready)) return abandon();
          pending_.erase(0, ready);
          return false;
        }
        if (at > 0 && !connection_.processPartContent(pending_.data(), at)) return abandon();
        inPart_ = false;
        connection_.processEndOfPart();
        pending_.erase(0, at + delimiter_.size());
        state_ = State::AfterDelimiter;
        return true;
      }
      case State::Done:
        pending_.clear();  // the epilogue
        return false;
      case State::Failed:
      case State::Abandoned:
        return false;
    }
    return false;
  }

  void keepTail() {
    const size_t keep = std::min(pending_.size(), delimiter_.size() - 1);
    pending_.erase(0, pending_.size() - keep);
  }
  bool fail() {
    state_ = State::Failed;
    return false;
  }
  bool abandon() {
    state_ = State::Abandoned;
    return false;
  }

  // "Content-Disposition" and "Content-Type" of a part. Quoted values end at
  // the next quote: browsers escape a quote in a file name as "%22" and send
  // a backslash as it is (an old browser's "C:\books\a.txt").
  static HTTPMultipartPart parsePartHeaders(const std::string& block) {
    HTTPMultipartPart part;
    for (const std::string& line : headerLines(block, 0)) {
      const auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      const std::string name = lowercased(trimmed(line.substr(0, colon)));
      const std::string value = trimmed(line.substr(colon + 1));
      if (name == "content-type") part.contentType = value;
      if (name != "content-disposition") continue;
      size_t at = value.find(';');
      while (at != std::string::npos && at < value.size()) {
        ++at;
        while (at < value.size() && (value[at] == ' ' || value[at] == '\t')) ++at;
        const size_t equals = value.find_first_of("=;", at);
        if (equals == std::string::npos || value[equals] == ';') {
          at = equals;
          continue;
        }
        const std::string key = lowercased(trimmed(value.substr(at, equals - at)));
        std::string text;
        size_t next;
        if (equals + 1 < value.size() && value[equals + 1] == '"') {
          const size_t close = value.find('"', equals + 2);
          const size_t stop = close == std::string::npos ? value.size() : close;
          text = value.substr(equals + 2, stop - equals - 2);
          next = close == std::string::npos ? std::string::npos : value.find(';', close);
        } else {
          next = value.find(';', equals);
          text = trimmed(value.substr(equals + 1, (next == std::string::npos ? value.size() : next) - equals - 1));
        }
        if (key == "name") part.name = text;
        if (key == "filename") part.fileName = text;
        at = next;
      }
    }
    return part;
  }

  HTTPServerConnection& connection_;
  const std::string delimiter_;
  // The body begins as if after a line end, so its first delimiter needs no
  // case of its own.
  std::string pending_;
  State state_ = State::Preamble;
  bool inPart_ = false;
};

bool headerListContains(const std::string& value, const char* token) {
  const std::string lower = lowercased(value);
  size_t start = 0;
  while (start <= lower.size()) {
    size_t end = lower.find(',', start);
    if (end == std::string::npos) end = lower.size();
    if (trimmed(lower.substr(start, end - start)) == token) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

struct HTTPServer::Impl : std::enable_shared_from_this<HTTPServer::Impl> {
  // What a connection thread needs of the server; copied at start, so a
  // thread that outlives stop() reads nothing of the HTTPServer object.
  std::string documentRoot;
  int port = 0;
  ConnectionFactory factory;
  int keepAliveSeconds = kKeepAliveSeconds;
  HTTPServerLimits limits;

  int listenFd = -1;
  int wake[2] = {-1, -1};

  std::mutex mutex;
  std::condition_variable ended;
  bool stopping = false;
  // Read by the connections' hooks without the lock.
  std::shared_ptr<std::atomic<bool>> stoppingFlag = std::make_shared<std::atomic<bool>>(false);
  size_t open = 0;
  struct Worker {
    std::thread thread;
    int fd = -1;
    bool done = false;
    std::string address;  // the client's, without its port
    // Waiting for a request to begin (its first or the next kept-alive
    // one): a connection that may give way to a newcomer. Under the lock.
    bool idle = true;
    bool evicted = false;
  };
  std::list<Worker> workers;  // in the order they were accepted

  ~Impl() {
    if (listenFd >= 0) ::close(listenFd);
    for (int fd : wake) {
      if (fd >= 0) ::close(fd);
    }
  }

  void listen() {
    // Accepting fails when no descriptor is left (or the system is short of
    // memory): the pending connection stays in the backlog and the socket
    // stays readable, so without a pause the loop would spin a core.
    int backoffMs = 0;
    for (;;) {
      pollfd p[2] = {{listenFd, POLLIN, 0}, {wake[0], POLLIN, 0}};
      const int ready = backoffMs > 0 ? ::poll(p + 1, 1, backoffMs) : ::poll(p, 2, -1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0 || (p[1].revents & POLLIN)) return;
      if (backoffMs == 0 && !(p[0].revents & POLLIN)) continue;
      sockaddr_in peer{};
      socklen_t peerSize = sizeof peer;
      const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &peerSize, SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
          backoffMs = 0;
        } else if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
          if (backoffMs == 0) logWarning(kLog, "cannot accept a connection (%@); waiting", errno);
          backoffMs = std::min(backoffMs == 0 ? 10 : backoffMs * 2, 1000);
        } else {
          backoffMs = 0;
        }
        continue;
      }
      backoffMs = 0;
      char text[INET_ADDRSTRLEN] = "";
      ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
      std::lock_guard<std::mutex> lock(mutex);
      reapLocked();
      if (stopping || !makeRoomLocked(text)) {
        turnAway(fd);
        continue;
      }
      ++open;
      workers.push_back(Worker{{}, fd, false, text, true, false});
      auto* worker = &workers.back();
      worker->thread = std::thread([self = shared_from_this(), worker] { self->serve(worker); });
    }
  }

  // Whether a connection from `address` may be taken: an address past its
  // share is turned away (no thread is made for a client opening
  // connections in a loop); a full server closes its oldest idle connection
  // to make room.
  bool makeRoomLocked(const std::string& address) {
    size_t fromAddress = 0;
    size_t leaving = 0;
    for (const auto& worker : workers) {
      if (worker.done) continue;
      if (worker.evicted) {
        ++leaving;
      } else if (worker.address == address) {
        ++fromAddress;
      }
    }
    if (fromAddress >= limits.maxConnectionsPerAddress) return false;
    if (open - leaving < limits.maxConnections) return true;
    // Connections already closing count until they are gone.
    if (open >= 2 * limits.maxConnections) return false;
    for (auto& worker : workers) {
      if (worker.done || worker.evicted || !worker.idle || worker.fd < 0) continue;
      worker.evicted = true;
      ::shutdown(worker.fd, SHUT_RDWR);
      return true;
    }
    return false;
  }

  // 503 to a connection there is no room for, without waiting on it.
  static void turnAway(int fd) {
    static const char kFull[] =
        "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    (void)::send(fd, kFull, sizeof kFull - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(fd, SHUT_WR);
    // What the client sent already is read, so the close sends no reset
    // ahead of the answer.
    char sink[4096];
    for (int i = 0; i < 16 && ::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
    }
    ::close(fd);
  }

  void reapLocked() {
    for (auto it = workers.begin(); it != workers.end();) {
      if (it->done) {
        if (it->thread.joinable()) it->thread.join();
        it = workers.erase(it);
      } else {
        ++it;
      }
    }
  }

  void serve(Worker* worker) {
    std::unique_ptr<HTTPServerConnection> connection = factory ? factory() : nullptr;
    if (!connection) connection = std::make_unique<HTTPServerConnection>();
    connection->documentRoot_ = documentRoot;
    connection->serverPort_ = port;
    connection->stopping_ = stoppingFlag;
    connection->connectionDidOpen();
    Socket socket(worker->fd);
    bool first = true;
    while (serveRequest(*connection, socket, first, worker)) first = false;
    connection->connectionDidClose();
    connection.reset();
    std::lock_guard<std::mutex> lock(mutex);
    ::close(worker->fd);
    worker->fd = -1;
    worker->done = true;
    --open;
    ended.notify_all();
  }

  enum class Body { Complete, Cut, Slow, Malformed, Abandoned };

  // Reads a body of `length` bytes, or chunked when `length` is nullopt, into
  // `sink`. The body must bring limits.minBodyBytes (or what remains of it)
  // in each window of limits.bodyWindowSeconds.
  Body readBody(Socket& socket, std::optional<uint64_t> length, Clock::time_point requestEnd,
                const std::function<bool(const char*, size_t)>& sink) {
    std::string& buffer = socket.buffer();
    const auto window = std::chrono::milliseconds(static_cast<int64_t>(limits.bodyWindowSeconds * 1000));
    auto windowEnd = Clock::now() + window;
    uint64_t windowBytes = 0;
    uint64_t remaining = length.value_or(UINT64_MAX);
    // Waits for more bytes; false when the body ended early or is too slow.
    Body failure = Body::Cut;
    auto more = [&]() {
      for (;;) {
        const size_t before = buffer.size();
        const Socket::Read read = socket.fill(std::min(windowEnd, requestEnd));
        if (read == Socket::Read::Closed) {
          failure = Body::Cut;
          return false;
        }
        if (Clock::now() >= requestEnd) {
          failure = Body::Slow;
          return false;
        }
        windowBytes += buffer.size() - before;
        if (Clock::now() >= windowEnd) {
          if (windowBytes < std::min<uint64_t>(limits.minBodyBytes, remaining)) {
            failure = Body::Slow;
            return false;
          }
          windowEnd = Clock::now() + window;
          windowBytes = 0;
        }
        if (read == Socket::Read::Data) return true;
      }
    };
    // Hands up to `count` body bytes from the buffer to the sink.
    auto pass = [&](uint64_t count) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(count, buffer.size()));
      const bool taken = sink(buffer.data(), n);
      buffer.erase(0, n);
      if (remaining != UINT64_MAX) remaining -= n;
      return taken;
    };

    if (length) {
      while (remaining > 0) {
        if (buffer.empty() && !more()) return failure;
        if (!pass(remaining)) return Body::Abandoned;
      }
      return Body::Complete;
    }
    // Chunked: "<hex size>[;extension]\r\n<bytes>\r\n" ... "0\r\n[trailers]\r\n".
    auto line = [&](std::string* out) {
      size_t end;
      while ((end = buffer.find("\r\n")) == std::string::npos) {
        if (buffer.size() > kMaxChunkLineBytes) {
          failure = Body::Malformed;
          return false;
        }
        if (!more()) return false;
      }
      if (end > kMaxChunkLineBytes) {
        failure = Body::Malformed;
        return false;
      }
      *out = buffer.substr(0, end);
      buffer.erase(0, end + 2);
      return true;
    };
    for (;;) {
      std::string sizeLine;
      if (!line(&sizeLine)) return failure;
      const std::string digits = trimmed(sizeLine.substr(0, sizeLine.find(';')));
      if (digits.empty() || digits.size() > 15 ||
          !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isxdigit(c); }))
        return Body::Malformed;
      uint64_t chunk = std::stoull(digits, nullptr, 16);
      if (chunk == 0) break;
      while (chunk > 0) {
        if (buffer.empty() && !more()) return failure;
        const uint64_t n = std::min<uint64_t>(chunk, buffer.size());
        if (!pass(n)) return Body::Abandoned;
        chunk -= n;
      }
      std::string end;
      if (!line(&end)) return failure;
      if (!end.empty()) return Body::Malformed;
    }
    for (size_t trailers = 0;; ++trailers) {
      std::string trailer;
      if (!line(&trailer)) return failure;
      if (trailer.empty()) return Body::Complete;
      if (trailers >= limits.maxHeaderCount) return Body::Malformed;
    }
  }

  // Writes a reply; false when the client did not take it. A HEAD gets the
  // header alone.
  bool writeResponse(Socket& socket, const HTTPServerRequest* request, HTTPServerResponse response, bool close,
                     int* writtenStatus) {
    std::ifstream file;
    uint64_t size = response.body.size();
    std::string contentType = response.contentType;
    if (!response.filePath.empty()) {
      std::error_code ec;
      file.open(response.filePath, std::ios::binary);
      size = std::filesystem::file_size(response.filePath, ec);
      if (!file || ec) {
        response = HTTPServerResponse::notFound();
        size = 0;
        contentType.clear();
      } else if (contentType.empty()) {
        contentType = "application/octet-stream";
      }
    } else if (!response.body.empty() && contentType.empty()) {
      contentType = "text/plain";
    }
    *writtenStatus = response.status;
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reasonPhrase(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers) {
      if (equalsIgnoringCase(name, "Content-Length") || equalsIgnoringCase(name, "Connection") ||
          equalsIgnoringCase(name, "Transfer-Encoding") ||
          (!contentType.empty() && equalsIgnoringCase(name, "Content-Type")))
        continue;
      head += name + ": " + value + "\r\n";
    }
    if (!contentType.empty()) head += "Content-Type: " + contentType + "\r\n";
    head += "Content-Length: " + std::to_string(size) + "\r\n";
    head += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    const bool headOnly = request && request->method == "HEAD";
    Socket::Pace pace(limits, head.size() + (headOnly ? 0 : size));
    if (!socket.write(head, pace)) return false;
    if (headOnly) return true;
    if (response.filePath.empty()) return socket.write(response.body, pace);
    std::vector<char> chunk(kFileChunk);
    uint64_t left = size;
    while (left > 0) {
      file.read(chunk.data(), static_cast<std::streamsize>(std::min<uint64_t>(left, chunk.size())));
      const auto got = file.gcount();
      if (got <= 0) return false;  // the file shrank: the reply cannot be whole
      if (!socket.write(chunk.data(), static_cast<size_t>(got), pace)) return false;
      left -= static_cast<uint64_t>(got);
    }
    return true;
  }

  // A reply that ends the connection.
  bool refuse(HTTPServerConnection& connection, Socket& socket, const HTTPServerRequest* request, int status) {
    int written = status;
    writeResponse(socket, request, HTTPServerResponse::withStatus(status), true, &written);
    if (request) connection.responseDidWrite(*request, written);
    socket.closeGently();
    return false;
  }

  // Reads and answers one request; false when the connection is to close.
  void setIdle(Worker* worker, bool idle) {
    std::lock_guard<std::mutex> lock(mutex);
    worker->idle = idle;
  }

  bool serveRequest(HTTPServerConnection& connection, Socket& socket, bool first, Worker* worker) {
    std::string& buffer = socket.buffer();
    // Idle until a request begins: the keep-alive time between requests.
    const double idle = first ? limits.headerSeconds : keepAliveSeconds;
    const auto idleEnd = Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(idle * 1000));
    setIdle(worker, true);
    while (buffer.empty() || buffer.find_first_not_of("\r\n") == std::string::npos) {
      buffer.clear();
      if (socket.fill(idleEnd) != Socket::Read::Data) return false;
    }
    setIdle(worker, false);
    buffer.erase(0, buffer.find_first_not_of("\r\n"));
    const auto requestEnd =
        Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(limits.requestSeconds * 1000));
    const auto headEnd = std::min(
        requestEnd, Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(limits.headerSeconds * 1000)));
    // A line end without its CR is refused as soon as it shows: waiting for
    // a CRLF pair that never comes would hold the client to the deadline,
    // and reading it as a line end would make two readers split differently.
    const auto bareLineEnd = [&](size_t upTo) {
      for (size_t at = buffer.find('\n'); at != std::string::npos && at < upTo; at = buffer.find('\n', at + 1)) {
        if (at == 0 || buffer[at - 1] != '\r') return true;
      }
      return false;
    };
    size_t end;
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (bareLineEnd(buffer.size())) return refuse(connection, socket, nullptr, 400);
      if (buffer.size() > limits.maxHeaderBytes) return refuse(connection, socket, nullptr, 431);
      const Socket::Read read = socket.fill(headEnd);
      if (read == Socket::Read::Closed) return false;
      if (read == Socket::Read::TimedOut) return refuse(connection, socket, nullptr, 408);
    }
    if (end > limits.maxHeaderBytes) return refuse(connection, socket, nullptr, 431);
    if (bareLineEnd(end)) return refuse(connection, socket, nullptr, 400);
    const std::string head = buffer.substr(0, end);
    buffer.erase(0, end + 4);

    HTTPServerRequest request;
    std::string version;
    {
      const auto lineEnd = head.find("\r\n");
      const std::string line = head.substr(0, lineEnd);
      const auto a = line.find(' ');
      const auto b = a == std::string::npos ? a : line.find(' ', a + 1);
      if (b == std::string::npos || line.find(' ', b + 1) != std::string::npos)
        return refuse(connection, socket, nullptr, 400);
      request.method = line.substr(0, a);
      request.target = line.substr(a + 1, b - a - 1);
      version = line.substr(b + 1);
      if (version != "HTTP/1.1" && version != "HTTP/1.0") return refuse(connection, socket, nullptr, 505);
      // The absolute form ("http://host/path"), which a server must take:
      // its host stands in for the "Host" header.
      std::string authority;
      bool absolute = false;
      if (lowercased(request.target.substr(0, 7)) == "http://") {
        absolute = true;
        const auto slash = request.target.find_first_of("/?", 7);
        authority = request.target.substr(7, slash == std::string::npos ? std::string::npos : slash - 7);
        std::string rest = slash == std::string::npos ? "" : request.target.substr(slash);
        if (rest.empty() || rest.front() != '/') rest = "/" + rest;
        request.target = rest;
        if (authority.empty()) return refuse(connection, socket, nullptr, 400);
      }
      if (request.method.empty() || request.target.empty() || request.target.front() != '/')
        return refuse(connection, socket, nullptr, 400);
      for (const std::string& field : headerLines(head, lineEnd == std::string::npos ? head.size() : lineEnd + 2)) {
        const auto colon = field.find(':');
        // No name, a blank in the name or a folded line: not a header a
        // browser sends, and a way to make two readers disagree.
        if (colon == std::string::npos || colon == 0 ||
            field.find_first_of(" \t") < colon)
          return refuse(connection, socket, nullptr, 400);
        if (request.headers.size() >= limits.maxHeaderCount) return refuse(connection, socket, nullptr, 431);
        std::string name = field.substr(0, colon);
        if (absolute && equalsIgnoringCase(name, "Host")) continue;
        request.headers.emplace_back(std::move(name), trimmed(field.substr(colon + 1)));
      }
      if (absolute) request.headers.emplace_back("Host", authority);
      const auto decoded = percentDecode(request.target.substr(0, request.target.find('?')));
      if (!decoded) return refuse(connection, socket, nullptr, 400);
      request.path = *decoded;
    }

    // How the body is framed. Both a length and chunks, several lengths that
    // differ, or another coding: refused, as two readers could split the
    // bytes in different places.
    std::optional<uint64_t> length;
    bool chunked = false;
    for (const auto& [name, value] : request.headers) {
      if (equalsIgnoringCase(name, "Transfer-Encoding")) {
        if (lowercased(value) != "chunked" || chunked) return refuse(connection, socket, &request, 501);
        chunked = true;
      } else if (equalsIgnoringCase(name, "Content-Length")) {
        if (value.empty() || value.size() > 19 ||
            !std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c); }))
          return refuse(connection, socket, &request, 400);
        const uint64_t n = std::stoull(value);
        if (length && *length != n) return refuse(connection, socket, &request, 400);
        length = n;
      }
    }
    if (chunked && length) return refuse(connection, socket, &request, 400);
    // HTTP/1.0 has no chunks: a reader of that version would take the body
    // for the next request.
    if (chunked && version == "HTTP/1.0") return refuse(connection, socket, &request, 400);
    const bool hasBody = chunked || (length && *length > 0);
    const std::string connectionHeader = request.header("Connection");
    bool close = version == "HTTP/1.1" ? headerListContains(connectionHeader, "close")
                                       : !headerListContains(connectionHeader, "keep-alive");

    if (!connection.supportsMethod_atPath(request.method, request.path)) {
      return refuse(connection, socket, &request, 405);
    }
    if (request.method != "POST") {
      // A body nobody asked for is not read: the reply, then the end.
      return answer(connection, socket, request, close || hasBody);
    }

    int status = 400;
    if (!connection.expectsRequestBody(request, &status)) return refuse(connection, socket, &request, status);
    const std::string boundary = multipartBoundary(request.header("Content-Type"));
    if (boundary.empty() || !hasBody) {
      connection.processBodyEnd(false);
      return refuse(connection, socket, &request, 400);
    }
    if (headerListContains(request.header("Expect"), "100-continue") &&
        !socket.write("HTTP/1.1 100 Continue\r\n\r\n", limits)) {
      connection.processBodyEnd(false);
      return false;
    }
    MultipartReader reader(connection, boundary);
    Body body = readBody(socket, chunked ? std::nullopt : length, requestEnd,
                         [&](const char* data, size_t size) { return reader.feed(data, size); });
    if (body == Body::Complete && reader.state() != MultipartReader::State::Done) body = Body::Malformed;
    if (body == Body::Abandoned && reader.state() == MultipartReader::State::Failed) body = Body::Malformed;
    connection.processBodyEnd(body == Body::Complete);
    switch (body) {
      case Body::Complete: break;
      case Body::Cut: return false;
      case Body::Slow: return refuse(connection, socket, &request, 408);
      case Body::Malformed: return refuse(connection, socket, &request, 400);
      case Body::Abandoned: return refuse(connection, socket, &request, connection.abandonedBodyStatus());
    }
    return answer(connection, socket, request, close);
  }

  // The connection's reply to a request; false when the connection is to close.
  bool answer(HTTPServerConnection& connection, Socket& socket, const HTTPServerRequest& request, bool close) {
    int written = 200;
    const bool sent = writeResponse(socket, &request, connection.httpResponseForRequest(request), close, &written);
    connection.responseDidWrite(request, written);
    if (close && sent) socket.closeGently();
    return sent && !close;
  }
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
  auto impl = std::make_shared<Impl>();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port_));
  if (::inet_pton(AF_INET, host_.c_str(), &address.sin_addr) != 1) return EADDRNOTAVAIL;
  // Not blocking: after a pause the listener tries to accept without
  // knowing whether the connection it could not take is still there.
  impl->listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (impl->listenFd < 0) return errno;
  // Only a port in TIME_WAIT is taken over; a port another server holds
  // fails the bind (no SO_REUSEPORT).
  int yes = 1;
  ::setsockopt(impl->listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  if (::bind(impl->listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(impl->listenFd, SOMAXCONN) != 0 || ::pipe2(impl->wake, O_CLOEXEC) != 0) {
    const int error = errno;
    logWarning(kLog, "cannot listen on %@:%@ (%@)", host_, port_, error);
    return error != 0 ? error : EADDRNOTAVAIL;
  }
  socklen_t size = sizeof address;
  ::getsockname(impl->listenFd, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  impl->documentRoot = documentRoot_;
  impl->port = port_;
  impl->factory = factory_;
  impl->keepAliveSeconds = keepAliveSeconds_;
  impl->limits = limits_;
  impl_ = impl;
  running_ = true;
  listener_ = std::thread([impl] { impl->listen(); });
  return 0;
}

void HTTPServer::stop() {
  if (!running_) return;
  running_ = false;
  std::shared_ptr<Impl> impl = std::move(impl_);
  {
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->stopping = true;
  }
  const char byte = 0;
  while (::write(impl->wake[1], &byte, 1) < 0 && errno == EINTR) {
  }
  impl->stoppingFlag->store(true);
  if (listener_.joinable()) listener_.join();
  // Only the listener used it: the port is given back now, not when the
  // last connection thread lets go of the state it shares.
  ::close(impl->listenFd);
  impl->listenFd = -1;
  // Every connection's waits end at once; a body under way ends cut short.
  std::unique_lock<std::mutex> lock(impl->mutex);
  for (auto& worker : impl->workers) {
    if (worker.fd >= 0) ::shutdown(worker.fd, SHUT_RDWR);
  }
  impl->ended.wait_for(lock, std::chrono::milliseconds(static_cast<int>(kStopWaitSeconds * 1000)),
                       [&] { return impl->open == 0; });
  std::vector<std::thread> finished;
  for (auto it = impl->workers.begin(); it != impl->workers.end();) {
    if (it->done) {
      finished.push_back(std::move(it->thread));
      it = impl->workers.erase(it);
    } else {
      // Still in a hook: it ends on its own, holding the state it uses (its
      // entry stays, for it to mark done).
      logWarning(kLog, "a connection outlives the stop");
      it->thread.detach();
      ++it;
    }
  }
  lock.unlock();
  for (auto& thread : finished) thread.join();
}

size_t HTTPServer::connectionCount() const {
  if (!impl_) return 0;
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->open;
}

}  // namespace pf::net
