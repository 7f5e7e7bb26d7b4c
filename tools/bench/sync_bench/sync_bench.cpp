// Merging a download of 5,000 notes into a book's marks, as the sync
// manager does on its background queue after a marks download.
//
//   Merge5000     a download's 5,000 notes read from the reply's file and
//                 merged a batch at a time on a background thread, start to
//                 end (budget 1 s), while the main thread keeps asking for
//                 the database as the reading screen does (a chapter's
//                 marks read, the reading position saved every tenth time):
//                 main_read_max_ms and main_write_max_ms are its longest
//                 read and write (budget 16 ms), the p99 ones the 99th
//                 percentiles, main_lock_wait_max_ms the longest a
//                 statement of it waited for the background work's lock,
//                 main_writes_queued how many of its writes found the
//                 file held and were queued (QVMarkWriter) instead;
//                 main_asleep_max_ms the longest a statement slept (off
//                 the processor and not waiting for one: a lock, the disk,
//                 another thread: what the background work can hold it up
//                 by), main_run_queue_max_ms the longest it waited for a
//                 processor (what a loaded machine costs any thread; its
//                 time on one is the rest). QV_SYNC_BENCH_SAMPLE=1 looks at
//                 the kernel's state of a long statement every 0.2 ms and
//                 prints the stack it slept in, for the longest statement
//                 and for the one that slept longest.
//   ChapterRead   the main thread's chapter read alone (50 rows), its
//                 processor time: what building the records costs.
//   Idle          the same statements of the main thread for a second with
//                 nothing else running: what the machine costs them.
//   Reply100000   a download of 100,000 notes (about 20 MB) read from its
//                 file as the sync reads it: once through, then its marks a
//                 batch at a time (not merged); peak_rss_growth_mb is how
//                 far the process's peak resident size grew, held_kb the
//                 most the reader held (run it alone:
//                 --benchmark_filter=Reply100000/).
//   Reply100000Whole  the same reply decoded whole into values and marks,
//                 as the sync did before (run it alone).
//   Upload5000    an upload's background work for 5,000 new notes: chosen,
//                 noted as sent, written as JSON, then acknowledged after
//                 the reply; the same main-thread figures.
//   Upload5000FromMemory  the same, but the main thread's reads build the
//                 chapter's records from copies held in memory, touching
//                 neither the database nor the kernel: what the machine
//                 and the process's other threads cost a read whatever
//                 it reads from (its longest beside Upload5000's).
//
// The database and the replies live under $TMPDIR (default /tmp). Each
// round starts from an empty table; half of the notes exist locally
// already (acknowledged), so both the insert and the replace paths run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <csignal>
#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>
#include <map>
#include <mutex>
#include <string>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "cloud/qv_cloud_sync_manager.h"
#include "cloud/qv_marks_reply_reader.h"
#include "cloud/qv_sync_marks.h"
#include "foundation/qv_global.h"
#include "model/model_classes.h"
#include "platform/core/json.h"
#include "model/qv_book_mark_database_manager.h"
#include "model/qv_database_manager.h"
#include "model/qv_mark_writer.h"
#include "model/qv_sqlite.h"
#include "platform/system/file_manager.h"
#include "platform/system/sandbox.h"

