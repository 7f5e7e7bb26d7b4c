#include "tools/bookstore/bookstore.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/system/keychain.h"
#include "tools/bookstore/chaos.h"

namespace bookstore {
namespace {

namespace fs = std::filesystem;

// Paths below this go to control() and are left out of the request log.
constexpr const char* kControlPrefix = "/_bookstore/";
constexpr const char* kFilesPrefix = "/files/";
// What users sent (avatars), kept in the data folder, not in the shared seed.
constexpr const char* kUploadsPrefix = "/uploads/";
constexpr const char* kPagesPrefix = "/ios/iphone/";
// Bodies sent through a content provider go out in pieces of this size: 150000 bytes leave as
// 65536, 65536 and 18928.
constexpr size_t kFileChunk = 64 * 1024;
// Connections waiting to be taken in. httplib listens with room for 5: fifty
// clients connecting at once overflowed that, the kernel answered with SYN
// cookies, and connections it then had no room for were reset mid-request.
constexpr int kListenBacklog = 1024;
// The local store's keychain entry of its receipt key (Base64 of 32 bytes).
constexpr const char* kKeyService = "net.quorvina.store";
constexpr const char* kKeyAccount = "receipt-key";
constexpr size_t kKeyBytes = 32;

// Takes the whole 127.x.x.x block, the IPv6 loopback, and an IPv4 loopback address written in its
// IPv6-mapped form.
bool isLoopback(const std::string& address) {
  return address.rfind("127.", 0) == 0 || address == "::1" || address.rfind("::ffff:127.", 0) == 0;
}

// Goes by the extension, compared case-sensitively, so "A.PNG" falls through to the octet-stream
// default. Text files are taken as UTF-8 unless "-gbk." stands somewhere in the path, as in
// "novel-gbk.txt".
std::string contentTypeFor(const std::string& path) {
  const std::string ext = fs::path(path).extension().string();
  if (ext == ".html" || ext == ".htm") return "text/html; charset=utf-8";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".js") return "application/javascript; charset=utf-8";
  if (ext == ".json") return "application/json; charset=utf-8";
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".gif") return "image/gif";
  if (ext == ".pdf") return "application/pdf";
  if (ext == ".epub") return "application/epub+zip";
  if (ext == ".txt") return path.find("-gbk.") != std::string::npos ? "text/plain; charset=gbk" : "text/plain; charset=utf-8";
  return "application/octet-stream";
}

// A relative path that stays below its root: no "..", no absolute part, no
// back slashes or NULs.
bool isSafeRelativePath(const std::string& relative) {
  if (relative.empty() || relative.front() == '/' || relative.find('\\') != std::string::npos ||
      relative.find('\0') != std::string::npos) {
    return false;
  }
  // Compared part by part, so a name such as "a..b" passes while "a/../b" does not.
  for (const auto& part : fs::path(relative)) {
    if (part == ".." || part == ".") return false;
  }
  return true;
}

// "bytes=N-" or "bytes=N-M" against `size` bytes.
struct ByteRange {
  size_t first = 0;
  size_t last = 0;
};
// Three outcomes: a range, nullopt with *unsatisfiable set (send() answers 416), or plain nullopt
// for a form not handled here, where send() gives the whole file. With size 1000, "bytes=100-"
// gives 100 to 999, "bytes=0-5000" is clamped to 0 to 999, and "bytes=1000-" is unsatisfiable.
// Suffix ranges ("bytes=-500") and lists with commas count as not handled.
std::optional<ByteRange> parseRange(std::string_view text, size_t size, bool* unsatisfiable) {
  *unsatisfiable = false;
  if (text.substr(0, 6) != "bytes=") return std::nullopt;
  text.remove_prefix(6);
  const size_t dash = text.find('-');
  if (dash == std::string_view::npos || dash == 0 || text.find(',') != std::string_view::npos) return std::nullopt;
  size_t first = 0;
  if (std::from_chars(text.data(), text.data() + dash, first).ptr != text.data() + dash) return std::nullopt;
  // Preset for an open end. The size 0 test keeps size - 1 from wrapping round to a huge number.
  size_t last = size == 0 ? 0 : size - 1;
  const std::string_view end = text.substr(dash + 1);
  if (!end.empty()) {
    // The parse must stop exactly at the end of the text, so trailing characters as in "5x" make
    // the whole header ignored.
    if (std::from_chars(end.data(), end.data() + end.size(), last).ptr != end.data() + end.size()) {
      return std::nullopt;
    }
    last = std::min(last, size == 0 ? 0 : size - 1);
  }
  // An empty file ends here for whatever start is asked, since no first is below 0.
  if (first >= size || last < first) {
    *unsatisfiable = true;
    return std::nullopt;
  }
  return ByteRange{first, last};
}

