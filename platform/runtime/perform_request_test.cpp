/*
 * Checks delayed calls tied to a target: when they run, how they are cancelled, and how long they
 * keep the target alive. Each call made through later() appends its name to a shared list, and the
 * virtual clock moves only when a test advances it. The order and number of names therefore show
 * exactly which calls ran.
 */
#include "platform/runtime/perform_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime/main_loop.h"

namespace pf {
namespace {

class PerformRequestTest : public ::testing::Test {
 protected:
  void SetUp() override { MainLoop::main().useVirtualClock(); }
  // Drops leftover calls, which capture the fixture and must not run after it is gone.
  void TearDown() override { MainLoop::main().useVirtualClock(); }
  std::vector<std::string> ran_;
  void later(const Ref<Object>& target, const std::string& name, double seconds) {
    performAfterDelay(target, name, seconds, [this, name] { ran_.push_back(name); });
  }
};

TEST_F(PerformRequestTest, RunsOnTheClockAndCancelsByTargetOrByName) {
  auto a = make<Object>();
  auto b = make<Object>();
  later(a, "reload", 1);
  later(a, "hide", 2);
  later(a, "reload", 3);
  later(b, "reload", 1);

  MainLoop::main().advance(1.5);
  EXPECT_EQ(ran_, (std::vector<std::string>{"reload", "reload"}));
  ran_.clear();

  // By name: only a's remaining "reload" goes; its "hide" and nothing of b's.
  later(b, "hide", 1);
  cancelPreviousPerformRequests(a.get(), "reload");
  EXPECT_EQ(pendingPerformRequestCount(a.get()), 1u);
  MainLoop::main().advance(5);
  // The clock stands at 1.5, so a's "hide" runs at 2 and b's at 2.5; a's "reload" due at 3 is
  // gone.
  EXPECT_EQ(ran_, (std::vector<std::string>{"hide", "hide"}));
  ran_.clear();

  // By target: everything of a, nothing of b.
  later(a, "x", 1);
  later(a, "y", 1);
  later(b, "z", 1);
  cancelPreviousPerformRequests(a.get());
  EXPECT_EQ(pendingPerformRequestCount(a.get()), 0u);
  MainLoop::main().advance(1);
  EXPECT_EQ(ran_, (std::vector<std::string>{"z"}));
}

TEST_F(PerformRequestTest, KeepsTheTargetAliveUntilItsCallIsDone) {
  Weak<Object> watched;
  {
    auto target = make<Object>();
    watched = target;
    later(target, "once", 1);
  }
  EXPECT_FALSE(watched.expired());
  MainLoop::main().advance(1);
  EXPECT_EQ(ran_.size(), 1u);
  EXPECT_TRUE(watched.expired());

  auto cancelled = make<Object>();
  watched = cancelled;
  later(cancelled, "never", 1);
  const Object* key = cancelled.get();
  cancelled.reset();
  // The pending call holds the last reference, so the raw key is still good here; cancelling
  // releases the target.
  cancelPreviousPerformRequests(key);
  EXPECT_TRUE(watched.expired());
}

TEST_F(PerformRequestTest, CallsDroppedByTheLoopLeaveNothingPending) {
  auto target = make<Object>();
  later(target, "dropped", 1);
  MainLoop::main().useVirtualClock();  // drops every pending call
  // The dropped closure releases its ticket, whose destructor removes the registry entry.
  EXPECT_EQ(pendingPerformRequestCount(target.get()), 0u);
  MainLoop::main().advance(2);
  EXPECT_TRUE(ran_.empty());
}

TEST_F(PerformRequestTest, ACallCancellingItsTargetsOtherCallsStopsThem) {
  auto target = make<Object>();
  performAfterDelay(target, "first", 1, [&] {
    ran_.push_back("first");
    cancelPreviousPerformRequests(target.get());
  });
  later(target, "second", 1);  // due at the same time, after the first
  MainLoop::main().advance(1);
  EXPECT_EQ(ran_, (std::vector<std::string>{"first"}));
}

}  // namespace
}  // namespace pf
