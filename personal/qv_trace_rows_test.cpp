// The reading trace's rows, built by the screen from marks stored in a real
// database, on fixed days in the test's time zone (Asia/Shanghai).
#include "personal/qv_trace_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "model/model_classes.h"
#include "model/qv_book_mark_database_manager.h"
#include "personal/qv_book_trace_view_controller.h"
#include "platform/core/format.h"
#include "platform/testing/platform_test.h"

namespace {

constexpr const char* kBookId = "trace-book";

// Seconds since 1970 of a July 2014 hour in Shanghai (UTC+8).
double july(int day, int hour, int minute = 0) {
  std::tm t{};
  t.tm_year = 114;
  t.tm_mon = 6;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  return double(timegm(&t)) - 8 * 3600;
}

// One line a row: "day 7月5日 notes/bookmarks", "+day" for the one after
// the finish row, "mark <text>", the finish and begin texts.
std::vector<std::string> describe(const QVTraceRows& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) {
    if (auto mark = pf::cast<QVBookMark>(row)) {
      out.push_back("mark " + mark->text().utf8());
    } else if (auto end = pf::cast<QVTimelineEndGroup>(row)) {
      out.push_back("finish " + end->text().utf8());
    } else if (auto group = pf::cast<QVTraceNotesGroup>(row)) {
      const QVTraceDay d = QVTraceDayOf(group->lastObject() ? group->lastObject()->addTime() : 0);
      out.push_back(pf::format("%sday %u月%u日 %d/%d", group->hasFinished() ? "+" : "", d.month, d.day,
                               int(group->notes().size()), int(group->marks().size())));
    } else if (auto begin = pf::cast<QVTraceMilestoneModel>(row)) {
      out.push_back("begin " + begin->text().utf8() + (begin->hasMarks() ? " (marks)" : ""));
    }
  }
  return out;
}

struct Mark {
  const char* text;
  int type;
  double addTime;
  int status = QVBookMark::kSyncAdded;
};

class TraceRowsTest : public pf::testing::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    registerModelClasses();
    ASSERT_TRUE(QVBookMarkDatabaseManager::createBookmarkTable());
  }

  // Stored in the order given; each at a place of its own.
  void store(const std::vector<Mark>& marks) {
    int place = 0;
    for (const auto& m : marks) {
      auto mark = pf::make<QVBookMark>();
      mark->setBookId(kBookId);
      mark->setType(m.type);
      mark->setChapterIndex(1);
      mark->setElementStartIndex(10 * ++place);
      mark->setElementEndIndex(m.type == QVBookMark::kTypeBookmark ? 0 : 10 * place + 5);
      mark->setText(m.text);
      mark->setNoteText(m.type == QVBookMark::kTypeNote ? "想法" : "");
      mark->setAddTime(m.addTime);
      mark->setModifyTime(m.addTime);
      mark->setStatusForSync(m.status);
      ASSERT_TRUE(mark->saveToDatabase());
    }
  }

  // The rows the trace screen builds for the book.
  std::vector<std::string> rows(double firstRead, double finished) {
    auto book = pf::make<QVEBook>();
    book->setBookId(kBookId);
    book->setFirstReadTime(firstRead);
    book->setReadFinishedTime(finished);
    auto screen = pf::make<QVBookTraceViewController>();
    screen->setBook(book);
    screen->_loadNotesAndBookmarks();
    return describe(screen->notesAndBookmarks());
  }
};

