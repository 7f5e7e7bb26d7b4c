#include "platform/net/testing/test_server.h"

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <chrono>

#include "platform/net/request.h"
#include "platform/net/url.h"

namespace pf::net::testing {
namespace {

// Answered by start()'s own probe and never recorded.
constexpr const char* kProbePath = "/.test-server-probe";

std::optional<std::string> find(const Pairs& pairs, std::string_view name, bool ignoreCase) {
  for (const auto& [key, value] : pairs) {
    if (ignoreCase ? equalsIgnoringASCIICase(key, name) : key == name) return value;
  }
  return std::nullopt;
}

// "a=1&b=x+y" -> {a,1},{b,x y}, in order; pieces that do not decode stay raw.
Pairs parseForm(std::string_view text) {
  Pairs pairs;
  while (!text.empty()) {
    const size_t amp = text.find('&');
    const std::string_view piece = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    if (piece.empty()) continue;
    const size_t eq = piece.find('=');
    const std::string_view name = piece.substr(0, eq);
    const std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
    pairs.emplace_back(formDecode(name).value_or(std::string(name)),
                       formDecode(value).value_or(std::string(value)));
  }
  return pairs;
}

// "bytes=N-" or "bytes=N-M" against a body of `size` bytes.
struct ByteRange {
  size_t first = 0;
  size_t last = 0;
};
std::optional<ByteRange> parseRange(std::string_view text, size_t size, bool* unsatisfiable) {
  *unsatisfiable = false;
  if (text.substr(0, 6) != "bytes=") return std::nullopt;
  text.remove_prefix(6);
  const size_t dash = text.find('-');
  if (dash == std::string_view::npos || dash == 0 || text.find(',') != std::string_view::npos) {
    return std::nullopt;
  }
  size_t first = 0;
  if (std::from_chars(text.data(), text.data() + dash, first).ptr != text.data() + dash) return std::nullopt;
  size_t last = size == 0 ? 0 : size - 1;
  const std::string_view end = text.substr(dash + 1);
  if (!end.empty()) {
    if (std::from_chars(end.data(), end.data() + end.size(), last).ptr != end.data() + end.size()) {
      return std::nullopt;
    }
    last = std::min(last, size == 0 ? 0 : size - 1);
  }
  if (first >= size || last < first) {
    *unsatisfiable = true;
    return std::nullopt;
  }
  return ByteRange{first, last};
}

}  // namespace

Reply Reply::text(std::string_view body, int status) {
  Reply reply;
  reply.status = status;
  reply.body = Data::fromString(body);
  return reply;
}

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  return find(headers, name, true);
}

std::optional<std::string> RecordedRequest::formValue(std::string_view name) const {
  return find(form, name, false);
}

TestServer::TestServer() { default_ = Reply::text("not found", 404); }

TestServer::~TestServer() { stop(); }

bool TestServer::start() {
  if (server_) return true;
  {
    std::lock_guard lock(mutex_);
    stopping_ = false;
  }
  server_ = std::make_unique<httplib::Server>();
  auto& server = *server_;
  server.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
  // One request a connection: a client's idle kept-alive connection would
  // otherwise hold a server thread, and the stop, for seconds.
  server.set_keep_alive_max_count(1);
  server.set_payload_max_length(kMaxBodyBytes);
  const std::string any = ".*";
  const auto plain = [this](const httplib::Request& q, httplib::Response& r) { handle(q, r, nullptr); };
  const auto withBody = [this](const httplib::Request& q, httplib::Response& r,
                               const httplib::ContentReader& reader) { handle(q, r, &reader); };
  server.Get(any, plain);
  server.Options(any, plain);
  server.Post(any, withBody);
  server.Put(any, withBody);
  server.Patch(any, withBody);
  server.Delete(any, withBody);
  port_ = server.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) {
    server_.reset();
    return false;
  }
  listener_ = std::thread([&server] { server.listen_after_bind(); });
  // stop() only reaches a server that has begun listening, and the first
  // request should not wait for the server's threads to be made: one answered
  // probe shows both are done.
  for (int i = 0; i < 5000 && !server.is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The probe is a form upload asking for a range: httplib builds the
  // patterns it reads those with the first time it meets one, in statics of
  // its own whose guard it checks without a call ThreadSanitizer sees. Built
  // here, on one thread, the pool hands them on under its lock; built by the
  // first of several uploads at once, a thread that read them was reported
  // racing with the one that built them.
  httplib::Client probe("127.0.0.1", port_);
  probe.set_connection_timeout(5);
  const httplib::MultipartFormDataItems parts{{"probe", "1", "", ""}, {"file", "1", "probe.txt", "text/plain"}};
  const auto answer = probe.Post(kProbePath, {{"Range", "bytes=0-"}}, parts);
  return server.is_running() && answer && answer->status == 204;
}

