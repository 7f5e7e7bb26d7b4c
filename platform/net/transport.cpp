#include "platform/net/transport.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/core/logger.h"
#include "platform/net/curl_library.h"
#include "platform/net/network_start.h"
#include "platform/net/url.h"
#include "platform/runtime/long_lived_threads.h"
#include "platform/runtime/main_loop.h"
#include "platform/runtime/worker_pool.h"

namespace pf::net::detail {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kActivity = "pf.net";
constexpr long kMaxRedirections = 5;
constexpr size_t kMaxHeaderFields = 256;

// Only the network thread calls it, once it has opened the library.
const CurlLibrary& curl() { return *curlLibrary(); }

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalsIgnoringASCIICase(text.substr(0, prefix.size()), prefix);
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// "bytes S-E/T" or "bytes S-E/*": the first byte and the whole length (-1
// when unknown); nullopt when the text is not that.
struct ContentRange {
  int64_t first = 0;
  int64_t last = 0;
  int64_t total = -1;
};
std::optional<ContentRange> parseContentRange(std::string_view text) {
  text = trim(text);
  if (!startsWithIgnoringCase(text, "bytes ")) return std::nullopt;
  text = trim(text.substr(6));
  ContentRange range;
  const auto number = [&](int64_t* out) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *out);
    if (error != std::errc() || *out < 0) return false;
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    return true;
  };
  if (!number(&range.first) || text.empty() || text.front() != '-') return std::nullopt;
  text.remove_prefix(1);
  if (!number(&range.last) || range.last < range.first || text.empty() || text.front() != '/') {
    return std::nullopt;
  }
  text.remove_prefix(1);
  if (text == "*") return range;
  if (!number(&range.total) || !text.empty() || range.total <= range.last) return std::nullopt;
  return range;
}

FailureKind kindOfCurlCode(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_PARTIAL_FILE:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_WEIRD_SERVER_REPLY:
      return FailureKind::kConnection;
    case CURLE_OPERATION_TIMEDOUT:
      return FailureKind::kTimedOut;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_BAD_FUNCTION_ARGUMENT:
      return FailureKind::kBadRequest;
    case CURLE_TOO_MANY_REDIRECTS:
      return FailureKind::kRedirections;
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR:
      return FailureKind::kCredentials;
    case CURLE_OUT_OF_MEMORY:
    case CURLE_READ_ERROR:
    case CURLE_FAILED_INIT:
      return FailureKind::kInternal;
    default:
      return FailureKind::kOther;
  }
}

// Moves the finished temporary file over the destination: a rename when both
// lie on one file system, else a copy beside the destination renamed over it,
// so a reader of the destination never sees half a file.
bool moveIntoPlace(const std::string& from, const std::string& to) {
  std::error_code error;
  const std::filesystem::path target(to);
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), error);
  error.clear();
  std::filesystem::rename(from, to, error);
  if (!error) return true;
  const std::string beside = to + ".moving";
  error.clear();
  std::filesystem::copy_file(from, beside, std::filesystem::copy_options::overwrite_existing, error);
  if (error) return false;
  std::filesystem::rename(beside, to, error);
  if (error) {
    std::filesystem::remove(beside, error);
    return false;
  }
  std::filesystem::remove(from, error);
  return true;
}

int64_t fileSize(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return 0;
  const auto size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<int64_t>(size);
}

uint32_t bigEndian(std::string_view bytes, size_t at, size_t count) {
  uint32_t value = 0;
  for (size_t i = 0; i < count; ++i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// The pixel count a picture's header declares: nullopt while too few bytes
// have come to tell, 0 for bytes that are no PNG, JPEG or GIF (the decoder
// refuses those by itself), -1 for a header that declares no size.
std::optional<int64_t> declaredPixels(std::string_view bytes) {
  const auto product = [](int64_t width, int64_t height) -> int64_t {
    return width > 0 && height > 0 ? width * height : -1;
  };
  if (bytes.size() < 4) return std::nullopt;
  if (bytes.substr(1, 3) == "PNG") {
    if (bytes.size() < 24) return std::nullopt;
    return product(bigEndian(bytes, 16, 4), bigEndian(bytes, 20, 4));
  }
  if (bytes.substr(0, 3) == "GIF") {
    if (bytes.size() < 10) return std::nullopt;
    const auto little = [&](size_t at) {
      return static_cast<int64_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
    };
    return product(little(6), little(8));
  }
  if (static_cast<uint8_t>(bytes[0]) != 0xFF || static_cast<uint8_t>(bytes[1]) != 0xD8) return 0;
  // Segments up to the frame header, which holds the size.
  size_t at = 2;
  while (at + 4 <= bytes.size()) {
    if (static_cast<uint8_t>(bytes[at]) != 0xFF) return -1;
    const uint8_t marker = static_cast<uint8_t>(bytes[at + 1]);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (at + 9 > bytes.size()) return std::nullopt;
      return product(bigEndian(bytes, at + 7, 2), bigEndian(bytes, at + 5, 2));
    }
    if (marker == 0xD9 || marker == 0xDA) return -1;  // image data with no frame header before it
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    at += 2 + bigEndian(bytes, at + 2, 2);
  }
  return std::nullopt;
}

}  // namespace

