#include "kernel/qv_txt_kernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "foundation/qv_file_md5.h"
#include "foundation/qv_sandbox.h"
#include "base/log/log.h"
#include "engine/formats/chapter.h"
#include "engine/interface/engine_interface.h"
#include "kernel/kernel_test_support.h"
#include "kernel/qv_book_layout_cache.h"
#include "kernel/qv_page_model.h"
#include "kernel/qv_txt_chapter_cache_manager.h"
#include "kernel/typeset_test_books.h"
#include "platform/core/data.h"
#include "platform/core/path.h"
#include "platform/runtime/main_loop.h"
#include "platform/system/file_manager.h"

namespace {

using kernel_test::KernelTest;
using kernel_test::Signal;

const char* const kNumerals[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};

// "第" + a number in Chinese numerals below 100 + "章".
std::string chapterTitle(int n) {
  std::string numeral;
  if (n >= 10) {
    if (n >= 20)
      numeral += kNumerals[n / 10 - 1];
    numeral += "十";
    if (n % 10 != 0)
      numeral += kNumerals[n % 10 - 1];
  } else {
    numeral = kNumerals[n - 1];
  }
  return "第" + numeral + "章";
}

// A UTF-8 book of `chapters` chapters of `lines` lines each.
std::string txtBook(int chapters, int lines, const std::string& suffix = "") {
  std::string text;
  for (int c = 1; c <= chapters; ++c) {
    text += chapterTitle(c) + suffix + "\n";
    for (int l = 0; l < lines; ++l)
      text += "　　第" + std::to_string(l) + "行。子曰：学而时习之，不亦说乎？有朋自远方来，不亦乐乎？\n";
  }
  return text;
}

qv_shared_ptr<CChapter> chapter(const std::u16string& title, int32_t start, int32_t end) {
  auto* c = new CChapter();
  c->setTitle(reinterpret_cast<const unsigned short*>(title.data()),
              static_cast<int32_t>(title.size()));
  c->setStartByte(start);
  c->setEndByte(end);
  return qv_shared_ptr<CChapter>(c);
}

struct CountResult {
  Signal done;
  std::atomic<bool> finished{false};
  std::atomic<uint32_t> total{0};

  QVKernel::TotalPageCountCompletion completion() {
    return [this](bool f, uint32_t t) {
      finished = f;
      total = t;
      done.set();
    };
  }
};

// A TXT kernel that counts how often it runs the engine's chapter detection.
class CountingTxtKernel : public QVTxtKernel {
 public:
  using QVTxtKernel::paramsForOutline;
  int detections() const { return detections_.load(); }
  std::optional<QVOutlineList> outlinesOfDocument() override {
    ++detections_;
    return QVTxtKernel::outlinesOfDocument();
  }

 private:
  std::atomic<int> detections_{0};
};

// A TXT kernel whose chapter detection waits, once inside, to be released.
class HeldTxtKernel : public CountingTxtKernel {
 public:
  Signal entered;
  Signal release;
  std::optional<QVOutlineList> outlinesOfDocument() override {
    entered.set();
    EXPECT_TRUE(release.wait());
    return CountingTxtKernel::outlinesOfDocument();
  }
};

class TxtKernelTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    QVTxtKernel::registerWithKernelFactory();
    style_ = kernel_test::installSmallPageStyle();
    ASSERT_NE(style_, nullptr) << "no Chinese face installed";
  }

  static pf::Ref<QVTxtKernel> open(const std::string& book) {
    return pf::cast<QVTxtKernel>(QVKernel::kernelByLoadingDocumentPath(book));
  }

  // A whole-book count, and the layout cache it writes after its completion.
  static void count(const pf::Ref<QVKernel>& kernel, CountResult* result) {
    kernel->getTotalPageCountWithCompletion(result->completion());
    EXPECT_TRUE(result->done.waitOnMain());
    EXPECT_TRUE(pf::MainLoop::main().settle());
  }

  pf::Ref<QVPageStyle> style_;
};

