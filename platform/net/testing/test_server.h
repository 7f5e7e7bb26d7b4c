// pf::net::testing::TestServer: a scripted HTTP server on 127.0.0.1 for tests
// and tools.
//
// It listens on a port the system picks and answers from a script: replies by
// method and path, or by the form field (or query parameter) "action", else
// a default reply (404). A reply can be delayed, cut off after some bytes,
// stalled after some bytes, sent as a redirection loop, and can honour or
// ignore "Range: bytes=N-". Every request is recorded: method, path, query
// pairs and form fields in order, headers, and each file part's name, file
// name, type and bytes; so is the largest number of requests being answered
// at the same moment.
//
// Bounded: bodies above kMaxBodyBytes are refused, at most kMaxRecorded
// requests are kept, at most kThreads are answered at once. Stalls and delays
// end when the server stops (the destructor stops it); delays end early on
// releaseDelays(), so a test can hold a reply until it lets it go.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/data.h"

namespace httplib {
class Server;
struct Request;
struct Response;
class ContentReader;
}  // namespace httplib

namespace pf::net::testing {

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct Reply {
  int status = 200;
  Pairs headers;
  std::string contentType = "text/plain; charset=utf-8";
  Data body;
  std::string bodyFile;  // when set, the body is this file's bytes, read at reply time
  double delaySeconds = 0;                 // before the status line
  std::optional<size_t> closeAfterBytes;   // body bytes sent before the connection drops
  std::optional<size_t> stallAfterBytes;   // body bytes sent before waiting for the stop
  size_t chunkBytes = 64 * 1024;           // the body goes out in pieces of this size
  double chunkIntervalSeconds = 0;         // a pause before every piece but the first
  bool honourRange = true;   // false: "Range" is ignored and the whole body sent with 200
  bool redirectLoop = false; // 302 to the address asked for, every time

  static Reply text(std::string_view body, int status = 200);
};

struct RecordedFile {
  std::string name;
  std::string fileName;
  std::string contentType;
  Data data;
};

struct RecordedRequest {
  std::string method;
  std::string path;
  Pairs query;
  Pairs form;      // URL-encoded or multipart text fields, in order
  Pairs headers;
  std::vector<RecordedFile> files;
  Data body;       // the raw body of anything but multipart

  // First match; header names ignore ASCII case.
  std::optional<std::string> header(std::string_view name) const;
  std::optional<std::string> formValue(std::string_view name) const;
};

class TestServer {
 public:
  static constexpr size_t kMaxBodyBytes = size_t{64} << 20;
  static constexpr size_t kMaxRecorded = 10000;
  static constexpr int kThreads = 16;

  TestServer();
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // False when no port could be bound.
  bool start();
  void stop();
  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `pathAndQuery`.
  std::string url(std::string_view pathAndQuery = "/") const;

  void reply(std::string method, std::string path, Reply reply);
  void replyToAction(std::string action, Reply reply);
  void setDefaultReply(Reply reply);

  // Ends the delays of the replies waiting now (and of those recorded but
  // not yet waiting): they go on at once. Any thread.
  void releaseDelays();

  std::vector<RecordedRequest> requests() const;
  size_t requestCount() const;
  int maxConcurrent() const { return maxConcurrent_.load(); }

 private:
  void handle(const httplib::Request& request, httplib::Response& response,
              const httplib::ContentReader* reader);
  Reply scriptFor(const RecordedRequest& request) const;
  void record(RecordedRequest request);
  void leave();
  // Waits up to `seconds` or until stop(); false when stopped.
  bool pause(double seconds);
  // As pause(), ending early too once releaseDelays() was called after the
  // count `since` was read.
  bool pauseSince(uint64_t since, double seconds);

  std::unique_ptr<httplib::Server> server_;
  std::thread listener_;
  int port_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;                              // guarded by mutex_
  std::map<std::pair<std::string, std::string>, Reply> byPath_;  // guarded by mutex_
  std::map<std::string, Reply> byAction_;              // guarded by mutex_
  Reply default_;                                      // guarded by mutex_
  std::vector<RecordedRequest> recorded_;              // guarded by mutex_
  size_t requestCount_ = 0;                            // guarded by mutex_
  uint64_t releases_ = 0;                              // guarded by mutex_

  std::atomic<int> inFlight_{0};
  std::atomic<int> maxConcurrent_{0};
};

}  // namespace pf::net::testing
