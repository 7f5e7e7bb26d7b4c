// The application object: its colour table, its members made on first use,
// and what many threads see when they ask for them at once (run under
// ThreadSanitizer by QV_TSAN=1 ./test.sh).
#include "engine/interface/application.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <set>
#include <thread>
#include <vector>

namespace {

TEST(ApplicationTest, ColorNames) {
  Application* app = Application::instance();
  EXPECT_EQ(app->colorNameCount(), 136u);
  struct Case {
    const char* name;
    int32_t color;
  } cases[] = {
      {"red", 0xFF0000},
      {"Red", -1},
      {"grey", -1},
      {"yellowgreen", -1},
      {"darkgoldenrod", -1},
      {"lightgray", -1},
      {"gray", 0x808080},
      {"lightgrey", 0xD3D3D3},
      {"darkslategray", 0x2F4F4F},
      {"rebeccapurple", -1},
      {"aliceblue", 0xF0F8FF},
      {"whitesmoke", 0xF5F5F5},
      {"black", 0x000000},
      {"", -1},
      {nullptr, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app->colorByName(c.name), c.color) << (c.name ? c.name : "(null)");
  }
}

TEST(ApplicationTest, PageStyleOutlivesClear) {
  Application* app = Application::instance();
  PageStyle* style = app->pageStyle();
  ASSERT_NE(style, nullptr);
  style->setCharsPerLine(16);
  app->clear();
  EXPECT_EQ(app->pageStyle(), style);
  EXPECT_EQ(app->pageStyle()->charsPerLine(), 16);
  style->setCharsPerLine(15);
  // Without a book cache there is nothing to hand a sheet to, and none is made.
  EXPECT_EQ(app->cssParse("OEBPS/style.css"), nullptr);
  EXPECT_EQ(app->putCssParse("OEBPS/style.css", nullptr), 0);
}

TEST(ApplicationConcurrencyTest, ThreadsAskingAtOnceShareOneObject) {
  constexpr int kThreads = 8;
  std::latch start(kThreads);
  std::vector<Application*> apps(kThreads);
  std::vector<PageStyle*> styles(kThreads);
  std::vector<int32_t> colors(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      apps[t] = Application::instance();
      styles[t] = apps[t]->pageStyle();
      colors[t] = apps[t]->colorByName("teal");
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(apps[t], apps[0]);
    EXPECT_EQ(styles[t], styles[0]);
    EXPECT_EQ(colors[t], 0x008080);
  }
}

struct Counted {
  static std::atomic<int> made;
  int payload = 42;
  Counted() { ++made; }
};
std::atomic<int> Counted::made{0};

// The mechanism behind the book cache and the book: whoever asks first builds
// the member once; every thread sees it fully built; a release under the
// mutex lets the next request build a fresh one.
TEST(ApplicationConcurrencyTest, LazyMemberIsMadeOncePerCycle) {
  pthread_mutex_t mutex;
  initMutex(&mutex);
  LazyMember<Counted> member;
  constexpr int kThreads = 8;
  constexpr int kCycles = 50;
  Counted::made = 0;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    std::latch start(kThreads);
    std::vector<Counted*> seen(kThreads);
    std::vector<int> payloads(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        start.arrive_and_wait();
        seen[t] = member.get(&mutex, [] { return new Counted(); });
        payloads[t] = seen[t]->payload;
      });
    }
    for (std::thread& thread : threads)
      thread.join();
    for (int t = 0; t < kThreads; ++t) {
      EXPECT_EQ(seen[t], seen[0]);
      EXPECT_EQ(payloads[t], 42);
    }
    EXPECT_EQ(member.peek(), seen[0]);
    Counted* taken;
    {
      ScopedLock lock(&mutex);
      taken = member.take();
    }
    EXPECT_EQ(taken, seen[0]);
    EXPECT_EQ(member.peek(), nullptr);
    delete taken;
  }
  EXPECT_EQ(Counted::made.load(), kCycles);
  destroyMutex(&mutex);
}

}  // namespace
