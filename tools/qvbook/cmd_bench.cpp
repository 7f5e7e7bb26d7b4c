// qvbook bench BOOK [--size WxH] [--font-size PX | --chars N] [--margins L,T,R,B]
//                   [--font FILE[#INDEX]] [--no-draw] [--rounds N]
//
// Times a book through its kernel the way the reading screen uses it, one
// figure a line:
//   open                  the factory opening the book and its table of contents
//   first page drawn      from the start of opening to the first page's pixels
//                         (a TXT book's first page is drawn while its list is
//                         read on another thread, as the screen draws it)
//   whole-book count      every page counted with no layout cache on disk and
//                         no pagination held by the engine
//   open at the last page reopening with the layout cache the count saved,
//                         counting from it and drawing the book's last page
//   draw every page       each page drawn after the count: total, median, p95
//   memory                peak resident size, and the resident size after the
//                         first and after the last page drawn
//   engine pagination     every content file paginated by the engine in
//                         reading order, no layout cache (the whole-book
//                         count's reference), and the last file laid out
//                         alone with its last page drawn (the reference of
//                         opening at the last page)
//   count vs engine       with --rounds N: N rounds of a whole-book count and
//                         the engine's pagination in reading order, each
//                         from a released book (nothing parsed, no layout
//                         cache), after one round unmeasured; medians of
//                         both and of each round's ratio, every thread held
//                         to one processor
// Counts and the engine's pagination also give the processor time the
// process spent meanwhile (all threads): on a busy machine it holds still
// where the wall time does not.
// The caches go to a fresh folder that is removed at the end, so every run
// starts cold. Prints the page style and the page count it used.
#include <dirent.h>
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/document/page_style.h"
#include "engine/interface/application.h"
#include "kernel/qv_book_layout_cache.h"
#include "kernel/qv_pdf_kernel.h"
#include "tools/qvbook/kernel_session.h"

namespace {

constexpr double kWaitSeconds = 3600;

double percentile(std::vector<double> values, double fraction) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

// Whether page `page` of outline `outline` exists (the engine gives its
// element range).
bool pageExists(const pf::Ref<QVKernel>& kernel, uint32_t page, const pf::Ref<QVOutline>& outline) {
  int32_t first = -1;
  int32_t last = -1;
  return kernel->getPageStartIndex_endIndex_withPageNumber_inOutline(&first, &last, page, outline);
}

double median(std::vector<double> values) {
  return percentile(std::move(values), 0.5);
}

struct Timing {
  double milliseconds = 0;
  double cpuMilliseconds = 0;
};

// Every content file paginated by the engine in reading order, with no
// layout cache and no kernel task around it (after a page-style hand-over,
// so nothing laid out before counts).
Timing enginePagination(const pf::Ref<QVKernel>& kernel, size_t files, uint32_t* pages) {
  kernel->syncPageStyleSettingToKernel();
  *pages = 0;
  const auto start = qvbook::SessionClock::now();
  const double cpuStart = qvbook::processCpuMilliseconds();
  for (uint32_t k = 0; k < files; ++k)
    *pages += kernel->pageCountInChapterNumber(k);
  return Timing{qvbook::millisecondsSince(start), qvbook::processCpuMilliseconds() - cpuStart};
}

// Releases the book in the engine (every parsed content goes) and opens it
// again; null when it no longer opens.
pf::Ref<QVKernel> reopenReleased(pf::Ref<QVKernel> kernel, const std::string& book) {
  kernel->cancel();
  kernel = nullptr;
  pf::MainLoop::main().settle(kWaitSeconds);
  kernel = qvbook::openThroughFactory(book, "bench");
  if (kernel)
    kernel->outlines();
  return kernel;
}

// Puts every thread of the process on one processor (the one this thread
// runs on) and gives it back to every processor on destruction. The count
// runs on a pagination thread and the engine's pagination on the main
// thread: on a busy machine with shared cores, two processors may run the
// same work at speeds half again apart, for many seconds, in processor time
// as much as in wall time. On one processor both see the same.
class OneProcessor {
 public:
  OneProcessor() {
    cpu_ = sched_getcpu();
    if (cpu_ < 0 || sched_getaffinity(0, sizeof(all_), &all_) != 0)
      return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu_, &one);
    pinned_ = setForEveryThread(one);
  }
  ~OneProcessor() {
    if (pinned_)
      setForEveryThread(all_);
  }
  OneProcessor(const OneProcessor&) = delete;
  OneProcessor& operator=(const OneProcessor&) = delete;