void TestServer::stop() {
  if (!server_) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopped_.notify_all();
  server_->stop();
  if (listener_.joinable()) listener_.join();
  server_.reset();
}

std::string TestServer::url(std::string_view pathAndQuery) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(pathAndQuery);
}

void TestServer::reply(std::string method, std::string path, Reply reply) {
  std::lock_guard lock(mutex_);
  byPath_[{std::move(method), std::move(path)}] = std::move(reply);
}

void TestServer::replyToAction(std::string action, Reply reply) {
  std::lock_guard lock(mutex_);
  byAction_[std::move(action)] = std::move(reply);
}

void TestServer::setDefaultReply(Reply reply) {
  std::lock_guard lock(mutex_);
  default_ = std::move(reply);
}

std::vector<RecordedRequest> TestServer::requests() const {
  std::lock_guard lock(mutex_);
  return recorded_;
}

size_t TestServer::requestCount() const {
  std::lock_guard lock(mutex_);
  return requestCount_;
}

Reply TestServer::scriptFor(const RecordedRequest& request) const {
  std::lock_guard lock(mutex_);
  auto action = request.formValue("action");
  if (!action) action = find(request.query, "action", false);
  if (action) {
    if (const auto it = byAction_.find(*action); it != byAction_.end()) return it->second;
  }
  if (const auto it = byPath_.find({request.method, request.path}); it != byPath_.end()) {
    return it->second;
  }
  return default_;
}

void TestServer::record(RecordedRequest request) {
  std::lock_guard lock(mutex_);
  ++requestCount_;
  if (recorded_.size() < kMaxRecorded) recorded_.push_back(std::move(request));
}

bool TestServer::pause(double seconds) {
  std::unique_lock lock(mutex_);
  return !stopped_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopping_; });
}

bool TestServer::pauseSince(uint64_t since, double seconds) {
  std::unique_lock lock(mutex_);
  stopped_.wait_for(lock, std::chrono::duration<double>(seconds),
                    [this, since] { return stopping_ || releases_ != since; });
  return !stopping_;
}

void TestServer::releaseDelays() {
  {
    std::lock_guard lock(mutex_);
    ++releases_;
  }
  stopped_.notify_all();
}

void TestServer::leave() { inFlight_.fetch_sub(1); }

