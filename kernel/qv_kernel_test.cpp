#include "kernel/qv_kernel.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/log/log.h"
#include "kernel/kernel_test_support.h"
#include "kernel/qv_epub_kernel.h"
#include "kernel/qv_parser_operation.h"
#include "kernel/qv_pdf_kernel.h"
#include "kernel/qv_txt_kernel.h"
#include "platform/runtime/main_loop.h"
#include "platform/system/file_manager.h"

namespace {

using kernel_test::KernelTest;
using kernel_test::Signal;

// A kernel whose engine is a script. Each content file has a number of pages
// (plus the characters a line of the style the engine was last given, less
// 20, so a page-style change changes every count) and anchors on given pages.
// Every engine call is recorded as "count <file>", "anchor <label>",
// "layout <file>" or "reset", and `onCall` (set before any task starts) sees
// each one on the calling thread with the kernel mutex held, so a test can
// hold a call there to force an interleaving. The making of a layout cache
// record from what "layout <file>" took is seen (not recorded) as
// "record <file>", without the mutex.
class ScriptedKernel : public QVKernel {
 public:
  struct TocEntry {
    TocEntry(std::string f, std::string a = "", bool e = true)  // NOLINT: brace lists in tests
        : file(std::move(f)), anchor(std::move(a)), exists(e) {}
    std::string file;
    std::string anchor;
    bool exists = true;
  };
  struct FileScript {
    int32_t pages = 0;
    std::map<std::string, int32_t> anchors;
  };

  std::vector<TocEntry> toc;
  std::map<std::string, FileScript> files;
  std::function<void(const std::string& call)> onCall;

  std::vector<std::string> calls() const {
    std::lock_guard<std::mutex> lock(callsMutex_);
    return calls_;
  }
  void clearCalls() {
    std::lock_guard<std::mutex> lock(callsMutex_);
    calls_.clear();
  }

  bool loadDocumentWithFilePath(const std::string& path) override {
    setDocumentPath(path);
    setPageStyle(defaulPpageStyle());
    KernelLock lock(*this);
    engineExtraPages_ = extraPagesOfStyle();
    return true;
  }
  std::optional<QVOutlineList> outlinesOfDocument() override {
    QVOutlineList entries;
    for (size_t i = 0; i < toc.size(); ++i) {
      auto entry = pf::make<QVOutline>();
      entry->setText("entry " + std::to_string(i));
      entry->setDocumentPath(toc[i].file);
      entry->setAnchorLabel(toc[i].anchor);
      entry->setIsExist(toc[i].exists);
      entry->setChapterIndex(static_cast<uint32_t>(i));
      entries.push_back(entry);
    }
    return entries;
  }
  void getTotalPageCountWithCompletion(TotalPageCountCompletion completion) override {
    startWholeBookCount(std::move(completion));
  }
  void getPageCountWithChapterNum_completion(uint32_t outlineIndex,
                                             PageCountCompletion completion) override {
    startChapterPageCount(outlineIndex, std::move(completion));
  }
  void syncPageStyleSettingToKernel() override { cancelAllTasksAndResetLayout(); }
  void cancel() override { QVParserOperation::cancelAllTasks(); }
  // The layout cache the kernel answers lookups from.
  pf::Ref<QVBookLayoutCache> heldCache() {
    KernelLock lock(*this);
    return heldLayoutCache();
  }

 protected:
  std::optional<QVOutlineList> makeChapters() override { return outlinesOfDocument(); }
  // One outline per stretch of the book in one file.
  std::optional<QVOutlineList> makeOutlines() override {
    QVOutlineList outlines;
    pf::Ref<QVOutline> last;
    for (const auto& entry : chapters()) {
      if (!entry->isExist())
        continue;
      if (entry->anchorLabel().empty() || !last || entry->documentPath() != last->documentPath()) {
        outlines.push_back(entry);
      }
      entry->setOutlineIndex(static_cast<uint32_t>(outlines.size() - 1));
      last = entry;
    }
    return outlines;
  }
  int32_t countPagesOfEntry(const QVOutline& entry, const QVKernelTask&) override {
    record("count " + entry.documentPath());
    const int32_t pages = files[entry.documentPath()].pages;
    return pages < 0 ? pages : pages + engineExtraPages_;
  }
  int32_t pageIndexOfAnchorInEntry(const QVOutline& entry, const std::string& anchor,
                                   const QVKernelTask&) override {
    record("anchor " + anchor);
    const auto& anchors = files[entry.documentPath()].anchors;
    const auto it = anchors.find(anchor);
    return it == anchors.end() ? -1 : it->second;
  }
  // The record is made from what the engine had when it was taken.
  LayoutRecordMaker layoutOfOutline(const QVOutline& outline, const QVKernelTask&) override {
    const std::string file = outline.documentPath();
    record("layout " + file);
    const FileScript script = files[file];
    if (script.pages < 0)
      return {};
    const int32_t pageCount = script.pages + engineExtraPages_;
    return [this, file, script, pageCount] {
      if (onCall)
        onCall("record " + file);
      auto layout = pf::make<QVHtmlLayoutCache>();
      std::vector<pf::Ref<QVPageInfo>> pages;
      for (int32_t i = 0; i < pageCount; ++i) {
        pages.push_back(QVPageInfo::pageInfoWithStartElementIndex_endElementIndex(
            static_cast<uint32_t>(i * 10), static_cast<uint32_t>(i * 10 + 9)));
      }
      layout->setPageInfos(std::move(pages));
      std::vector<pf::Ref<QVAnchor>> anchors;
      for (const auto& [label, page] : script.anchors) {
        anchors.push_back(
            QVAnchor::anchorWithAnchorLabel_pageIndex(label, static_cast<uint32_t>(page)));
      }
      layout->setAnchors(std::move(anchors));
      return layout;
    };
  }
  // Asked for every outline when a stored cache is matched against the
  // book (no lock held) and when a cache is built; seen by `onCall` as
  // "name <file>" but not recorded.
  std::string layoutFileNameOfOutline(const QVOutline& outline) const override {
    if (onCall)
      onCall("name " + outline.documentPath());
    return QVKernel::layoutFileNameOfOutline(outline);
  }
  void resetEngineLayout() override {
    record("reset");
    engineExtraPages_ = extraPagesOfStyle();
  }

