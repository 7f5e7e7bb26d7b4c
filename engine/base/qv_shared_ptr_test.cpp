#include "engine/base/qv_shared_ptr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace {

// Counts live instances and deletions so tests can see exactly-once deletion.
struct Tracked {
  static std::atomic<int> deletions;
  int value;
  explicit Tracked(int v = 0) : value(v) {}
  ~Tracked() { ++deletions; }
};
std::atomic<int> Tracked::deletions{0};

class SharedPtrTest : public ::testing::Test {
 protected:
  void SetUp() override { Tracked::deletions = 0; }
};

TEST_F(SharedPtrTest, NullObjectGivesEmptyPointerWithoutStorage) {
  qv_shared_ptr<Tracked> p(static_cast<Tracked*>(nullptr));
  EXPECT_TRUE(p.isNull());
  EXPECT_EQ(p.useCount(), 0);
  qv_shared_ptr<Tracked> q;
  q = p;  // reassigning empties does nothing
  EXPECT_TRUE(q.isNull());
  EXPECT_EQ(Tracked::deletions, 0);
}

TEST_F(SharedPtrTest, CountsFollowCopiesAndAssignments) {
  qv_shared_ptr<Tracked> a(new Tracked(1));
  EXPECT_EQ(a.useCount(), 1);
  {
    qv_shared_ptr<Tracked> b = a;
    EXPECT_EQ(a.useCount(), 2);
    qv_shared_ptr<Tracked>& same = b;
    b = same;  // self-assignment changes nothing
    EXPECT_EQ(a.useCount(), 2);
    a = b;  // both share one object: one release, one attach
    EXPECT_EQ(a.useCount(), 2);
  }
  EXPECT_EQ(a.useCount(), 1);
  EXPECT_EQ(Tracked::deletions, 0);

  a = new Tracked(2);  // releases the first object
  EXPECT_EQ(Tracked::deletions, 1);
  EXPECT_EQ(a->value, 2);
  a = qv_shared_ptr<Tracked>();
  EXPECT_EQ(Tracked::deletions, 2);
}

// Assigning a pointer that is itself owned by the object being released must
// not use it after the release freed it.
struct Node {
  qv_shared_ptr<Node> next;
};

TEST_F(SharedPtrTest, AssigningFromAMemberOfTheReleasedObjectIsSafe) {
  qv_shared_ptr<Node> head(new Node);
  head->next = new Node;
  head->next->next = new Node;
  head = head->next;  // the old head owns the pointer we copy from
  ASSERT_FALSE(head.isNull());
  EXPECT_FALSE(head->next.isNull());
  EXPECT_EQ(head.useCount(), 1);
}

TEST_F(SharedPtrTest, OrdersByAddressWithEmptyFirst) {
  Tracked* raw1 = new Tracked;
  Tracked* raw2 = new Tracked;
  qv_shared_ptr<Tracked> p1(raw1);
  qv_shared_ptr<Tracked> p2(raw2);
  qv_shared_ptr<Tracked> p1copy = p1;
  qv_shared_ptr<Tracked> empty;
  std::set<qv_shared_ptr<Tracked>> keys{p1, p2, p1copy, empty};
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_TRUE(keys.begin()->isNull());
  EXPECT_EQ(std::next(keys.begin())->get(), std::min(raw1, raw2));
}

TEST_F(SharedPtrTest, ManyThreadsCopyingAndReleasingDeleteOnce) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  for (int trial = 0; trial < 5; ++trial) {
    Tracked::deletions = 0;
    auto* shared = new qv_shared_ptr<Tracked>(new Tracked(7));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    std::vector<qv_shared_ptr<Tracked>> holders(kThreads);
    for (int t = 0; t < kThreads; ++t) {
      holders[t] = *shared;  // each thread starts with its own holder
    }
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        ++ready;
        while (ready < kThreads) {
        }
        for (int i = 0; i < kRounds; ++i) {
          qv_shared_ptr<Tracked> copy = holders[t];
          qv_shared_ptr<Tracked> other;
          other = copy;
          EXPECT_EQ(other->value, 7);
        }
        holders[t] = qv_shared_ptr<Tracked>();  // release concurrently with the others
      });
    }
    delete shared;
    for (auto& th : threads) {
      th.join();
    }
    EXPECT_EQ(Tracked::deletions, 1);
  }
}

}  // namespace