struct Transport::Transfer {
  Ref<Request> request;
  RequestSpec spec;
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  curl_mime* mime = nullptr;

  // The reply being read; reset for every response curl reads (redirections,
  // authentication rounds) so it always describes the latest one.
  Headers headers;
  bool headerBlockDone = false;
  bool sinkChosen = false;
  bool toFile = false;
  bool headersReported = false;
  std::string memory;
  FILE* file = nullptr;

  int64_t resumeFrom = 0;  // bytes of the partial file the request asked to continue
  bool askedForRange = false;
  bool retried = false;      // the one fetch of the whole after a refused range
  bool restartWhole = false; // set when the reply says the range cannot be used
  bool endClaimed = false;   // the request's end was taken before the file moved
  std::optional<FailureKind> abortKind;  // why a callback stopped the transfer

  int64_t received = 0;       // body bytes of the chosen reply
  int64_t expected = 0;       // its length, 0 while unknown
  int64_t reportedDown = 0;
  int64_t sentUp = 0;
  int64_t totalUp = 0;
  int64_t reportedUp = 0;
  Clock::time_point lastActivity = Clock::now();
  Clock::time_point startedAt = Clock::now();  // kept through a refetch of the whole

  // A JSON body's values so far, counted as its bytes arrive: the text's
  // commas and openings outside strings, plus one.
  size_t jsonValues = 1;
  bool inString = false;
  bool escaped = false;
  bool pictureChecked = false;

  ~Transfer() {
    if (file != nullptr) std::fclose(file);
    if (easy != nullptr) curl().easy_cleanup(easy);
    if (mime != nullptr) curl().mime_free(mime);
    if (headerList != nullptr) curl().slist_free_all(headerList);
  }

  void resetReply() {
    headers = Headers();
    headerBlockDone = false;
    sinkChosen = false;
    toFile = false;
    headersReported = false;
    memory.clear();
    jsonValues = 1;
    inString = false;
    escaped = false;
    pictureChecked = false;
    received = 0;
    expected = 0;
    reportedDown = 0;
    if (file != nullptr) {
      std::fclose(file);
      file = nullptr;
    }
  }

  long status() const {
    long code = 0;
    curl().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    return code;
  }

  // Decides where the body of the latest reply goes. False when the transfer
  // must stop (the file cannot be opened, or the range was refused and the
  // whole is fetched again).
  bool chooseSink() {
    sinkChosen = true;
    const long code = status();
    curl_off_t length = -1;
    curl().easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    expected = length > 0 ? static_cast<int64_t>(length) : 0;
    if (spec.destinationPath.empty()) return fitsInMemory(static_cast<size_t>(expected));
    const char* mode = nullptr;
    if (code == 200) {
      mode = "wb";
      resumeFrom = 0;
    } else if (code == 206) {
      const auto range = parseContentRange(headers.value("Content-Range").value_or(""));
      if (range && range->first == resumeFrom) {
        mode = resumeFrom > 0 ? "ab" : "wb";
      } else if (askedForRange && !retried) {
        restartWhole = true;
        return false;
      }
    } else if (code == 416 && askedForRange && !retried) {
      restartWhole = true;
      return false;
    }
    if (mode == nullptr) return fitsInMemory(static_cast<size_t>(expected));  // any other reply stays in memory
    if (static_cast<uint64_t>(resumeFrom + expected) > spec.maxFileBytes) {
      abortKind = FailureKind::kOther;
      return false;
    }
    file = std::fopen(spec.temporaryPath.c_str(), mode);
    if (file == nullptr) {
      abortKind = FailureKind::kFileMove;
      return false;
    }
    toFile = true;
    return true;
  }

