// Merging a download of 5,000 notes into a book's marks, as the sync
// manager does on its background queue after a marks download.
//
//   Merge5000     a download's 5,000 notes read from the reply and merged
//                 on a background thread, start to end (budget 1 s), while
//                 the main thread keeps asking for the database:
//                 main_blocked_max_ms is the longest it waited for the
//                 database's lock (budget 16 ms), main_waits how often it
//                 asked.
//   Reply100000   a download of 100,000 notes (the reply's JSON text) decoded
//                 and read into marks, as the sync did off the main thread;
//                 peak_rss_growth_mb is how far the process's peak resident
//                 size grew (run it alone: --benchmark_filter=Reply100000).
//                 The sync now refuses such a reply unread (over_bound 1).
//   ReplyAtBound  the same for the longest reply the sync takes
//                 (QVCloudSyncManager::kMaxMarksReplyBytes): the most a
//                 download's decoding can grow the process (run it alone).
//   Upload5000    an upload's background work for 5,000 new notes: chosen,
//                 noted as sent, written as JSON, then acknowledged after
//                 the reply; the same main-thread figures.
//
// The database lives under $TMPDIR (default /tmp). Each round starts from
// an empty table; half of the notes exist locally
// already (acknowledged), so both the insert and the replace paths run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <string>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "cloud/qv_cloud_sync_manager.h"
#include "cloud/qv_sync_marks.h"
#include "model/model_classes.h"
#include "platform/core/json.h"
#include "model/qv_book_mark_database_manager.h"
#include "model/qv_database_manager.h"
#include "platform/system/file_manager.h"
#include "platform/system/sandbox.h"