 private:
  int32_t extraPagesOfStyle() const {
    return static_cast<int32_t>(pageStyle()->numberOfCharsOneLine()) - 20;
  }
  void record(const std::string& call) {
    {
      std::lock_guard<std::mutex> lock(callsMutex_);
      calls_.push_back(call);
    }
    if (onCall)
      onCall(call);
  }

  mutable std::mutex callsMutex_;
  std::vector<std::string> calls_;
  int32_t engineExtraPages_ = 0;  // the engine's layout; guarded by the kernel mutex
};

struct CountResult {
  Signal done;
  std::atomic<bool> finished{false};
  std::atomic<uint32_t> value{0};
  std::atomic<bool> onMain{false};

  QVKernel::TotalPageCountCompletion completion() {
    return [this](bool f, uint32_t v) {
      onMain = pf::MainLoop::isMainThread();
      finished = f;
      value = v;
      done.set();
    };
  }
};

// Holds the n-th occurrence of one engine call until released.
struct Hold {
  explicit Hold(std::string c, int n = 1) : call(std::move(c)), occurrence(n) {}
  std::string call;
  int occurrence = 1;
  std::atomic<int> seen{0};
  Signal reached;
  Signal release;

  void operator()(const std::string& c) {
    if (c == call && ++seen == occurrence) {
      reached.set();
      release.wait();
    }
  }
};

class KernelCountTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    book_ = writeFile("books/book.epub", "the book's bytes");
    kernel_ = std::make_shared<ScriptedKernel>();
  }
  void TearDown() override {
    kernel_.reset();
    KernelTest::TearDown();
  }

  // Four files a to d of two pages each.
  void fourFiles() {
    for (const char* f : {"a", "b", "c", "d"}) {
      kernel_->toc.push_back({f});
      kernel_->files[f].pages = 2;
    }
  }
  void load() { ASSERT_TRUE(kernel_->loadDocumentWithFilePath(book_)); }

  std::optional<std::string> cacheFileFor(const std::string& styleDescription) {
    auto path = QVBookLayoutCache::cachedPathForBook_withStyleDescription(book_, styleDescription);
    if (path && pf::FileManager::fileExists(*path))
      return path;
    return std::nullopt;
  }

  std::string book_;
  std::shared_ptr<ScriptedKernel> kernel_;
};

TEST_F(KernelCountTest, WholeBookNumberingWithAnchorsAndMissingFiles) {
  kernel_->toc = {{"ch1"}, {"ch1", "s1"}, {"ch1", "s2"}, {"gone", "", false}, {"ch2"}};
  kernel_->files["ch1"] = {10, {{"s1", 3}, {"s2", 7}}};
  kernel_->files["ch2"] = {5, {}};
  load();
  const auto chapters = kernel_->chapters();
  const auto outlines = kernel_->outlines();
  ASSERT_EQ(chapters.size(), 5u);
  ASSERT_EQ(outlines.size(), 2u);

  CountResult result;
  kernel_->getTotalPageCountWithCompletion(result.completion());
  ASSERT_TRUE(result.done.waitOnMain());
  ASSERT_TRUE(pf::MainLoop::main().settle());  // the layout cache is written after the completion
  EXPECT_TRUE(result.onMain);
  EXPECT_TRUE(result.finished);
  EXPECT_EQ(result.value, 15u);
  EXPECT_EQ(kernel_->totalPageNumber(), 15u);
  EXPECT_FALSE(kernel_->isComputePages());

  struct Expected {
    uint32_t startPageCount, pageIndex, pageCount, outlineIndex;
  };
  const Expected expected[] = {
      {0, 0, 10, 0}, {3, 3, 0, 0}, {7, 7, 0, 0}, {10, 0, 0, 0}, {10, 0, 5, 1}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(chapters[i]->startPageCount(), expected[i].startPageCount) << i;
    EXPECT_EQ(chapters[i]->pageIndex(), expected[i].pageIndex) << i;
    EXPECT_EQ(chapters[i]->pageCount(), expected[i].pageCount) << i;
    EXPECT_EQ(chapters[i]->outlineIndex(), expected[i].outlineIndex) << i;
  }
  EXPECT_EQ(kernel_->calls(), (std::vector<std::string>{"count ch1", "anchor s1", "anchor s2",
                                                        "count ch2", "layout ch1", "layout ch2"}));

  // The complete count left a cache for this book and style; the next count
  // takes every number from it.
  ASSERT_TRUE(cacheFileFor(kernel_->pageStyle()->description()));
  for (const auto& c : chapters)
    c->setStartPageCount(0), c->setPageIndex(0), c->setPageCount(0);
  kernel_->clearCalls();
  CountResult again;
  kernel_->getTotalPageCountWithCompletion(again.completion());
  ASSERT_TRUE(again.done.waitOnMain());
  EXPECT_TRUE(again.finished);
  EXPECT_EQ(again.value, 15u);
  EXPECT_TRUE(kernel_->calls().empty());
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(chapters[i]->startPageCount(), expected[i].startPageCount) << i;
    EXPECT_EQ(chapters[i]->pageIndex(), expected[i].pageIndex) << i;
  }
}