  // A reply for memory announced longer than allowed is refused before any
  // of it is kept.
  bool fitsInMemory(size_t announced) {
    if (announced <= spec.maxBodyBytes) return true;
    abortKind = FailureKind::kOther;
    return false;
  }

  // False once the body held so far shows it decodes beyond its kind's bound.
  bool withinKind(std::string_view chunk) {
    if (spec.replyKind == ReplyKind::kJSON) {
      for (const char c : chunk) {
        if (inString) {
          if (escaped) {
            escaped = false;
          } else if (c == '\\') {
            escaped = true;
          } else if (c == '"') {
            inString = false;
          }
        } else if (c == '"') {
          inString = true;
        } else if (c == ',' || c == '[' || c == '{') {
          ++jsonValues;
        }
      }
      return jsonValues <= Request::kMaxJSONValues;
    }
    if (spec.replyKind == ReplyKind::kPicture && !pictureChecked) {
      const std::optional<int64_t> pixels = declaredPixels(memory);
      if (!pixels) return true;
      pictureChecked = true;
      return *pixels >= 0 && *pixels <= Request::kMaxPicturePixels;
    }
    return true;
  }
};

namespace {

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transport::Transfer*>(user);
  const size_t length = size * count;
  t.lastActivity = Clock::now();
  const std::string_view line(data, length);
  if (startsWithIgnoringCase(line, "HTTP/")) {
    t.resetReply();
    return length;
  }
  if (trim(line).empty()) {
    t.headerBlockDone = true;
    return length;
  }
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return length;
  if (t.headers.fields.size() >= kMaxHeaderFields) return length;
  t.headers.fields.emplace_back(std::string(trim(line.substr(0, colon))),
                                std::string(trim(line.substr(colon + 1))));
  return length;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transport::Transfer*>(user);
  const size_t length = size * count;
  t.lastActivity = Clock::now();
  if (!t.sinkChosen && !t.chooseSink()) return 0;
  if (t.toFile) {
    if (static_cast<uint64_t>(t.resumeFrom + t.received) + length > t.spec.maxFileBytes) {
      t.abortKind = FailureKind::kOther;
      return 0;
    }
    if (std::fwrite(data, 1, length, t.file) != length) {
      t.abortKind = FailureKind::kFileMove;
      return 0;
    }
  } else {
    if (t.memory.size() + length > t.spec.maxBodyBytes) {
      t.abortKind = FailureKind::kOther;
      return 0;
    }
    t.memory.append(data, length);
    if (!t.withinKind(std::string_view(data, length))) {
      t.abortKind = FailureKind::kOther;
      return 0;
    }
  }
  t.received += static_cast<int64_t>(length);
  return length;
}

int onTransferInfo(void* user, curl_off_t, curl_off_t, curl_off_t totalUp, curl_off_t sentUp) {
  auto& t = *static_cast<Transport::Transfer*>(user);
  if (sentUp != t.sentUp) t.lastActivity = Clock::now();
  t.sentUp = sentUp;
  t.totalUp = totalUp;
  return 0;
}

}  // namespace

}  // namespace pf::net::detail

namespace pf::net {

namespace {

// Set by holdNetwork and cleared by releaseNetwork; the network thread reads
// it under the transport's mutex before it opens libcurl.
std::atomic<bool>& networkHeld() {
  static std::atomic<bool> held{false};
  return held;
}

}  // namespace

bool networkIsHeld() { return networkHeld().load(); }

void startNetwork() { detail::Transport::shared(); }

void holdNetwork() { networkHeld().store(true); }

void releaseNetwork() {
  if (networkHeld().exchange(false)) detail::Transport::shared().released();
}

bool networkLibraryOpened() { return detail::curlLibraryIfOpen() != nullptr; }

}  // namespace pf::net