namespace {

constexpr int kMarks = 5000;
constexpr const char* kBookId = "bench-book";

pf::Dictionary cloudNote(int i) {
  const int start = (i % 100) * 20;
  return {{"chaptersIndex", i / 100},
          {"characterStartIndex", start},
          {"characterEndIndex", start + 5},
          {"callOutInfo", "第" + std::to_string(i) + "处划线的文字"},
          {"noteInfo", i % 2 == 0 ? "批注 " + std::to_string(i) : std::string()},
          {"status", 1},
          {"clientOperateTime", 1700000000.0 + i},
          {"modifyTime", 1700001000.0 + i}};
}

void resetTable() {
  auto helper = QVDatabaseManager::getUsingDBHelper();
  helper->execute("DELETE FROM BookMarks");
  helper->beginTransaction();
  for (int i = 0; i < kMarks; i += 2) {
    auto m = pf::make<QVBookMark>();
    m->setBookId(kBookId);
    m->setType(QVBookMark::kTypeNote);
    m->setChapterIndex(i / 100);
    m->setElementStartIndex((i % 100) * 20);
    m->setElementEndIndex((i % 100) * 20 + 5);
    m->setText("old");
    m->setModifyTime(1600000000.0);
    m->setCloudModifyTime(1600000001.0);
    m->setStatusForSync(QVBookMark::kSyncAdded);
    m->saveToDatabase();
  }
  helper->commitTransaction();
}

// Every wait of the main thread for the database's lock, in milliseconds.
std::vector<double> allWaits;

// The 99th percentile of the waits so far: on a loaded machine the longest
// wait may be the scheduler's, not the lock's.
double p99Wait() {
  if (allWaits.empty()) return 0;
  std::vector<double> sorted = allWaits;
  std::sort(sorted.begin(), sorted.end());
  return sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
}

// Runs `work` on a thread of its own while this thread, standing for the
// main one, takes the database's lock every millisecond as the screens'
// statements do; the longest wait in milliseconds and how often it asked.
std::pair<double, size_t> whileMainThreadAsks(const std::function<void()>& work) {
  auto helper = QVDatabaseManager::getUsingDBHelper();
  std::atomic<bool> done{false};
  std::thread background([&] {
    work();
    done = true;
  });
  double blockedMax = 0;
  size_t waits = 0;
  while (!done) {
    const auto asked = std::chrono::steady_clock::now();
    helper->withLock([] {});
    const double waited =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count();
    blockedMax = std::max(blockedMax, waited);
    allWaits.push_back(waited);
    ++waits;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  background.join();
  return {blockedMax, waits};
}

void Merge5000(benchmark::State& state) {
  pf::Array list;
  for (int i = 0; i < kMarks; ++i) list.add(pf::Value(cloudNote(i)));
  const pf::Dictionary data{{"noteInfo", pf::Value(list)}};
  QVSyncMarks::Chapters chapters;
  for (int c = 0; c < kMarks / 100; ++c) chapters[c] = {"第" + std::to_string(c + 1) + "章", true};
  allWaits.clear();
  double blockedMax = 0;
  size_t waits = 0;
  size_t written = 0;
  const double now = 1800000000.0;
  for (auto _ : state) {
    state.PauseTiming();
    resetTable();
    state.ResumeTiming();
    const auto [blocked, asked] = whileMainThreadAsks([&] {
      const auto marks = QVSyncMarks::marksOfReply(data, kBookId, now);
      written = QVSyncMarks::merge(marks, chapters).written;
    });
    blockedMax = std::max(blockedMax, blocked);
    waits += asked;
  }
  state.counters["marks_written"] = double(written);
  state.counters["main_blocked_max_ms"] = blockedMax;
  state.counters["main_blocked_p99_ms"] = p99Wait();
  state.counters["main_waits"] = double(waits);
}
BENCHMARK(Merge5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

double peakRssMb() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

// The JSON text of a download of `count` notes.
std::string replyOf(int count) {
  pf::Array list;
  for (int i = 0; i < count; ++i) list.add(pf::Value(cloudNote(i)));
  const pf::Dictionary data{
      {"productId", kBookId}, {"versionTime", 1800000000}, {"noteInfo", pf::Value(list)}};
  const pf::Dictionary envelope{{"status", pf::Dictionary{{"code", 0}}}, {"data", data}};
  return pf::jsonString(pf::Value(envelope)).value_or("");
}

// Decodes a download of `count` notes as the sync does, `iterations` times.
void decodeReply(benchmark::State& state, int count) {
  const double before = peakRssMb();
  const std::string body = replyOf(count);
  size_t read = 0;
  for (auto _ : state) {
    auto reply = pf::jsonParse(body);
    const pf::Dictionary data = *reply->dictionary()->get("data").dictionary();
    const auto marks = QVSyncMarks::marksOfReply(data, kBookId, 1800000000.0);
    read = marks.size();
  }
  state.counters["reply_mb"] = double(body.size()) / (1024 * 1024);
  state.counters["marks_read"] = double(read);
  state.counters["peak_rss_growth_mb"] = peakRssMb() - before;
  state.counters["over_bound"] = body.size() > QVCloudSyncManager::kMaxMarksReplyBytes ? 1 : 0;
}

void Reply100000(benchmark::State& state) { decodeReply(state, 100000); }
BENCHMARK(Reply100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// About 210 bytes a note: the most notes whose reply stays within the bound.
void ReplyAtBound(benchmark::State& state) {
  decodeReply(state, int(QVCloudSyncManager::kMaxMarksReplyBytes / 215));
}
BENCHMARK(ReplyAtBound)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void Upload5000(benchmark::State& state) {
  allWaits.clear();
  double blockedMax = 0;
  size_t waits = 0;
  size_t sent = 0;
  auto helper = QVDatabaseManager::getUsingDBHelper();
  for (auto _ : state) {
    state.PauseTiming();
    helper->execute("DELETE FROM BookMarks");
    helper->beginTransaction();
    for (int i = 0; i < kMarks; ++i) {
      auto m = QVBookMark::bookMarkWithCloudDictionary(cloudNote(i));
      m->setBookId(kBookId);
      m->setCloudModifyTime(0);
      m->setStatusForSync(0);
      m->saveToDatabase();
    }
    helper->commitTransaction();
    state.ResumeTiming();
    const auto [blocked, asked] = whileMainThreadAsks([&] {
      auto notes = QVSyncMarks::markSent(
          QVSyncMarks::unsyncedMarksForBook_type(kBookId, QVSyncMarks::kKindNotes));
      pf::Array list;
      for (const auto& m : notes) list.add(pf::Value(m->toCloudDictionary()));
      benchmark::DoNotOptimize(pf::jsonString(pf::Value(list)));
      QVSyncMarks::acknowledge(notes, 1800000000.0);
      sent = notes.size();
    });
    blockedMax = std::max(blockedMax, blocked);
    waits += asked;
  }
  state.counters["marks_sent"] = double(sent);
  state.counters["main_blocked_max_ms"] = blockedMax;
  state.counters["main_blocked_p99_ms"] = p99Wait();
  state.counters["main_waits"] = double(waits);
}
BENCHMARK(Upload5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  // $TMPDIR picks the disk the database lives on (its syncs count).
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/sync_bench.XXXXXX";
  if (!mkdtemp(folder.data())) return 1;
  pf::Sandbox::setHome(folder);
  pf::Sandbox::createFolders();
  registerModelClasses();
  if (!QVBookMarkDatabaseManager::createBookmarkTable()) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  pf::FileManager::removeItem(folder);
  return 0;
}
