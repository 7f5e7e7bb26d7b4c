#include "platform/runtime/worker_pool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace pf::detail {
namespace {

// Whether the kernel still has the thread `tid` of this process.
bool threadExists(long tid) {
  struct stat info {};
  return stat(("/proc/self/task/" + std::to_string(tid)).c_str(), &info) == 0;
}

// Retiring lets the queued jobs finish, then returns only once every
// worker's thread is gone from the process; the next job starts a thread
// again.
TEST(WorkerPoolTest, RetiredWorkersFinishTheirJobsAndTheirThreadsAreGone) {
  WorkerPool& pool = WorkerPool::shared();
  constexpr int kJobs = 12;
  std::atomic<int> done{0};
  std::mutex mutex;
  std::set<long> tids;
  for (int i = 0; i < kJobs; ++i) {
    pool.submit([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      {
        std::lock_guard<std::mutex> lock(mutex);
        tids.insert(static_cast<long>(syscall(SYS_gettid)));
      }
      done.fetch_add(1);
    });
  }
  pool.retireWorkers();
  EXPECT_EQ(done.load(), kJobs);
  ASSERT_FALSE(tids.empty());
  for (const long tid : tids) EXPECT_FALSE(threadExists(tid)) << "thread " << tid;

  std::atomic<bool> ranAgain{false};
  pool.submit([&] { ranAgain = true; });
  pool.retireWorkers();
  EXPECT_TRUE(ranAgain.load());
}

}  // namespace
}  // namespace pf::detail
