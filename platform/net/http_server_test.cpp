/*
 * Drives a real HTTP server over loopback sockets and checks both what clients receive and which
 * hooks ran. A fixture builds a small web folder and starts the server on a free port, with a
 * factory whose connections write every hook call they record into one shared journal. The journal
 * is filled on the connections' threads and read on the test's thread, so the tests stop the
 * server, or wait for its connections to end, before they compare whole event lists. Tests that
 * change limits or the keep-alive time stop the server first and start it again. Raw sockets take
 * the place of the normal client where a request must be malformed, slow or unfinished.
 */
#include "platform/net/http_server.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/testing/blocking_client.h"

namespace pf::net {
namespace {

namespace fs = std::filesystem;
using testing::BlockingClient;
using testing::RawConnection;

// What the connections of one server saw, in order, "<connection>:<event>".
struct Journal {
  // Guards events alone; lastId is atomic, so a connection can take its id without the lock.
  std::mutex mutex;
  std::vector<std::string> events;
  std::atomic<int> lastId{0};
  void add(int id, const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(std::to_string(id) + ":" + event);
  }
  // Returns a copy, so callers can search the events without holding the lock while connection
  // threads go on adding.
  std::vector<std::string> snapshot() {
    std::lock_guard<std::mutex> lock(mutex);
    return events;
  }
  // Each connection's events in order (connections run side by side, so
  // only the order within one is fixed).
  std::map<int, std::vector<std::string>> byConnection() {
    std::map<int, std::vector<std::string>> out;
    for (const auto& event : snapshot()) {
      // Splits at the first colon only, as an event may hold more of them: "1:request
      // /index.html?a=1" gives key 1 and the text after it.
      const auto colon = event.find(':');
      out[std::stoi(event.substr(0, colon))].push_back(event.substr(colon + 1));
    }
    return out;
  }
};

class RecordingConnection : public HTTPServerConnection {
 public:
  // Ids count up from 1 in the order the factory makes connections and are never reset, so a
  // larger id means a later connection.
  explicit RecordingConnection(Journal& journal) : journal_(journal), id_(++journal.lastId) {}
  void connectionDidOpen() override { journal_.add(id_, "open"); }
  void connectionDidClose() override { journal_.add(id_, "close"); }
  bool supportsMethod_atPath(const std::string& method, const std::string& path) override {
    // Only "/up" takes a POST, which is why a POST to "/" gets 405; any other method is left to
    // the base class's rule.
    return method == "POST" ? path == "/up" : HTTPServerConnection::supportsMethod_atPath(method, path);
  }
  bool expectsRequestBody(const HTTPServerRequest& request, int* refusal) override {
    // The refusal sets 507 rather than leaving the default 400, so a test can tell that the hook's
    // own status reached the client.
    if (request.header("X-Refuse") == "yes") {
      *refusal = 507;
      return false;
    }
    return true;
  }
  bool processStartOfPart(const HTTPMultipartPart& part) override {
    journal_.add(id_, "part " + part.fileName);
    return part.fileName != "stop-at-start";
  }
  bool processPartContent(const char* data, size_t size) override {
    // The data comes with a size and no promise of a terminating zero, so the string is built from
    // both. Each call adds one event, so the expected lists also fix how many pieces a short part
    // arrives in.
    journal_.add(id_, "content " + std::string(data, size));
    // A piece that is exactly "fail" abandons the body. abandonedBodyStatus() is not overridden
    // here, so the client then gets 500.
    return std::string(data, size) != "fail";
  }
  void processEndOfPart() override { journal_.add(id_, "end"); }
  void processBodyEnd(bool complete) override { journal_.add(id_, complete ? "body" : "body cut"); }
  HTTPServerResponse httpResponseForRequest(const HTTPServerRequest& request) override {
    // Records the target as sent, query included, and does so before the reply is built; a body
    // that was refused or abandoned leaves no "request" event.
    journal_.add(id_, "request " + request.target);
    if (request.method == "POST") {
      HTTPServerResponse response;
      response.body = "stored";
      return response;
    }
    return HTTPServerConnection::httpResponseForRequest(request);
  }
  void responseDidWrite(const HTTPServerRequest& request, int status) override {
    journal_.add(id_, "written " + std::to_string(status));
  }

