/*
 * Exercises the registry through its public calls: one instance per name, null results, farewells,
 * and makers racing on several threads. The registry is shared by the whole process, so the
 * fixture empties it before and after each test. Farewells capture locals of the test by
 * reference, so each test resets its instances while those locals still exist.
 */
#include "platform/core/singleton.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace pf {
namespace {

using ::testing::ElementsAre;

struct Counter {
  int value = 0;
};

class SingletonTest : public ::testing::Test {
 protected:
  void SetUp() override { Singleton::resetAll(); }
  void TearDown() override { Singleton::resetAll(); }
};

TEST_F(SingletonTest, OneInstancePerNameUntilReset) {
  int made = 0;
  auto maker = [&] {
    ++made;
    return std::make_shared<Counter>();
  };
  auto a = Singleton::shared<Counter>("test.a", maker);
  a->value = 7;
  EXPECT_EQ(Singleton::shared<Counter>("test.a", maker), a);
  EXPECT_NE(Singleton::shared<Counter>("test.b", maker), a);
  // Three calls have been made, but the second one for "test.a" found the stored instance, so the
  // maker ran only twice.
  EXPECT_EQ(made, 2);

  Singleton::reset("test.a");
  EXPECT_EQ(Singleton::find("test.a"), nullptr);
  auto again = Singleton::shared<Counter>("test.a", maker);
  // The test still holds the first instance, so the new one cannot reuse its address and make this
  // comparison misleading.
  EXPECT_NE(again, a);
  EXPECT_EQ(again->value, 0);
  // Being made again gives "test.a" a later order number than "test.b", so it moves to the end.
  EXPECT_THAT(Singleton::names(), ElementsAre("test.b", "test.a"));

  Singleton::resetAll();
  EXPECT_TRUE(Singleton::names().empty());
}

TEST_F(SingletonTest, NullFromTheMakerIsNotKept) {
  EXPECT_EQ(Singleton::shared<Counter>("test.null", [] { return std::shared_ptr<Counter>(); }),
            nullptr);
  // A null result must leave the name free, so that the next maker gets its chance.
  EXPECT_EQ(Singleton::find("test.null"), nullptr);
  EXPECT_NE(Singleton::shared<Counter>("test.null", [] { return std::make_shared<Counter>(); }),
            nullptr);
}

TEST_F(SingletonTest, FarewellsRunOnceNewestFirstWhileTheInstanceLives) {
  std::vector<std::string> said;
  auto make = [] { return std::make_shared<Counter>(); };
  auto farewell = [&](const char* name) {
    return std::function<void(Counter&)>([&said, name](Counter& c) {
      said.push_back(std::string(name) + "=" + std::to_string(c.value));
    });
  };
  // The value is set after the farewell was registered; seeing "old=1" later shows that the
  // farewell reads the live instance when it runs.
  Singleton::shared<Counter>("test.old", make, farewell("old"))->value = 1;
  Singleton::shared<Counter>("test.new", make, farewell("new"))->value = 2;
  // A maker that is not used brings no farewell.
  Singleton::shared<Counter>("test.old", make, farewell("ignored"));
  Singleton::resetAll();
  // The second call finds an empty registry, so nothing may be said twice.
  Singleton::resetAll();
  EXPECT_THAT(said, ElementsAre("new=2", "old=1"));
}

TEST_F(SingletonTest, AFarewellMayAskForSingletons) {
  std::shared_ptr<Counter> seen;
  Singleton::shared<Counter>("test.first", [] { return std::make_shared<Counter>(); },
                             [&](Counter&) {
                               seen = Singleton::shared<Counter>(
                                   "test.other", [] { return std::make_shared<Counter>(); });
                             });
  // This would hang if the farewell ran while the registry's mutex was held.
  Singleton::reset("test.first");
  EXPECT_NE(seen, nullptr);
  // The instance made during the farewell is not swept away by the reset that caused it.
  EXPECT_EQ(Singleton::find("test.other"), seen);
}

TEST_F(SingletonTest, RacingThreadsAllGetTheInstanceKept) {
  std::atomic<bool> go{false};
  // Sized before the threads start, so each thread writes its own element and the vector never
  // reallocates.
  std::vector<std::shared_ptr<Counter>> got(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < got.size(); ++i) {
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      got[i] = Singleton::shared<Counter>("test.race", [] { return std::make_shared<Counter>(); });
    });
  }
  // Threads spin until this is set, which makes their first lookups more likely to overlap.
  go = true;
  // Joining makes the threads' writes to the vector visible before they are read.
  for (auto& t : threads) t.join();
  for (const auto& instance : got) EXPECT_EQ(instance, got[0]);
  EXPECT_EQ(Singleton::find("test.race"), got[0]);
}

}  // namespace
}  // namespace pf