TEST_F(KernelCountTest, AChapterRequestArrivingMidCountGoesBeforeTheNextChapter) {
  fourFiles();
  Hold hold{"count b"};
  kernel_->onCall = std::ref(hold);
  load();
  CountResult whole;
  kernel_->getTotalPageCountWithCompletion(whole.completion());
  ASSERT_TRUE(hold.reached.waitOnMain());
  EXPECT_TRUE(kernel_->isComputePages());

  Signal chapterDone;
  bool chapterFinished = false;
  uint32_t chapterPages = 0;
  kernel_->getPageCountWithChapterNum_completion(3, [&](bool f, uint32_t n) {
    chapterFinished = f;
    chapterPages = n;
    chapterDone.set();
  });
  // The request is inside the gate, waiting for the mutex the count holds.
  ASSERT_TRUE(pf::MainLoop::main().runUntil(
      [] { return QVParserOperation::pendingChapterRequests() == 1; }, kernel_test::kBound));
  EXPECT_TRUE(QVParserOperation::isWaitting());
  hold.release.set();

  ASSERT_TRUE(chapterDone.waitOnMain());
  ASSERT_TRUE(whole.done.waitOnMain());
  EXPECT_TRUE(chapterFinished);
  EXPECT_EQ(chapterPages, 2u);
  EXPECT_TRUE(whole.finished);
  EXPECT_EQ(whole.value, 8u);
  EXPECT_FALSE(QVParserOperation::isWaitting());
  const auto calls = kernel_->calls();
  ASSERT_GE(calls.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 5),
            (std::vector<std::string>{"count a", "count b", "count d", "count c", "count d"}));
  // The layout cache is made after the completion, and `hold` sees its calls.
  ASSERT_TRUE(pf::MainLoop::main().settle());
}

TEST_F(KernelCountTest, TwoChapterRequestsBothGoBeforeTheCountResumes) {
  fourFiles();
  Hold hold{"count a"};
  kernel_->onCall = std::ref(hold);
  load();
  CountResult whole;
  kernel_->getTotalPageCountWithCompletion(whole.completion());
  ASSERT_TRUE(hold.reached.waitOnMain());

  std::atomic<int> chaptersDone{0};
  for (uint32_t outline : {2u, 3u}) {
    kernel_->getPageCountWithChapterNum_completion(outline, [&](bool f, uint32_t n) {
      EXPECT_TRUE(f);
      EXPECT_EQ(n, 2u);
      ++chaptersDone;
    });
  }
  ASSERT_TRUE(pf::MainLoop::main().runUntil(
      [] { return QVParserOperation::pendingChapterRequests() == 2; }, kernel_test::kBound));
  hold.release.set();
  ASSERT_TRUE(whole.done.waitOnMain());
  ASSERT_TRUE(pf::MainLoop::main().settle(kernel_test::kBound));
  EXPECT_EQ(chaptersDone, 2);
  EXPECT_TRUE(whole.finished);

  const auto calls = kernel_->calls();
  ASSERT_GE(calls.size(), 6u);
  EXPECT_EQ(calls[0], "count a");
  EXPECT_EQ((std::set<std::string>{calls[1], calls[2]}),
            (std::set<std::string>{"count c", "count d"}));
  EXPECT_EQ(std::vector<std::string>(calls.begin() + 3, calls.begin() + 6),
            (std::vector<std::string>{"count b", "count c", "count d"}));
}

TEST_F(KernelCountTest, CancelWhileQueuedNeverCallsBack) {
  fourFiles();
  load();
  const auto queue = QVParserOperation::taskQueue();
  queue->setSuspended(true);
  CountResult whole;
  kernel_->getTotalPageCountWithCompletion(whole.completion());
  bool chapterCalled = false;
  kernel_->getPageCountWithChapterNum_completion(1, [&](bool, uint32_t) { chapterCalled = true; });
  kernel_->cancel();
  queue->setSuspended(false);
  ASSERT_TRUE(pf::MainLoop::main().settle(kernel_test::kBound));
  EXPECT_FALSE(whole.done.isSet());
  EXPECT_FALSE(chapterCalled);
  EXPECT_TRUE(kernel_->calls().empty());
}