TEST(TxtKernelLists, TitlesInARowAreToldApartAndUntitledChaptersListNoChapter) {
  const std::vector<qv_shared_ptr<CChapter>> engine = {
      chapter(u"A", 0, 9), chapter(u"A", 10, 19), chapter(u"A", 20, 29), chapter(u"", 30, 39),
      chapter(u"B", 40, 49)};
  const QVOutlineList outlines = QVTxtKernel::outlinesOfEngineChapters(engine);
  ASSERT_EQ(outlines.size(), 5u);
  const char* const texts[] = {"A", "A(1)", "A", "", "B"};
  for (uint32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(outlines[i]->text(), texts[i]) << i;
    EXPECT_EQ(outlines[i]->outlineIndex(), i);
    EXPECT_EQ(outlines[i]->orderIndex(), i);
    EXPECT_EQ(outlines[i]->startByte(), i * 10);
    EXPECT_EQ(outlines[i]->endByte(), i * 10 + 9);
    EXPECT_EQ(outlines[i]->level(), 0u);
    EXPECT_EQ(outlines[i]->parentIndex(), 0u);
    EXPECT_TRUE(outlines[i]->isExist());
  }
  const QVOutlineList chapters = QVTxtKernel::chaptersOfOutlines(outlines);
  ASSERT_EQ(chapters.size(), 4u);
  const char* const titled[] = {"A", "A(1)", "A", "B"};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(chapters[i]->text(), titled[i]);
    EXPECT_EQ(chapters[i]->chapterIndex(), i);
  }
  EXPECT_EQ(outlines[3]->chapterIndex(), 0u);
}

TEST(TxtKernelLists, EveryLayoutReKindHasItsText) {
  const std::pair<int32_t, const char*> cases[] = {
      {-1, "文件解析成功!"}, {-2, "解析错误!"}, {-3, "解码错误!"},
      {-4, "文件读取错误!"}, {-5, "文件错误!"}, {7, "未知 LayoutReKind 类型值!"}};
  for (const auto& [kind, text] : cases)
    EXPECT_EQ(QVTxtKernel::_errorMessageByLayoutReKind(kind), text) << kind;
}