// Maps the HTTP statuses httplib sets by itself to the store's own reply codes, for the error
// handler in listen().
int codeForStatus(int status) {
  switch (status) {
    case 400: return kBadRequest;
    case 404: return kNotFound;
    case 413: return kTooLarge;
    default: return kInternal;
  }
}

std::string messageForStatus(int status) {
  switch (status) {
    case 400: return "请求无法解析";
    case 404: return "没有这个地址";
    case 413: return "请求太大";
    default: return "服务器出错";
  }
}

// Text for the log: a value cut to a sane length.
std::string shortened(const std::string& text) { return text.size() > 64 ? text.substr(0, 64) + "…" : text; }

}  // namespace

// The last value of a repeated name wins. handle() puts the query's parameters before the body's,
// so a form field overrides a query parameter of the same name.
std::optional<std::string> Call::param(const std::string& name) const {
  std::optional<std::string> value;
  for (const auto& [key, text] : params) {
    if (key == name) value = text;
  }
  return value;
}

// Fills in the default folders first, then lets each group of actions add its handlers to actions_
// and pages_. Without a seed folder the data folder serves as the seed root too.
Bookstore::Bookstore(Options options) : options_(std::move(options)) {
  seedRoot_ = options_.seedDir.empty() ? options_.dataDir : options_.seedDir;
  if (options_.pagesDir.empty()) options_.pagesDir = std::string(QV_SOURCE_DIR) + "/resources/ios/iphone";
  registerAccountActions(*this);
  registerFileActions(*this);
  // The reviews group hands back the community_ object that registerBookActions() takes below, so
  // it has to be registered before it.
  community_ = registerReviewsActions(*this);
  registerShellActions(*this);
  registerStoreActions(*this);
  registerPurchaseActions(*this);
  registerPersonalActions(*this);
  registerBookActions(*this, community_);
  registerSyncActions(*this);
  registerCloudActions(*this);
  registerNearbyActions(*this);
  registerShareActions(*this);
  registerCartActions(*this);
  registerDetailActions(*this);
  registerListActions(*this);
  registerStoreWebActions(*this);
  registerStoreRankActions(*this);
  registerCategoryActions(*this);
  registerSearchActions(*this);
  registerPersonalListActions(*this);
  registerExperienceActions(*this);
  registerPersonalCenterActions(*this);
}

// stop() comes first: it joins the outage and listener threads, which use this object's members.
Bookstore::~Bookstore() {
  stop();
  forgetSyncSwitches(*this);
}

// A name added twice keeps the later handler. Handlers are looked up by route() without a lock, so
// add them before start().
void Bookstore::addAction(const std::string& name, Handler handler) { actions_[name] = std::move(handler); }

// Pages are matched on the exact method and path, and route() looks at them before the action
// paths.
void Bookstore::addPage(const std::string& method, const std::string& path, Handler handler) {
  pages_[{method, path}] = std::move(handler);
}

// Uses the port in use at the moment, which is 0 until a listen() has bound one.
std::string Bookstore::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_.load()) + path;
}

// Returns true at once when a server is already there. Otherwise each step must succeed before the
// next; the first failure is returned with its reason in *error, which may be null.
bool Bookstore::start(std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (server_) return true;
  if (options_.dataDir.empty()) return fail("no data folder");
  std::error_code made;
  fs::create_directories(options_.dataDir, made);
  if (made) return fail("cannot make " + options_.dataDir + ": " + made.message());
  std::string why;
  // The seed has to be in place before the catalog is read from the same folder.
  if (!ensureSeed(options_.seedSources, seedRoot_, &why)) return fail(why);
  if (!catalog_.load(seedRoot_, &why)) return fail(why);
  if (!database_.open(options_.dataDir + "/bookstore.db", &why)) return fail(why);
  seedPublicMessages(*this, nowSeconds());
  if (!log_.open(options_.dataDir + "/requests.jsonl")) return fail("cannot write " + options_.dataDir + "/requests.jsonl");
  {
    std::lock_guard lock(mutex_);
    // Cleared before listening, because pauseSince() would report the bookstore as gone to the
    // first delayed replies, and resume() would refuse.
    stopping_ = false;
    suspended_ = false;
  }
  std::lock_guard serving(serverMutex_);
  if (!listen(error)) {
    std::lock_guard lock(mutex_);
    // Back to stopped, so a later resume() refuses instead of listening on a half-started
    // bookstore.
    stopping_ = true;
    return false;
  }
  return true;
}

