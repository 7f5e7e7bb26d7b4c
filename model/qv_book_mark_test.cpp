/*
 * Checks marks from three sides: their conversion to and from the cloud's dictionaries, the path a
 * note derives from its rectangles, and their rows in the database. The first fixture builds marks
 * without saving them, while the second saves rows first and then searches or updates them.
 * Expected values rest on the constants set in the helpers mark and stored, so a change there
 * shifts the expectations of several tests.
 */
#include "model/qv_book_mark.h"

#include <gtest/gtest.h>

#include "model/model_classes.h"
#include "platform/testing/platform_test.h"

namespace {

class BookMarkTest : public ::testing::Test {
 protected:
  // Runs before each test of the fixture, so registerModelClasses is called again and again in one
  // process and has to tolerate that.
  void SetUp() override { registerModelClasses(); }

  // Gives every case the same place and time and lets only kind, status and texts vary. Start 10
  // and end 20 differ so that a mix-up of the two shows.
  static pf::Ref<QVBookMark> mark(int32_t type, int32_t status, const std::string& text,
                                  const std::string& noteText) {
    auto m = pf::make<QVBookMark>();
    m->setBookId("p1");
    m->setChapterIndex(4);
    m->setElementStartIndex(10);
    m->setElementEndIndex(20);
    m->setType(type);
    m->setStatusForSync(status);
    // The half second exposes a conversion that cuts times to whole seconds: 1500.5 is expected
    // unchanged in the dictionary.
    m->setModifyTime(1500.5);
    m->setText(text);
    m->setNoteText(noteText);
    return m;
  }
};

TEST_F(BookMarkTest, ReadingPositionStartsFromTheGivenPlace) {
  auto m = QVBookMark::curReadBookmarkWithBookID_chapterIndex_elementStartIndex("p9", 3, 77);
  EXPECT_EQ(m->type(), QVBookMark::kTypeReadingPosition);
  EXPECT_EQ(m->bookId().utf8(), "p9");
  EXPECT_EQ(m->chapterIndex(), 3);
  EXPECT_EQ(m->elementStartIndex(), 77);
  // -1 stands for no end here, whereas a bookmark read from a cloud dictionary is expected to have
  // 0.
  EXPECT_EQ(m->elementEndIndex(), -1);
  EXPECT_EQ(m->statusForSync(), 0);
  EXPECT_EQ(m->cloudModifyTime(), 0);
  EXPECT_TRUE(m->text().isEmpty());
}

struct CloudCase {
  const char* name;
  int32_t type;
  int32_t status;
  const char* text;
  const char* noteText;
  // Pairs in a vector rather than a dictionary, because the order of the keys is compared too.
  std::vector<std::pair<std::string, pf::Value>> expected;
};

TEST_F(BookMarkTest, CloudDictionaryOfEachKindOfMark) {
  // The kind decides the place and text keys: a bookmark has characterIndex and markInfo, notes
  // and underlines share a start, an end, callOutInfo and noteInfo. The status decides modifyTime:
  // it is present for 2 and 3 and absent for 1. A comment that reads "(null)" must leave as an
  // empty text.
  const CloudCase cases[] = {
      {"new bookmark",
       QVBookMark::kTypeBookmark,
       1,
       "page text",
       "",
       {{"productId", "p1"},
        {"chaptersIndex", 4},
        {"status", 1},
        {"clientOperateTime", 1500.5},
        {"characterIndex", 10},
        {"markInfo", "page text"}}},
      {"changed note",
       QVBookMark::kTypeNote,
       2,
       "marked",
       "my comment",
       {{"productId", "p1"},
        {"chaptersIndex", 4},
        {"status", 2},
        {"clientOperateTime", 1500.5},
        {"modifyTime", 1500.5},
        {"characterStartIndex", 10},
        {"characterEndIndex", 20},
        {"callOutInfo", "marked"},
        {"noteInfo", "my comment"}}},
      {"note with a (null) comment",
       QVBookMark::kTypeNote,
       1,
       "marked",
       "(null)",
       {{"productId", "p1"},
        {"chaptersIndex", 4},
        {"status", 1},
        {"clientOperateTime", 1500.5},
        {"characterStartIndex", 10},
        {"characterEndIndex", 20},
        {"callOutInfo", "marked"},
        {"noteInfo", ""}}},
      {"deleted underline without text",
       QVBookMark::kTypeUnderline,
       3,
       "",
       "",
       {{"productId", "p1"},
        {"chaptersIndex", 4},
        {"status", 3},
        {"clientOperateTime", 1500.5},
        {"modifyTime", 1500.5},
        {"characterStartIndex", 10},
        {"characterEndIndex", 20},
        {"callOutInfo", ""},
        {"noteInfo", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const pf::Dictionary d = mark(c.type, c.status, c.text, c.noteText)->toCloudDictionary();
    std::vector<std::string> expectedKeys;
    for (const auto& [key, value] : c.expected) {
      expectedKeys.push_back(key);
      EXPECT_EQ(d.get(key), value) << key;
      // Texts go as texts, never as the description of nothing.
      if (value.string() != nullptr) {
        EXPECT_NE(d.get(key).string(), nullptr) << key;
      }
    }
    // The loop above looks up expected keys only. Comparing the whole list also catches a surplus
    // key, such as modifyTime on a mark with status 1, and a changed order.
    EXPECT_EQ(d.keys(), expectedKeys);
  }
}

TEST_F(BookMarkTest, MarksFromCloudDictionaries) {
  EXPECT_EQ(QVBookMark::bookMarkWithCloudDictionary(pf::Dictionary()), nullptr);

  // The two times cross over on the way in: clientOperateTime (100.25) fills both modifyTime and
  // addTime, while the dictionary's modifyTime (1400) becomes cloudModifyTime. Without a productId
  // the book id stays empty.
  auto bookmark = QVBookMark::bookMarkWithCloudDictionary(
      {{"chaptersIndex", 2}, {"status", 1}, {"clientOperateTime", 100.25},
       {"modifyTime", 1400}, {"characterIndex", 33}, {"markInfo", "start of page"}});
  ASSERT_NE(bookmark, nullptr);
  EXPECT_EQ(bookmark->type(), QVBookMark::kTypeBookmark);
  EXPECT_EQ(bookmark->text().utf8(), "start of page");
  EXPECT_EQ(bookmark->elementStartIndex(), 33);
  EXPECT_EQ(bookmark->elementEndIndex(), 0);
  EXPECT_EQ(bookmark->chapterIndex(), 2);
  EXPECT_EQ(bookmark->modifyTime(), 100.25);
  EXPECT_EQ(bookmark->addTime(), 100.25);
  EXPECT_EQ(bookmark->cloudModifyTime(), 1400);
  EXPECT_TRUE(bookmark->bookId().isEmpty());

  // Has the same keys as a note; the empty noteInfo is what makes it an underline. Chapter 0 is a
  // valid place and must not be taken for a missing one.
  auto underline = QVBookMark::bookMarkWithCloudDictionary(
      {{"chaptersIndex", 0}, {"status", 7}, {"characterStartIndex", 5}, {"characterEndIndex", 9},
       {"callOutInfo", "words"}, {"noteInfo", ""}});
  ASSERT_NE(underline, nullptr);
  EXPECT_EQ(underline->type(), QVBookMark::kTypeUnderline);
  EXPECT_EQ(underline->statusForSync(), 7);  // whatever the server sends
  EXPECT_EQ(underline->elementStartIndex(), 5);
  EXPECT_EQ(underline->elementEndIndex(), 9);
  EXPECT_EQ(underline->text().utf8(), "words");
  EXPECT_TRUE(underline->noteText().isEmpty());

  // A form without a place, or with a comment or passage that is not a
  // text, is no mark: it would land at the start of the book, or a comment
  // would be lost as an underline.
  const pf::Dictionary broken[] = {
      {{"callOutInfo", "w"}, {"noteInfo", "why"}},
      {{"chaptersIndex", 1}, {"characterStartIndex", 0}, {"callOutInfo", "w"}},
      {{"chaptersIndex", "one"}, {"characterStartIndex", 0}, {"characterEndIndex", 5}},
      {{"chaptersIndex", 1}, {"characterStartIndex", 0}, {"characterEndIndex", 5}, {"noteInfo", 12345}},
      {{"chaptersIndex", 1}, {"characterStartIndex", 0}, {"characterEndIndex", 5}, {"callOutInfo", 7}},
      {{"chaptersIndex", 1}, {"markInfo", "page"}},
      {{"chaptersIndex", 1}, {"characterIndex", 3}, {"markInfo", pf::Dictionary{}}},
  };
  // The form's description goes into the failure message, since the loop has no trace to tell
  // which form was accepted.
  for (const auto& form : broken) EXPECT_EQ(QVBookMark::bookMarkWithCloudDictionary(form), nullptr) << pf::Value(form).description();

  // A start of 0 that is present is accepted, unlike the missing places above, and the non-empty
  // noteInfo turns the same form into a note.
  auto note = QVBookMark::bookMarkWithCloudDictionary(
      {{"chaptersIndex", 0}, {"characterStartIndex", 0}, {"characterEndIndex", 1}, {"callOutInfo", "w"},
       {"noteInfo", "why"}});
  EXPECT_EQ(note->type(), QVBookMark::kTypeNote);
  EXPECT_EQ(note->noteText().utf8(), "why");
}

TEST_F(BookMarkTest, ADictionaryRoundTripKeepsTheMark) {
  // Status 2 puts both clientOperateTime and modifyTime into the dictionary, each 1500.5; the
  // mark's own modifyTime comes back from the first.
  auto original = mark(QVBookMark::kTypeNote, 2, "marked", "comment");
  auto back = QVBookMark::bookMarkWithCloudDictionary(original->toCloudDictionary());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->type(), original->type());
  EXPECT_EQ(back->chapterIndex(), original->chapterIndex());
  EXPECT_EQ(back->elementStartIndex(), original->elementStartIndex());
  EXPECT_EQ(back->elementEndIndex(), original->elementEndIndex());
  EXPECT_EQ(back->text(), original->text());
  EXPECT_EQ(back->noteText(), original->noteText());
  EXPECT_EQ(back->modifyTime(), original->modifyTime());
}

TEST_F(BookMarkTest, DescriptionNamesThePlaceAndStatus) {
  auto m = mark(QVBookMark::kTypeNote, 2, "marked", "comment");
  m->setChapterName("One");
  // The printed time is the add time: 0 gives the epoch, while the modify time of 1500.5 would
  // have printed 00:25.
  m->setAddTime(0);
  EXPECT_EQ(m->description(),
            "QVBookMark: p1, One, comment [10 - 20], 1970-01-01 00:00:00 +0000, status :2");
}

TEST_F(BookMarkTest, NotePathIsBuiltOnceFromTheRectangles) {
  auto note = pf::make<QVReadNote>();
  // The lines cover x 0 to 100 at y 0 to 20, and x 0 to 40 at y 24 to 44. The point (80, 30) lies
  // inside their common bounding box but in neither line, so a path made from the box would fail.
  note->setRects({pf::makeRect(0, 0, 100, 20), pf::makeRect(0, 24, 40, 20)});
  auto path = note->rectPath();
  ASSERT_NE(path, nullptr);
  EXPECT_TRUE(path->containsPoint({50, 10}));
  EXPECT_TRUE(path->containsPoint({20, 30}));
  EXPECT_FALSE(path->containsPoint({80, 30}));  // beside the short second line

  // Kept: later rectangles do not rebuild it.
  note->setRects({pf::makeRect(200, 200, 10, 10)});
  EXPECT_EQ(note->rectPath(), path);
  EXPECT_FALSE(note->rectPath()->containsPoint({205, 205}));

  auto given = pf::gfx::BezierPath::bezierPathWithRect(pf::makeRect(200, 200, 10, 10));
  // Setting a path outright does replace the kept one, unlike setting new rectangles.
  note->setRectPath(given);
  EXPECT_EQ(note->rectPath(), given);
}

}  // namespace

namespace {

// Both tests store marks of p1 at 10 and 20, so each relies on not seeing the rows of the other.
class BookMarkRecordStoreTest : public pf::testing::PlatformTest {
 protected:
  static pf::Ref<QVBookMark> stored(const std::string& bookId, int32_t start, double modifyTime,
                                    const std::string& noteText) {
    auto m = pf::make<QVBookMark>();
    m->setBookId(bookId);
    m->setType(QVBookMark::kTypeNote);
    m->setChapterIndex(2);
    m->setElementStartIndex(start);
    m->setElementEndIndex(start + 5);
    m->setModifyTime(modifyTime);
    m->setNoteText(noteText);
    // EXPECT rather than ASSERT, because a fatal assertion returns void and cannot stand in a
    // function that returns a mark.
    EXPECT_TRUE(m->saveToDatabase());
    return m;
  }
  static std::string noteAt(const std::string& bookId, int32_t start) {
    auto m = QVBookMark::searchSingleWithWhere_orderBy(
        "bookId = ? AND elementStartIndex = ?", "", {pf::Value(bookId), pf::Value(start)});
    return m ? m->noteText().utf8() : "<none>";
  }
};

TEST_F(BookMarkRecordStoreTest, SearchSingleGivesTheFirstRowInTheOrderAsked) {
  // The newest row of p1 is neither the first nor the last one stored, so insertion order cannot
  // pass for the sort. The 900 of p2 would win if the book condition were ignored.
  stored("p1", 10, 100, "old");
  stored("p1", 20, 300, "newest");
  stored("p1", 30, 200, "middle");
  stored("p2", 10, 900, "other book");

  auto newest = QVBookMark::searchSingleWithWhere_orderBy("bookId = ?", "modifyTime DESC",
                                                          {pf::Value("p1")});
  ASSERT_TRUE(newest);
  EXPECT_EQ(newest->noteText().utf8(), "newest");
  auto oldest = QVBookMark::searchSingleWithWhere_orderBy("bookId = ?", "modifyTime ASC",
                                                          {pf::Value("p1")});
  ASSERT_TRUE(oldest);
  EXPECT_EQ(oldest->noteText().utf8(), "old");
  EXPECT_FALSE(QVBookMark::searchSingleWithWhere_orderBy("bookId = ?", "", {pf::Value("p3")}));
  // A statement that cannot run gives the same null as a search without matches; the caller cannot
  // tell them apart by the result.
  EXPECT_FALSE(QVBookMark::searchSingleWithWhere_orderBy("no such column = 1", ""));
}

TEST_F(BookMarkRecordStoreTest, UpdateWithoutAConditionWritesTheRowWithTheMarksKey) {
  auto mark = stored("p1", 10, 100, "first");
  stored("p1", 20, 100, "second");

  mark->setNoteText("changed");
  mark->setStatusForSync(QVBookMark::kSyncChanged);
  // With an empty condition the row is chosen by the key the mark got when it was saved, so the
  // second row of the same book must keep its note.
  ASSERT_TRUE(QVBookMark::updateToDB_where(*mark, ""));
  EXPECT_EQ(noteAt("p1", 10), "changed");
  EXPECT_EQ(noteAt("p1", 20), "second");
  auto row = QVBookMark::searchSingleWithWhere_orderBy("elementStartIndex = 10", "");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->statusForSync(), QVBookMark::kSyncChanged);

  // A mark without a row is not written anywhere, and makes no row.
  auto elsewhere = pf::make<QVBookMark>();
  elsewhere->setBookId("p1");
  elsewhere->setElementStartIndex(99);
  elsewhere->setNoteText("nowhere");
  EXPECT_FALSE(QVBookMark::updateToDB_where(*elsewhere, ""));
  EXPECT_EQ(noteAt("p1", 99), "<none>");

  // With a condition, the rows it picks take the mark's columns.
  mark->setNoteText("both");
  // The second look-up below still searches at 20, so that row is required to keep its own
  // elementStartIndex although the mark's is 10.
  ASSERT_TRUE(QVBookMark::updateToDB_where(*mark, "bookId = ?", {pf::Value("p1")}));
  EXPECT_EQ(noteAt("p1", 10), "both");
  EXPECT_EQ(noteAt("p1", 20), "both");
}

}  // namespace