TEST_F(TxtKernelTest, ChaptersAreCountedAndTheLayoutIsStoredAndReused) {
  const std::string book = writeFile("books/book.txt", txtBook(3, 12));
  const auto kernel = open(book);
  ASSERT_NE(kernel, nullptr);
  const QVOutlineList outlines = kernel->outlines();
  ASSERT_EQ(outlines.size(), 3u);
  EXPECT_EQ(kernel->chapters().size(), 3u);
  EXPECT_EQ(outlines[1]->text(), "第二章");
  EXPECT_EQ(outlines[0]->startByte(), 0u);
  EXPECT_EQ(outlines[1]->startByte(), outlines[0]->endByte() + 1);

  CountResult result;
  count(kernel, &result);
  EXPECT_TRUE(result.finished);
  uint32_t sum = 0;
  for (const auto& entry : outlines) {
    EXPECT_EQ(entry->startPageCount(), sum);
    EXPECT_GT(entry->pageCount(), 1u);
    sum += entry->pageCount();
  }
  EXPECT_EQ(result.total, sum);
  const auto stored = QVBookLayoutCache::loadCacheForBook_withPageStyle(book, style_);
  ASSERT_NE(stored, nullptr);
  ASSERT_EQ(stored->htmlLayoutCaches().size(), 3u);
  EXPECT_EQ(stored->htmlLayoutCaches()[2]->htmlFile(), "book.txt");
  EXPECT_EQ(stored->htmlLayoutCaches()[2]->startByte(), outlines[2]->startByte());

  // Elements of the second page of chapter 2 are found on that page.
  int32_t first = -1, last = -1;
  ASSERT_TRUE(
      kernel->getPageStartIndex_endIndex_withPageNumber_inOutline(&first, &last, 1, outlines[1]));
  EXPECT_EQ(kernel->getPageIndexByElementIndex_inOutline(last, outlines[1]), 1);
  EXPECT_EQ(kernel->getPageIndexByAnchor_inOutline("s1", outlines[1]), -1);

  // A second kernel for the book takes the same numbers from the stored file.
  const auto again = open(book);
  ASSERT_NE(again, nullptr);
  CountResult second;
  count(again, &second);
  EXPECT_TRUE(second.finished);
  EXPECT_EQ(second.total, sum);

  // The counted list stored as a chapter list carries its entries without
  // their page figures, and the entries themselves keep theirs.
  const auto listFile = QVTxtChapterCacheManager::cachePathForFile(book);
  ASSERT_TRUE(listFile);
  QVTxtChapterCacheManager::cacheChapterListInBackground(outlines, *listFile);
  ASSERT_TRUE(pf::MainLoop::main().settle());
  const auto storedList = QVTxtChapterCacheManager::cachedChapterListForFile(book);
  ASSERT_TRUE(storedList);
  ASSERT_EQ(storedList->size(), outlines.size());
  for (size_t i = 0; i < outlines.size(); ++i) {
    const QVOutline& kept = *(*storedList)[i];
    EXPECT_EQ(kept.text(), outlines[i]->text()) << i;
    EXPECT_EQ(kept.startByte(), outlines[i]->startByte()) << i;
    EXPECT_EQ(kept.endByte(), outlines[i]->endByte()) << i;
    EXPECT_EQ(kept.outlineIndex(), i);
    EXPECT_EQ(kept.pageCount(), 0u) << i;
    EXPECT_EQ(kept.startPageCount(), 0u) << i;
    EXPECT_GT(outlines[i]->pageCount(), 1u) << i;
  }
  EXPECT_EQ(outlines[2]->startPageCount(), outlines[0]->pageCount() + outlines[1]->pageCount());
}

TEST_F(TxtKernelTest, ABookWithMoreChaptersThanTheEngineKeepsStillGetsItsLayoutCache) {
  const std::string book = writeFile("books/many.txt", txtBook(60, 2));
  const auto kernel = open(book);
  ASSERT_NE(kernel, nullptr);
  ASSERT_EQ(kernel->outlines().size(), 60u);
  CountResult result;
  count(kernel, &result);
  EXPECT_TRUE(result.finished);
  const auto stored = QVBookLayoutCache::loadCacheForBook_withPageStyle(book, style_);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->htmlLayoutCaches().size(), 60u);
  EXPECT_EQ(stored->getTotalPageCount(), result.total);
}

TEST_F(TxtKernelTest, SelectingUpwardsReturnsTheText) {
  const std::string book = writeFile("books/select.txt", txtBook(1, 10));
  const auto kernel = open(book);
  ASSERT_NE(kernel, nullptr);
  const auto outline = kernel->outlines().at(0);
  auto page = pf::make<QVPlainPage>();
  page->setOutline(outline);
  page->setPageNumber(0);
  int32_t first = -1, last = -1;
  ASSERT_TRUE(
      kernel->getPageStartIndex_endIndex_withPageNumber_inOutline(&first, &last, 0, outline));
  const auto lines =
      kernel->selectedRectsOnPage_startIndex_endIndex_error(page, first + 6, first + 30, nullptr);
  ASSERT_TRUE(lines);
  ASSERT_GE(lines->size(), 2u);
  const pf::Rect& a = lines->front();
  const pf::Rect& b = lines->back();
  const pf::Point top{a.origin.x + 2, a.origin.y + a.size.height / 2};
  const pf::Point bottom{b.origin.x + b.size.width - 2, b.origin.y + b.size.height / 2};

  const auto down = kernel->selectContentOnPage_startPoint_endPoint_error(page, top, bottom, nullptr);
  const auto up = kernel->selectContentOnPage_startPoint_endPoint_error(page, bottom, top, nullptr);
  ASSERT_TRUE(down && up);
  EXPECT_FALSE(down->empty());
  EXPECT_EQ(*up, *down);

  // Nothing to select (no such page) gives an empty list of rectangles here,
  // and a range off the page no rectangles at all.
  const auto none = kernel->selectedRectsOnPage_inOutline_startPoint_endPoint_error(
      999, outline, top, bottom, nullptr);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(kernel->selectedRectsOnPage_startIndex_endIndex_error(page, last + 100, last + 200,
                                                                  nullptr),
            std::nullopt);
}