// Builds a new server, binds it, starts its thread and returns once a request has been answered.
// The caller must hold serverMutex_, as start() and resume() do. On failure server_ is null again
// and the thread joined, so the call can be repeated.
bool Bookstore::listen(std::string* error) {
  auto fail = [this, error](const std::string& why) {
    if (error) *error = why;
    if (server_) server_->stop();
    // The thread uses the server object, so it is joined before the object is destroyed.
    if (listener_.joinable()) listener_.join();
    server_.reset();
    return false;
  };
  server_ = std::make_unique<httplib::Server>();
  auto& server = *server_;
  // At least two workers, so that one held reply does not block the control request that would
  // release it; a setting of 0 or 1 becomes 2.
  const int threads = std::max(2, options_.threads);
  server.new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
  // One request a connection: an idle kept-alive connection would hold a
  // server thread, and the stop, for seconds.
  server.set_keep_alive_max_count(1);
  server.set_read_timeout(10);
  server.set_payload_max_length(kMaxBodyBytes);
  // Gives errors that httplib raises itself, such as a refused body, the same reply format as the
  // store's own. An answer that already has a body is left as it is.
  server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& response) {
    if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    const Reply reply = bookstore::error(codeForStatus(response.status), messageForStatus(response.status), response.status);
    response.set_content(reply.body, reply.contentType);
    return httplib::Server::HandlerResponse::Handled;
  }));
  // A handler that throws costs its client a 500 and leaves the server running.
  server.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
    const Reply reply = bookstore::error(kInternal, "服务器出错", 500);
    response.status = 500;
    response.set_content(reply.body, reply.contentType);
  });
  const std::string any = ".*";
  // GET has no body to read, which handle() sees from the null reader.
  const auto plain = [this](const httplib::Request& q, httplib::Response& r) { handle(q, r, nullptr); };
  const auto withBody = [this](const httplib::Request& q, httplib::Response& r, const httplib::ContentReader& reader) {
    handle(q, r, &reader);
  };
  server.Get(any, plain);
  server.Post(any, withBody);
  server.Put(any, withBody);
  server.Delete(any, withBody);
  // The listening socket, to give its queue room once httplib listened on
  // it (a second listen() only resizes the queue of a listening socket).
  socket_t listening = INVALID_SOCKET;
  server.set_socket_options([&listening](socket_t sock) {
    httplib::default_socket_options(sock);
    listening = sock;
  });
  // After an outage the same port again, whatever the options said.
  const int wanted = port_.load() > 0 ? port_.load() : options_.port;
  if (wanted > 0) {
    if (!server.bind_to_port("127.0.0.1", wanted)) {
      return fail("cannot listen on 127.0.0.1:" + std::to_string(wanted));
    }
    port_ = wanted;
  } else {
    port_ = server.bind_to_any_port("127.0.0.1");
    // The failure value must not stay in port_, where url() would print it; 0 also lets the next
    // try pick a port afresh.
    if (port_ <= 0) {
      port_ = 0;
      return fail("cannot listen on 127.0.0.1");
    }
  }
  // The hook above refers to the local variable `listening`, so it is replaced before this method
  // returns and the variable goes away.
  server.set_socket_options(httplib::default_socket_options);
  if (listening == INVALID_SOCKET || ::listen(listening, kListenBacklog) != 0) {
    return fail("cannot listen on 127.0.0.1:" + std::to_string(port_.load()));
  }
  // The thread refers to the object inside server_; whoever resets server_ must stop it and join
  // listener_ first.
  listener_ = std::thread([&server] { server.listen_after_bind(); });
  // Polls each millisecond, 5000 times at most, so roughly five seconds. The probe below decides
  // whether the start worked.
  for (int i = 0; i < 5000 && !server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // One answered request shows the server is up; it also makes the lazy
  // first-use state of the HTTP library and the C++ library's locale caches
  // on one thread, before clients come many at once.
  httplib::Client probe("127.0.0.1", port_.load());
  probe.set_connection_timeout(5);
  // The ping takes the normal way through handle() and route() but, being a control path, leaves
  // no entry in the log.
  const auto answer = probe.Get(std::string(kControlPrefix) + "ping");
  if (!server.is_running() || !answer || answer->status != 200) return fail("the server did not start");
  return true;
}

// Ends everything in an order that cannot lock up: mark as stopping, wake the waiters, join the
// outage thread, then close the server. A second call finds nothing left to join.
void Bookstore::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // Replies held in pauseSince() occupy server threads, and joining the listener waits for those,
  // so they must be woken first.
  stopped_.notify_all();
  // An outage waiting to end ends now, and listens no more.
  if (outage_.joinable()) outage_.join();
  std::lock_guard serving(serverMutex_);
  if (server_) server_->stop();
  if (listener_.joinable()) listener_.join();
  server_.reset();
}

// Closes the server but leaves the catalog, database, log and port_ as they are, so resume() can
// go on from there. Must not be called from a request handler: it waits for the server's threads,
// the caller's own among them.
void Bookstore::suspend() {
  {
    std::lock_guard lock(mutex_);
    suspended_ = true;
    // Held replies let go, and find the bookstore gone (pauseSince).
    ++releases_;
  }
  stopped_.notify_all();
  std::lock_guard serving(serverMutex_);
  if (server_) server_->stop();
  if (listener_.joinable()) listener_.join();
  server_.reset();
}

