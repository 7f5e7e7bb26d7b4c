// The book cache: recency and eviction, stale readers, paginations, shared
// style sheets, TXT books end to end, cancellation, and threads.
#include "engine/formats/book_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <latch>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/document/base_label.h"
#include "engine/document/css_style.h"
#include "engine/document/elements.h"
#include "engine/document/page_model.h"
#include "engine/document/page_style.h"
#include "engine/document/reader_layout.h"
#include "engine/formats/css_parse.h"
#include "engine/formats/txt_book_reader.h"
#include "engine/formats/txt_test_fixtures.h"
#include "engine/interface/application.h"
#include "engine/layout/fixed_metrics_render.h"

namespace {

using txt_test::encodeAs;
using txt_test::ScratchDir;

class PageStyleGuard {
 public:
  PageStyleGuard() : style_(*Application::instance()->pageStyle()) {
    width_ = style_.pageWidth();
    height_ = style_.pageHeight();
    chars_ = style_.charsPerLine();
  }
  ~PageStyleGuard() {
    style_.setPageWidth(width_);
    style_.setPageHeight(height_);
    style_.setCharsPerLine(chars_);
    style_.fontSize();
  }
  PageStyle& style() { return style_; }

 private:
  PageStyle& style_;
  int32_t width_, height_, chars_;
};

CEBookParams textParams(const std::string& key, const std::string& text) {
  CEBookParams params("", EBookTypeString);
  appendUtf8AsUtf16(text, params.text);
  params.key = key;
  return params;
}

CEBookParams txtParams(const std::string& path, int32_t first, int32_t last) {
  CEBookParams params(path.c_str(), EBookTypeTxt);
  params.startByte = first;
  params.endByte = last;
  params.ComputeKey();
  return params;
}

TEST(CacheStrategyLRUTest, KeepsRecencyAndEvictsTheOldest) {
  CacheStrategyLRU<std::string> lru(3);
  EXPECT_EQ(lru.Put("a"), "");
  EXPECT_EQ(lru.Put("b"), "");
  EXPECT_EQ(lru.Put("c"), "");
  EXPECT_EQ(lru.keys(), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(lru.Put("a"), "");  // used again: to the front, nothing evicted
  EXPECT_EQ(lru.keys(), (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_EQ(lru.Put("d"), "b");
  EXPECT_EQ(lru.keys(), (std::vector<std::string>{"d", "a", "c"}));
  EXPECT_EQ(lru.Find("b"), nullptr);
  ASSERT_NE(lru.Find("c"), nullptr);
  EXPECT_EQ(lru.Find("c")->key, "c");

  CacheStrategyLRU<std::string> tiny(0);  // taken as 1
  EXPECT_EQ(tiny.capacity(), 1);
  EXPECT_EQ(tiny.Put("x"), "");
  EXPECT_EQ(tiny.Put("y"), "x");
}

TEST(BookCacheTest, EvictsTheLeastRecentlyUsedButNeverTheCurrentContent) {
  BookCache cache;
  auto key = [](int i) { return std::string("k").append(std::to_string(i)); };
  for (int i = 0; i < BookCache::kMaxReaders; ++i) {
    ASSERT_TRUE(cache.reader(textParams(key(i), "text " + key(i))));
  }
  ASSERT_TRUE(cache.reader(textParams(key(0), "")));  // k0 used again
  ASSERT_TRUE(cache.reader(textParams(key(50), "more")));
  EXPECT_FALSE(cache.hasReader(textParams(key(1), "")));  // the 51st key evicted k1
  EXPECT_TRUE(cache.hasReader(textParams(key(0), "")));
  EXPECT_TRUE(cache.hasPageInfo(textParams(key(1), "")));  // its pagination stays

  // k2 is now the oldest; while it is on screen the next one goes instead.
  cache.setCurrentKey(key(2));
  ASSERT_TRUE(cache.reader(textParams(key(51), "more")));
  EXPECT_TRUE(cache.hasReader(textParams(key(2), "")));
  EXPECT_FALSE(cache.hasReader(textParams(key(3), "")));
  EXPECT_EQ(cache.recentKeys().size(), static_cast<size_t>(BookCache::kMaxReaders));
  EXPECT_EQ(cache.recentKeys().front(), key(2));
}

TEST(BookCacheTest, KeptReadersStayWithinTheirByteBudget) {
  BookCache cache;
  // Each text weighs about a third of the budget (one element per unit).
  const size_t units = BookCache::kMaxReaderBytes / 3 / sizeof(TextElement);
  auto han = [](size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += "中";
    return out;
  };
  const std::string text = han(units);
  auto key = [](int i) { return "big" + std::to_string(i); };
  cache.setCurrentKey(key(0));
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(cache.reader(textParams(key(i), text)));
    EXPECT_LE(cache.keptReaderBytes(), BookCache::kMaxReaderBytes);
  }
  EXPECT_GT(cache.keptReaderBytes(), BookCache::kMaxReaderBytes / 2);
  EXPECT_TRUE(cache.hasReader(textParams(key(0), "")));   // on screen: never evicted
  EXPECT_FALSE(cache.hasReader(textParams(key(1), "")));  // the oldest other one went
  EXPECT_TRUE(cache.hasPageInfo(textParams(key(1), "")));
  EXPECT_TRUE(cache.hasReader(textParams(key(3), "")));

  // A count of a content heavier than the whole budget keeps its pages'
  // ranges, not its reader; the kept ones stay.
  const size_t before = cache.keptReaderBytes();
  const CEBookParams huge = textParams("huge", han(units * 4));
  EXPECT_GT(cache.pageCount(huge, true), 0);
  EXPECT_TRUE(cache.hasPageInfo(huge));
  const std::vector<std::string> keys = cache.recentKeys();
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "huge"), 0);
  EXPECT_EQ(cache.keptReaderBytes(), before);
  // Asked for to be drawn, it is laid out again and kept while on screen.
  cache.setCurrentKey("huge");
  ASSERT_TRUE(cache.reader(huge));
  EXPECT_TRUE(cache.hasReader(huge));
}

TEST(BookCacheTest, ALargeContentReadAgainTakesTheMemoryItsCountGaveBack) {
  BookCache cache;
  // Heavier than the whole budget, so the count drops its reader and the
  // drawing reads it again: its elements take the chunks the count's
  // reader gave back, and no new slab is mapped for them.
  const size_t units = BookCache::kMaxReaderBytes / sizeof(TextElement) + 1001;
  std::string text;
  for (size_t i = 0; i < units; ++i) text += "中";
  const CEBookParams params = textParams("large", text);
  ASSERT_GT(cache.pageCount(params, true), 0);
  EXPECT_FALSE(cache.hasReader(params));
  const size_t slabs = ElementSlab::slabCount();

  int32_t status = 0;
  const qv_shared_ptr<Reader> drawn = cache.loadReader(params, false, &status);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(drawn->elements().size(), units);
  EXPECT_EQ(ElementSlab::slabCount(), slabs);
}

TEST(BookCacheTest, CountOnlyReadersAndPageStyleChangesAreRelaidOnUse) {
  PageStyleGuard guard;
  guard.style().setPageWidth(240);
  guard.style().setPageHeight(240);
  guard.style().setCharsPerLine(10);
  BookCache cache;
  std::string text;
  for (int i = 0; i < 300; ++i) text += "中";
  const CEBookParams params = textParams("long", text);
  EXPECT_FALSE(cache.hasReaders());
  const int32_t counted = cache.pageCount(params, true);
  EXPECT_GT(counted, 1);
  EXPECT_TRUE(cache.hasReaders());
  EXPECT_FALSE(cache.hasReader(params));  // made for counting: stale
  EXPECT_TRUE(cache.hasPageInfo(params));
  ASSERT_TRUE(cache.reader(params));
  EXPECT_TRUE(cache.hasReader(params));
  EXPECT_EQ(cache.pageCount(params, false), counted);

  cache.invalidate();
  EXPECT_FALSE(cache.hasPageInfo(params));
  EXPECT_FALSE(cache.hasReader(params));
  guard.style().setCharsPerLine(20);  // smaller letters, fewer pages
  const int32_t relaid = cache.pageCount(params, false);
  EXPECT_GT(relaid, 0);
  EXPECT_LT(relaid, counted);
  EXPECT_TRUE(cache.hasReader(params));
  EXPECT_TRUE(cache.hasPageInfo(params));
  EXPECT_EQ(cache.pageInfo(params)->pageCount(), relaid);
}

TEST(BookCacheTest, PageOfElement) {
  PageInfo info;
  info.addPageRange(PageRange(0, 9));
  info.addPageRange(PageRange(12, 20));
  info.addPageRange(PageRange(21, 30));
  struct Case {
    int32_t element;
    int32_t page;
  };
  for (const Case& c : {Case{0, 0}, Case{9, 0}, Case{10, -1}, Case{12, 1}, Case{25, 2},
                        Case{31, -1}, Case{-1, -1}}) {
    EXPECT_EQ(BookCache::pageOfElement(&info, c.element), c.page) << c.element;
  }
  EXPECT_EQ(BookCache::pageOfElement(nullptr, 0), -1);
  PageInfo empty;
  EXPECT_EQ(BookCache::pageOfElement(&empty, 0), -1);
  BookCache cache;
  EXPECT_EQ(cache.pageIndexOfElement(textParams("none", ""), 0), -1);
}

TEST(BookCacheTest, FailedReadsLeaveNothing) {
  ScratchDir dir;
  BookCache cache;
  ASSERT_EQ(cache.detectTxtEncoding(dir.write("ok.txt", "text\n").c_str()), 0);
  const CEBookParams missing = txtParams(dir.path() + "/missing.txt", 0, 10);
  int32_t status = 0;
  EXPECT_FALSE(cache.loadReader(missing, false, &status));
  EXPECT_EQ(status, -4);
  EXPECT_EQ(cache.pageCount(missing, false), -1);
  EXPECT_FALSE(cache.hasReaders());
  EXPECT_FALSE(cache.hasPageInfo(missing));

  CEBookParams unknown("x", static_cast<EBookType>(7));
  unknown.key = "x";
  EXPECT_FALSE(cache.reader(unknown));
  EXPECT_FALSE(cache.hasReaders());

  // Binary files are refused when the book is loaded.
  EXPECT_EQ(cache.detectTxtEncoding(dir.write("z.txt", "PK\x03\x04rest").c_str()), -1);
  EXPECT_EQ(cache.txtEncoding(), TxtEncodingUnreadable);
  EXPECT_EQ(cache.detectTxtEncoding((dir.path() + "/none.txt").c_str()), -1);
}

TEST(BookCacheTest, AnchorsOfAnEpubContentFile) {
  PageStyleGuard guard;
  guard.style().setPageWidth(240);
  guard.style().setPageHeight(240);
  guard.style().setCharsPerLine(10);
  ScratchDir dir;
  // Headings, sections and list items name places as often as <a id>; a
  // link's name wins over an element's id of the same name.
  std::string body = "<p><a id=\"top\">start</a></p><h2 id=\"end\">heading</h2>";
  for (int i = 0; i < 40; ++i) {
    if (i == 20) body += "<div id=\"middle\">";
    body += "<p>paragraph number " + std::to_string(i) + "</p>";
  }
  body += "</div><p><a id=\"end\">end</a><a id=\"\">x</a></p><ol><li id=\"note\">note</li></ol>";
  const std::string path = dir.write(
      "c.xhtml", "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><body>" + body +
                     "</body></html>");
  BookCache cache;
  const CEBookParams params(path.c_str(), EBookTypeEpub);
  // No pagination yet: the file is parsed on demand.
  EXPECT_EQ(cache.pageIndexOfAnchor(params, "top"), 0);
  EXPECT_TRUE(cache.hasPageInfo(params));
  const int32_t last = cache.pageCount(params, false) - 1;
  EXPECT_GT(last, 0);
  EXPECT_EQ(cache.pageIndexOfAnchor(params, "end"), last);
  EXPECT_EQ(cache.pageIndexOfAnchor(params, "note"), last);
  const int32_t middle = cache.pageIndexOfAnchor(params, "middle");
  EXPECT_GT(middle, 0);
  EXPECT_LT(middle, last);
  EXPECT_EQ(cache.pageIndexOfAnchor(params, "nowhere"), -1);
  EXPECT_EQ(cache.pageIndexOfAnchor(params, ""), -1);
  EXPECT_EQ(cache.pageIndexOfAnchor(params, nullptr), -1);
}

TEST(BookCacheTest, KeepsElevenSheetsAndAnEvictedSheetLivesWithItsReader) {
  Application* application = Application::instance();
  application->clear();
  BookCache* cache = application->bookCache();
  ScratchDir dir;
  const std::string first = dir.write("a.css", ".bodyContent { margin-left: 7px }\n");
  // The reader puts its sheet into the cache and shares it.
  TxtBookReader reader(first, TxtEncodingUtf8);
  ASSERT_NE(reader.cssParse(), nullptr);
  EXPECT_EQ(cache->cssParse(first).get(), reader.cssParse());
  for (int i = 0; i < 11; ++i) {
    cache->putCssParse(dir.path() + "/b" + std::to_string(i) + ".css", new CssParse());
  }
  EXPECT_EQ(cache->cssParseCount(), 11u);
  EXPECT_FALSE(cache->cssParse(first));  // the smallest path went first
  // ... but the reader's hold keeps it alive and usable.
  CssStyle* style = reader.createStyle(".bodyContent");
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->margin(0).value, 7.0);
  delete style;
  EXPECT_EQ(cache->putCssParse("x.css", qv_shared_ptr<CssParse>()), 0);
  application->clear();
}