TEST_F(TxtKernelTest, ReopeningInstallsTheStoredChapterListWithoutDetectingAgain) {
  const std::string book = writeFile("books/list.txt", txtBook(4, 3));
  auto open = [&book] {
    auto kernel = pf::make<CountingTxtKernel>();
    kernel->loadDocumentWithFilePath(book);
    return kernel;
  };
  const auto first = open();
  const QVOutlineList detected = first->outlinesUsingChapterListCache();
  ASSERT_EQ(detected.size(), 4u);
  EXPECT_EQ(first->detections(), 1);
  // The list is stored as it was found, off the caller's path: a count that
  // sets the entries' pages meanwhile changes nothing in the stored file.
  for (const auto& entry : detected)
    entry->setPageCount(7);
  ASSERT_TRUE(pf::MainLoop::main().settle());
  EXPECT_EQ(detected[3]->pageCount(), 7u);
  const auto stored = QVTxtChapterCacheManager::cachePathForFile(book);
  ASSERT_TRUE(stored);
  EXPECT_TRUE(pf::FileManager::fileExists(*stored));
  EXPECT_EQ(pf::path::lastComponent(*stored), QVFileMD5HexString(book).value());

  const auto second = open();
  const QVOutlineList installed = second->outlinesUsingChapterListCache();
  EXPECT_EQ(second->detections(), 0);
  ASSERT_EQ(installed.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(installed[i]->text(), detected[i]->text());
    EXPECT_EQ(installed[i]->startByte(), detected[i]->startByte());
    EXPECT_EQ(installed[i]->endByte(), detected[i]->endByte());
    EXPECT_EQ(installed[i]->pageCount(), 0u);
  }
  EXPECT_EQ(second->chapters().size(), 4u);
  // The installed entries name their chapters for the engine.
  int32_t start = -1, end = -1;
  EXPECT_TRUE(second->getPageStartIndex_endIndex_withPageNumber_inOutline(&start, &end, 0,
                                                                          installed[3]));
  EXPECT_EQ(second->getContentByPage([&] {
    auto page = pf::make<QVPlainPage>();
    page->setOutline(installed[3]);
    page->setStartElementIndex(start);
    page->setEndElementIndex(start + 2);
    return page;
  }()), "第四章");

  // A missing file, or one that does not decode, means detecting again.
  for (const char* damage : {"", "remove"}) {
    if (std::string(damage) == "remove") {
      QVTxtChapterCacheManager::removeCachedChapterListForFile(book);
    } else {
      ASSERT_TRUE(pf::Data::fromString("not an archive").writeToFile(*stored));
    }
    const auto again = open();
    EXPECT_EQ(again->outlinesUsingChapterListCache().size(), 4u) << damage;
    EXPECT_EQ(again->detections(), 1) << damage;
    ASSERT_TRUE(pf::MainLoop::main().settle());
    EXPECT_TRUE(QVTxtChapterCacheManager::cachedChapterListForFile(book)) << damage;
  }
}