namespace pf::net::detail {

Transport& Transport::shared() {
  // Never destroyed: the thread may be inside curl when the process exits.
  static Transport* transport = new Transport();
  return *transport;
}

Transport::Transport() {
  // The library is opened on the thread: the first request must not wait
  // for it, nor the first frame of a launch that makes one. The thread is
  // never joined at the exit (the transport is never destroyed), only when
  // it is ended for a fork.
  thread_ = std::thread([this] { run(); });
  pf::detail::LongLivedThreads::add([this] { end(); }, [this] { start(); });
}

void Transport::end() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake();
  thread_.join();
  std::lock_guard lock(mutex_);
  ending_ = false;
}

void Transport::start() { thread_ = std::thread([this] { run(); }); }

bool Transport::endsNow() {
  std::lock_guard lock(mutex_);
  return ending_ && commands_.empty() && transfers_.empty();
}

void Transport::wake() {
  if (void* multi = multi_.load()) {
    curl().multi_wakeup(static_cast<CURLM*>(multi));
  } else {
    commandsWaiting_.notify_one();
  }
}

void Transport::add(Ref<Request> request, RequestSpec spec) {
  pf::detail::activityBegin(kActivity);
  {
    std::lock_guard lock(mutex_);
    commands_.push_back(Command{std::move(request), std::move(spec), 0});
  }
  wake();
}

void Transport::setBeforeMoveHookForTesting(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  beforeMove_ = std::move(hook);
}

std::function<void()> Transport::beforeMoveHook() {
  std::lock_guard lock(mutex_);
  return beforeMove_;
}

void Transport::cancel(uint64_t requestId) {
  {
    std::lock_guard lock(mutex_);
    commands_.push_back(Command{nullptr, RequestSpec(), requestId});
  }
  wake();
}

void Transport::released() {
  // Under the mutex, so the thread cannot miss it between its look at the
  // hold and its wait.
  std::lock_guard lock(mutex_);
  commandsWaiting_.notify_one();
}

void Transport::run() {
  // Opened by the first thread only; a thread started again after a fork
  // takes the handle (or its absence) over.
  if (!opened_) {
    {
      std::unique_lock lock(mutex_);
      commandsWaiting_.wait(lock, [this] { return !networkIsHeld() || ending_; });
      // Ended while held: a thread started again waits in its place.
      if (networkIsHeld()) return;
    }
    opened_ = true;
    if (curlLibrary() != nullptr && curl().global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK) {
      multi_.store(curl().multi_init());
    }
    if (multi_.load() == nullptr) logError("pf.net", "no network: libcurl could not be started");
  }
  CURLM* multi = static_cast<CURLM*>(multi_.load());
  if (multi == nullptr) {
    // No transfer can be made: each request fails as it comes, the way a
    // machine without a connection fails it, so the screens say they are
    // offline rather than that something broke.
    for (;;) {
      std::vector<Command> commands;
      {
        std::unique_lock lock(mutex_);
        commandsWaiting_.wait(lock, [this] { return !commands_.empty() || ending_; });
        if (commands_.empty()) return;  // ending
        commands.swap(commands_);
      }
      for (auto& command : commands) {
        if (!command.request) continue;
        // As finish() reports: a request cancelled meanwhile hears of that.
        const FailureKind failure =
            command.request->claimEnd() ? FailureKind::kConnection : FailureKind::kCancelled;
        MainLoop::main().post([request = std::move(command.request), failure]() mutable {
          request->deliverEnd(std::nullopt, failure);
        });
        pf::detail::activityEnd(kActivity);
      }
    }
  }
  for (;;) {
    if (endsNow()) return;
    takeCommands();
    int running = 0;
    curl().multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* message = curl().multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      Transfer* transfer = nullptr;
      curl().easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
      if (transfer != nullptr) complete(*transfer, message->data.result);
    }
    for (auto& transfer : transfers_) reportProgress(*transfer);
    checkTimeOuts();
    std::erase_if(transfers_, [](const auto& transfer) { return transfer->request == nullptr; });
    // Short waits while something runs, so a time-out is seen within a tenth
    // of a second; commands wake the wait at once.
    curl().multi_poll(multi, nullptr, 0, transfers_.empty() ? 1000 : 100, nullptr);
  }
}