TEST(BookCacheTest, ApplicationMakesAndReleasesItsCache) {
  Application* application = Application::instance();
  application->clear();
  EXPECT_FALSE(application->cssParse("a.css"));  // no cache: none is made
  BookCache* cache = application->bookCache();
  EXPECT_EQ(application->bookCache(), cache);
  const CEBookParams params = textParams("t", "abc");
  ASSERT_TRUE(cache->reader(params));
  application->resetLayout();
  EXPECT_FALSE(cache->hasReader(params));
  EXPECT_FALSE(cache->hasPageInfo(params));
  application->pageStyle()->setColors(0x000000, 0xFFFFFF);
  application->applyColors();
  EXPECT_EQ(cache->reader(params)->pageBackgroundColor(), 0x000000);
  application->pageStyle()->setColors(0xFFFFFF, 0x000000);
  application->clear();
  EXPECT_FALSE(application->bookCache()->hasReaders());
  application->clear();
}

// A TXT book from detection to the readers of its chapters.
TEST(BookCacheTest, ReadsTheChaptersOfATxtBook) {
  ScratchDir dir;
  std::string text = "前言\n　　一些話。\n";
  for (int i = 1; i <= 3; ++i) {
    text += "第" + std::string(i == 1 ? "一" : i == 2 ? "二" : "三") + "章 標題\n";
    text += "　　正文第一段。\n　　正文第二段，比較長一點。\n";
  }
  const std::string path = dir.write("book.txt", encodeAs(text, "GBK"));
  BookCache cache;
  ASSERT_EQ(cache.detectTxtEncoding(path.c_str()), 0);
  EXPECT_EQ(cache.txtEncoding(), TxtEncodingGBK);
  std::vector<qv_shared_ptr<CChapter>> chapters;
  ASSERT_EQ(cache.txtChapters(path.c_str(), chapters), -1);
  ASSERT_EQ(chapters.size(), 4u);
  for (size_t i = 1; i < chapters.size(); ++i) {
    const qv_shared_ptr<Reader> reader =
        cache.reader(txtParams(path, chapters[i]->startByte(), chapters[i]->endByte()));
    ASSERT_TRUE(reader);
    BaseLabel* root = static_cast<BaseReader*>(reader.get())->rootLabel();
    ASSERT_EQ(root->childCount(), 3);
    EXPECT_EQ(root->children()[0]->kind(), LabelKindH2);
    EXPECT_EQ(root->children()[1]->kind(), LabelKindP);
    // 6 + 6 + 12 units, indents trimmed.
    EXPECT_EQ(reader->elements().size(), 24u);
  }
}