// With no list stored at all a look-up cannot succeed, so a first open does
// not wait for the book's digest; any file in the folder means there may be.
// A first opening reads the whole file for the chapter list; the first
// chapter, found from the start of the file alone, is laid out for reading
// meanwhile, so the first page finds it done. Text before the first title
// makes the first entry a chapter of its own.
TEST_F(TxtKernelTest, AFirstOpeningLaysTheFirstChapterOutWhileTheListIsRead) {
  for (const std::string& start : {std::string(), std::string("序\n他走了。\n")}) {
    const std::string book = writeFile("books/ahead" + std::to_string(start.size()) + ".txt",
                                       start + txtBook(3, 30));
    auto kernel = pf::make<CountingTxtKernel>();
    kernel->loadDocumentWithFilePath(book);
    const QVOutlineList outlines = kernel->outlinesUsingChapterListCache();
    ASSERT_EQ(outlines.size(), start.empty() ? 3u : 4u);
    ASSERT_TRUE(pf::MainLoop::main().settle());
    CTxtInterface* engine = CTxtInterface::instance();
    const CEBookParams first = kernel->paramsForOutline(*outlines[0]);
    EXPECT_EQ(engine->hasReader(&first), 1) << start.size();
    // Only the first: the rest waits for the pages asked for.
    const CEBookParams second = kernel->paramsForOutline(*outlines[1]);
    EXPECT_EQ(engine->hasReader(&second), 0) << start.size();
    kernel->unloadDocument();
  }
}

// The reading screen draws a book's first page from the start of the file
// alone, before the whole file is read for the list; the list then holds
// that very entry, found or stored, so the page keeps its entry. An entry
// that no longer agrees with the list (the file changed meanwhile) is not
// taken.
TEST_F(TxtKernelTest, TheFirstEntryIsDrawnBeforeTheListAndTheListKeepsIt) {
  const std::string text = "序\n他走了。\n" + txtBook(3, 30);
  const std::string book = writeFile("books/first.txt", text);
  auto load = [&book] {
    auto kernel = pf::make<CountingTxtKernel>();
    kernel->loadDocumentWithFilePath(book);
    return kernel;
  };
  const auto kernel = load();
  const pf::Ref<QVOutline> first = kernel->openFirstEntry();
  ASSERT_TRUE(first);
  EXPECT_EQ(kernel->openFirstEntry(), first);
  EXPECT_NE(kernel->imageOfPage_inOutline(0, first), nullptr);
  int32_t start = -1, end = -1;
  EXPECT_TRUE(kernel->getPageStartIndex_endIndex_withPageNumber_inOutline(&start, &end, 0, first));
  EXPECT_EQ(start, 0);
  // Nothing asked for the list on the way.
  EXPECT_FALSE(kernel->outlinesBuilt());
  EXPECT_EQ(kernel->detections(), 0);
  const QVOutlineList detected = kernel->outlinesUsingChapterListCache();
  ASSERT_EQ(detected.size(), 4u);
  EXPECT_EQ(detected[0], first);
  EXPECT_EQ(detected[0]->endByte() + 1, detected[1]->startByte());
  ASSERT_TRUE(pf::MainLoop::main().settle());

  // Reopened, the stored list takes the new kernel's first entry.
  const auto again = load();
  const pf::Ref<QVOutline> firstAgain = again->openFirstEntry();
  const QVOutlineList installed = again->outlinesUsingChapterListCache();
  EXPECT_EQ(again->detections(), 0);
  ASSERT_EQ(installed.size(), 4u);
  EXPECT_EQ(installed[0], firstAgain);

  // The file gained a chapter at its start after its first entry was found.
  const auto changed = load();
  const pf::Ref<QVOutline> stale = changed->openFirstEntry();
  writeFile("books/first.txt", "第零章\n他来了。\n" + text);
  const QVOutlineList found = changed->outlinesUsingChapterListCache();
  ASSERT_EQ(found.size(), 4u);
  EXPECT_NE(found[0], stale);
  EXPECT_EQ(found[0]->text(), "第零章");
  ASSERT_TRUE(pf::MainLoop::main().settle());
}