void Transport::takeCommands() {
  std::vector<Command> commands;
  {
    std::lock_guard lock(mutex_);
    commands.swap(commands_);
  }
  for (auto& command : commands) {
    if (command.request) {
      auto transfer = std::make_unique<Transfer>();
      transfer->request = std::move(command.request);
      transfer->spec = std::move(command.spec);
      begin(std::move(transfer));
      continue;
    }
    for (auto& transfer : transfers_) {
      if (transfer->request && transfer->request->id_ == command.cancelId) {
        finish(*transfer, std::nullopt, FailureKind::kCancelled);
      }
    }
  }
}

void Transport::begin(std::unique_ptr<Transfer> transfer) {
  Transfer& t = *transfer;
  transfers_.push_back(std::move(transfer));
  if (t.request->phase_.load() == Request::kEnded) {  // cancelled before it got here
    finish(t, std::nullopt, FailureKind::kCancelled);
    return;
  }
  MainLoop::main().post([request = t.request] { request->deliverStarted(); });
  if (!URL::parse(t.spec.url)) {
    finish(t, std::nullopt, FailureKind::kBadRequest);
    return;
  }
  for (const auto& [name, value] : t.spec.headers) {
    // A line break would let a value smuggle in fields of its own.
    if (name.empty() || name.find_first_of(":\r\n") != std::string::npos ||
        value.find_first_of("\r\n") != std::string::npos) {
      finish(t, std::nullopt, FailureKind::kBadRequest);
      return;
    }
  }
  for (const auto& field : t.spec.fields) {
    if (field.isFile && !field.path.empty() && !std::filesystem::is_regular_file(field.path)) {
      logWarning("pf.net", "file part %s is missing", field.name);
      finish(t, std::nullopt, FailureKind::kInternal);
      return;
    }
  }
  if (t.spec.allowResume && !t.spec.destinationPath.empty()) {
    t.resumeFrom = fileSize(t.spec.temporaryPath);
  }
  if (!configure(t)) {
    finish(t, std::nullopt, FailureKind::kInternal);
    return;
  }
  t.lastActivity = Clock::now();
  t.startedAt = t.lastActivity;
  curl().multi_add_handle(static_cast<CURLM*>(multi_.load()), t.easy);
}