void TestServer::handle(const httplib::Request& q, httplib::Response& r,
                        const httplib::ContentReader* reader) {
  if (q.path == kProbePath) {
    if (reader != nullptr && q.is_multipart_form_data()) {
      (*reader)([](const httplib::MultipartFormData&) { return true; }, [](const char*, size_t) { return true; });
    }
    const_cast<httplib::Request&>(q).ranges.clear();
    r.status = 204;
    return;
  }
  const int now = inFlight_.fetch_add(1) + 1;
  int seen = maxConcurrent_.load();
  while (now > seen && !maxConcurrent_.compare_exchange_weak(seen, now)) {
  }
  // Counted until the reply is written or dropped: the releaser runs when
  // httplib lets go of the response, whatever happened to the connection.
  bool released = false;
  const auto release = [this, &released] {
    if (!released) leave();
    released = true;
  };

  RecordedRequest request;
  request.method = q.method;
  request.path = q.path;
  for (const auto& [name, value] : q.headers) request.headers.emplace_back(name, value);
  if (const size_t question = q.target.find('?'); question != std::string::npos) {
    request.query = parseForm(std::string_view(q.target).substr(question + 1));
  }
  bool tooLarge = false;
  if (reader != nullptr) {
    if (q.is_multipart_form_data()) {
      bool inFile = false;
      std::vector<std::string> fileBytes;
      size_t total = 0;
      (*reader)(
          [&](const httplib::MultipartFormData& part) {
            // Text fields come with neither a file name nor a type.
            inFile = !part.filename.empty() || !part.content_type.empty();
            if (inFile) {
              request.files.push_back(RecordedFile{part.name, part.filename, part.content_type, Data()});
              fileBytes.emplace_back();
            } else {
              request.form.emplace_back(part.name, "");
            }
            return true;
          },
          [&](const char* data, size_t length) {
            total += length;
            if (total > kMaxBodyBytes) {
              tooLarge = true;
              return false;
            }
            (inFile ? fileBytes.back() : request.form.back().second).append(data, length);
            return true;
          });
      for (size_t i = 0; i < fileBytes.size(); ++i) request.files[i].data = Data::fromString(fileBytes[i]);
    } else {
      std::string body;
      (*reader)([&](const char* data, size_t length) {
        if (body.size() + length > kMaxBodyBytes) {
          tooLarge = true;
          return false;
        }
        body.append(data, length);
        return true;
      });
      const auto type = q.get_header_value("Content-Type");
      if (type.rfind("application/x-www-form-urlencoded", 0) == 0) request.form = parseForm(body);
      request.body = Data::fromString(body);
    }
  }
  const Reply script = scriptFor(request);
  // Read before the request is seen in the record, so that a release made
  // as soon as it is seen still ends its delay.
  uint64_t releasesBefore = 0;
  {
    std::lock_guard lock(mutex_);
    releasesBefore = releases_;
  }
  record(request);
  // The record is the request as httplib parsed it; the range is ours to
  // answer, so httplib's own reading of it is dropped (the request is not a
  // const object, only the handler's view of it is).
  const_cast<httplib::Request&>(q).ranges.clear();

  if (tooLarge) {
    r.status = 413;
    release();
    return;
  }
  if (script.delaySeconds > 0 && !pauseSince(releasesBefore, script.delaySeconds)) {
    r.status = 503;
    release();
    return;
  }
  r.status = script.status;
  for (const auto& [name, value] : script.headers) r.set_header(name, value);
  if (script.redirectLoop) {
    r.status = 302;
    r.set_header("Location", q.target);
    release();
    return;
  }
  auto body = std::make_shared<Data>(script.body);
  if (!script.bodyFile.empty()) {
    auto file = Data::contentsOfFile(script.bodyFile, kMaxBodyBytes);
    *body = file.value_or(Data());
  }
  size_t first = 0;
  size_t length = body->length();
  if (q.has_header("Range") && script.honourRange && script.status == 200) {
    bool unsatisfiable = false;
    if (const auto range = parseRange(q.get_header_value("Range"), body->length(), &unsatisfiable)) {
      first = range->first;
      length = range->last - range->first + 1;
      r.status = 206;
      r.set_header("Content-Range", "bytes " + std::to_string(range->first) + "-" +
                                        std::to_string(range->last) + "/" +
                                        std::to_string(body->length()));
    } else if (unsatisfiable) {
      r.status = 416;
      r.set_header("Content-Range", "bytes */" + std::to_string(body->length()));
      length = 0;
    }
  }
  if (length == 0) {
    // httplib reads a provider of no length as "until the provider says
    // done", so an empty body is set as content.
    r.set_content("", script.contentType);
    release();
    return;
  }
  const std::optional<size_t> cut = script.closeAfterBytes;
  const std::optional<size_t> stall = script.stallAfterBytes;
  const size_t chunk = std::max<size_t>(1, script.chunkBytes);
  const double interval = script.chunkIntervalSeconds;
  released = true;  // from here on the releaser below ends the count
  r.set_content_provider(
      length, script.contentType,
      [this, body, first, cut, stall, chunk, interval](size_t offset, size_t wanted,
                                                       httplib::DataSink& sink) {
        size_t end = offset + wanted;
        if (cut) end = std::min(end, *cut);
        if (stall) end = std::min(end, *stall);
        for (size_t at = offset; at < end;) {
          if (interval > 0 && at > 0 && !pause(interval)) return false;
          const size_t n = std::min(chunk, end - at);
          if (!sink.write(reinterpret_cast<const char*>(body->bytes()) + first + at, n)) return false;
          at += n;
        }
        if (end < offset + wanted) {
          if (stall && end == *stall) pause(3600);
          return false;  // drops the connection
        }
        return true;
      },
      [this](bool) { leave(); });
}

}  // namespace pf::net::testing