TEST_F(KernelCountTest, CancelWhileRunningReportsThePartialCountAndSavesNothing) {
  fourFiles();
  Hold hold{"count b"};
  kernel_->onCall = std::ref(hold);
  load();
  CountResult whole;
  kernel_->getTotalPageCountWithCompletion(whole.completion());
  ASSERT_TRUE(hold.reached.waitOnMain());
  kernel_->cancel();
  hold.release.set();
  ASSERT_TRUE(whole.done.waitOnMain());
  EXPECT_FALSE(whole.finished);
  EXPECT_EQ(whole.value, 4u);  // a and b, counted before the cancel was seen
  EXPECT_EQ(kernel_->totalPageNumber(), 4u);
  EXPECT_FALSE(kernel_->isComputePages());
  const auto chapters = kernel_->chapters();
  EXPECT_EQ(chapters[1]->startPageCount(), 2u);
  EXPECT_EQ(chapters[2]->pageCount(), 0u);
  EXPECT_EQ(kernel_->calls(), (std::vector<std::string>{"count a", "count b"}));
  EXPECT_FALSE(cacheFileFor(kernel_->pageStyle()->description()));
}

TEST_F(KernelCountTest, CancelWakesACountWaitingForAChapterRequest) {
  fourFiles();
  Hold holdA{"count a"};
  Hold holdD{"count d"};
  kernel_->onCall = [&](const std::string& call) {
    holdA(call);
    holdD(call);
  };
  load();
  CountResult whole;
  kernel_->getTotalPageCountWithCompletion(whole.completion());
  ASSERT_TRUE(holdA.reached.waitOnMain());
  Signal chapterDone;
  std::atomic<bool> chapterFinished{true};
  kernel_->getPageCountWithChapterNum_completion(3, [&](bool f, uint32_t) {
    chapterFinished = f;
    chapterDone.set();
  });
  ASSERT_TRUE(pf::MainLoop::main().runUntil(
      [] { return QVParserOperation::pendingChapterRequests() == 1; }, kernel_test::kBound));
  holdA.release.set();
  // The request now holds the kernel mutex and is stuck in the engine; the
  // count waits for it at the gate.
  ASSERT_TRUE(holdD.reached.waitOnMain());
  QVParserOperation::cancelAllTasks();
  // The count gives up at once, while the request is still inside.
  ASSERT_TRUE(whole.done.waitOnMain());
  EXPECT_FALSE(whole.finished);
  EXPECT_EQ(whole.value, 2u);
  EXPECT_FALSE(chapterDone.isSet());
  holdD.release.set();
  ASSERT_TRUE(chapterDone.waitOnMain());
  EXPECT_FALSE(chapterFinished);
}

// A count started during a quick page-style change runs while the cancelled
// count before it still winds down: the later count must keep the flag set
// and the total its own, whatever the earlier one does at its end.
TEST_F(KernelCountTest, ACountStartedWhileACancelledOneWindsDownOwnsTheFlagAndTheTotal) {
  fourFiles();
  Hold holdFirst{"count b"};
  Hold holdSecond{"count c"};  // only the second count gets that far
  kernel_->onCall = [&](const std::string& call) {
    holdFirst(call);
    holdSecond(call);
  };
  load();
  CountResult first;
  kernel_->getTotalPageCountWithCompletion(first.completion());
  ASSERT_TRUE(holdFirst.reached.waitOnMain());
  kernel_->cancel();
  CountResult second;
  kernel_->getTotalPageCountWithCompletion(second.completion());
  // The second count has started and waits for the first to let go.
  ASSERT_TRUE(pf::MainLoop::main().runUntil(
      [] {
        const auto ops = QVParserOperation::taskQueue()->operations();
        return std::count_if(ops.begin(), ops.end(),
                             [](const auto& op) { return op->isExecuting(); }) == 2;
      },
      kernel_test::kBound));
  EXPECT_TRUE(kernel_->isComputePages());
  holdFirst.release.set();

  ASSERT_TRUE(holdSecond.reached.waitOnMain());
  ASSERT_TRUE(first.done.waitOnMain());
  EXPECT_FALSE(first.finished);
  EXPECT_EQ(first.value, 4u);
  // The first count has ended; the second one is halfway.
  EXPECT_TRUE(kernel_->isComputePages());
  EXPECT_EQ(kernel_->totalPageNumber(), 0u);
  holdSecond.release.set();

  ASSERT_TRUE(second.done.waitOnMain());
  EXPECT_TRUE(second.finished);
  EXPECT_EQ(second.value, 8u);
  EXPECT_EQ(kernel_->totalPageNumber(), 8u);
  EXPECT_FALSE(kernel_->isComputePages());
  // The layout cache is made after the completion, and the holds see its calls.
  ASSERT_TRUE(pf::MainLoop::main().settle());
}

TEST_F(KernelCountTest, APageStyleChangeBeforeTheSaveKeepsTheOldLayoutOutOfTheNewStylesFile) {
  kernel_->toc = {{"a"}, {"b"}};
  kernel_->files["a"].pages = 2;
  kernel_->files["b"].pages = 2;
  Hold hold{"layout a"};
  kernel_->onCall = std::ref(hold);
  load();
  const auto style = kernel_->pageStyle();
  const std::string oldStyle = style->description();

  CountResult first;
  kernel_->getTotalPageCountWithCompletion(first.completion());
  // Every chapter is counted; the count is reading the engine's layouts to
  // build the cache when the reader changes the characters a line.
  ASSERT_TRUE(hold.reached.waitOnMain());
  style->setNumberOfCharsOneLine(22);
  const std::string newStyle = style->description();
  QVParserOperation::cancelAllTasks();  // what the page-style sync does first
  hold.release.set();
  kernel_->syncPageStyleSettingToKernel();
  ASSERT_TRUE(first.done.waitOnMain());
  EXPECT_FALSE(first.finished);
  EXPECT_FALSE(cacheFileFor(oldStyle));
  EXPECT_FALSE(cacheFileFor(newStyle));

  // The count the screen starts after the change files the new layout under
  // the new style.
  CountResult second;
  kernel_->getTotalPageCountWithCompletion(second.completion());
  ASSERT_TRUE(second.done.waitOnMain());
  ASSERT_TRUE(pf::MainLoop::main().settle());
  EXPECT_TRUE(second.finished);
  EXPECT_EQ(second.value, 8u);
  const auto path = cacheFileFor(newStyle);
  ASSERT_TRUE(path);
  const auto saved = QVBookLayoutCache::loadCacheAtPath(*path);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->getPageCountWithChapterNum(0), 4u);
  EXPECT_EQ(saved->getPageCountWithChapterNum(1), 4u);
  EXPECT_FALSE(cacheFileFor(oldStyle));
}