// The book's file is kept open from chapter to chapter; a file changed or
// replaced under the same path between two chapters is read as it is now.
TEST(BookCacheTest, ATxtBookChangedBetweenChaptersIsReadAsItIsNow) {
  const auto unitsOf = [](const qv_shared_ptr<Reader>& reader) {
    std::u16string units;
    for (const BaseElement* element : reader->elements())
      units += static_cast<char16_t>(static_cast<const TextElement*>(element)->character());
    return units;
  };
  struct Case {
    const char* name;
    const char* then;  // the second content
    bool replace;      // a new file renamed over the old one, else rewritten in place
  } cases[] = {
      {"rewritten, longer", "xyzw\n", false},
      {"rewritten, same size", "xyz\n", false},
      {"replaced, same size", "xyz\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string path = dir.write("book.txt", "abc\n");
    BookCache cache;
    ASSERT_EQ(cache.detectTxtEncoding(path.c_str()), 0);
    const qv_shared_ptr<Reader> before = cache.reader(txtParams(path, 0, 3));
    ASSERT_TRUE(before);
    EXPECT_EQ(unitsOf(before), u"abc");
    if (c.replace) {
      std::filesystem::rename(dir.write("other.txt", c.then), path);
    } else {
      // Another modification time even on a file system of coarse times.
      dir.write("book.txt", c.then);
      const auto later = std::filesystem::last_write_time(path) + std::chrono::seconds(5);
      std::filesystem::last_write_time(path, later);
    }
    // Another range: a reader not kept from before.
    const qv_shared_ptr<Reader> after = cache.reader(txtParams(path, 0, 2));
    ASSERT_TRUE(after);
    EXPECT_EQ(unitsOf(after), u"xyz");
  }
}

TEST(BookCacheTest, ATxtBookChangedBetweenTwoCountsIsCountedAsItIsNow) {
  // A count reads chapter after chapter without looking the file up again;
  // the next count must still see the file as it is then.
  const auto unitsOf = [](const qv_shared_ptr<Reader>& reader) {
    std::u16string units;
    for (const BaseElement* element : reader->elements())
      units += static_cast<char16_t>(static_cast<const TextElement*>(element)->character());
    return units;
  };
  struct Case {
    const char* name;
    const char* then;
    bool replace;
  } cases[] = {
      {"rewritten, longer", "xyz\nuvw\nrst\n", false},
      {"rewritten, same size", "xyz\nuvw\n", false},
      {"replaced, same size", "xyz\nuvw\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string path = dir.write("book.txt", "abc\ndef\n");
    BookCache cache;
    ASSERT_EQ(cache.detectTxtEncoding(path.c_str()), 0);
    // The first count, chapter after chapter.
    EXPECT_GT(cache.pageCount(txtParams(path, 0, 3), true), 0);
    EXPECT_GT(cache.pageCount(txtParams(path, 4, 7), true), 0);
    if (c.replace) {
      std::filesystem::rename(dir.write("other.txt", c.then), path);
    } else {
      dir.write("book.txt", c.then);
      const auto later = std::filesystem::last_write_time(path) + std::chrono::seconds(5);
      std::filesystem::last_write_time(path, later);
    }
    // The next count starts again at the top, in chapters not counted before.
    EXPECT_GT(cache.pageCount(txtParams(path, 0, 2), true), 0);
    EXPECT_GT(cache.pageCount(txtParams(path, 3, 7), true), 0);
    const qv_shared_ptr<Reader> first = cache.reader(txtParams(path, 0, 2));
    const qv_shared_ptr<Reader> second = cache.reader(txtParams(path, 3, 7));
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(unitsOf(first), u"xyz");
    EXPECT_EQ(unitsOf(second), u"uvw");
  }
}

TEST(BookCacheTest, ACancelledLayoutFailsTheCallAndLeavesTheReaderStale) {
  BookCache cache;
  EXPECT_EQ(cache.cancelLayout(), 0);  // nothing running
  const CEBookParams params = textParams("c", std::string(300, 'z'));
  // The layout asks the cache to cancel the layout it runs in.
  FixedMetricsLayout::hook = [&cache](FixedMetricsLayout*) { EXPECT_EQ(cache.cancelLayout(), 1); };
  const ReaderLayoutFactory previous = setReaderLayoutFactory(FixedMetricsLayout::create);
  int32_t status = 0;
  EXPECT_FALSE(cache.loadReader(params, false, &status));
  EXPECT_EQ(status, -2);
  EXPECT_TRUE(cache.hasReaders());  // kept for later
  EXPECT_FALSE(cache.hasReader(params));
  EXPECT_FALSE(cache.hasPageInfo(params));
  EXPECT_EQ(cache.pageCount(params, false), -1);  // the relayout is cancelled too
  FixedMetricsLayout::hook = nullptr;
  setReaderLayoutFactory(previous);
  ASSERT_TRUE(cache.reader(params));
  EXPECT_TRUE(cache.hasReader(params));
  EXPECT_GT(cache.pageCount(params, false), 0);
}

// Five threads ask one cache for readers of different chapters (more than the
// cache keeps, so readers are evicted while others use them), while another
// lists the chapters again. Run under ThreadSanitizer in the thread build.
TEST(BookCacheThreadsTest, FiveThreadsReadDifferentChapters) {
  ScratchDir dir;
  std::string text;
  constexpr int kChapters = 60;
  for (int i = 0; i < kChapters; ++i) {
    text += "第" + std::to_string(i + 1) + "章\n";
    for (int line = 0; line <= i % 5; ++line) text += "　　這是第" + std::to_string(i) + "章的正文。\n";
  }
  const std::string path = dir.write("threads.txt", text);
  Application* application = Application::instance();
  application->clear();
  BookCache* cache = application->bookCache();
  ASSERT_EQ(cache->detectTxtEncoding(path.c_str()), 0);
  std::vector<qv_shared_ptr<CChapter>> chapters;
  ASSERT_EQ(cache->txtChapters(path.c_str(), chapters), -1);
  ASSERT_EQ(chapters.size(), static_cast<size_t>(kChapters));
  std::vector<size_t> expected;
  for (const qv_shared_ptr<CChapter>& chapter : chapters) {
    TxtBookReader reader("", cache->txtEncoding());
    ASSERT_EQ(reader.readRange(path, chapter->startByte(), chapter->endByte(), false), -1);
    expected.push_back(reader.elements().size());
  }

  constexpr int kThreads = 5;
  std::latch start(kThreads + 1);
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<int> order(kChapters);
      for (int i = 0; i < kChapters; ++i) order[static_cast<size_t>(i)] = i;
      std::shuffle(order.begin(), order.end(), std::mt19937(static_cast<unsigned>(t)));
      start.arrive_and_wait();
      for (int round = 0; round < 2; ++round) {
        for (int i : order) {
          const qv_shared_ptr<CChapter>& chapter = chapters[static_cast<size_t>(i)];
          const CEBookParams params = txtParams(path, chapter->startByte(), chapter->endByte());
          const qv_shared_ptr<Reader> reader =
              (i + t) % 3 == 0 ? cache->reader(params) : cache->loadReader(params, (i % 2) == 0, nullptr);
          if (!reader || reader->elements().size() != expected[static_cast<size_t>(i)]) ++mismatches;
          cache->hasReader(params);
          cache->pageIndexOfElement(params, 0);
          if (cache->pageCount(params, true) < 1) ++mismatches;
        }
      }
    });
  }
  // Meanwhile another book's readers bring style sheets of their own: the
  // sheets the chapters use are dropped from the cache (the smallest path,
  // "", goes first) and made again while readers still hold them.
  threads.emplace_back([&] {
    start.arrive_and_wait();
    for (int i = 0; i < 3; ++i) {
      std::vector<qv_shared_ptr<CChapter>> again;
      if (cache->txtChapters(path.c_str(), again) != -1 || again.size() != chapters.size()) ++mismatches;
      for (int sheet = 0; sheet < 15; ++sheet) {
        TxtBookReader other(dir.path() + "/sheet" + std::to_string(sheet) + ".css", TxtEncodingUtf8);
        if (other.cssParse() == nullptr) ++mismatches;
      }
    }
  });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
  application->clear();
}

}  // namespace
