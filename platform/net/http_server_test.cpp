#include "platform/net/http_server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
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

// What the connections of one server saw, in order, "<connection>:<event>".
struct Journal {
  std::mutex mutex;
  std::vector<std::string> events;
  std::atomic<int> lastId{0};
  void add(int id, const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(std::to_string(id) + ":" + event);
  }
  std::vector<std::string> snapshot() {
    std::lock_guard<std::mutex> lock(mutex);
    return events;
  }
  // Each connection's events in order (connections run side by side, so
  // only the order within one is fixed).
  std::map<int, std::vector<std::string>> byConnection() {
    std::map<int, std::vector<std::string>> out;
    for (const auto& event : snapshot()) {
      const auto colon = event.find(':');
      out[std::stoi(event.substr(0, colon))].push_back(event.substr(colon + 1));
    }
    return out;
  }
};

class RecordingConnection : public HTTPServerConnection {
 public:
  explicit RecordingConnection(Journal& journal) : journal_(journal), id_(++journal.lastId) {}
  void connectionDidOpen() override { journal_.add(id_, "open"); }
  void connectionDidClose() override { journal_.add(id_, "close"); }
  bool supportsMethod_atPath(const std::string& method, const std::string& path) override {
    return method == "POST" ? path == "/up" : HTTPServerConnection::supportsMethod_atPath(method, path);
  }
  bool expectsRequestBody(const HTTPServerRequest& request, int* refusal) override {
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
    journal_.add(id_, "content " + std::string(data, size));
    return std::string(data, size) != "fail";
  }
  void processEndOfPart() override { journal_.add(id_, "end"); }
  void processBodyEnd(bool complete) override { journal_.add(id_, complete ? "body" : "body cut"); }
  HTTPServerResponse httpResponseForRequest(const HTTPServerRequest& request) override {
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
  Journal& journal_;
  int id_;
};

class HTTPServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/pf-httpd-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    dir_ = folder;
    root_ = dir_ + "/web";
    fs::create_directories(root_ + "/css");
    std::ofstream(root_ + "/index.html") << "<p>upload</p>";
    std::ofstream(root_ + "/css/page.css") << "p{}";
    std::ofstream(dir_ + "/secret.txt") << "secret";
    fs::create_symlink(dir_ + "/secret.txt", root_ + "/link.txt");
    server_.setHost("127.0.0.1");
    server_.setPort(0);
    server_.setDocumentRoot(root_);
    server_.setConnectionFactory([this] { return std::make_unique<RecordingConnection>(journal_); });
    ASSERT_EQ(server_.start(), 0);
  }
  void TearDown() override {
    server_.stop();
    HTTPServer::setBindHookForTesting(nullptr);
    fs::remove_all(dir_);
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server_.port()) + path;
  }

  std::string dir_;
  std::string root_;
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
    if (c.status == 200) EXPECT_EQ(reply.body, c.body) << c.path;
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
  reply = BlockingClient::postMultipart(url("/up"), {{"file", "c.txt", "fail"}});
  EXPECT_EQ(reply.status, 500);
  reply = BlockingClient::postMultipart(url("/up"), {{"file", "d.txt", "delta"}}, {"X-Refuse: yes"});
  EXPECT_EQ(reply.status, 507);
  server_.stop();
  using Events = std::vector<std::string>;
  EXPECT_EQ(journal_.byConnection(),
            (std::map<int, Events>{{1,
                                    {"open", "part a.txt", "content alpha", "end", "part b.txt", "content beta", "end",
                                     "body", "request /up", "written 200", "close"}},
                                   {2, {"open", "part c.txt", "content fail", "end", "body cut", "written 500", "close"}},
                                   {3, {"open", "written 507", "close"}}}));
}

TEST_F(HTTPServerTest, StartReportsTheBindsErrorNumber) {
  HTTPServer second;
  second.setHost("127.0.0.1");
  second.setPort(server_.port());
  EXPECT_EQ(second.start(), EADDRINUSE);
  EXPECT_FALSE(second.isRunning());
  HTTPServer::setBindHookForTesting([](const std::string&, int port) { return port == 80 ? EACCES : 0; });
  second.setPort(80);
  EXPECT_EQ(second.start(), EACCES);
  second.setPort(0);
  EXPECT_EQ(second.start(), 0);
  EXPECT_GT(second.port(), 0);
  EXPECT_NE(second.port(), server_.port());
}

TEST_F(HTTPServerTest, StopWaitsForTheRunningConnection) {
  std::atomic<bool> done{false};
  std::thread client([&] {
    // Keeps the connection open until the server closes it.
    BlockingClient::sendRaw(server_.port(), "GET / HTTP/1.1\r\nHost: x\r\n\r\n", 30);
    done = true;
  });
  // The connection is open (its request may still be on its way).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (journal_.snapshot().size() < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  server_.stop();
  EXPECT_EQ(server_.connectionCount(), 0u);
  const auto events = journal_.snapshot();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), "1:close");
  client.join();
  EXPECT_TRUE(done);
  EXPECT_NE(BlockingClient::get(url("/")).status, 200);
}

}  // namespace
}  // namespace pf::net