// The screen's total comes as soon as the last file is counted: the layout
// cache is built, held and written after the completion ran. A book closed
// right then (the kernel cancelled) still gets its file, from the layouts
// the count took; only the held cache is not put back.
TEST_F(KernelCountTest, TheTotalComesBeforeTheLayoutCacheIsBuiltWhichIsSavedEvenWhenTheBookCloses) {
  struct Case {
    const char* name;
    bool closeMeanwhile;
  };
  for (const Case c : {Case{"left open", false}, Case{"closed", true}}) {
    SCOPED_TRACE(c.name);
    kernel_ = std::make_shared<ScriptedKernel>();
    fourFiles();
    Hold hold{"record a"};
    kernel_->onCall = std::ref(hold);
    load();
    const std::string style = kernel_->pageStyle()->description();
    ASSERT_FALSE(cacheFileFor(style));

    CountResult result;
    kernel_->getTotalPageCountWithCompletion(result.completion());
    ASSERT_TRUE(hold.reached.waitOnMain());
    // The cache is being built: the screen has its total already.
    EXPECT_TRUE(result.done.isSet());
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.value, 8u);
    EXPECT_FALSE(kernel_->heldCache());
    EXPECT_FALSE(cacheFileFor(style));
    if (c.closeMeanwhile)
      kernel_->cancel();
    hold.release.set();
    ASSERT_TRUE(pf::MainLoop::main().settle());

    const auto path = cacheFileFor(style);
    ASSERT_TRUE(path);
    const auto saved = QVBookLayoutCache::loadCacheAtPath(*path);
    ASSERT_NE(saved, nullptr);
    EXPECT_TRUE(saved->matchesOutlines({{"a", 0, 0}, {"b", 0, 0}, {"c", 0, 0}, {"d", 0, 0}}));
    for (uint32_t k = 0; k < 4; ++k)
      EXPECT_EQ(saved->getPageCountWithChapterNum(k), 2u) << k;
    const auto held = kernel_->heldCache();
    if (c.closeMeanwhile) {
      EXPECT_EQ(held, nullptr);
    } else {
      ASSERT_NE(held, nullptr);
      EXPECT_EQ(held->getPageCountWithChapterNum(3), 2u);
    }
    ASSERT_TRUE(pf::FileManager::removeItem(*path));
  }
}

// The stored cache of the old style, read by a count the page-style change
// cancelled, must not come back after the change dropped it: the next count
// and every lookup would answer with the old layout.
TEST_F(KernelCountTest, ACancelledCountNeverPutsBackTheOldStylesCache) {
  fourFiles();
  load();
  kernel_->syncPageStyleSettingToKernel();
  CountResult first;
  kernel_->getTotalPageCountWithCompletion(first.completion());
  ASSERT_TRUE(first.done.waitOnMain());
  ASSERT_EQ(first.value, 8u);
  // The cache file is written after the screen has its total.
  ASSERT_TRUE(pf::MainLoop::main().settle());
  const auto style = kernel_->pageStyle();
  ASSERT_TRUE(cacheFileFor(style->description()));

  // A second count has read that cache and is matching it against the book
  // when the reader changes the characters a line.
  Hold hold{"name a"};
  kernel_->onCall = std::ref(hold);
  CountResult stale;
  kernel_->getTotalPageCountWithCompletion(stale.completion());
  ASSERT_TRUE(hold.reached.waitOnMain());
  style->setNumberOfCharsOneLine(22);
  kernel_->syncPageStyleSettingToKernel();
  hold.release.set();
  ASSERT_TRUE(stale.done.waitOnMain());
  EXPECT_FALSE(stale.finished);
  EXPECT_FALSE(kernel_->heldCache()) << "the old style's cache is held again";

  CountResult fresh;
  kernel_->getTotalPageCountWithCompletion(fresh.completion());
  ASSERT_TRUE(fresh.done.waitOnMain());
  EXPECT_TRUE(fresh.finished);
  EXPECT_EQ(fresh.value, 16u);
  EXPECT_EQ(kernel_->totalPageNumber(), 16u);
  // The new cache is held once it is built, after the completion.
  ASSERT_TRUE(pf::MainLoop::main().settle());
  const auto held = kernel_->heldCache();
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->getPageCountWithChapterNum(3), 4u);
}