namespace {

constexpr int kMarks = 5000;
constexpr const char* kBookId = "bench-book";
// The account the marks table is held for, as a logged-in reader's is.
constexpr const char* kAccount = "id:bench";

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

// Every statement of the main thread, in milliseconds from asking to the
// answer, reads and writes apart: the longest is what a frame of the
// screens could be held up by.
std::vector<double> allReads;
std::vector<double> allWrites;
// The longest any of them waited for the other connection's lock: the part
// of a statement's time the background work is to blame for, apart from
// what a loaded machine costs every thread (the Idle row).
double longestLockWaitMs = 0;
// The main thread's writes that went onto the writer's queue.
size_t queuedWrites = 0;
// Of each statement of the main thread, the time it was asleep (neither on
// a processor nor waiting for one: a lock, the disk) and the time it
// waited for a processor, the longest of each: the first is what the
// background work can hold it up by, the second what a loaded machine
// costs any thread.
double longestAsleepMs = 0;
double longestRunQueueMs = 0;

// What the main thread's longest statement of a benchmark spent its time
// on: running (user and system time of the thread), waiting for the other
// connection's lock (the busy handler's steps), off the processor
// (voluntary switches: a lock, the disk; involuntary ones: the scheduler
// gave the core to another thread), and the log copies that ran meanwhile.
struct StatementTrace {
  bool write = false;
  double wallMs = 0;
  double userMs = 0;
  double sysMs = 0;
  double lockWaitMs = 0;
  uint64_t lockWaitSteps = 0;
  long voluntarySwitches = 0;
  long involuntarySwitches = 0;
  uint64_t checkpoints = 0;
  // What it was: a read's chapter and rows, the pages the connection read
  // (its cache empties at every commit of the other connection), and the
  // size of the log when it began.
  int chapter = 0;
  size_t rows = 0;
  int64_t pagesRead = 0;
  uint64_t logBytes = 0;
  double onCpuMs = 0;
  double runQueueMs = 0;
};
StatementTrace worst;
// What the sampler saw of it (StatementSampler).
std::string worstSamples;
// The same of the statement that slept longest: where the background work
// held it up, when the longest one only waited for a processor.
std::string asleepSamples;
// The processor time and pages of every read of the main thread: what a
// read costs whatever the scheduler does.
struct {
  double ms = 0;
  int64_t pages = 0;
  size_t count = 0;
  // The most processor time one read took, and whether writes of the main
  // thread were queued meanwhile (the read then goes through the queue's
  // overlay).
  double longestMs = 0;
  bool longestQueued = false;
  long longestFaults = 0;
  // Reads made while writes were queued, and their processor time.
  size_t queuedCount = 0;
  double queuedMs = 0;
} cpuOfReads;
// The background work's longest transaction and commit while the main
// thread asked.
QVDBHelper::TransactionTimes workTransactions;

// The calling thread's own clock and switches.
struct ThreadUsage {
  double userMs = 0;
  double sysMs = 0;
  long voluntary = 0;
  long involuntary = 0;
  long faults = 0;
  QVSqliteDatabase::ThreadWaits waits;
  // The kernel's schedstat of the thread: on a processor, and runnable on
  // a run queue without one.
  double onCpuMs = 0;
  double runQueueMs = 0;

