// The frame of the network tests: the scripted server running on 127.0.0.1,
// a scratch folder, and the virtual clock. Each case ends by letting the
// network and the main loop go quiet, so nothing of it reaches the next case.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/net/testing/test_server.h"
#include "platform/runtime/main_loop.h"

namespace pf::net {

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MainLoop::main().useVirtualClock();
    ASSERT_TRUE(server_.start());
    char folder[] = "/tmp/pf-net-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    dir_ = folder;
  }
  void TearDown() override {
    EXPECT_TRUE(MainLoop::main().settle(30));
    server_.stop();
    std::filesystem::remove_all(dir_);
  }
  // An address where nothing listens (a port the system just handed out and
  // took back).
  static std::string closedURL() {
    testing::TestServer closed;
    EXPECT_TRUE(closed.start());
    const std::string url = closed.url("/");
    closed.stop();
    return url;
  }
  testing::TestServer server_;
  std::string dir_;
};

}  // namespace pf::net