// A TXT book's list is a read of the whole file: asked for by a page's count
// while the screen's thread reads it, it waits for that read instead of
// reading the file a second time.
TEST_F(TxtKernelTest, TheListIsReadOnceWhenAskedForFromTwoThreadsAtOnce) {
  const std::string book = writeFile("books/twice.txt", txtBook(3, 5));
  auto kernel = pf::make<HeldTxtKernel>();
  kernel->loadDocumentWithFilePath(book);
  QVOutlineList a, b;
  std::thread first([&] { a = kernel->outlines(); });
  ASSERT_TRUE(kernel->entered.wait());
  std::thread second([&] { b = kernel->outlines(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  kernel->release.set();
  first.join();
  second.join();
  EXPECT_EQ(kernel->detections(), 1);
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a, b);
}

// A stored list installed while the file is read answers a caller waiting
// for the read at once, and the read's own list does not replace it.
TEST_F(TxtKernelTest, AListInstalledWhileOneIsReadAnswersThoseWaiting) {
  const std::string book = writeFile("books/installed.txt", txtBook(3, 5));
  auto kernel = pf::make<HeldTxtKernel>();
  kernel->loadDocumentWithFilePath(book);
  std::thread reading([&] { kernel->outlines(); });
  ASSERT_TRUE(kernel->entered.wait());
  auto waiting = std::async(std::launch::async, [&] { return kernel->outlines(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // inside its wait, mostly
  const QVOutlineList stored = QVTxtKernel::outlinesOfEngineChapters({chapter(u"第一章", 0, 99)});
  kernel->setOutlines(stored);
  EXPECT_EQ(waiting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  kernel->release.set();
  reading.join();
  EXPECT_EQ(waiting.get(), stored);
  EXPECT_EQ(kernel->outlines(), stored);
}

TEST_F(TxtKernelTest, AListMayBeStoredOnlyOnceTheFolderHoldsAFile) {
  EXPECT_FALSE(QVTxtChapterCacheManager::holdsAnyList());
  const auto folder = QVTxtChapterCacheManager::cachesFolder();
  ASSERT_TRUE(folder);
  EXPECT_FALSE(QVTxtChapterCacheManager::holdsAnyList());  // made, still empty
  const std::string book = writeFile("books/any.txt", txtBook(3, 2));
  auto kernel = pf::make<CountingTxtKernel>();
  kernel->loadDocumentWithFilePath(book);
  ASSERT_EQ(kernel->outlinesUsingChapterListCache().size(), 3u);
  ASSERT_TRUE(pf::MainLoop::main().settle());
  EXPECT_TRUE(QVTxtChapterCacheManager::holdsAnyList());
}

TEST_F(TxtKernelTest, ABigBookIsDetectedWithoutWaitingForItsDigestAndItsListIsStored) {
  // Big enough that the look-up would wait for a digest of the whole file.
  std::string text = txtBook(2, 1000);
  const std::string body = txtBook(1, 1000).substr(chapterTitle(1).size() + 1);
  while (static_cast<int64_t>(text.size()) < QVTxtKernel::kDigestFirstBytes)
    text += body;
  const std::string book = writeFile("books/big.txt", text);
  auto open = [&book] {
    auto kernel = pf::make<CountingTxtKernel>();
    kernel->loadDocumentWithFilePath(book);
    return kernel;
  };
  const auto first = open();
  const QVOutlineList detected = first->outlinesUsingChapterListCache();
  EXPECT_EQ(first->detections(), 1);
  ASSERT_GT(detected.size(), 2u);  // the second chapter cut into parts
  ASSERT_TRUE(pf::MainLoop::main().settle());
  const auto stored = QVTxtChapterCacheManager::cachedChapterListForFile(book);
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->size(), detected.size());
  EXPECT_EQ(stored->back()->endByte(), detected.back()->endByte());

  // Detected again while the digest is not known (a book just written is
  // never remembered), the stored list is left as it was. The book is written
  // again first: on a slow machine the first digest may have been read long
  // enough after the first write to be remembered.
  const std::string cacheFile = *QVTxtChapterCacheManager::cachePathForFile(book);
  ASSERT_TRUE(pf::Data::fromString("kept").writeToFile(cacheFile));
  ASSERT_EQ(writeFile("books/big.txt", text), book);
  const auto second = open();
  EXPECT_EQ(second->outlinesUsingChapterListCache().size(), detected.size());
  EXPECT_EQ(second->detections(), 1);
  ASSERT_TRUE(pf::MainLoop::main().settle());
  EXPECT_EQ(pf::Data::contentsOfFile(cacheFile)->length(), 4u);
}

TEST_F(TxtKernelTest, BooksWithoutADigestShareNoChapterListFile) {
  const std::string missing = home() + "/books/missing.txt";
  const QVOutlineList list = QVTxtKernel::outlinesOfEngineChapters({chapter(u"A", 0, 9)});
  EXPECT_EQ(QVTxtChapterCacheManager::cachePathForFile(missing), std::nullopt);
  EXPECT_FALSE(QVTxtChapterCacheManager::cacheChapterList_forFile(list, missing));
  EXPECT_EQ(QVTxtChapterCacheManager::cachedChapterListForFile(missing), std::nullopt);
  const auto folder = QVTxtChapterCacheManager::cachesFolder();
  ASSERT_TRUE(folder);
  EXPECT_EQ(*folder, QVSandbox::cachePath() + "/TxtChapterListCache");
  EXPECT_EQ(pf::FileManager::contentsOfDirectory(*folder).value_or(std::vector<std::string>{"?"}),
            std::vector<std::string>{});
}

TEST_F(TxtKernelTest, TheTotalOfAnInstalledListIsReadOnceAfterALoad) {
  const std::string book = writeFile("books/total.txt", txtBook(3, 2));
  auto kernel = pf::make<QVTxtKernel>();
  kernel->loadDocumentWithFilePath(book);
  QVOutlineList list = QVTxtKernel::outlinesOfEngineChapters(
      {chapter(u"A", 0, 9), chapter(u"B", 10, 19), chapter(u"C", 20, 29)});
  const uint32_t pages[] = {3, 5, 2};
  for (size_t i = 0; i < 3; ++i)
    list[i]->setPageCount(pages[i]);
  kernel->setOutlines(list);
  EXPECT_EQ(kernel->totalPageNumber(), 10u);
  list[0]->setPageCount(100);
  EXPECT_EQ(kernel->totalPageNumber(), 10u);
}

TEST_F(TxtKernelTest, LoadingTheSamePathAgainKeepsTheKernelAsItIs) {
  const std::string book = writeFile("books/same.txt", txtBook(2, 2));
  const std::string other = writeFile("books/other.txt", txtBook(3, 2));
  const auto kernel = open(book);
  ASSERT_NE(kernel, nullptr);
  const QVOutlineList before = kernel->outlines();
  ASSERT_EQ(before.size(), 2u);
  EXPECT_TRUE(kernel->loadDocumentWithFilePath(book));
  EXPECT_EQ(kernel->outlines()[0], before[0]);
  EXPECT_TRUE(kernel->loadDocumentWithFilePath(other));
  EXPECT_EQ(kernel->outlines().size(), 3u);
}

TEST_F(TxtKernelTest, AFileTheEngineCannotReadHasNoOutlinesAndNoPages) {
  const std::string book = writeFile("books/picture.txt", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  QVLogCapture log;
  const auto kernel = open(book);
  ASSERT_NE(kernel, nullptr);
  EXPECT_TRUE(kernel->outlines().empty());
  EXPECT_TRUE(kernel->chapters().empty());
  EXPECT_TRUE(log.contains("错误!"));
  EXPECT_EQ(kernel->imageOfPageNumber_inChapterNumber(0, 0), nullptr);
  CountResult result;
  count(kernel, &result);
  EXPECT_EQ(result.total, 0u);
  EXPECT_EQ(kernel->totalPageNumber(), 0u);
}

}  // namespace