// A screen changes the page style in place and syncs it after: a count that
// runs in between counts the engine's layouts, which are still the old
// style's, and files them under the old style's name.
TEST_F(KernelCountTest, ACountBeforeTheSyncFilesTheEnginesLayoutUnderItsOwnStyle) {
  fourFiles();
  load();
  kernel_->syncPageStyleSettingToKernel();
  const auto style = kernel_->pageStyle();
  const std::string oldStyle = style->description();
  style->setNumberOfCharsOneLine(22);
  const std::string newStyle = style->description();

  CountResult before;
  kernel_->getTotalPageCountWithCompletion(before.completion());
  ASSERT_TRUE(before.done.waitOnMain());
  ASSERT_TRUE(pf::MainLoop::main().settle());
  EXPECT_TRUE(before.finished);
  EXPECT_EQ(before.value, 8u);
  EXPECT_TRUE(cacheFileFor(oldStyle));
  EXPECT_FALSE(cacheFileFor(newStyle));

  kernel_->syncPageStyleSettingToKernel();
  CountResult after;
  kernel_->getTotalPageCountWithCompletion(after.completion());
  ASSERT_TRUE(after.done.waitOnMain());
  ASSERT_TRUE(pf::MainLoop::main().settle());
  EXPECT_EQ(after.value, 16u);
  const auto path = cacheFileFor(newStyle);
  ASSERT_TRUE(path);
  const auto saved = QVBookLayoutCache::loadCacheAtPath(*path);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->getPageCountWithChapterNum(0), 4u);
}

TEST_F(KernelCountTest, ACacheThatDoesNotMatchTheOutlinesIsDiscarded) {
  kernel_->toc = {{"OEBPS/a.xhtml"}, {"OEBPS/b.xhtml"}};
  kernel_->files["OEBPS/a.xhtml"].pages = 3;
  kernel_->files["OEBPS/b.xhtml"].pages = 4;
  load();
  // A file left by another version of the book's contents: one record only.
  auto stale = pf::make<QVHtmlLayoutCache>();
  stale->setHtmlFile("a.xhtml");
  stale->setPageInfos({QVPageInfo::pageInfoWithStartElementIndex_endElementIndex(0, 5)});
  ASSERT_TRUE(QVBookLayoutCache::bookLayoutCacheWithTotalPage_htmlLayoutCaches(1, {stale})
                  ->saveForBook_withPageStyle(book_, kernel_->pageStyle()));

  QVLogCapture log;
  CountResult result;
  kernel_->getTotalPageCountWithCompletion(result.completion());
  ASSERT_TRUE(result.done.waitOnMain());
  ASSERT_TRUE(pf::MainLoop::main().settle());
  EXPECT_TRUE(result.finished);
  EXPECT_EQ(result.value, 7u);
  EXPECT_TRUE(log.contains("does not match the outlines"));
  EXPECT_EQ(kernel_->calls().front(), "count OEBPS/a.xhtml");
  // Replaced by the cache of this count.
  const auto saved = QVBookLayoutCache::loadCacheForBook_withPageStyle(book_, kernel_->pageStyle());
  ASSERT_NE(saved, nullptr);
  EXPECT_TRUE(saved->matchesOutlines({{"a.xhtml", 0, 0}, {"b.xhtml", 0, 0}}));
}

// A book whose digest nothing has read yet is counted while the digest is
// read beside the count; once it is there the cache stored under it is taken
// for the entries left (its counts here told apart from the engine's, which
// for the same bytes they equal), and it is kept rather than rewritten.
TEST_F(KernelCountTest, ACountGoesOnWhileTheDigestIsReadAndThenTakesTheStoredCache) {
  book_ = writeFile("books/book.epub", std::string(1u << 20, 'b'));
  fourFiles();
  load();
  std::vector<pf::Ref<QVHtmlLayoutCache>> records;
  for (const char* f : {"a", "b", "c", "d"}) {
    auto record = pf::make<QVHtmlLayoutCache>();
    record->setHtmlFile(f);
    std::vector<pf::Ref<QVPageInfo>> pages;
    for (uint32_t k = 0; k < 5; ++k)
      pages.push_back(QVPageInfo::pageInfoWithStartElementIndex_endElementIndex(k * 10, k * 10 + 9));
    record->setPageInfos(std::move(pages));
    records.push_back(record);
  }
  ASSERT_TRUE(QVBookLayoutCache::bookLayoutCacheWithTotalPage_htmlLayoutCaches(20, records)
                  ->saveForBook_withPageStyle(book_, kernel_->pageStyle()));
  // The digest read for that name was of a file just written, which is not
  // remembered; once the file has settled, a digest read now is kept, and
  // the count reads one beside it.
  const auto settled = std::chrono::system_clock::now() + std::chrono::milliseconds(2100);
  while (std::chrono::system_clock::now() < settled)
    std::this_thread::sleep_until(settled);

  // The digest queue is held, so the digest the count starts is still
  // running when the count reaches its first entry, however the threads run.
  Signal digestsHeld;
  Signal digestsGo;
  QVBookLayoutCache::runOnDigestQueueForTesting([&] {
    digestsHeld.set();
    digestsGo.wait();
  });
  ASSERT_TRUE(digestsHeld.wait());
  Hold hold{"count a"};
  kernel_->onCall = std::ref(hold);
  CountResult result;
  kernel_->getTotalPageCountWithCompletion(result.completion());
  const bool counted = hold.reached.waitOnMain();
  digestsGo.set();
  ASSERT_TRUE(counted) << "the count waited for the digest";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (QVBookLayoutCache::digestRunning(book_) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  ASSERT_FALSE(QVBookLayoutCache::digestRunning(book_));
  hold.release.set();
  ASSERT_TRUE(result.done.waitOnMain());
  ASSERT_TRUE(pf::MainLoop::main().settle());

  EXPECT_TRUE(result.finished);
  EXPECT_EQ(result.value, 2u + 3 * 5u);
  const std::vector<std::string> calls = kernel_->calls();
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const std::string& c) { return c.rfind("count ", 0) == 0; }),
            1);
  const auto kept = QVBookLayoutCache::loadCacheForBook_withPageStyle(book_, kernel_->pageStyle());
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->getPageCountWithChapterNum(0), 5u);
  ASSERT_NE(kernel_->heldCache(), nullptr);
  EXPECT_EQ(kernel_->heldCache()->getPageCountWithChapterNum(3), 5u);
}

