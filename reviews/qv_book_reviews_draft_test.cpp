// Drafts on disk: written a moment after the last change, read back whole
// with their request id, removed when blank or thrown away, and a damaged
// file taken as no draft.
#include "reviews/qv_book_reviews_draft.h"

#include <gtest/gtest.h>

#include "platform/core/data.h"
#include "platform/system/application.h"
#include "platform/system/file_manager.h"
#include "platform/testing/platform_test.h"

namespace {

class BookReviewsDraftTest : public pf::testing::PlatformTest {};

TEST_F(BookReviewsDraftTest, ChangesReachTheFileAMomentLaterAndComeBackWithTheirId) {
  const std::string key = QVBookReviewsDraft::reviewKey("10001");
  const std::string path = QVBookReviewsDraft::pathForKey(key);
  ASSERT_FALSE(path.empty());
  auto draft = QVBookReviewsDraft::draftWithKey(key);
  EXPECT_FALSE(draft->wasStored());
  const std::string id = draft->requestId();
  EXPECT_EQ(id.size(), 32u);

  draft->setValue("title", pf::Value("好书"));
  draft->setValue("content", pf::Value("五个字足够"));
  draft->setValue("star", pf::Value(4.0));
  EXPECT_FALSE(pf::FileManager::fileExists(path)) << "not at every keystroke";
  advance(QVBookReviewsDraft::kWriteDelaySeconds + 0.1);
  ASSERT_TRUE(settle());  // written on the drafts' own queue
  ASSERT_TRUE(pf::FileManager::fileExists(path));

  auto reopened = QVBookReviewsDraft::draftWithKey(key);
  EXPECT_TRUE(reopened->wasStored());
  EXPECT_EQ(reopened->requestId(), id) << "a retry after a restart is the same post";
  EXPECT_EQ(reopened->valueForKey("title").description(), "好书");
  EXPECT_EQ(reopened->valueForKey("content").description(), "五个字足够");
  EXPECT_DOUBLE_EQ(reopened->valueForKey("star").doubleValue(), 4.0);

  // Released with a change pending, the change is kept.
  reopened->setValue("title", pf::Value("好书！"));
  reopened = nullptr;
  EXPECT_EQ(QVBookReviewsDraft::draftWithKey(key)->valueForKey("title").description(), "好书！");

  // Thrown away: no file, and the next draft is another post.
  draft->discard();
  ASSERT_TRUE(settle());
  EXPECT_FALSE(pf::FileManager::fileExists(path));
  EXPECT_NE(draft->requestId(), id);
  EXPECT_FALSE(QVBookReviewsDraft::draftWithKey(key)->wasStored());
}

// The writes leave the main thread but keep their order: a draft thrown away
// just after its write was queued is not brought back by that write, and a
// reopened draft sees the last write asked for.
TEST_F(BookReviewsDraftTest, QueuedWritesNeverOvertakeADiscardOrAReadAfterThem) {
  const std::string key = QVBookReviewsDraft::replyKey(pf::Value(int64_t(100020)));
  const std::string path = QVBookReviewsDraft::pathForKey(key);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    auto draft = QVBookReviewsDraft::draftWithKey(key);
    draft->setValue("text", pf::Value(pf::String("第" + std::to_string(round) + "稿")));
    advance(QVBookReviewsDraft::kWriteDelaySeconds + 0.1);  // the write is queued
    EXPECT_EQ(QVBookReviewsDraft::draftWithKey(key)->valueForKey("text").description(),
              "第" + std::to_string(round) + "稿");
    draft->setValue("text", pf::Value(pf::String("改了")));
    advance(QVBookReviewsDraft::kWriteDelaySeconds + 0.1);
    draft->discard();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(pf::FileManager::fileExists(path));
    EXPECT_FALSE(QVBookReviewsDraft::draftWithKey(key)->wasStored());
  }
}

TEST_F(BookReviewsDraftTest, GoingToTheBackgroundWritesWhatWasJustTyped) {
  const std::string key = QVBookReviewsDraft::replyKey(pf::Value(int64_t{77}));
  auto draft = QVBookReviewsDraft::draftWithKey(key);
  draft->setValue("text", pf::Value("刚打的字"));
  EXPECT_FALSE(pf::FileManager::fileExists(QVBookReviewsDraft::pathForKey(key)));
  // A process ended in the background gets no further turn of its loop.
  pf::Application::sharedApplication()->enterBackground();
  EXPECT_EQ(QVBookReviewsDraft::draftWithKey(key)->valueForKey("text").description(), "刚打的字");
}

TEST_F(BookReviewsDraftTest, BlankDraftsAndDamagedFilesLeaveNothing) {
  const std::string key = QVBookReviewsDraft::replyKey(pf::Value(int64_t(100010)));
  EXPECT_EQ(key, "reply-100010");
  const std::string path = QVBookReviewsDraft::pathForKey(key);
  auto draft = QVBookReviewsDraft::draftWithKey(key);
  draft->setValue("text", pf::Value("写了一半"));
  draft->flush();
  ASSERT_TRUE(pf::FileManager::fileExists(path));
  // Emptied by the user: the draft goes, no empty form comes back.
  draft->setValue("text", pf::Value(" \n "));
  draft->flush();
  EXPECT_FALSE(pf::FileManager::fileExists(path));

  struct Case {
    const char* name;
    std::string bytes;
  } const damaged[] = {{"not a property list", "<plist><dict><key>requestId"},
                       {"no request id", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>values</key>"
                                         "<dict><key>text</key><string>x</string></dict></dict></plist>"},
                       {"values not a dictionary", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                                   "<key>requestId</key><string>a</string><key>values</key>"
                                                   "<string>x</string></dict></plist>"}};
  for (const Case& c : damaged) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(pf::Data::fromString(c.bytes).writeToFile(path));
    auto read = QVBookReviewsDraft::draftWithKey(key);
    EXPECT_FALSE(read->wasStored());
    EXPECT_TRUE(read->valueForKey("text").isNil());
    EXPECT_FALSE(read->requestId().empty());
  }
  // A key that would leave the folder has no file at all.
  EXPECT_TRUE(QVBookReviewsDraft::pathForKey("review-../../x").empty());
  EXPECT_TRUE(QVBookReviewsDraft::pathForKey(QVBookReviewsDraft::reviewKey("a/b")).empty());
}

}  // namespace