 private:
  // A reference, so the journal has to outlive every connection made with it.
  Journal& journal_;
  int id_;
};

class HTTPServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/pf-httpd-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    dir_ = folder;
    root_ = dir_ + "/web";
    fs::create_directories(root_ + "/css");
    std::ofstream(root_ + "/index.html") << "<p>upload</p>";
    std::ofstream(root_ + "/css/page.css") << "p{}";
    // Lies beside the root, not in it: the file that the ".." paths and the link try to reach.
    std::ofstream(dir_ + "/secret.txt") << "secret";
    fs::create_symlink(dir_ + "/secret.txt", root_ + "/link.txt");
    server_.setHost("127.0.0.1");
    server_.setPort(0);
    server_.setDocumentRoot(root_);
    server_.setConnectionFactory([this] { return std::make_unique<RecordingConnection>(journal_); });
    ASSERT_EQ(server_.start(), 0);
  }
  void TearDown() override {
    // The server stops before its folder is deleted. The bind hook is static, shared by all
    // servers, so it is cleared here or it would carry over into the next test.
    server_.stop();
    HTTPServer::setBindHookForTesting(nullptr);
    fs::remove_all(dir_);
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server_.port()) + path;
  }

  std::string dir_;
  std::string root_;
  // Declared before server_, so it is destroyed after it; the factory captures this fixture and
  // its connections write here.
  Journal journal_;
  HTTPServer server_;
};

TEST_F(HTTPServerTest, ServesTheRootAndNothingOutsideIt) {
  struct Case {
    const char* path;
    int status;
    const char* body;
  } cases[] = {
      {"/", 200, "<p>upload</p>"},
      {"/index.html", 200, "<p>upload</p>"},
      {"/css/page.css", 200, "p{}"},
      {"/../", 404, ""},
      {"/../secret.txt", 404, ""},
      {"/css/../../secret.txt", 404, ""},
      {"/%2e%2e/secret.txt", 404, ""},
      {"/link.txt", 404, ""},  // a link leading out of the root
      {"/missing.html", 404, ""},
  };
  for (const auto& c : cases) {
    const auto reply = BlockingClient::get(url(c.path));
    EXPECT_EQ(reply.status, c.status) << c.path;
    // Only successful replies have their body compared; the empty strings beside the 404 cases are
    // placeholders, not expectations.
    if (c.status == 200) {
      EXPECT_EQ(reply.body, c.body) << c.path;
    }
  }
  EXPECT_EQ(BlockingClient::get(url("/css/page.css")).header("Content-Type"), "text/css; charset=utf-8");
  // POST where the connection takes none, and a method nobody takes.
  EXPECT_EQ(BlockingClient::postMultipart(url("/"), {{"file", "a.txt", "x"}}).status, 405);
  EXPECT_EQ(BlockingClient::sendRaw(server_.port(), "DELETE / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 5)
                .substr(0, 12),
            "HTTP/1.1 405");
}

TEST_F(HTTPServerTest, OneConnectionsRequestsRunInOrderOnItsOwnConnectionObject) {
  // The client reuses its connection only while the server keeps it: long
  // enough here that a busy machine never splits the two requests.
  server_.stop();
  server_.setKeepAliveSeconds(60);
  ASSERT_EQ(server_.start(), 0);
  const auto replies = BlockingClient::getOverOneConnection({url("/index.html?a=1"), url("/missing")});
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].status, 200);
  EXPECT_EQ(replies[1].status, 404);
  // A separate client call opens a second connection, which shows up as id 2 with its own "open"
  // and "close".
  BlockingClient::get(url("/"));
  server_.stop();  // every connection has ended when it returns
  using Events = std::vector<std::string>;
  EXPECT_EQ(journal_.byConnection(),
            (std::map<int, Events>{
                {1, {"open", "request /index.html?a=1", "written 200", "request /missing", "written 404", "close"}},
                {2, {"open", "request /", "written 200", "close"}}}));
}