  // The processor, or -1 when the threads run where they like.
  int cpu() const { return pinned_ ? cpu_ : -1; }

 private:
  // Threads started later inherit the set from the thread starting them.
  static bool setForEveryThread(const cpu_set_t& set) {
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
      return sched_setaffinity(0, sizeof(set), &set) == 0;
    bool ok = true;
    while (const dirent* entry = readdir(tasks)) {
      const pid_t tid = static_cast<pid_t>(std::atoi(entry->d_name));
      if (tid > 0 && sched_setaffinity(tid, sizeof(set), &set) != 0)
        ok = false;
    }
    closedir(tasks);
    return ok;
  }

  int cpu_ = -1;
  bool pinned_ = false;
  cpu_set_t all_{};
};

// `rounds` rounds of a cold whole-book count and a cold engine pagination,
// each from a released book; prints the medians, and the median of each
// round's own ratio (the two runs of a round see much the same load on a
// busy machine, so that figure moves least). The rounds alternate which of
// the two goes first, so neither always finds the other's memory freed just
// before it. A round like the first, count first, goes before them
// unmeasured: the first turn after the figures above (the last page drawn,
// the threads just put on one processor) ran about a sixth slower than the
// turns after it, whichever of the two it was, and it was always the
// count's.
// False when a count failed or the two disagree on the pages.
bool countAgainstEngine(pf::Ref<QVKernel> kernel, const std::string& book, int rounds) {
  std::vector<double> countWall, countCpu, engineWall, engineCpu, wallRatio, cpuRatio;
  bool ok = true;
  const OneProcessor pinned;
  for (int r = -1; r < rounds && ok; ++r) {
    qvbook::CountOutcome count;
    Timing engine;
    uint32_t pages = 0;
    const bool countFirst = r < 0 || r % 2 == 0;
    for (int turn = 0; turn < 2 && ok; ++turn) {
      kernel = reopenReleased(std::move(kernel), book);
      if (!kernel)
        return false;
      if ((turn == 0) == countFirst) {
        // The book's own cache file goes, the folder stays (as a reader's
        // does); only now, when the save of a count just before has landed.
        if (const auto stored =
                QVBookLayoutCache::cachedPathForBook_withPageStyle(book, kernel->pageStyle()))
          pf::FileManager::removeItem(*stored);
        count = qvbook::countWholeBook(kernel, kWaitSeconds);
        ok = count.called && count.finished;
      } else {
        engine = enginePagination(kernel, kernel->outlines().size(), &pages);
      }
    }
    ok = ok && pages == count.total;
    if (r < 0)
      continue;
    countWall.push_back(count.milliseconds);
    countCpu.push_back(count.cpuMilliseconds);
    engineWall.push_back(engine.milliseconds);
    engineCpu.push_back(engine.cpuMilliseconds);
    if (engine.milliseconds > 0 && engine.cpuMilliseconds > 0) {
      wallRatio.push_back(count.milliseconds / engine.milliseconds);
      cpuRatio.push_back(count.cpuMilliseconds / engine.cpuMilliseconds);
    }
  }
  if (kernel)
    kernel->cancel();
  if (!ok) {
    std::fprintf(stderr, "qvbook bench: a round's count failed or disagreed with the engine\n");
    return false;
  }
  const double cw = median(countWall), cc = median(countCpu);
  const double ew = median(engineWall), ec = median(engineCpu);
  std::printf(
      "count vs engine, %d rounds from a released book: count %.1f ms (CPU %.1f ms), engine "
      "%.1f ms (CPU %.1f ms); kernel count %.2fx, CPU %.2fx (medians); a round's own ratio "
      "%.2fx, CPU %.2fx (medians); %s\n",
      rounds, cw, cc, ew, ec, ew > 0 ? cw / ew : 0.0, ec > 0 ? cc / ec : 0.0, median(wallRatio),
      median(cpuRatio),
      pinned.cpu() >= 0 ? pf::format("every thread on processor %d", pinned.cpu()).c_str()
                        : "threads not held to one processor");
  return true;
}