bool Transport::configure(Transfer& t) {
  if (t.easy != nullptr) curl().easy_cleanup(t.easy);
  if (t.mime != nullptr) curl().mime_free(t.mime);
  if (t.headerList != nullptr) curl().slist_free_all(t.headerList);
  t.mime = nullptr;
  t.headerList = nullptr;
  t.easy = curl().easy_init();
  if (t.easy == nullptr) return false;
  CURL* e = t.easy;
  const RequestSpec& s = t.spec;
  curl().easy_setopt(e, CURLOPT_URL, s.url.c_str());
  curl().easy_setopt(e, CURLOPT_PRIVATE, &t);
  curl().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl().easy_setopt(e, CURLOPT_FOLLOWLOCATION, s.followRedirects ? 1L : 0L);
  curl().easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirections);
  // Addresses come from servers and books: never let one reach a local file.
  curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl().easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl().easy_setopt(e, CURLOPT_USERAGENT, "Quorvina/1.0");
  curl().easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
  curl().easy_setopt(e, CURLOPT_HEADERDATA, &t);
  curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
  curl().easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl().easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl().easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onTransferInfo);
  curl().easy_setopt(e, CURLOPT_XFERINFODATA, &t);
  if (!s.username.empty() || !s.password.empty()) {
    curl().easy_setopt(e, CURLOPT_USERNAME, s.username.c_str());
    curl().easy_setopt(e, CURLOPT_PASSWORD, s.password.c_str());
    curl().easy_setopt(e, CURLOPT_HTTPAUTH, CURLAUTH_BASIC | CURLAUTH_DIGEST);
  }

  // Our own headers first; "Expect:" stops curl waiting for a 100 reply
  // before large bodies.
  t.headerList = curl().slist_append(t.headerList, "Expect:");
  for (const auto& [name, value] : s.headers) {
    t.headerList = curl().slist_append(t.headerList, (name + ": " + value).c_str());
  }
  // libcurl leaves its own range options out of a POST, so the range of a
  // resumed download is a header of ours.
  t.askedForRange = t.resumeFrom > 0 && !t.retried;
  if (t.askedForRange) {
    t.headerList =
        curl().slist_append(t.headerList, ("Range: bytes=" + std::to_string(t.resumeFrom) + "-").c_str());
  }

  const bool hasFile = std::any_of(s.fields.begin(), s.fields.end(), [](const auto& f) { return f.isFile; });
  if (s.rawBody) {
    curl().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(s.rawBody->length()));
    curl().easy_setopt(e, CURLOPT_COPYPOSTFIELDS, s.rawBody->isEmpty() ? "" : reinterpret_cast<const char*>(s.rawBody->bytes()));
    if (!s.rawBodyType.empty()) {
      t.headerList = curl().slist_append(t.headerList, ("Content-Type: " + s.rawBodyType).c_str());
    }
  } else if (!s.fields.empty() && (hasFile || s.postFormat == PostFormat::kMultipart)) {
    t.mime = curl().mime_init(e);
    for (const auto& field : s.fields) {
      curl_mimepart* part = curl().mime_addpart(t.mime);
      curl().mime_name(part, field.name.c_str());
      if (!field.isFile) {
        curl().mime_data(part, field.value.data(), field.value.size());
        continue;
      }
      if (!field.path.empty()) {
        if (curl().mime_filedata(part, field.path.c_str()) != CURLE_OK) return false;
      } else {
        curl().mime_data(part, reinterpret_cast<const char*>(field.data.bytes()), field.data.length());
      }
      curl().mime_filename(part, field.fileName.empty() ? nullptr : field.fileName.c_str());
      curl().mime_type(part, field.contentType.empty() ? "application/octet-stream" : field.contentType.c_str());
    }
    curl().easy_setopt(e, CURLOPT_MIMEPOST, t.mime);
  } else if (!s.fields.empty()) {
    std::string body;
    for (const auto& field : s.fields) {
      if (!body.empty()) body += '&';
      body += percentEncodeComponent(field.name) + "=" + percentEncodeComponent(field.value);
    }
    curl().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl().easy_setopt(e, CURLOPT_COPYPOSTFIELDS, body.c_str());
    // A charset name with a line break would smuggle in a field of its own.
    const std::string charset =
        s.postCharset.empty() || s.postCharset.find_first_of("\r\n;") != std::string::npos
            ? std::string("utf-8")
            : s.postCharset;
    t.headerList = curl().slist_append(
        t.headerList, ("Content-Type: application/x-www-form-urlencoded; charset=" + charset).c_str());
  } else if (s.method == "POST") {
    curl().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
    curl().easy_setopt(e, CURLOPT_COPYPOSTFIELDS, "");
  }
  // A connection kept from an earlier request may have been closed by the
  // server meanwhile; libcurl then sends the request again on a new one by
  // itself. For a POST that is a second review, reply or payment when the
  // first one did arrive: a POST always goes on a connection of its own, and
  // whether to send it again is its caller's decision.
  if (s.method != "GET" && s.method != "HEAD") curl().easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
  if (s.method == "HEAD") {
    curl().easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (s.method != "GET" && s.method != "POST") {
    curl().easy_setopt(e, CURLOPT_CUSTOMREQUEST, s.method.c_str());
  }
  curl().easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);
  return true;
}