TEST_F(HTTPServerTest, StreamsMultipartPartsAndRefusesOrAbandonsBodies) {
  auto reply = BlockingClient::postMultipart(url("/up"), {{"file", "a.txt", "alpha"}, {"file", "b.txt", "beta"}});
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "stored");
  // The part's content makes processPartContent answer false, so the journal shows "body cut" with
  // neither "end" nor "request" for this connection.
  reply = BlockingClient::postMultipart(url("/up"), {{"file", "c.txt", "fail"}});
  EXPECT_EQ(reply.status, 500);
  // Refused on its headers, so no part event appears at all: the connection's list goes from
  // "open" straight to "written 507".
  reply = BlockingClient::postMultipart(url("/up"), {{"file", "d.txt", "delta"}}, {"X-Refuse: yes"});
  EXPECT_EQ(reply.status, 507);
  server_.stop();
  using Events = std::vector<std::string>;
  EXPECT_EQ(journal_.byConnection(),
            (std::map<int, Events>{{1,
                                    {"open", "part a.txt", "content alpha", "end", "part b.txt", "content beta", "end",
                                     "body", "request /up", "written 200", "close"}},
                                   {2, {"open", "part c.txt", "content fail", "body cut", "written 500", "close"}},
                                   {3, {"open", "written 507", "close"}}}));
}

TEST_F(HTTPServerTest, StartReportsTheBindsErrorNumber) {
  HTTPServer second;
  second.setHost("127.0.0.1");
  second.setPort(server_.port());
  EXPECT_EQ(second.start(), EADDRINUSE);
  EXPECT_FALSE(second.isRunning());
  // Fails port 80 whatever rights the test runs with, so the EACCES case does not depend on the
  // user. Other ports get 0 and are bound for real, which the start with port 0 below relies on.
  HTTPServer::setBindHookForTesting([](const std::string&, int port) { return port == 80 ? EACCES : 0; });
  second.setPort(80);
  EXPECT_EQ(second.start(), EACCES);
  second.setPort(0);
  EXPECT_EQ(second.start(), 0);
  EXPECT_GT(second.port(), 0);
  EXPECT_NE(second.port(), server_.port());
}

// Gathers the status codes of all replies in a byte stream, joined by blanks: a 200 followed by a
// 404 gives "200 404". "HTTP/1.1 " is 9 characters long, so the three digits start at offset 9. No
// reply at all gives "".
std::string statusLines(const std::string& replies) {
  std::string out;
  for (size_t at = replies.find("HTTP/1.1 "); at != std::string::npos; at = replies.find("HTTP/1.1 ", at + 1)) {
    if (!out.empty()) out += ' ';
    out += replies.substr(at + 9, 3);
  }
  return out;
}