// Undoes suspend(). It refuses after stop(), which keeps an outage that ends late from opening the
// port again, and succeeds without doing anything when a server is already there.
bool Bookstore::resume(std::string* error) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) {
      if (error) *error = "the bookstore is stopped";
      return false;
    }
    // Cleared before listening, otherwise the first delayed replies of the new server would be
    // answered with 503.
    suspended_ = false;
  }
  std::lock_guard serving(serverMutex_);
  if (server_) return true;
  return listen(error);
}

bool Bookstore::listening() {
  std::lock_guard serving(serverMutex_);
  return server_ && server_->is_running();
}

// Takes the server away for `seconds` on a thread of its own and returns at once; false means an
// earlier outage is still under way. The separate thread is needed because the request asking for
// it runs on a server thread, which suspend() waits for.
bool Bookstore::outage(double seconds) {
  // The exchange tests and sets in one step, so of two requests at the same moment just one starts
  // an outage.
  if (outageActive_.exchange(true)) return false;
  // The thread of an outage that is over; it has ended or is ending.
  if (outage_.joinable()) outage_.join();
  outage_ = std::thread([this, seconds] {
    // The control request that asked for it is answered first; a held
    // reply let go meanwhile does not end the grace.
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kOutageGraceSeconds);
    bool stopping = false;
    {
      std::unique_lock lock(mutex_);
      // Waits for stopping_ alone: clearFaults() also notifies stopped_, and that must not cut the
      // wait short.
      stopped_.wait_until(lock, until, [this] { return stopping_; });
      stopping = stopping_;
    }
    if (!stopping) {
      // Called without mutex_ held, since suspend() locks it itself; the lock for the second wait
      // is taken afterwards.
      suspend();
      std::unique_lock lock(mutex_);
      stopped_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopping_; });
      stopping = stopping_;
    }
    if (!stopping) {
      std::string why;
      // The request that started the outage was answered long ago, so stderr is the place left to
      // report this.
      if (!resume(&why)) std::fprintf(stderr, "qvbookstore: listening again failed: %s\n", why.c_str());
    }
    outageActive_ = false;
  });
  return true;
}

// Counts from now: releases made before the call do not shorten the wait.
bool Bookstore::pause(double seconds) { return pauseSince(releases(), seconds); }

uint64_t Bookstore::releases() const {
  std::lock_guard lock(mutex_);
  return releases_;
}

// Waits up to `seconds`, or until the release counter has moved away from `since`. True means
// carry on with the reply, whether the time ran out or clearFaults() released it; false means the
// bookstore is stopping or suspended. Since the counter is compared, a release between reading it
// and waiting here is not lost: with since 4 and the counter at 5 the call returns at once.
bool Bookstore::pauseSince(uint64_t since, double seconds) {
  std::unique_lock lock(mutex_);
  stopped_.wait_for(lock, std::chrono::duration<double>(seconds),
                    [this, since] { return stopping_ || releases_ != since; });
  return !stopping_ && !suspended_;
}

void Bookstore::clearFaults() {
  // Faults go first, then the counter moves. The other way round, a request could read the new
  // counter, still take an old fault and be held for its full time.
  faults_.clear();
  {
    std::lock_guard lock(mutex_);
    ++releases_;
  }
  stopped_.notify_all();
}

// Counts requests as soon as they are routed, before the reply is sent, so one held by a delay is
// counted here while requestsWithAction() does not list it yet.
size_t Bookstore::arrivals(const std::string& action) const {
  std::lock_guard lock(mutex_);
  const auto found = arrivals_.find(action);
  return found == arrivals_.end() ? 0 : found->second;
}

std::vector<LoggedRequest> Bookstore::requestsWithAction(const std::string& action) const {
  std::vector<LoggedRequest> out;
  for (auto& entry : log_.entries()) {
    if (entry.action == action) out.push_back(std::move(entry));
  }
  return out;
}

std::optional<Account> Bookstore::createAccount(const std::string& userName, const std::string& password,
                                                const std::string& nickName) {
  return database_.createAccount(userName, password, nickName);
}

// Binds the device before opening a session. nullopt means the account already has its
// kDeviceLimit devices.
std::optional<std::string> Bookstore::logIn(int64_t accountId, const std::string& deviceSerialNo) {
  if (database_.bindDevice(accountId, deviceSerialNo, kDeviceLimit) == StoreDatabase::BindResult::kLimitReached) {
    return std::nullopt;
  }
  return database_.openSession(accountId, deviceSerialNo);
}

// False when the book or the account does not exist. Only borrowed books get an end time: 30 days
// is now plus 2592000 seconds; others are stored with 0.
bool Bookstore::grant(int64_t accountId, int64_t productId, RightKind kind, int days) {
  if (!catalog_.book(productId) || !database_.account(accountId)) return false;
  const double expires = kind == RightKind::kBorrowed ? nowSeconds() + days * 86400.0 : 0;
  database_.grant(accountId, productId, kind, expires);
  return true;
}

