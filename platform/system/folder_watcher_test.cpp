/*
 * Checks FolderWatcher on a real folder, with the main loop run by hand so that posted calls get
 * their turn. The fixture's callback only counts, and the tests read that counter or the returned
 * error.
 */
#include "platform/system/folder_watcher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/runtime/main_loop.h"
#include "platform/testing/platform_test.h"

namespace pf {
namespace {

namespace fs = std::filesystem;

class FolderWatcherTest : public testing::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    folder_ = scratch() + "/watched";
    fs::create_directories(folder_ + "/sub");
  }
  Ref<FolderWatcher> watch() {
    return FolderWatcher::watchFolder(folder_, [this] { ++calls_; });
  }
  // The temporary stream closes at the end of the statement, so the whole write, closing included,
  // is done when this returns.
  static void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

  std::string folder_;
  int calls_ = 0;
};

TEST_F(FolderWatcherTest, EntriesMadeRenamedAndRemovedAreToldOnTheMainThread) {
  auto watcher = watch();
  ASSERT_NE(watcher, nullptr);
  EXPECT_TRUE(watcher->isValid());
  EXPECT_EQ(watcher->path(), folder_);
  const std::function<void()> changes[] = {
      [&] { write(folder_ + "/a.txt", "one"); },
      [&] { fs::rename(folder_ + "/a.txt", folder_ + "/b.txt"); },
      [&] { write(folder_ + "/b.txt", "two, longer"); },
      [&] { fs::remove(folder_ + "/b.txt"); },
  };
  for (const auto& change : changes) {
    const int before = calls_;
    change();
    // Asks for more than before and not for exactly one more, since one write raises several
    // events and they may be told in more than one call.
    EXPECT_TRUE(MainLoop::main().runUntil([&] { return calls_ > before; }, 10)) << failureContext();
  }
}

TEST_F(FolderWatcherTest, NothingIsToldOnceInvalidated) {
  auto watcher = watch();
  ASSERT_NE(watcher, nullptr);
  // The change may already be on its way to the main queue; it must not run.
  write(folder_ + "/a.txt", "one");
  // The main loop has not run since the write, so a call posted by now is still queued; settling
  // and running what is due afterwards would expose it.
  watcher->invalidate();
  EXPECT_FALSE(watcher->isValid());
  write(folder_ + "/b.txt", "two");
  EXPECT_TRUE(settle());
  MainLoop::main().runDue();
  EXPECT_EQ(calls_, 0);
  watcher->invalidate();  // twice is harmless
}

TEST_F(FolderWatcherTest, OnlyFoldersCanBeWatched) {
  write(folder_ + "/file", "x");
  for (const std::string& path : {std::string(), folder_ + "/missing", folder_ + "/file"}) {
    Error error;
    EXPECT_EQ(FolderWatcher::watchFolder(path, [] {}, &error), nullptr) << path;
    EXPECT_EQ(error.domain, "pf.folderwatch") << path;
    EXPECT_FALSE(error.message.empty()) << path;
  }
}

}  // namespace
}  // namespace pf