TEST_F(KernelCountTest, AFileTheEngineCannotPaginateCountsAsNoPages) {
  kernel_->toc = {{"a"}, {"bad"}, {"c"}};
  kernel_->files["a"].pages = 2;
  kernel_->files["bad"].pages = -1;
  kernel_->files["c"].pages = 3;
  load();
  CountResult whole;
  kernel_->getTotalPageCountWithCompletion(whole.completion());
  ASSERT_TRUE(whole.done.waitOnMain());
  EXPECT_TRUE(whole.finished);
  EXPECT_EQ(whole.value, 5u);
  EXPECT_EQ(kernel_->chapters()[2]->startPageCount(), 2u);
  // No layout for the bad file, so nothing is saved.
  EXPECT_FALSE(cacheFileFor(kernel_->pageStyle()->description()));

  Signal done;
  bool finished = true;
  uint32_t pages = 99;
  kernel_->getPageCountWithChapterNum_completion(1, [&](bool f, uint32_t n) {
    finished = f;
    pages = n;
    done.set();
  });
  ASSERT_TRUE(done.waitOnMain());
  EXPECT_FALSE(finished);
  EXPECT_EQ(pages, 0u);

  // An outline index beyond the list is refused, not counted.
  Signal beyond;
  kernel_->getPageCountWithChapterNum_completion(9, [&](bool f, uint32_t n) {
    finished = f;
    pages = n;
    beyond.set();
  });
  ASSERT_TRUE(beyond.waitOnMain());
  EXPECT_FALSE(finished);
  EXPECT_EQ(pages, 0u);
}

TEST_F(KernelCountTest, AChapterRequestSetsItsFileAndTheAnchorsAfterIt) {
  kernel_->toc = {{"ch1"}, {"ch1", "s1"}, {"ch2"}, {"ch2", "t1"}, {"ch2", "t2"}};
  kernel_->files["ch1"] = {10, {{"s1", 3}}};
  kernel_->files["ch2"] = {6, {{"t1", 2}, {"t2", 5}}};
  load();
  Signal done;
  kernel_->getPageCountWithChapterNum_completion(1, [&](bool f, uint32_t n) {
    EXPECT_TRUE(f);
    EXPECT_EQ(n, 6u);
    done.set();
  });
  ASSERT_TRUE(done.waitOnMain());
  const auto chapters = kernel_->chapters();
  EXPECT_EQ(chapters[2]->pageCount(), 6u);
  EXPECT_EQ(chapters[3]->pageIndex(), 2u);
  EXPECT_EQ(chapters[4]->pageIndex(), 5u);
  EXPECT_EQ(chapters[1]->pageIndex(), 0u);       // another file
  EXPECT_EQ(chapters[2]->startPageCount(), 0u);  // the whole-book numbering is left alone
}

// ---- Factory and base defaults ----

class RecordingKernel : public QVKernel {
 public:
  explicit RecordingKernel(DocumentKind kind) : kind_(kind) {}
  DocumentKind kind() const { return kind_; }
  std::string loadedPath;
  bool loadDocumentWithFilePath(const std::string& path) override {
    loadedPath = path;
    return path.find("broken") == std::string::npos;
  }

 private:
  DocumentKind kind_;
};

class KernelFactoryTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    for (auto kind :
         {QVKernel::DocumentKind::Epub, QVKernel::DocumentKind::Txt, QVKernel::DocumentKind::Pdf}) {
      QVKernel::registerKernelClass(kind,
                                    [kind] { return std::make_shared<RecordingKernel>(kind); });
    }
  }
  void TearDown() override {
    // The suites that follow in this program open real books.
    QVEpubKernel::registerWithKernelFactory();
    QVTxtKernel::registerWithKernelFactory();
    QVPdfKernel::registerWithKernelFactory();
    KernelTest::TearDown();
  }
};