// Settings like this one can be changed while server threads read them, hence the lock and the
// copy returned by the getter.
void Bookstore::setOfferedVersion(const OfferedVersion& version) {
  std::lock_guard lock(mutex_);
  version_ = version;
}

OfferedVersion Bookstore::offeredVersion() const {
  std::lock_guard lock(mutex_);
  return version_;
}

void Bookstore::setRecommendationsOn(bool on) {
  std::lock_guard lock(mutex_);
  recommendationsOn_ = on;
}

bool Bookstore::recommendationsOn() const {
  std::lock_guard lock(mutex_);
  return recommendationsOn_;
}

// Runs on a server thread for each request, with a null reader for GET. It collects parameters and
// body, gets the reply from route(), counts and logs the request, and passes the reply to send().
void Bookstore::handle(const httplib::Request& request, httplib::Response& response,
                       const httplib::ContentReader* reader) {
  Call call;
  call.method = request.method;
  call.path = request.path;
  call.remoteAddr = request.remote_addr;
  if (const size_t question = request.target.find('?'); question != std::string::npos) {
    call.params = parseForm(std::string_view(request.target).substr(question + 1));
  }
  // The range is answered here, for files only; httplib's own reading of it goes.
  const_cast<httplib::Request&>(request).ranges.clear();

  std::optional<Reply> early;
  if (reader != nullptr) {
    size_t total = 0;
    bool tooLarge = false;
    // Adds up the body as it arrives and stops the reading once it passes the bound; a body of
    // exactly kMaxBodyBytes is accepted. For multipart it counts the content of the parts, not
    // their headers.
    const auto count = [&](size_t length) {
      total += length;
      if (total > kMaxBodyBytes) tooLarge = true;
      return !tooLarge;
    };
    bool read = true;
    if (request.is_multipart_form_data()) {
      // Where the data of the current part goes; at most one of the two is set. They point into
      // vectors that may move when they grow, so each new part sets them again.
      Call::Part* file = nullptr;
      std::string* field = nullptr;
      read = (*reader)(
          [&](const httplib::MultipartFormData& part) {
            // Text fields come with neither a file name nor a type.
            if (!part.filename.empty() || !part.content_type.empty()) {
              call.files.push_back({part.name, part.filename, part.content_type, {}});
              file = &call.files.back();
              field = nullptr;
            } else {
              call.params.emplace_back(part.name, "");
              field = &call.params.back().second;
              file = nullptr;
            }
            return true;
          },
          [&](const char* data, size_t length) {
            if (!count(length)) return false;
            if (file) file->bytes.append(data, length);
            if (field) field->append(data, length);
            return true;
          });
      // A body that ends before its closing boundary, or has none, reads as
      // broken even when httplib lets it pass.
      if (read && !tooLarge && call.params.empty() && call.files.empty()) read = false;
    } else {
      std::string body;
      read = (*reader)([&](const char* data, size_t length) {
        if (!count(length)) return false;
        body.append(data, length);
        return true;
      });
      // Only a form body is turned into parameters. Other types are read to the end and counted
      // against the bound, but their content is not kept.
      if (request.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0) {
        for (auto& pair : parseForm(body)) call.params.push_back(std::move(pair));
      }
    }
    // httplib refuses a body announced above the bound itself, with 413.
    if (!read && response.status == 413) tooLarge = true;
    // Tested before `read`, because passing the bound also makes the reader report failure, and
    // the client should get 413 rather than 400.
    if (tooLarge) {
      early = error(kTooLarge, "请求太大", 413);
    } else if (!read) {
      early = error(kBadRequest, "请求无法解析", 400);
    }
  }

  LoggedRequest entry;
  entry.time = nowSeconds();
  entry.method = call.method;
  entry.path = call.path;
  entry.params = call.params;
  // Uploads are logged by size instead of content, for example "<2048 bytes>".
  for (const auto& part : call.files) {
    // Appended, not "<" + std::string&&, which GCC 12 misreads as an
    // overlapping copy (-Wrestrict).
    std::string size = "<";
    size += std::to_string(part.bytes.size());
    size += " bytes>";
    entry.params.emplace_back(part.name, std::move(size));
  }
  std::optional<Fault> fault;
  // Read before route() takes the fault. If clearFaults() runs between the two, either the fault
  // is gone already or the changed counter ends the wait in send().
  const uint64_t releasedSince = releases();
  // A request refused while reading its body skips route(), so it uses up no fault and counts as
  // no arrival.
  Reply reply = early ? std::move(*early) : route(call, &entry.action, &fault);
  if (fault) entry.fault = describeFault(*fault);
  // Pages, files and control commands leave the action empty and are not counted.
  if (!entry.action.empty()) {
    std::lock_guard lock(mutex_);
    ++arrivals_[entry.action];
  }
  // Chaos rewrites JSON held in memory; files and other content types pass unchanged. Turns are
  // counted by action name, or by path for pages.
  if (fault && fault->kind == Fault::Kind::kChaos && reply.filePath.empty() &&
      reply.contentType.rfind("application/json", 0) == 0) {
    const std::string name = entry.action.empty() ? call.path : entry.action;
    reply.body = chaosBody(reply.body, uint64_t(fault->value), name, faults_.nextChaosTurn(name));
  }
  // Copied now, because the reply is moved away in the next call.
  entry.code = reply.code;
  send(request, response, std::move(reply), fault, releasedSince);
  // The status as sent: a range makes it 206.
  entry.status = response.status;
  // The control path is the tests' own and stays out of the log.
  if (call.path.rfind(kControlPrefix, 0) != 0) log_.add(std::move(entry));
}