  static ThreadUsage now() {
    static thread_local const std::string statPath =
        "/proc/self/task/" + std::to_string(syscall(SYS_gettid)) + "/schedstat";
    unsigned long long onCpu = 0, queued = 0;
    if (FILE* f = std::fopen(statPath.c_str(), "r")) {
      if (std::fscanf(f, "%llu %llu", &onCpu, &queued) != 2) onCpu = queued = 0;
      std::fclose(f);
    }
    struct rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    return {ms(usage.ru_utime), ms(usage.ru_stime), usage.ru_nvcsw, usage.ru_nivcsw, usage.ru_minflt,
            QVSqliteDatabase::busyWaitsOfThisThread(), double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6,
            double(queued) / 1e6};
  }
};

// The 99th percentile of `waits`: on a loaded machine the longest wait may
// be the scheduler's, not the database's.
double p99(const std::vector<double>& waits) {
  if (waits.empty()) return 0;
  std::vector<double> sorted = waits;
  std::sort(sorted.begin(), sorted.end());
  return sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
}

double longest(const std::vector<double>& waits) {
  return waits.empty() ? 0 : *std::max_element(waits.begin(), waits.end());
}

// The main thread's figures of a benchmark.
void mainThreadCounters(benchmark::State& state, const char* name) {
  state.counters["main_read_max_ms"] = longest(allReads);
  state.counters["main_read_p99_ms"] = p99(allReads);
  state.counters["main_write_max_ms"] = longest(allWrites);
  state.counters["main_write_p99_ms"] = p99(allWrites);
  state.counters["main_statements"] = double(allReads.size() + allWrites.size());
  state.counters["main_lock_wait_max_ms"] = longestLockWaitMs;
  state.counters["main_writes_queued"] = double(queuedWrites);
  state.counters["main_asleep_max_ms"] = longestAsleepMs;
  state.counters["main_run_queue_max_ms"] = longestRunQueueMs;
  const double slept = longestAsleepMs;
  longestAsleepMs = 0;
  longestRunQueueMs = 0;
  queuedWrites = 0;
  allReads.clear();
  allWrites.clear();
  longestLockWaitMs = 0;
  const auto transactions = workTransactions;
  std::fprintf(stderr,
               "%s: longest main-thread statement: %s %.2f ms (chapter %d, %zu rows, %lld pages read, log %.1f MB): "
               "user %.2f ms, system %.2f ms, waited for the other "
               "connection's lock %.2f ms (%llu steps), %ld voluntary and %ld involuntary switches, %llu log "
               "copies meanwhile; longest transaction %.2f ms, longest commit %.2f ms\n",
               name, worst.write ? "write" : "read", worst.wallMs, worst.chapter, worst.rows,
               static_cast<long long>(worst.pagesRead), double(worst.logBytes) / (1024 * 1024), worst.userMs,
               worst.sysMs, worst.lockWaitMs, static_cast<unsigned long long>(worst.lockWaitSteps),
               worst.voluntarySwitches, worst.involuntarySwitches, static_cast<unsigned long long>(worst.checkpoints),
               transactions.longestSeconds * 1e3, transactions.longestEndSeconds * 1e3);
  std::fprintf(stderr, "%s: main-thread reads: %.3f ms of processor time each on average, %.1f pages read\n", name,
               cpuOfReads.count > 0 ? cpuOfReads.ms / double(cpuOfReads.count) : 0.0,
               cpuOfReads.count > 0 ? double(cpuOfReads.pages) / double(cpuOfReads.count) : 0.0);
  std::fprintf(stderr,
               "%s: main-thread reads with writes queued: %zu, %.3f ms of processor time each on average; the most "
               "one read took: %.2f ms (%s, %ld page faults)\n",
               name, cpuOfReads.queuedCount,
               cpuOfReads.queuedCount > 0 ? cpuOfReads.queuedMs / double(cpuOfReads.queuedCount) : 0.0,
               cpuOfReads.longestMs, cpuOfReads.longestQueued ? "writes queued" : "nothing queued", cpuOfReads.longestFaults);
  state.counters["main_read_cpu_max_ms"] = cpuOfReads.longestMs;
  std::fprintf(stderr, "%s: the longest statement: %.2f ms on a processor, %.2f ms runnable without one\n", name,
               worst.onCpuMs, worst.runQueueMs);
  std::fprintf(stderr, "%s: the longest statement past 1 ms, state/system call every 0.2 ms: %s\n", name,
               worstSamples.c_str());
  worstSamples.clear();
  std::fprintf(stderr, "%s: the statement that slept longest (%.2f ms), state/system call every 0.2 ms: %s\n", name,
               slept, asleepSamples.c_str());
  asleepSamples.clear();
  cpuOfReads = {};
  worst = {};
  workTransactions = {};
}

// The reading position the main thread saves while the work runs.
pf::Ref<QVBookMark> readingPosition(int page) {
  auto m = pf::make<QVBookMark>();
  m->setBookId(kBookId);
  m->setType(QVBookMark::kTypeReadingPosition);
  m->setChapterIndex(page / 100);
  m->setElementStartIndex(page);
  m->setModifyTime(1800000000.0 + page);
  return m;
}

// The marks of each chapter as read once, for the rows whose main thread
// reads from memory (empty: it reads the database).
std::vector<std::vector<pf::Ref<QVBookMark>>> chaptersInMemory;

// The main thread's read: the marks of a chapter, as the reading screen
// asks for them. The number of rows.
size_t readChapter(QVDBHelper& helper, int chapter) {
  if (!chaptersInMemory.empty()) {
    std::vector<pf::Ref<QVBookMark>> copies;
    const auto& kept = chaptersInMemory[size_t(chapter) % chaptersInMemory.size()];
    copies.reserve(kept.size());
    for (const auto& mark : kept) copies.push_back(mark->copy());
    return copies.size();
  }
  const auto found = helper.search(*pf::classFor<QVBookMark>(), "bookId = ? AND chapterIndex = ?",
                                   {pf::Value(kBookId), pf::Value(chapter)});
  return found ? found->size() : 0;
}

// The main thread's stack, taken in a signal's handler while it sleeps in
// a long statement.
void* caughtStack[48];
std::atomic<int> caughtDepth{0};
void catchStack(int) { caughtDepth = backtrace(caughtStack, 48); }

std::string describeStack() {
  std::string out;
  const int depth = caughtDepth.exchange(0);
  for (int i = 2; i < depth; ++i) {
    Dl_info info{};
    char line[512];
    if (dladdr(caughtStack[i], &info) && info.dli_fname) {
      std::snprintf(line, sizeof line, "\n    %s+%#lx %s", info.dli_fname,
                    static_cast<unsigned long>(static_cast<char*>(caughtStack[i]) - static_cast<char*>(info.dli_fbase)),
                    info.dli_sname ? info.dli_sname : "");
    } else {
      std::snprintf(line, sizeof line, "\n    %p", caughtStack[i]);
    }
    out += line;
  }
  return out;
}

// While a statement of the main thread runs past 1 ms, a thread of the
// bench looks every 0.2 ms at what the kernel says of it: its state (R on a
// run queue or running, S asleep, D in the disk) and the system call it is
// in ("running" in user code), and takes its stack once when it sleeps or
// has run past 50 ms: where a long statement spent its time.
struct StatementSampler {
  bool stackTaken = false;
  std::string stack;
  std::atomic<int64_t> startedNs{0};
  std::atomic<bool> stop{false};
  pid_t tid = 0;
  std::mutex mutex;
  std::map<std::string, int> samples;  // guarded by mutex