int runBench(const qvbook::Args& args) {
  std::string book;
  bool drawAll = true;
  int rounds = 0;
  qvbook::StyleOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const int taken = qvbook::takeStyleOption(args, i, options);
    if (taken < 0)
      return qvbook::usageError("bench");
    if (taken > 0)
      continue;
    if (args[i] == "--no-draw") {
      drawAll = false;
    } else if (args[i] == "--rounds" && i + 1 < args.size()) {
      rounds = std::atoi(args[++i].c_str());
      if (rounds < 1 || rounds > 1000)
        return qvbook::usageError("bench");
    } else if (args[i].compare(0, 2, "--") != 0 && book.empty()) {
      book = args[i];
    } else {
      return qvbook::usageError("bench");
    }
  }
  if (book.empty() || !qvbook::leavesTextArea(options))
    return qvbook::usageError("bench");
  if (qvbook::isPdfBookPath(book))
    return qvbook::refuseBookKind("bench", book,
                                  "needs an EPUB or TXT book (PDF books have fixed pages; "
                                  "nothing to typeset)");

  char pattern[] = "/tmp/qvbook-bench-XXXXXX";
  const char* home = mkdtemp(pattern);
  if (home == nullptr) {
    std::fprintf(stderr, "qvbook bench: cannot make a scratch folder\n");
    return 1;
  }
  pf::Sandbox::setHome(home);
  const auto style = qvbook::startTypesetSession(options, "bench");
  if (!style) {
    pf::FileManager::removeItem(home);
    return 1;
  }
  int status = 0;
  {
    // ---- open, and the first page's pixels ----
    const auto openStart = qvbook::SessionClock::now();
    double firstPageMs = -1;
    auto kernel = qvbook::openThroughFactory(
        book, "bench", true,
        [&firstPageMs, &openStart](const pf::Ref<QVKernel>& k, const pf::Ref<QVOutline>& first) {
          const auto image = k->imageOfPage_inOutline(0, first);
          if (image && pageExists(k, 0, first))
            firstPageMs = qvbook::millisecondsSince(openStart);
        });
    if (!kernel) {
      pf::FileManager::removeItem(home);
      return 1;
    }
    const bool pdf = pf::cast<QVPdfKernel>(kernel) != nullptr;
    const QVOutlineList outlines = kernel->outlines();
    const double openMs = qvbook::millisecondsSince(openStart);
    if (pdf) {
      std::fprintf(stderr, "qvbook bench: %s: PDF books have fixed pages; nothing to typeset\n",
                   book.c_str());
      pf::FileManager::removeItem(home);
      return 1;
    }
    if (outlines.empty()) {
      std::fprintf(stderr, "qvbook bench: %s: the book cannot be opened\n", book.c_str());
      pf::FileManager::removeItem(home);
      return 1;
    }
    for (uint32_t k = 0; k < outlines.size() && firstPageMs < 0; ++k) {
      const auto image = kernel->imageOfPageNumber_inChapterNumber(0, k);
      if (image && pageExists(kernel, 0, outlines[k]))
        firstPageMs = qvbook::millisecondsSince(openStart);
    }
    const double rssFirst = qvbook::residentMegabytes();

    // ---- whole-book count, cold ----
    kernel->syncPageStyleSettingToKernel();  // the engine forgets every pagination
    const auto count = qvbook::countWholeBook(kernel, kWaitSeconds);
    if (!count.called || !count.finished) {
      std::fprintf(stderr, "qvbook bench: the whole-book count did not finish\n");
      status = 1;
    }
    std::printf("book: %s (%s)\n", book.c_str(), kernel->className().c_str());
    std::printf("page style: %s, engine font size %d px\n", qvbook::describeStyle(style).c_str(),
                static_cast<int>(Application::instance()->pageStyle()->fontSize()));
    std::printf("pages: %u in %zu content files\n", count.total, outlines.size());
    std::printf("open: %.1f ms\n", openMs);
    std::printf("first page drawn: %.1f ms (open to pixels)\n", firstPageMs);
    std::printf("whole-book count, cold cache: %.1f ms (CPU %.1f ms)\n", count.milliseconds,
                count.cpuMilliseconds);

    // ---- every page ----
    double rssLast = rssFirst;
    if (drawAll && status == 0) {
      std::vector<double> perPage;
      perPage.reserve(count.total);
      const auto allStart = qvbook::SessionClock::now();
      for (uint32_t k = 0; k < outlines.size(); ++k) {
        const uint32_t pages = outlines[k]->pageCount();
        for (uint32_t p = 0; p < pages; ++p) {
          const auto start = qvbook::SessionClock::now();
          const auto image = kernel->imageOfPageNumber_inChapterNumber(p, k);
          perPage.push_back(qvbook::millisecondsSince(start));
          if (!image)
            status = 1;
        }
      }
      const double allMs = qvbook::millisecondsSince(allStart);
      rssLast = qvbook::residentMegabytes();
      std::printf("draw every page: %.1f ms in all, median %.2f ms, p95 %.2f ms per page (%zu pages)\n",
                  allMs, percentile(perPage, 0.5), percentile(perPage, 0.95), perPage.size());
    }

    // ---- reopen at the last page with the stored layout ----
    kernel->cancel();  // also releases the book in the engine
    kernel = nullptr;
    pf::MainLoop::main().settle(kWaitSeconds);
    const auto reopenStart = qvbook::SessionClock::now();
    kernel = qvbook::openThroughFactory(book, "bench");
    if (kernel) {
      const auto warm = qvbook::countWholeBook(kernel, kWaitSeconds);
      const QVOutlineList again = kernel->outlines();
      pf::Ref<pf::gfx::Image> last;
      for (size_t k = again.size(); k-- > 0 && !last;) {
        const uint32_t pages = again[k]->pageCount();
        if (pages > 0)
          last = kernel->imageOfPageNumber_inChapterNumber(pages - 1, static_cast<uint32_t>(k));
      }
      std::printf("open at the last page, warm cache: %.1f ms (count %.1f ms, %u pages)\n",
                  qvbook::millisecondsSince(reopenStart), warm.milliseconds, warm.total);
      if (!last || warm.total != count.total)
        status = 1;

      // ---- the engine alone: what the kernel's figures are held against ----
      // Every content file paginated in reading order, with no layout cache
      // and no kernel task around it; then the last file alone and its last
      // page drawn (what opening at the last page would cost without the
      // stored layout).
      uint32_t enginePages = 0;
      const Timing engine = enginePagination(kernel, again.size(), &enginePages);
      std::printf(
          "engine pagination, reading order: %.1f ms, CPU %.1f ms (%u pages; kernel count %.2fx, "
          "CPU %.2fx)\n",
          engine.milliseconds, engine.cpuMilliseconds, enginePages,
          engine.milliseconds > 0 ? count.milliseconds / engine.milliseconds : 0.0,
          engine.cpuMilliseconds > 0 ? count.cpuMilliseconds / engine.cpuMilliseconds : 0.0);
      kernel->syncPageStyleSettingToKernel();
      for (size_t k = again.size(); k-- > 0;) {
        const auto chapterStart = qvbook::SessionClock::now();
        const uint32_t pages = kernel->pageCountInChapterNumber(static_cast<uint32_t>(k));
        if (pages == 0)
          continue;
        const double layoutMs = qvbook::millisecondsSince(chapterStart);
        const auto drawStart = qvbook::SessionClock::now();
        const auto image = kernel->imageOfPageNumber_inChapterNumber(pages - 1, static_cast<uint32_t>(k));
        std::printf("last content file laid out: %.1f ms, its last page drawn: %.1f ms\n", layoutMs,
                    qvbook::millisecondsSince(drawStart));
        if (!image)
          status = 1;
        break;
      }
      if (rounds > 0 && !countAgainstEngine(kernel, book, rounds))
        status = 1;
      kernel->cancel();
    }
    std::printf("memory: peak RSS %.1f MB; RSS %.1f MB after the first page, %.1f MB after the last\n",
                qvbook::peakMegabytes(), rssFirst, rssLast);
  }
  pf::MainLoop::main().settle(kWaitSeconds);
  pf::FileManager::removeItem(home);
  return status;
}

}  // namespace

QVBOOK_COMMAND("bench", "BOOK [--size WxH] [--font-size PX | --chars N] [--margins L,T,R,B] "
                        "[--font FILE[#INDEX]] [--no-draw] [--rounds N]",
               "time a book through its kernel: open, first page, counts, every page, memory",
               runBench);