// Tries the control prefix, exact pages, the action paths and then the file folders, ending in
// 404. It also reports the action name and any fault taken, which handle() needs for counting,
// logging and sending.
Reply Bookstore::route(Call& call, std::string* action, std::optional<Fault>* fault) {
  const std::string& path = call.path;
  // Comes before any fault is looked up, so a fault cannot block the command that clears it.
  if (path.rfind(kControlPrefix, 0) == 0) return control(call);

  // The fault set for `name`: some replace the answer, the rest shape how
  // it is sent.
  auto faulted = [&](const std::string& name) -> std::optional<Reply> {
    *fault = faults_.take(name);
    if (!*fault) return std::nullopt;
    // A code, status or non-JSON fault returns here and the real handler does not run. For the
    // other kinds the handler does its work, and handle() or send() alters the result.
    switch ((*fault)->kind) {
      case Fault::Kind::kCode: {
        // A code fault without a value of its own uses kFaultCode.
        const int code = (*fault)->value == 0 ? kFaultCode : int((*fault)->value);
        return error(code, "故障：" + name);
      }
      case Fault::Kind::kStatus: {
        const int status = int((*fault)->value);
        return error(status, "故障：" + name, status);
      }
      case Fault::Kind::kNotJson:
        return htmlPage("<html><body><h1>服务暂时不可用</h1></body></html>");
      default:
        return std::nullopt;
    }
  };

  const bool servicePath = path == kServicePath || path == std::string(kServicePath) + "/";
  const bool h5Path = path.rfind(std::string(kH5Path) + "/", 0) == 0;
  const auto page = pages_.find({call.method, path});
  if (page != pages_.end()) {
    if (auto replaced = faulted(path)) return std::move(*replaced);
    return page->second(*this, call);
  }
  // Below kH5Path the action parameter must be present for this branch; without it the request
  // goes on to the file folders and the 404.
  if (servicePath || (h5Path && call.param("action"))) {
    *action = call.paramOr("action");
    // Covers both a missing and an empty action.
    if (action->empty()) return error(kUnknownAction, "缺少 action");
    const auto handler = actions_.find(*action);
    // The unknown name comes from the client and ends up in the log and in arrivals_, so it is cut
    // to 64 bytes first.
    if (handler == actions_.end()) {
      *action = shortened(*action);
      return error(kUnknownAction, "没有这个操作：" + *action);
    }
    if (auto replaced = faulted(*action)) return std::move(*replaced);
    // A token that names no session leaves the call without an account; the
    // actions that need one refuse it.
    if (const auto token = call.param("token"); token && !token->empty()) {
      call.session = database_.session(*token);
      if (call.session) call.account = database_.account(call.session->accountId);
      // Handlers can rely on session and account being both set or both empty, also when a
      // session's account cannot be found.
      if (!call.account) call.session.reset();
    }
    return handler->second(*this, call);
  }
  if (call.method == "GET" && path.rfind(kFilesPrefix, 0) == 0) {
    std::string relative = path.substr(std::string(kFilesPrefix).size());
    // Some clients ask for covers by a name of their own; it is translated to the stored file
    // first, and staticFile() checks the result like any other path.
    if (auto cover = Catalog::coverOfClientName(relative)) relative = *cover;
    return staticFile(Catalog::filesRoot(seedRoot_), relative);
  }
  if (call.method == "GET" && path.rfind(kUploadsPrefix, 0) == 0) {
    return staticFile(uploadsRoot(), path.substr(std::string(kUploadsPrefix).size()));
  }
  if (call.method == "GET" && path.rfind(kPagesPrefix, 0) == 0) {
    return staticFile(options_.pagesDir, path.substr(std::string(kPagesPrefix).size()));
  }
  return error(kNotFound, "没有这个地址", 404);
}

