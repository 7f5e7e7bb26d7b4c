#include "platform/runtime/worker_pool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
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

std::atomic<bool> handedOverAtTheEnd{false};

// A thread-local whose destructor hands the pool a job: it runs as its
// worker's thread ends, when that thread is among those to join.
struct HandsOverAJobWhenGone {
  ~HandsOverAJobWhenGone() {
    WorkerPool::shared().submit([] { handedOverAtTheEnd = true; });
  }
};

// A worker whose ending hands the pool a job neither waits for itself nor
// loses the job. The worker ends on its own after its idle seconds, so that
// nobody else takes its thread to join first.
TEST(WorkerPoolTest, AJobHandedOverAsAWorkerEndsRuns) {
  WorkerPool& pool = WorkerPool::shared();
  pool.retireWorkers();  // the next worker is the only one
  pool.submit([] {
    thread_local HandsOverAJobWhenGone handsOver;
    (void)&handsOver;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!handedOverAtTheEnd.load() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(handedOverAtTheEnd.load());
  pool.retireWorkers();
}

// The process exits with one worker's thread ended after its idle seconds
// but not yet joined, and another worker blocked in its job for good: the
// exit joins the first (ThreadSanitizer reports a finished thread nobody
// joined as a leak, and fails the exit) and does not wait for the second.
TEST(WorkerPoolTest, TheProcessExitsPromptlyWithNoEndedThreadLeftUnjoined) {
  WorkerPool::shared().retireWorkers();  // the child forks with no worker
  EXPECT_EXIT(
      {
        WorkerPool& pool = WorkerPool::shared();
        std::atomic<bool> blocked{false};
        pool.submit([&] {
          std::mutex mutex;
          std::condition_variable never;
          std::unique_lock<std::mutex> lock(mutex);
          blocked = true;
          never.wait(lock, [] { return false; });
        });
        while (!blocked.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Started after the blocked one: a start joins the threads ended before it.
        std::atomic<long> tid{0};
        pool.submit([&] { tid = static_cast<long>(syscall(SYS_gettid)); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while ((tid.load() == 0 || threadExists(tid.load())) &&
               std::chrono::steady_clock::now() < deadline) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (tid.load() == 0 || threadExists(tid.load())) std::exit(2);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace pf::detail