  static int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  std::string look() const {
    const std::string base = "/proc/self/task/" + std::to_string(tid);
    std::string stat, call;
    std::getline(std::ifstream(base + "/stat"), stat);
    std::getline(std::ifstream(base + "/syscall"), call);
    const auto close = stat.rfind(')');
    const char state = close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
    const auto space = call.find(' ');
    return std::string(1, state) + "/" + call.substr(0, space);
  }
  void run() {
    while (!stop) {
      const int64_t started = startedNs.load();
      if (started != 0 && nowNs() - started > 1'000'000) {
        const std::string seen = look();
        const bool asleep = seen.rfind("S/", 0) == 0 || seen.rfind("D/", 0) == 0;
        if (!stackTaken && (asleep || nowNs() - started > 50'000'000)) {
          stackTaken = true;
          syscall(SYS_tgkill, getpid(), tid, SIGUSR1);
          for (int i = 0; i < 100 && caughtDepth == 0; ++i) std::this_thread::sleep_for(std::chrono::microseconds(100));
          std::lock_guard<std::mutex> guard(mutex);
          stack = describeStack();
        }
        std::lock_guard<std::mutex> guard(mutex);
        ++samples[seen];
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  std::string take() {
    std::lock_guard<std::mutex> guard(mutex);
    std::string out;
    for (const auto& [what, count] : samples) out += what + " x" + std::to_string(count) + " ";
    samples.clear();
    out += stack;
    stack.clear();
    stackTaken = false;
    return out;
  }
};
// Runs `work` on a thread of its own while this thread, standing for the
// main one, does what the reading screen does meanwhile, every
// millisecond: reads the marks of a chapter, and every tenth time saves
// the reading position (a write).
void whileMainThreadAsks(const std::function<void()>& work) {
  auto helper = QVDatabaseManager::getUsingDBHelper();
  std::atomic<bool> done{false};
  QVDBHelper::resetTransactionTimes();
  std::thread background([&] {
    work();
    done = true;
  });
  StatementSampler sampler;
  // The unwinder loads on its first use: not inside the handler.
  void* warm[1];
  backtrace(warm, 1);
  std::signal(SIGUSR1, catchStack);
  sampler.tid = pid_t(syscall(SYS_gettid));
  // Only asked for (QV_SYNC_BENCH_SAMPLE=1): the sampler's own wakes cost
  // the process a core's share.
  std::thread sampling([&] {
    if (std::getenv("QV_SYNC_BENCH_SAMPLE")) sampler.run();
  });
  size_t asked = 0;
  const std::string logPath = helper->path() + "-wal";
  while (!done) {
    const ThreadUsage before = ThreadUsage::now();
    const uint64_t checkpointsBefore = helper->checkpointCount();
    const int64_t pagesBefore = helper->pagesRead();
    const uint64_t logBytes = pf::FileManager::fileSize(logPath).value_or(0);
    const int chapter = int(asked % 50);
    size_t rows = 0;
    const auto start = std::chrono::steady_clock::now();
    sampler.startedNs = StatementSampler::nowNs();
    const bool write = asked % 10 == 9;
    const bool queuedBefore = QVMarkWriter::pendingCount() > 0;
    if (write) {
      if (!readingPosition(int(asked))->saveToDatabase()) std::fprintf(stderr, "position not saved\n");
      if (QVMarkWriter::pendingCount() > 0) ++queuedWrites;
    } else {
      rows = readChapter(*helper, chapter);
    }
    const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    sampler.startedNs = 0;
    const std::string samples = sampler.take();
    (write ? allWrites : allReads).push_back(took);
    const ThreadUsage after = ThreadUsage::now();
    const int64_t pages = helper->pagesRead() - pagesBefore;
    longestLockWaitMs = std::max(longestLockWaitMs, (after.waits.seconds - before.waits.seconds) * 1e3);
    const double onCpu = after.onCpuMs - before.onCpuMs;
    const double runQueue = after.runQueueMs - before.runQueueMs;
    if (took - onCpu - runQueue > longestAsleepMs) {
      longestAsleepMs = took - onCpu - runQueue;
      asleepSamples = samples;
    }
    longestRunQueueMs = std::max(longestRunQueueMs, runQueue);
    if (!write) {
      cpuOfReads.ms += after.userMs - before.userMs + after.sysMs - before.sysMs;
      cpuOfReads.pages += pages;
      ++cpuOfReads.count;
      if (queuedBefore) {
        ++cpuOfReads.queuedCount;
        cpuOfReads.queuedMs += onCpu;
      }
      if (onCpu > cpuOfReads.longestMs) {
        cpuOfReads.longestMs = onCpu;
        cpuOfReads.longestQueued = queuedBefore;
        cpuOfReads.longestFaults = after.faults - before.faults;
      }
    }
    if (took > worst.wallMs) {
      worstSamples = samples;
      worst = {write,
               took,
               after.userMs - before.userMs,
               after.sysMs - before.sysMs,
               (after.waits.seconds - before.waits.seconds) * 1e3,
               after.waits.steps - before.waits.steps,
               after.voluntary - before.voluntary,
               after.involuntary - before.involuntary,
               helper->checkpointCount() - checkpointsBefore,
               chapter,
               rows,
               pages,
               logBytes,
               after.onCpuMs - before.onCpuMs,
               after.runQueueMs - before.runQueueMs};
    }
    ++asked;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  background.join();
  sampler.stop = true;
  sampling.join();
  // What the main thread queued is written before the next round starts
  // from an empty table.
  QVMarkWriter::flush();
  const auto times = QVDBHelper::transactionTimes();
  workTransactions.longestSeconds = std::max(workTransactions.longestSeconds, times.longestSeconds);
  workTransactions.longestEndSeconds = std::max(workTransactions.longestEndSeconds, times.longestEndSeconds);
}

// The main thread's statements with nothing else running, for a second:
// what the machine itself costs them.
void Idle(benchmark::State& state) {
  resetTable();
  for (auto _ : state) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    whileMainThreadAsks([&] { std::this_thread::sleep_until(until); });
  }
  mainThreadCounters(state, "Idle");
}
BENCHMARK(Idle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The main thread's chapter read alone, nothing else running: what reading
// a chapter's 50 rows and building their records costs the processor.
void ChapterRead(benchmark::State& state) {
  resetTable();
  auto helper = QVDatabaseManager::getUsingDBHelper();
  size_t rows = 0;
  int chapter = 0;
  for (auto _ : state) {
    rows += readChapter(*helper, chapter);
    chapter = (chapter + 1) % 50;
  }
  state.counters["rows_per_read"] = double(rows) / double(state.iterations());
  state.counters["us_per_row"] = benchmark::Counter(double(rows) * 1e-6, benchmark::Counter::kIsRate |
                                                                               benchmark::Counter::kInvert);
}
BENCHMARK(ChapterRead)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

std::string replyFile(int count);

void Merge5000(benchmark::State& state) {
  const std::string path = replyFile(kMarks);
  QVSyncMarks::Chapters chapters;
  for (int c = 0; c < kMarks / 100; ++c) chapters[c] = {"第" + std::to_string(c + 1) + "章", true};
  size_t written = 0;
  const double now = 1800000000.0;
  for (auto _ : state) {
    state.PauseTiming();
    resetTable();
    state.ResumeTiming();
    whileMainThreadAsks([&] {
      written = 0;
      QVMarksReplyReader::scan(path);
      QVMarksReplyReader::readMarks(path, kBookId, now, QVCloudSyncManager::kMarksPerMergeBatch,
                                    [&](std::vector<pf::Ref<QVBookMark>>& marks) {
                                      written += QVSyncMarks::merge(marks, chapters, kAccount, 0).written;
                                      return true;
                                    });
    });
  }
  state.counters["marks_written"] = double(written);
  mainThreadCounters(state, "Merge5000");
}
BENCHMARK(Merge5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

double peakRssMb() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

// The JSON text of a download of `count` notes into `out`, a note at a
// time so that making it does not raise the process's peak size.
template <class Out>
void writeReply(int count, Out& out) {
  out << R"({"status":{"code":0},"data":{"productId":")" << kBookId << R"(","versionTime":1800000000,"noteInfo":[)";
  for (int i = 0; i < count; ++i) {
    if (i > 0) out << ',';
    out << pf::jsonString(pf::Value(cloudNote(i))).value_or("{}");
  }
  out << "]}}";
}

std::string replyOf(int count) {
  std::ostringstream text;
  writeReply(count, text);
  return text.str();
}

// A file holding the reply of `count` notes, as a download writes it.
std::string replyFile(int count) {
  const std::string path = pf::Sandbox::tmpPath() + "/reply-" + std::to_string(count) + ".json";
  std::ofstream file(path, std::ios::binary);
  writeReply(count, file);
  return path;
}

void Reply100000(benchmark::State& state) {
  const std::string path = replyFile(100000);
  const double before = peakRssMb();
  QVMarksReplyReader::Reading reading;
  size_t items = 0;
  for (auto _ : state) {
    items = QVMarksReplyReader::scan(path).value_or(QVMarksReplyReader::Summary{}).items;
    reading = QVMarksReplyReader::readMarks(path, kBookId, 1800000000.0, QVCloudSyncManager::kMarksPerMergeBatch,
                                            [](std::vector<pf::Ref<QVBookMark>>&) { return true; });
  }
  state.counters["reply_mb"] = double(pf::FileManager::fileSize(path).value_or(0)) / (1024 * 1024);
  state.counters["items_scanned"] = double(items);
  state.counters["marks_read"] = double(reading.marks);
  state.counters["held_kb"] = double(reading.peakHeldBytes) / 1024;
  state.counters["peak_rss_growth_mb"] = peakRssMb() - before;
}
BENCHMARK(Reply100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void Reply100000Whole(benchmark::State& state) {
  const std::string body = replyOf(100000);
  const double before = peakRssMb();
  size_t read = 0;
  for (auto _ : state) {
    auto reply = pf::jsonParse(body);
    const pf::Dictionary data = *reply->dictionary()->get("data").dictionary();
    read = QVSyncMarks::marksOfReply(data, kBookId, 1800000000.0).size();
  }
  state.counters["reply_mb"] = double(body.size()) / (1024 * 1024);
  state.counters["marks_read"] = double(read);
  state.counters["peak_rss_growth_mb"] = peakRssMb() - before;
}
BENCHMARK(Reply100000Whole)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void upload5000(benchmark::State& state, bool readFromMemory) {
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
    chaptersInMemory.clear();
    for (int chapter = 0; readFromMemory && chapter < 50; ++chapter) {
      std::vector<pf::Ref<QVBookMark>> marks;
      auto found = helper->search(*pf::classFor<QVBookMark>(), "bookId = ? AND chapterIndex = ?",
                                  {pf::Value(kBookId), pf::Value(chapter)});
      for (const auto& record : found.value_or(QVDBHelper::Records{})) marks.push_back(pf::cast<QVBookMark>(record));
      chaptersInMemory.push_back(std::move(marks));
    }
    state.ResumeTiming();
    whileMainThreadAsks([&] {
      auto notes = QVSyncMarks::markSent(
          QVSyncMarks::unsyncedMarksForBook_type(kBookId, QVSyncMarks::kKindNotes), kAccount);
      pf::Array list;
      for (const auto& m : notes) list.add(pf::Value(m->toCloudDictionary()));
      benchmark::DoNotOptimize(pf::jsonString(pf::Value(list)));
      QVSyncMarks::acknowledge(notes, 1800000000.0, kAccount);
      sent = notes.size();
    });
  }
  chaptersInMemory.clear();
  state.counters["marks_sent"] = double(sent);
  mainThreadCounters(state, readFromMemory ? "Upload5000FromMemory" : "Upload5000");
}

void Upload5000(benchmark::State& state) { upload5000(state, false); }
BENCHMARK(Upload5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void Upload5000FromMemory(benchmark::State& state) { upload5000(state, true); }
BENCHMARK(Upload5000FromMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  // $TMPDIR picks the disk the database lives on (its syncs count).
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/sync_bench.XXXXXX";
  if (!mkdtemp(folder.data())) return 1;
  pf::Sandbox::setHome(folder);
  pf::Sandbox::createFolders();
  registerModelClasses();
  // Logged in as the account the marks are held for, as a reader who syncs
  // is: the main thread's statements keep the table with it.
  QVGlobal::setIsLogin(true);
  QVGlobal::setUserId(std::string("bench"));
  if (!QVBookMarkDatabaseManager::createBookmarkTable() ||
      !QVBookMarkDatabaseManager::holdMarksOfAccount(kAccount)) {
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  pf::FileManager::removeItem(folder);
  return 0;
}