// Carries out the command named after the control prefix. The values come as ordinary parameters,
// so they can stand in the query or in a form body.
Reply Bookstore::control(const Call& call) {
  // Only this machine may steer the bookstore.
  if (!isLoopback(call.remoteAddr)) return error(kForbidden, "只许本机使用", 403);
  const std::string command = call.path.substr(std::string(kControlPrefix).size());
  if (command == "fault") {
    const std::string name = call.paramOr("action");
    std::string why;
    const auto fault = parseFault(call.paramOr("fault"), &why);
    // `why` holds the parser's reason and is used when the name is present but the fault does not
    // parse.
    if (name.empty() || !fault) return error(kBadParameter, name.empty() ? "缺少 action" : why);
    faults_.set(name, *fault);
    return ok();
  }
  if (command == "ping") return ok();
  if (command == "outage") {
    // The bookstore goes away for that long (refused connections, held
    // replies dropped) and comes back on the same port.
    const auto seconds = parseInteger(call.paramOr("seconds"));
    if (!seconds || *seconds < 1 || *seconds > kMaxOutageSeconds) {
      return error(kBadParameter, "seconds 须为 1 到 " + std::to_string(kMaxOutageSeconds) + " 的整数");
    }
    // outage() returns at once and waits a grace time before closing the server, which lets this
    // ok() reach the client.
    if (!outage(double(*seconds))) return error(kBadParameter, "上一次停机还没结束");
    return ok();
  }
  if (command == "clear") {
    clearFaults();
    return ok();
  }
  if (command == "requests") {
    json list = json::array();
    for (const auto& entry : log_.entries()) {
      // Pairs in a list, [["a","1"],["a","2"]], rather than an object, so repeated names and their
      // order survive.
      json params = json::array();
      for (const auto& [name, value] : entry.params) params.push_back({name, value});
      list.push_back({{"time", entry.time},     {"method", entry.method}, {"path", entry.path},
                      {"action", entry.action}, {"params", params},       {"status", entry.status},
                      {"code", entry.code}});
    }
    return ok({{"requests", list}});
  }
  if (command == "account") {
    const std::string userName = call.paramOr("userName");
    const std::string password = call.paramOr("passWord");
    if (userName.empty() || password.empty()) return error(kBadParameter, "缺少 userName 或 passWord");
    const auto account = createAccount(userName, password, call.paramOr("nickName"));
    if (!account) return error(kNameTaken, "用户名已被使用");
    return ok({{"userPubId", account->userPubId()}});
  }
  if (command == "grant") {
    const auto account = database_.accountNamed(call.paramOr("userName"));
    const auto productId = parseInteger(call.paramOr("productId"));
    const std::string kind = call.paramOr("kind", "bought");
    if (!account || !productId || (kind != "bought" && kind != "borrowed")) {
      return error(kBadParameter, "需要 userName、productId 和 kind（bought 或 borrowed）");
    }
    // Missing or unreadable days count as 30; the value matters for borrowed books alone.
    const int days = int(parseInteger(call.paramOr("days", "30")).value_or(30));
    if (!grant(account->id, *productId, kind == "bought" ? RightKind::kBought : RightKind::kBorrowed, days)) {
      return error(kNoSuchBook, "没有这本书");
    }
    return ok();
  }
  return error(kNotFound, "没有这个地址", 404);
}

// Turns a path from a request into a file reply, after checking it twice: as text, then as the
// real place on disk. send() opens the file later.
Reply Bookstore::staticFile(const std::string& root, const std::string& relative) const {
  if (!isSafeRelativePath(relative)) return error(kBadRequest, "地址不合法", 400);
  std::error_code ignored;
  const fs::path base = fs::weakly_canonical(root, ignored);
  // Symbolic links are resolved on both sides, so a link inside the root that leads out of it is
  // refused below. The weak form also accepts a file that does not exist, which then gets the 404.
  const fs::path target = fs::weakly_canonical(fs::path(root) / relative, ignored);
  // The closing slash matters: without it a root "/data/files" would also match "/data/files2/x".
  const std::string prefix = base.string() + "/";
  if (target.string().rfind(prefix, 0) != 0) return error(kBadRequest, "地址不合法", 400);
  if (!fs::is_regular_file(target, ignored)) return error(kNotFound, "没有这个文件", 404);
  return fileReply(target.string(), contentTypeFor(target.string()));
}