void Transport::complete(Transfer& t, int curlCode) {
  const auto code = static_cast<CURLcode>(curlCode);
  if (code == CURLE_OK && !t.sinkChosen && !t.chooseSink() && !t.restartWhole) {
    finish(t, std::nullopt, t.abortKind.value_or(FailureKind::kFileMove));
    return;
  }
  if (t.restartWhole) {
    // The server would not continue the partial file: drop it and fetch the
    // whole once more.
    curl().multi_remove_handle(static_cast<CURLM*>(multi_.load()), t.easy);
    std::error_code ignored;
    std::filesystem::remove(t.spec.temporaryPath, ignored);
    t.resetReply();
    t.restartWhole = false;
    t.retried = true;
    t.resumeFrom = 0;
    if (!configure(t)) {
      finish(t, std::nullopt, FailureKind::kInternal);
      return;
    }
    t.lastActivity = Clock::now();
    curl().multi_add_handle(static_cast<CURLM*>(multi_.load()), t.easy);
    return;
  }
  if (code != CURLE_OK) {
    finish(t, std::nullopt, t.abortKind.value_or(kindOfCurlCode(code)));
    return;
  }
  reportProgress(t);
  Response response;
  response.status = static_cast<int>(t.status());
  response.headers = t.headers;
  if (response.status == 401 && t.headers.contains("WWW-Authenticate")) {
    finish(t, std::nullopt, FailureKind::kAuthentication);
    return;
  }
  if (t.toFile) {
    const bool flushed = std::fflush(t.file) == 0;
    std::fclose(t.file);
    t.file = nullptr;
    const int64_t size = fileSize(t.spec.temporaryPath);
    const auto range = parseContentRange(t.headers.value("Content-Range").value_or(""));
    const bool whole = response.status != 206 || !range || range->total < 0 || size == range->total;
    if (!flushed || !whole) {
      finish(t, std::nullopt, flushed ? FailureKind::kConnection : FailureKind::kFileMove);
      return;
    }
    // Take the request's end before the file moves: a download cancelled
    // meanwhile keeps its partial file and never replaces the destination.
    if (std::function<void()> hook = beforeMoveHook(); hook) hook();
    if (!t.request->claimEnd()) {
      finish(t, std::nullopt, FailureKind::kCancelled);
      return;
    }
    t.endClaimed = true;
    if (!moveIntoPlace(t.spec.temporaryPath, t.spec.destinationPath)) {
      finish(t, std::nullopt, FailureKind::kFileMove);
      return;
    }
    response.filePath = t.spec.destinationPath;
  } else {
    response.body = Data(t.memory.data(), t.memory.size());
    std::string().swap(t.memory);
  }
  finish(t, std::move(response), std::nullopt);
}

void Transport::reportProgress(Transfer& t) {
  if (!t.request) return;
  if (t.sinkChosen && !t.headersReported) {
    t.headersReported = true;
    MainLoop::main().post([request = t.request, headers = t.headers] {
      request->deliverHeaders(headers);
    });
  }
  if (t.sentUp > t.reportedUp) {
    Progress progress;
    progress.direction = Progress::Direction::kUpload;
    progress.stepBytes = t.sentUp - t.reportedUp;
    progress.doneBytes = t.sentUp;
    progress.totalBytes = t.totalUp;
    t.reportedUp = t.sentUp;
    MainLoop::main().post([request = t.request, progress] { request->deliverProgress(progress); });
  }
  if (t.received > t.reportedDown) {
    const int64_t base = t.toFile ? t.resumeFrom : 0;
    Progress progress;
    progress.stepBytes = t.received - t.reportedDown;
    progress.doneBytes = base + t.received;
    progress.totalBytes = t.expected > 0 ? base + t.expected : 0;
    t.reportedDown = t.received;
    MainLoop::main().post([request = t.request, progress] { request->deliverProgress(progress); });
  }
}

void Transport::checkTimeOuts() {
  const auto now = Clock::now();
  for (auto& transfer : transfers_) {
    Transfer& t = *transfer;
    if (!t.request || t.easy == nullptr) continue;
    const std::chrono::duration<double> quiet = now - t.lastActivity;
    const std::chrono::duration<double> running = now - t.startedAt;
    if (quiet.count() >= t.spec.timeOutSeconds || running.count() >= t.spec.deadlineSeconds) {
      finish(t, std::nullopt, FailureKind::kTimedOut);
    }
  }
}

void Transport::finish(Transfer& t, std::optional<Response> response,
                       std::optional<FailureKind> failure) {
  if (!t.request) return;
  // Let go of the handle and the file first: whoever hears of the end may
  // look at the partial file or start the next attempt on it at once.
  if (t.easy != nullptr) {
    curl().multi_remove_handle(static_cast<CURLM*>(multi_.load()), t.easy);
    curl().easy_cleanup(t.easy);
    t.easy = nullptr;
  }
  if (t.file != nullptr) {
    std::fclose(t.file);
    t.file = nullptr;
  }
  // A request cancelled meanwhile has claimed its end already; its report
  // goes out from here all the same, after the file was closed.
  if (!t.endClaimed && !t.request->claimEnd()) {
    response.reset();
    failure = FailureKind::kCancelled;
  }
  // The request's last reference goes back to the main thread with the
  // report, where its callbacks (and whatever they hold) were made.
  MainLoop::main().post([request = std::move(t.request), response = std::move(response),
                         failure]() mutable { request->deliverEnd(std::move(response), failure); });
  t.request = nullptr;
  pf::detail::activityEnd(kActivity);
}

}  // namespace pf::net::detail