TEST_F(KernelFactoryTest, PicksTheKernelByTheLowerCaseExtension) {
  using Kind = QVKernel::DocumentKind;
  writeFile("folder.txt/inside", "x");
  writeFile("unpacked/mimetype", "application/epub+zip");
  struct Case {
    std::string path;
    std::optional<Kind> kind;
    const char* log;
  };
  const std::vector<Case> cases = {
      {writeFile("Book.EPUB", "x"), Kind::Epub, nullptr},
      {writeFile("notes.txt", "x"), Kind::Txt, nullptr},
      {writeFile("paper.Pdf", "x"), Kind::Pdf, nullptr},
      {home() + "/unpacked", Kind::Epub, nullptr},
      {home() + "/folder.txt", Kind::Txt, nullptr},
      {writeFile("report.doc", "x"), std::nullopt, "暂时未支持该文件"},
      {writeFile("noextension", "x"), std::nullopt, "暂时未支持该文件"},
      {home() + "/missing.epub", std::nullopt, nullptr},
      {"", std::nullopt, "请输入路径!"},
  };
  for (const Case& c : cases) {
    QVLogCapture log;
    const auto kernel =
        std::dynamic_pointer_cast<RecordingKernel>(QVKernel::kernelByLoadingDocumentPath(c.path));
    if (c.kind) {
      ASSERT_NE(kernel, nullptr) << c.path;
      EXPECT_EQ(kernel->kind(), *c.kind) << c.path;
      EXPECT_EQ(kernel->loadedPath, c.path);
    } else {
      EXPECT_EQ(kernel, nullptr) << c.path;
    }
    if (c.log) {
      EXPECT_TRUE(log.contains(c.log)) << c.path;
    }
  }
}

// A pipe would block the kernel's open and a device never ends: such paths
// never reach a kernel, whatever their name says.
TEST_F(KernelFactoryTest, SpecialFilesNeverReachAKernel) {
  const std::string fifo = home() + "/pipe.epub";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string zero = home() + "/zero.txt";
  ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
  const std::string socketPath = home() + "/socket.pdf";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  for (const std::string& path : {fifo, zero, socketPath}) {
    QVLogCapture log;
    EXPECT_EQ(QVKernel::kernelByLoadingDocumentPath(path), nullptr) << path;
    EXPECT_TRUE(log.contains("not a regular file")) << path;
  }
  ::close(fd);
}

TEST_F(KernelFactoryTest, AFailedLoadStillGivesTheKernelAndAMissingMakerGivesNone) {
  const auto kernel = QVKernel::kernelByLoadingDocumentPath(writeFile("broken.epub", "x"));
  ASSERT_NE(kernel, nullptr);
  EXPECT_TRUE(kernel->outlines().empty());

  QVKernel::registerKernelClass(QVKernel::DocumentKind::Pdf, nullptr);
  // The built-in kernels installed on first use leave a removed kind alone.
  QVKernel::registerKernelClassUnlessSet(QVKernel::DocumentKind::Pdf,
                                         QVKernel::makeKernel<QVPdfKernel>);
  QVLogCapture log;
  EXPECT_EQ(QVKernel::kernelByLoadingDocumentPath(writeFile("a.pdf", "x")), nullptr);
  EXPECT_TRUE(log.contains("暂时未支持该文件"));
}

TEST_F(KernelTest, ClassSettingsAreSharedAndTheDefaultStyleIsMadeOnce) {
  const auto style = QVKernel::defaulPpageStyle();
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(QVKernel::defaulPpageStyle(), style);
  auto mine = pf::make<QVPageStyle>();
  QVKernel::setDefaultPageStyle(mine);
  EXPECT_EQ(QVKernel::defaulPpageStyle(), mine);

  QVKernel::setCSSFilePath("/styles/style.css");
  EXPECT_EQ(QVKernel::cssFilePath(), "/styles/style.css");
  QVKernel::setCSSFilePath("");
}

TEST_F(KernelTest, TheBaseKernelAnswersHarmlessly) {
  auto kernel = pf::make<QVKernel>();
  EXPECT_FALSE(kernel->loadDocumentWithFilePath(writeFile("a.epub", "x")));
  EXPECT_EQ(kernel->outlinesOfDocument(), std::nullopt);
  EXPECT_TRUE(kernel->outlines().empty());
  EXPECT_TRUE(kernel->chapters().empty());
  EXPECT_EQ(kernel->imageOfPageNumber_inChapterNumber(0, 0), nullptr);
  EXPECT_EQ(kernel->imageOfPageNumber(0), nullptr);
  EXPECT_EQ(kernel->pageCountInChapterNumber(0), 0x7FFFFFFFu);
  int32_t start = 5, end = 6;
  EXPECT_FALSE(
      kernel->getPageStartIndex_endIndex_withPageNumber_inOutline(&start, &end, 0, nullptr));
  EXPECT_EQ(kernel->getPageIndexByElementIndex_inOutline(3, nullptr), -1);
  EXPECT_EQ(kernel->getPageIndexByAnchor_inOutline("s1", nullptr), -1);
  auto page = std::make_shared<QVPlainPage>();
  EXPECT_EQ(kernel->getContentByPage(page), "");
  EXPECT_EQ(kernel->selectContentOnPage_startPoint_endPoint_error(page, {}, {}, nullptr),
            std::nullopt);
  EXPECT_EQ(kernel->selectedRectsOnPage_startPoint_endPoint_error(page, {}, {}, nullptr),
            std::nullopt);
  EXPECT_EQ(kernel->screenBounds(), pf::makeRect(0, 0, 320, 568));

  bool called = false;
  kernel->getTotalPageCountWithCompletion([&](bool, uint32_t) { called = true; });
  kernel->getPageCountWithChapterNum_completion(0, [&](bool, uint32_t) { called = true; });
  ASSERT_TRUE(pf::MainLoop::main().settle(kernel_test::kBound));
  EXPECT_FALSE(called);
}

}  // namespace
