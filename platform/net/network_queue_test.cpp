/*
 * Checks on a test server that a request queue keeps its limit, its order and its byte totals, and
 * that one request's end leaves the others alone. Each test gives the server its replies, adds
 * requests to a queue and spins the main loop until the queue is empty. The handlers run on that
 * same thread, so they change plain locals without a lock.
 */
#include "platform/net/network_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/net/server_test_fixture.h"
#include "platform/net/testing/test_server.h"
#include "platform/runtime/main_loop.h"

namespace pf::net {
namespace {

using testing::Reply;

class NetworkQueueTest : public ServerTest {
 protected:
  // False when requests are still held at the time limit, so a hang fails the caller's assertion
  // instead of blocking the test.
  bool drain(const Ref<NetworkQueue>& queue) {
    return MainLoop::main().runUntil([&] { return queue->requestsCount() == 0; }, 30);
  }
};

TEST_F(NetworkQueueTest, RunsAtMostItsLimitAtOnceInTheOrderAdded) {
  Reply slow = Reply::text("done");
  slow.delaySeconds = 0.4;  // long enough for three to meet at the server
  server_.reply("GET", "/slow", slow);
  auto queue = make<NetworkQueue>();
  queue->setMaxConcurrentOperationCount(3);
  std::vector<int> started;
  int finished = 0;
  // Counted as the queue starts and ends them: the server's own count may
  // still hold a request whose reply the client already has.
  int running = 0;
  int mostRunning = 0;
  for (int i = 0; i < 9; ++i) {
    auto request = Request::requestWithURL(server_.url("/slow?n=" + std::to_string(i)));
    request->setStartedHandler([&, i](Request&) {
      started.push_back(i);
      // Raised before the comparison, so the request now starting counts: with two running, a
      // third gives 3.
      mostRunning = std::max(mostRunning, ++running);
    });
    request->setFinishedHandler([&](Request&, const Response&) {
      ++finished;
      --running;
    });
    queue->addRequest(request);
  }
  // The main loop has not run since the adds, so no end has been handled and all nine are still
  // held.
  const auto snapshot = queue->requests();
  ASSERT_EQ(snapshot.size(), 9u);
  EXPECT_EQ(snapshot[4]->url(), server_.url("/slow?n=4"));
  ASSERT_TRUE(drain(queue));
  EXPECT_EQ(finished, 9);
  EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(mostRunning, 3);
  EXPECT_GE(server_.maxConcurrent(), 3) << "three met at the server";
}

TEST_F(NetworkQueueTest, AFailureOrACancelLeavesTheOthersRunning) {
  const std::string closed = closedURL();
  Reply slow = Reply::text(std::string(1000, 'b'));
  slow.delaySeconds = 0.2;
  server_.reply("GET", "/book", slow);

  auto queue = make<NetworkQueue>();
  // One at a time, so "waiting" has not started when it is cancelled below.
  queue->setMaxConcurrentOperationCount(1);
  std::vector<std::string> ends;
  const auto add = [&](const std::string& name, const std::string& url) {
    auto request = Request::requestWithURL(url);
    request->setFinishedHandler([&ends, name](Request&, const Response&) { ends.push_back(name + " finished"); });
    request->setFailedHandler([&ends, name](Request&, FailureKind kind) {
      ends.push_back(name + " " + std::string(failureKindName(kind)));
    });
    queue->addRequest(request);
    return request;
  };
  add("refused", closed);
  add("first", server_.url("/book"));
  auto waiting = add("waiting", server_.url("/book"));
  add("last", server_.url("/book"));
  int steps = 0;
  queue->setProgressHandler([&steps](NetworkQueue&) { ++steps; });
  waiting->cancel();  // still waiting: it leaves the queue, and the next one runs

  ASSERT_TRUE(drain(queue));
  // The refusal and the cancel race each other; the two downloads run in turn.
  ASSERT_EQ(ends.size(), 4u);
  std::sort(ends.begin(), ends.begin() + 2);
  EXPECT_EQ(ends, (std::vector<std::string>{"refused connection", "waiting cancelled", "first finished",
                                            "last finished"}));
  // The refused request never reaches this server and the cancelled one never starts, which leaves
  // two downloads of 1000 bytes each for the totals below.
  EXPECT_EQ(server_.requestCount(), 2u);
  EXPECT_GT(steps, 0);
  EXPECT_EQ(queue->bytesDownloadedSoFar(), 2000);
  EXPECT_EQ(queue->totalBytesToDownload(), 2000);
}

}  // namespace
}  // namespace pf::net