// Writes the reply into httplib's response, applying a delay, drop or stall fault. Small bodies
// are set directly; files and cut bodies go through a provider that httplib calls after this
// method has returned.
void Bookstore::send(const httplib::Request& request, httplib::Response& response, Reply reply,
                     const std::optional<Fault>& fault, uint64_t releasedSince) {
  // Holds the reply for the delay's seconds. If the bookstore stops or is suspended meanwhile, the
  // client gets a 503 instead of the prepared answer.
  if (fault && fault->kind == Fault::Kind::kDelay && !pauseSince(releasedSince, fault->value)) {
    const Reply gone = error(kInternal, "服务停止", 503);
    response.status = gone.status;
    response.set_content(gone.body, gone.contentType);
    return;
  }
  response.status = reply.status;
  for (const auto& [name, value] : reply.headers) response.set_header(name, value);

  // The body: a file (a range of it when asked) or the text in memory.
  std::shared_ptr<std::ifstream> file;
  size_t first = 0;
  size_t length = reply.body.size();
  if (!reply.filePath.empty()) {
    file = std::make_shared<std::ifstream>(reply.filePath, std::ios::binary);
    std::error_code sizeError;
    const size_t size = size_t(fs::file_size(reply.filePath, sizeError));
    if (!*file || sizeError) {
      const Reply missing = error(kNotFound, "没有这个文件", 404);
      response.status = missing.status;
      response.set_content(missing.body, missing.contentType);
      return;
    }
    length = size;
    // Ranges apply to files with a plain 200. For "bytes=100-199" of 1000 bytes, first is 100,
    // length is 100, and the header reads "bytes 100-199/1000". A range that does not parse leaves
    // the whole file with 200.
    if (request.has_header("Range") && reply.status == 200) {
      bool unsatisfiable = false;
      if (const auto range = parseRange(request.get_header_value("Range"), size, &unsatisfiable)) {
        first = range->first;
        length = range->last - range->first + 1;
        response.status = 206;
        response.set_header("Content-Range", "bytes " + std::to_string(range->first) + "-" +
                                                 std::to_string(range->last) + "/" + std::to_string(size));
      } else if (unsatisfiable) {
        response.status = 416;
        response.set_header("Content-Range", "bytes */" + std::to_string(size));
        response.set_content("", reply.contentType);
        return;
      }
    }
    response.set_header("Accept-Ranges", "bytes");
  }
  std::optional<size_t> cut;
  bool stall = false;
  if (fault && (fault->kind == Fault::Kind::kDrop || fault->kind == Fault::Kind::kStall)) {
    // The number of body bytes sent before the connection breaks. A cut at or beyond the length
    // changes nothing, and the reply arrives whole.
    cut = size_t(fault->value);
    stall = fault->kind == Fault::Kind::kStall;
  }
  if (!file && !cut) {
    response.set_content(reply.body, reply.contentType);
    return;
  }
  if (length == 0) {
    // httplib reads a provider of no length as "until the provider says
    // done", so an empty body is set as content.
    response.set_content("", reply.contentType);
    return;
  }
  // Shared pointers, because httplib stores the provider as a copyable function and runs it after
  // send() has returned.
  auto body = std::make_shared<std::string>(std::move(reply.body));
  // The full length is announced even when a cut is set, so the client can tell that the body
  // stopped short: with length 5000 and cut 1000 it gets 1000 bytes and then a closed connection.
  response.set_content_provider(
      length, reply.contentType,
      [this, file, body, first, cut, stall, releasedSince](size_t offset, size_t wanted, httplib::DataSink& sink) {
        // Offsets count within the announced body; for a range, `first` is added when seeking in
        // the file.
        size_t end = offset + wanted;
        if (cut) end = std::min(end, *cut);
        std::string chunk;
        for (size_t at = offset; at < end;) {
          const size_t n = std::min(kFileChunk, end - at);
          if (file) {
            chunk.resize(n);
            file->seekg(std::streamoff(first + at));
            // A file that has become shorter since its size was read fails here, which ends the
            // connection instead of sending wrong bytes.
            if (!file->read(chunk.data(), std::streamsize(n))) return false;
          } else {
            chunk.assign(*body, at, n);
          }
          if (!sink.write(chunk.data(), chunk.size())) return false;
          at += n;
        }
        // True only when the cut shortened this piece. A stall keeps the connection open without
        // data for up to kMaxStallSeconds, until clearFaults(), suspend() or stop() lets it go.
        if (end < offset + wanted) {
          if (stall) pauseSince(releasedSince, kMaxStallSeconds);
          return false;  // drops the connection
        }
        return true;
      });
}

// Returns the stored key, or makes and stores a new one. An empty string means the keychain did
// not take the new key.
std::string receiptKeyFromKeychain() {
  if (const auto stored = pf::Keychain::passwordForService(kKeyService, kKeyAccount)) {
    // An entry that is not Base64 or does not decode to exactly kKeyBytes bytes is treated like a
    // missing one.
    if (auto key = base64Decode(*stored); key && key->size() == kKeyBytes) return *key;
  }
  // No key yet (or a damaged one): make the one the device's store will use.
  const std::string hex = randomHex(kKeyBytes);
  std::string key;
  // Two hex digits make one byte, so "0fa3" becomes 0x0f, 0xa3.
  for (size_t i = 0; i < hex.size(); i += 2) key.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
  // A key that could not be stored is not handed out, since the next call would make a different
  // one.
  if (!pf::Keychain::setPassword(base64Encode(key), kKeyService, kKeyAccount)) return {};
  return key;
}

}  // namespace bookstore