// Polls every 2 ms for up to 20 seconds. The condition is tested before the clock, so one that
// comes true during the last sleep still counts.
bool waitFor(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST_F(HTTPServerTest, StopClosesOpenConnectionsAtOnceAndCutsTheBodyUnderWay) {
  // A client that keeps an upload going forever, and an idle kept-alive one.
  RawConnection upload(server_.port());
  // Announces 100000 bytes, while the thread below sends one byte every 20 ms. At some 50 bytes a
  // second the body would need over half an hour, so stop() is sure to find it unfinished.
  upload.send("POST /up HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=b\r\n"
              "Content-Length: 100000\r\n\r\n--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"t.txt\"\r\n\r\n");
  std::atomic<bool> trickling{true};
  std::thread trickler([&] {
    while (trickling) {
      upload.send("x");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  RawConnection idle(server_.port());
  idle.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  // The upload's "open" and "part" and the idle client's "open", "request" and "written" make five
  // events, so the sixth must be a further one, such as the content of a trickled byte.
  ASSERT_TRUE(waitFor([&] { return journal_.snapshot().size() >= 6; }));  // both opened, the part and a reply

  const auto before = std::chrono::steady_clock::now();
  server_.stop();
  const auto took = std::chrono::steady_clock::now() - before;
  trickling = false;
  trickler.join();
  // stop() waits up to kStopWaitSeconds, which is 1, for the threads. Returning sooner shows that
  // they ended by themselves and the wait did not simply run out.
  EXPECT_LT(took, std::chrono::seconds(1));
  EXPECT_EQ(server_.connectionCount(), 0u);
  const auto events = journal_.byConnection();
  for (const auto& [id, list] : events) {
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.back(), "close") << id;
    // The upload is recognised by its second event, not by an id, since either client may be
    // accepted first. "body cut" must come directly before "close", so no reply is recorded for
    // the cut body.
    if (list.size() > 1 && list[1] == "part t.txt") {
      EXPECT_EQ(list[list.size() - 2], "body cut");
    }
  }
  EXPECT_NE(BlockingClient::get(url("/")).status, 200);
}

// A connection whose reply takes until the test lets it go.
class StuckConnection : public HTTPServerConnection {
 public:
  // Shared by the test and the connection's thread, hence the atomics. It belongs to the test,
  // which must not leave its scope while that thread can still write to it.
  struct State {
    std::atomic<bool> inHook{false};
    std::atomic<bool> release{false};
    std::atomic<bool> sawStopping{false};
    std::atomic<bool> closed{false};
  };
  explicit StuckConnection(State& state) : state_(state) {}
  HTTPServerResponse httpResponseForRequest(const HTTPServerRequest&) override {
    // Set before the loop, so once the test sees it, stop() is certain to meet a hook that is
    // still running.
    state_.inHook = true;
    while (!state_.release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Read only after the release, which the test gives after stop(), so it must see the stop even
    // though stop() has long returned.
    state_.sawStopping = isStopping();
    return HTTPServerResponse::withStatus(200);
  }
  void connectionDidClose() override { state_.closed = true; }

 private:
  State& state_;
};

// The port is given back by stop() itself, not once the last connection's
// thread has let go: a hook still running must not leave a socket listening
// that nobody answers, nor keep the next server off its port.
TEST_F(HTTPServerTest, StopGivesThePortBackAtOnceWhileAHookStillRuns) {
  StuckConnection::State state;
  HTTPServer busy;
  busy.setHost("127.0.0.1");
  busy.setPort(0);
  busy.setConnectionFactory([&state] { return std::make_unique<StuckConnection>(state); });
  ASSERT_EQ(busy.start(), 0);
  // Kept in a variable because port() promises the bound port only while the server runs.
  const int port = busy.port();
  RawConnection client(port);
  client.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(waitFor([&] { return state.inHook.load(); }));
  busy.stop();
  // A listening socket left open would still let clients connect through its backlog, so a failed
  // connect shows it is really closed.
  EXPECT_FALSE(RawConnection(port).connected());
  HTTPServer next;
  next.setHost("127.0.0.1");
  next.setPort(port);
  EXPECT_EQ(next.start(), 0);
  next.stop();
  state.release = true;
  // Waits for the connection's last write to state, which would otherwise be destroyed under a
  // running thread. sawStopping is set before closed, so it is settled when checked.
  ASSERT_TRUE(waitFor([&] { return state.closed.load(); }));
  EXPECT_TRUE(state.sawStopping);
}

// With no descriptor left, accepting fails while the connection waits in the
// backlog: the listener pauses rather than spin a core, and takes the
// connection once descriptors are free again.
TEST_F(HTTPServerTest, TheListenerWaitsWhileNoDescriptorIsLeft) {
  // One request served first, so the listener and a connection thread have
  // run before descriptors go: the undefined-behaviour sanitizer checks a
  // thread's first call through a pipe, and with none to open it reports a
  // fault that is not there.
  ASSERT_EQ(BlockingClient::get(url("/")).status, 200);
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  // dup gives the lowest free descriptor, which after the close is the number the next socket will
  // get.
  int probe = ::dup(0);
  ASSERT_GE(probe, 0);
  ::close(probe);
  // The client's socket takes the last descriptor; the server's accept finds none.
  rlimit tight = before;
  // The limit is one above the highest descriptor allowed. With a probe of 9 it becomes 10: the
  // client's socket takes 9 and accept has nothing left.
  tight.rlim_cur = static_cast<rlim_t>(probe) + 1;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  RawConnection client(server_.port());
  // Stored now and asserted only after the limit is restored, because a failing ASSERT returns at
  // once and would leave later tests with the tight limit.
  const bool connected = client.connected();
  rusage start{};
  ::getrusage(RUSAGE_SELF, &start);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  rusage end{};
  ::getrusage(RUSAGE_SELF, &end);
  ::setrlimit(RLIMIT_NOFILE, &before);
  ASSERT_TRUE(connected);
  const auto seconds = [](const rusage& u) {
    // Adds user and system time, since a loop around a failing accept would spend much of its time
    // in the kernel. Microseconds are divided by 1e6, so 250000 counts as 0.25.
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  };
  // The usage covers all threads of the process over one second of waiting. A spinning listener
  // would use up to a full second of it; 0.1 leaves room for a few retries.
  EXPECT_LT(seconds(end) - seconds(start), 0.1);
  client.send("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(statusLines(client.readAll()), "200");
}

TEST_F(HTTPServerTest, SlowClientsAreCutWhileOthersAreServed) {
  server_.stop();
  HTTPServerLimits limits;
  limits.headerSeconds = 0.3;
  limits.bodyWindowSeconds = 0.3;
  limits.minBodyBytes = 1000;
  // Limits are taken at start, hence the stop before and the start after. The fields not set here
  // keep their defaults.
  server_.setLimits(limits);
  ASSERT_EQ(server_.start(), 0);
  // More slow heads than the old server had threads.
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 12; ++i) {
    slow.push_back(std::make_unique<RawConnection>(server_.port()));
    // Ends in the middle of a header name, so the head can never be complete and only its deadline
    // ends the wait.
    slow.back()->send("GET / HTTP/1.1\r\nHo");
  }
  // Twelve slow connections plus this one make 13, below the default 16 for one address, so none
  // is pushed out to make room and each slow one can get its 408.
  EXPECT_EQ(BlockingClient::get(url("/")).status, 200);
  for (auto& socket : slow) EXPECT_EQ(statusLines(socket->readAll()), "408");
  // A body slower than the floor is cut, and what it stored with it.
  RawConnection body(server_.port());
  // Sends 59 of the 5000 announced body bytes and then nothing, far below the 1000 bytes wanted in
  // each 0.3 second window.
  body.send("POST /up HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=b\r\n"
            "Content-Length: 5000\r\n\r\n--b\r\nContent-Disposition: form-data; filename=\"s.txt\"\r\n\r\nab");
  EXPECT_EQ(statusLines(body.readAll()), "408");
  server_.stop();
  // The highest id is the latest connection, the slow body. No "content" event is expected for its
  // two bytes "ab", only the start of the part and the cut.
  EXPECT_EQ(journal_.byConnection().rbegin()->second,
            (std::vector<std::string>{"open", "part s.txt", "body cut", "written 408", "close"}));
}

// Requests as a hostile client writes them, each followed on the same
// connection by a second request that must never be run unless the first
// was whole and kept the connection.
TEST_F(HTTPServerTest, RefusalsCloseTheConnectionBeforeTheBodyIsRead) {
  // No such file exists in the root, so when this request does run it adds a 404: "200 404" means
  // both were answered.
  const std::string next = "GET /smuggled HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string multipart = "Content-Type: multipart/form-data; boundary=b\r\n";
  const std::string body = "--b\r\nContent-Disposition: form-data; filename=\"a.txt\"\r\n\r\nA\r\n--b--\r\n";
  const std::string length = "Content-Length: " + std::to_string(body.size()) + "\r\n";
  std::string manyHeaders;
  // 200 headers exceed the default count of 100 but come to under 2000 bytes, so only the count
  // can refuse them. The single 40000-byte header further down tests the 32768-byte limit alone.
  for (int i = 0; i < 200; ++i) manyHeaders += "X-" + std::to_string(i) + ": y\r\n";
  // `statuses` lists every reply on the connection, and `nextRuns` tells whether the appended
  // request may reach a hook. They are separate checks: the GET with a body is answered 200, yet
  // its connection must still close.
  struct Case {
    const char* what;
    std::string bytes;
    const char* statuses;
    bool nextRuns;
  } cases[] = {
      {"a whole upload keeps the connection", "POST /up HTTP/1.1\r\nHost: x\r\n" + multipart + length + "\r\n" + body,
       "200 404", true},
      {"PUT with a body", "PUT / HTTP/1.1\r\nHost: x\r\n" + length + "\r\n" + body, "405", false},
      {"POST where none is taken", "POST / HTTP/1.1\r\nHost: x\r\n" + multipart + length + "\r\n" + body, "405", false},
      {"refused by the connection", "POST /up HTTP/1.1\r\nHost: x\r\nX-Refuse: yes\r\n" + multipart + length + "\r\n" + body,
       "507", false},
      {"no boundary", "POST /up HTTP/1.1\r\nHost: x\r\n" + length + "\r\n" + body, "400", false},
      {"chunked and a length",
       "POST /up HTTP/1.1\r\nHost: x\r\n" + multipart + "Content-Length: 10\r\nTransfer-Encoding: chunked\r\n\r\n" +
           "5\r\nhello\r\n0\r\n\r\n",
       "400", false},
      {"two lengths", "POST /up HTTP/1.1\r\nHost: x\r\n" + multipart + length + "Content-Length: 3\r\n\r\n" + body, "400",
       false},
      {"another coding", "POST /up HTTP/1.1\r\nHost: x\r\n" + multipart + "Transfer-Encoding: gzip\r\n\r\n" + body, "501",
       false},
      {"a GET with a body", "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello", "200", false},
      {"too many headers", "GET / HTTP/1.1\r\n" + manyHeaders + "\r\n", "431", false},
      {"too long a head", "GET / HTTP/1.1\r\nX: " + std::string(40000, 'y') + "\r\n\r\n", "431", false},
      {"a folded header", "GET / HTTP/1.1\r\nHost: x\r\n folded\r\n\r\n", "400", false},
      {"not HTTP/1", "GET / HTTP/2.0\r\nHost: x\r\n\r\n", "505", false},
      {"malformed multipart", "POST /up HTTP/1.1\r\nHost: x\r\n" + multipart + "Content-Length: 4\r\n\r\nnope", "400",
       false},
      {"an absolute-form target", "GET http://x/css/page.css HTTP/1.1\r\nHost: y\r\n\r\n", "200 404", true},
      {"bare line ends, refused at once", "GET / HTTP/1.1\nHost: x\n\n", "400", false},
      {"a bare line end among CRLFs", "GET / HTTP/1.1\r\nHost: x\nX: y\r\n\r\n", "400", false},
      {"chunked on HTTP/1.0",
       "POST /up HTTP/1.0\r\nHost: x\r\n" + multipart + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
       "400", false},
  };
  for (const auto& c : cases) {
    // The previous case waited until no connection was open, so its events cannot land in this
    // one. Ids go on counting across cases.
    journal_.events.clear();
    const std::string replies = BlockingClient::sendRaw(server_.port(), c.bytes + next, 20);
    EXPECT_EQ(statusLines(replies), c.statuses) << c.what;
    // Events are added on the connection's thread, so the journal is read only once that has
    // ended; a request run late would otherwise be missed.
    ASSERT_TRUE(waitFor([&] { return server_.connectionCount() == 0; })) << c.what;
    bool ran = false;
    for (const auto& event : journal_.snapshot()) ran = ran || event.find("request /smuggled") != std::string::npos;
    EXPECT_EQ(ran, c.nextRuns) << c.what;
  }
  // A chunked upload is streamed like any other, and HEAD gets the header alone.
  char rest[16];
  // Chunk sizes are hexadecimal. The body is 67 bytes: the first chunk's "10" stands for 16 and
  // the remaining 51 are written as "33".
  std::snprintf(rest, sizeof rest, "%zx", body.size() - 16);
  // The cut after 16 bytes falls inside the part's header, after "Content-Dis", so the parser has
  // to join it across chunks. The chunk extension and the trailer must be skipped without reaching
  // the part's content.
  const std::string chunked = "POST /up HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + multipart +
                              "Transfer-Encoding: chunked\r\n\r\n" + "10;ext=1\r\n" + body.substr(0, 16) + "\r\n" +
                              rest + "\r\n" + body.substr(16) + "\r\n0\r\nX-Trailer: t\r\n\r\n";
  journal_.events.clear();
  EXPECT_EQ(statusLines(BlockingClient::sendRaw(server_.port(), chunked, 20)), "200");
  const std::string head = BlockingClient::sendRaw(server_.port(), "HEAD / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 20);
  EXPECT_EQ(statusLines(head), "200");
  // "<p>upload</p>" has 13 characters: HEAD must announce the length a GET would send.
  EXPECT_NE(head.find("Content-Length: 13\r\n"), std::string::npos);
  EXPECT_EQ(head.substr(head.size() - 4), "\r\n\r\n");  // no body
  server_.stop();
  const auto events = journal_.byConnection();
  ASSERT_FALSE(events.empty());
  // The journal was cleared before the chunked upload, so the lowest id left is that upload and
  // the HEAD request comes after it. Its events must match those of an upload with a stated
  // length.
  EXPECT_EQ(events.begin()->second, (std::vector<std::string>{"open", "part a.txt", "content A", "end", "body",
                                                               "request /up", "written 200", "close"}));
}

}  // namespace
}  // namespace pf::net