TEST_F(TraceRowsTest, MarksGoUnderTheirDaysAroundTheFinishRow) {
  const Mark threeOnTheFifthThenTheThird[] = {
      {"a", QVBookMark::kTypeNote, july(5, 9)},
      {"b", QVBookMark::kTypeBookmark, july(5, 10)},
      {"c", QVBookMark::kTypeUnderline, july(5, 23, 59)},
      {"d", QVBookMark::kTypeNote, july(3, 8)},
  };
  struct Case {
    const char* name;
    std::vector<Mark> marks;
    double finished;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"not finished",
       {std::begin(threeOnTheFifthThenTheThird), std::end(threeOnTheFifthThenTheThird)},
       0,
       {"day 7月5日 2/1", "mark c", "mark b", "mark a", "day 7月3日 1/0", "mark d",
        "begin 2014-7-1 您开始阅读本书 (marks)"}},
      {"finished after every mark",
       {std::begin(threeOnTheFifthThenTheThird), std::end(threeOnTheFifthThenTheThird)},
       july(7, 0, 30),
       {"finish 2014-7-7 您读完了此书", "+day 7月5日 2/1", "mark c", "mark b", "mark a", "day 7月3日 1/0",
        "mark d", "begin 2014-7-1 您开始阅读本书 (marks)"}},
      {"finished without marks", {}, july(7, 12), {"finish 2014-7-7 您读完了此书", "begin 2014-7-1 您开始阅读本书"}},
      // Made at the very finish: counts as after it.
      {"a mark at the finish",
       {{"at", QVBookMark::kTypeNote, july(5, 10)}, {"before", QVBookMark::kTypeNote, july(5, 9)}},
       july(5, 10),
       {"day 7月5日 1/0", "mark at", "finish 2014-7-5 您读完了此书", "+day 7月5日 1/0", "mark before",
        "begin 2014-7-1 您开始阅读本书 (marks)"}},
      // The day row after the finish row keeps its own day for the marks
      // that follow: the second mark of the fifth joins it, the fourth does not.
      {"a day opening after the finish",
       {{"late", QVBookMark::kTypeBookmark, july(7, 9)},
        {"evening", QVBookMark::kTypeNote, july(5, 20)},
        {"morning", QVBookMark::kTypeBookmark, july(5, 8)},
        {"fourth", QVBookMark::kTypeUnderline, july(4, 22)}},
       july(6, 12),
       {"day 7月7日 0/1", "mark late", "finish 2014-7-6 您读完了此书", "+day 7月5日 1/1", "mark evening",
        "mark morning", "day 7月4日 1/0", "mark fourth", "begin 2014-7-1 您开始阅读本书 (marks)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QVBookMarkDatabaseManager::deleteAllBookmarksOfBook(kBookId);
    store(c.marks);
    EXPECT_EQ(rows(july(1, 12), c.finished), c.expected);
  }
}

TEST_F(TraceRowsTest, DeletedMarksAndTheReadingPositionAreLeftOut) {
  store({{"kept", QVBookMark::kTypeNote, july(5, 9)},
         {"deleted", QVBookMark::kTypeNote, july(5, 10), QVBookMark::kSyncDeleted},
         {"position", QVBookMark::kTypeReadingPosition, july(5, 11)}});
  EXPECT_EQ(rows(july(1, 12), 0),
            (std::vector<std::string>{"day 7月5日 1/0", "mark kept", "begin 2014-7-1 您开始阅读本书 (marks)"}));
}

TEST_F(TraceRowsTest, WithoutAFirstReadingTimeTheOldestMarkGivesTheBeginDate) {
  // No mark: the day the trace is shown (the test clock's 10 March 2014),
  // not a day of 1970.
  EXPECT_EQ(rows(0, 0).back(), "begin 2014-3-10 您开始阅读本书");
  store({{"one", QVBookMark::kTypeNote, july(5, 9)}});
  EXPECT_EQ(rows(0, 0).back(), "begin 2014-7-5 您开始阅读本书 (marks)");
  store({{"older", QVBookMark::kTypeBookmark, july(2, 23, 30)}});
  EXPECT_EQ(rows(0, 0).back(), "begin 2014-7-2 您开始阅读本书 (marks)");
}

TEST_F(TraceRowsTest, DamagedTimesSortAsOldestAndDaysFollowTheZone) {
  auto mark = [](const char* text, double time, int chapter, int start) {
    auto m = pf::make<QVBookMark>();
    m->setText(text);
    m->setAddTime(time);
    m->setChapterIndex(chapter);
    m->setElementStartIndex(start);
    return m;
  };
  std::vector<pf::Ref<QVBookMark>> marks{mark("nan", std::numeric_limits<double>::quiet_NaN(), 0, 0),
                                         mark("c1-5", july(5, 9), 1, 5), mark("c2", july(5, 9), 2, 0),
                                         mark("c1-9", july(5, 9), 1, 9), mark("new", july(6, 9), 9, 9)};
  QVTraceSortMarks(marks);
  std::vector<std::string> order;
  for (const auto& m : marks) order.push_back(m->text().utf8());
  EXPECT_EQ(order, (std::vector<std::string>{"new", "c1-9", "c1-5", "c2", "nan"}));
  // Midnight in Shanghai is the previous day in UTC.
  EXPECT_EQ(QVTraceDayOf(july(5, 0)), (QVTraceDay{2014, 7, 5}));
  EXPECT_EQ(QVTraceDayOf(july(4, 23, 59)), (QVTraceDay{2014, 7, 4}));
  EXPECT_EQ(QVTraceDayOf(std::numeric_limits<double>::infinity()), (QVTraceDay{1970, 1, 1}));
}

}  // namespace
