// A member's review lists: grouping by age on the virtual clock, the groups
// swapped in whole after every stored page, the cache file of each kind and
// user, and the timeline's rows and group headers.
#include "reviews/qv_book_reviews_person_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/qv_functions.h"
#include "foundation/qv_global.h"
#include "platform/system/file_manager.h"
#include "platform/testing/platform_test.h"
#include "reviews/qv_book_reviews_person_cells.h"
#include "reviews/qv_book_reviews_records.h"
#include "reviews/reviews_classes.h"
#include "service/qv_command.h"
#include "ui/qv_book_reviews_ui_property.h"

namespace {

using Manager = QVBookReviewsPersonManager;

// A section reduced to what the tests compare: its age key, its label and the number of reviews
// under it. The defaulted equality lets a whole list of sections be checked against one expected
// vector.
struct Group {
  int64_t key;
  std::string label;
  size_t count;
  friend bool operator==(const Group&, const Group&) = default;
};

// gtest finds this through the namespace of Group, so a failed comparison prints {48, 昨天, 2}
// rather than raw bytes.
std::ostream& operator<<(std::ostream& out, const Group& g) {
  return out << "{" << g.key << ", " << g.label << ", " << g.count << "}";
}

double nowSeconds() { return pf::Date::now().timeIntervalSince1970(); }

// A reply of reviews written `ages` seconds ago (negative: in the future).
pf::Value reply(const std::vector<int64_t>& ages, const char* code = "0", int firstId = 1) {
  // Ids count up from firstId, so a second page can carry on after the first: two reviews take 1
  // and 2, and the next page starts at 3.
  pf::Array reviews;
  int id = firstId;
  for (int64_t age : ages) {
    // Time stamps are in milliseconds. An age of 600 becomes the clock's time minus 600 seconds,
    // times 1000; an age of -1800 lies half an hour ahead of the clock.
    reviews.add(pf::Dictionary{{"reviewId", id++}, {"timeStamp", static_cast<int64_t>((nowSeconds() - double(age)) * 1000)},
                               {"bookName", "论语"}, {"comment", "常读常新"}});
  }
  return pf::Dictionary{{"status", pf::Dictionary{{"code", code}, {"message", ""}}},
                        {"data", pf::Dictionary{{"bookReviews", reviews}, {"hasNext", 1}}}};
}

// Takes a reply through the manager's two steps, check and then store. The load type is set first
// because it decides whether the page replaces the list or extends it. False means that the reply
// was refused or could not be stored.
bool digest(QVDataManager& manager, const pf::Value& reply, uint32_t mode = kQVLoadDataRefresh) {
  manager.setILoadDataType(mode);
  pf::Error error;
  const pf::Value data = manager.checkResult_withError(reply, &error);
  // A refusal shows in the error's domain, and the reply then never reaches storeData.
  if (!error.domain.empty()) return false;
  return manager.storeData_withHeaders_withError(data, {}, &error);
}

// Reads the sections back together with the records filed under them. Anything but an array of
// sections and a dictionary of records gives an empty list.
std::vector<Group> groups(const Manager& manager) {
  std::vector<Group> out;
  const pf::Array* sections = manager.iSections().array();
  const pf::Dictionary* data = manager.iData().dictionary();
  if (sections == nullptr || data == nullptr) return out;
  for (size_t i = 0; i < sections->count(); ++i) {
    auto group = sections->at(i).object<QVBookReviewsPersonGroup>();
    // A section's own name must be its index as text, because that same text is the key of its
    // records in iData: section 0 finds its rows under "0".
    EXPECT_EQ(group->section_.stringValue().utf8(), std::to_string(i));
    const pf::Value records = data->get(std::to_string(i));
    // Missing records count as 0, so a section without rows fails the comparison in the test
    // instead of stopping it.
    out.push_back({group->sectionKey_.integerValue(), group->showDescription_.stringValue().utf8(),
                   records.array() ? records.array()->count() : 0});
  }
  return out;
}

class BookReviewsPersonManagerTest : public pf::testing::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    registerReviewsClasses();
  }
  template <class M = QVBookReviewsPersonSendedManager>
  pf::Ref<M> manager(const pf::Value& userId = pf::Value()) {
    // The user id goes in before loadDefaultData, since the cache file that call reads is named
    // after the user.
    auto made = pf::make<M>();
    made->setIUserId(userId);
    made->loadDefaultData();
    return made;
  }
  static void logIn(const char* userId) {
    QVGlobal::setIsLogin(true);
    QVGlobal::setToken("token-1");
    QVGlobal::setUserId(userId);
  }
};

TEST_F(BookReviewsPersonManagerTest, GroupsByHoursWithinADayAndByDaysAfter) {
  const int64_t h = 3600, m = 60;
  struct Case {
    const char* name;
    std::vector<int64_t> ages;
    std::vector<Group> expected;
  };
  // The harness's clock reads 2014-03-10 09:30; each group's label is its
  // first review's time worded as every screen words it.
  ASSERT_EQ(QVStringFromDate(pf::Date::now(), "yyyy-MM-dd HH:mm"), "2014-03-10 09:30");
  // Within a day the key is the age in hours rounded up, at least 1: 50 minutes gives 1, 70
  // minutes gives 2, a future time gives 1. Beyond a day it is the days rounded up, in hours: 24.5
  // hours gives 48 and exactly two days still gives 48. A group is a run of neighbours with one
  // key, so a key that comes back opens a new group. Labels follow the calendar instead: 30 and 34
  // hours share key 48, but 34 hours reaches back to 23:30 on March 8 and is worded as a date.
  const std::vector<Case> cases = {
      {"10, 50 and 70 minutes", {10 * m, 50 * m, 70 * m}, {{1, "10分钟前", 2}, {2, "1小时前", 1}}},
      {"now and the future", {0, -30 * m}, {{1, "刚刚", 2}}},
      {"the future first", {-30 * m, 0}, {{1, "刚刚", 2}}},
      {"either side of a day", {23 * h + 30 * m, 24 * h + 30 * m}, {{24, "23小时前", 1}, {48, "昨天", 1}}},
      {"before yesterday", {34 * h}, {{48, "2014-03-08", 1}}},
      {"exactly two days", {48 * h}, {{48, "2014-03-08", 1}}},
      {"30 and 40 hours", {30 * h, 40 * h}, {{48, "昨天", 2}}},
      {"a key coming back", {10 * m, 30 * h, 20 * m}, {{1, "10分钟前", 1}, {48, "昨天", 1}, {1, "20分钟前", 1}}},
      {"a week", {7 * 24 * h - 1}, {{168, "2014-03-03", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = manager();
    ASSERT_TRUE(digest(*list, reply(c.ages)));
    EXPECT_EQ(groups(*list), c.expected);
    // The total counts reviews, not groups: the first case has 3 reviews in 2 groups.
    EXPECT_EQ(list->dataTotalCount(), c.ages.size());
  }
}

TEST_F(BookReviewsPersonManagerTest, GroupsAreRebuiltFromTheWholeListAndSwappedIn) {
  auto list = manager();
  ASSERT_TRUE(digest(*list, reply({10 * 60, 20 * 60})));
  // Keeps hold of the values a table would be reading while the next page is stored.
  const pf::Value before = list->iSections();
  const pf::Value beforeData = list->iData();
  ASSERT_EQ(before.array()->count(), 1u);

  // A load more appends; the page continues the last group, and a later age
  // opens a new one. The groups the table read before stay as they were.
  ASSERT_TRUE(digest(*list, reply({30 * 60, 3 * 3600}, "0", 3), kQVLoadDataAppend));
  // The 30-minute review joins the two already stored, although it came with a later page, and the
  // label stays that of the group's first review.
  EXPECT_EQ(groups(*list), (std::vector<Group>{{1, "10分钟前", 3}, {3, "3小时前", 1}}));
  EXPECT_EQ(before.array()->count(), 1u);
  EXPECT_EQ(beforeData.dictionary()->get("0").array()->count(), 2u);
  // The new second group must not show up in the dictionary taken earlier.
  EXPECT_TRUE(beforeData.dictionary()->get("1").isNil());

  // Time passes: the next refresh groups against the new time.
  advance(2 * 3600);
  // The reply is dated 10 minutes before the new time, which is 110 minutes after the old one.
  // Grouped against the old time it would be in the future and read 刚刚.
  ASSERT_TRUE(digest(*list, reply({10 * 60})));
  EXPECT_EQ(groups(*list), (std::vector<Group>{{1, "10分钟前", 1}}));

  list->cleanup();
  EXPECT_EQ(list->sectionCount(), 0u);
  EXPECT_EQ(list->dataTotalCount(), 0u);
  // A load more after the clean-up starts from nothing.
  ASSERT_TRUE(digest(*list, reply({5 * 3600}), kQVLoadDataAppend));
  EXPECT_EQ(groups(*list), (std::vector<Group>{{5, "5小时前", 1}}));
}

TEST_F(BookReviewsPersonManagerTest, CacheFileIsNamedByKindAndUser) {
  struct Case {
    const char* name;
    const char* storedId;  // null: logged out
    pf::Value memberId;
    std::string file;  // "" not cached
  };
  // An empty stored id falls back to the same name as being logged out. An id that is not a number
  // gives no file at all, so text such as 7/../8 cannot become part of a path.
  const std::vector<Case> cases = {
      {"own, user 42", "42", pf::Value(), "QVBookReviewsPerson_PersonSended_User_42"},
      {"own, empty stored id", "", pf::Value(), "QVBookReviewsPerson_PersonSended_User_iCurrrent"},
      {"own, logged out", nullptr, pf::Value(), "QVBookReviewsPerson_PersonSended_User_iCurrrent"},
      {"a member", "42", pf::Value(int64_t{7}), "QVBookReviewsPerson_PersonSended_User_7"},
      {"own, id no number", "../x", pf::Value(), ""},
      {"a member, id no number", "42", pf::Value(pf::String("7/../8")), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.storedId) {
      logIn(c.storedId);
    } else {
      QVGlobal::setIsLogin(false);
    }
    auto list = manager(c.memberId);
    const std::string path = list->iBufferFileName();
    if (c.file.empty()) {
      EXPECT_EQ(path, "");
    } else {
      EXPECT_EQ(path, QVBookReviewsDataManager::bufferDirectory() + "/" + c.file);
    }
  }
  // The static form returns the bare name, without the directory that iBufferFileName puts before
  // it.
  EXPECT_EQ(Manager::bufferFileNameWithKind_userId("PersonReply", pf::Value(int64_t{42})),
            "QVBookReviewsPerson_PersonReply_User_42");
  EXPECT_EQ(Manager::bufferFileNameWithKind_userId("PersonPraise", pf::Value()),
            "QVBookReviewsPerson_PersonPraise_User_iCurrrent");
}

TEST_F(BookReviewsPersonManagerTest, CachedTimelineIsReadAndGroupedAtOnce) {
  logIn("42");
  {
    // This manager is gone at the end of the block, so what the next one shows can only come from
    // the file.
    auto list = manager<QVBookReviewsPersonReplyManager>();
    ASSERT_TRUE(digest(*list, reply({10 * 60, 26 * 3600})));
    // A refusal and a load more leave the first page in the file.
    ASSERT_TRUE(digest(*list, reply({60}, "1")));
    ASSERT_TRUE(digest(*list, reply({60}, "0", 9), kQVLoadDataAppend));
  }
  auto again = manager<QVBookReviewsPersonReplyManager>();
  EXPECT_EQ(again->iLoadDataType(), kQVLoadDataCache);
  // The review appended with id 9 is one minute old and would appear here if the load more had
  // been written to the file.
  EXPECT_EQ(groups(*again), (std::vector<Group>{{1, "10分钟前", 1}, {48, "昨天", 1}}));
  // Another kind and another user have files of their own.
  EXPECT_EQ(manager<QVBookReviewsPersonPraiseManager>()->dataTotalCount(), 0u);
  logIn("43");
  EXPECT_EQ(manager<QVBookReviewsPersonReplyManager>()->dataTotalCount(), 0u);

  // A damaged file reads as empty.
  logIn("42");
  const std::string path = again->iBufferFileName();
  const std::string junk = "not a property list";
  // Overwrites the file of this same kind and user, so the next manager made for them has to read
  // the junk.
  ASSERT_TRUE(pf::Data(junk.data(), junk.size()).writeToFile(path, true));
  auto damaged = manager<QVBookReviewsPersonReplyManager>();
  EXPECT_EQ(damaged->dataTotalCount(), 0u);
  EXPECT_EQ(damaged->sectionCount(), 0u);
}

TEST_F(BookReviewsPersonManagerTest, LastRowOfTheWholeListIsTallerAndTheLineRunsOn) {
  QVBookReviewsUIProperty::shareProperty()->initDetailUIProperty(QVBookReviewsUIProperty::kGroupPerson);
  // Expected heights are built on the cover's height, so the test does not depend on its actual
  // size.
  const double cover = QVBookReviewsUIProperty::shareProperty()->iCoverSmallImageSize().height;
  auto heightAt = [](unsigned position) {
    auto person = pf::make<QVBookReviewsPerson>();
    person->bookName_ = pf::Value("论语");
    person->comment_ = pf::Value("常读常新");
    person->cellPosition_ = pf::Value(position);
    auto layout = QVBookReviewsPersonCell::layoutWithData_withCellWidth(pf::Value(person), 320);
    EXPECT_TRUE(layout);
    const pf::Rect line = layout->frame(kQVBookReviewsPersonTimelineFrame).value_or(pf::Rect{});
    // The line reaches 10 points past the cell so that it meets the next one. A layout without a
    // timeline frame yields an empty rectangle and fails here.
    EXPECT_EQ(line.height(), layout->cellSize()->height + 10);
    return layout->cellSize()->height;
  };
  EXPECT_EQ(heightAt(kQVBookReviewsCellPositionFirst), cover + 40);
  EXPECT_EQ(heightAt(kQVBookReviewsCellPositionMiddle), cover + 40);
  EXPECT_EQ(heightAt(kQVBookReviewsCellPositionLast), cover + 50);
  // A row that is both first and last does not get the extra 10 points of a last row.
  EXPECT_EQ(heightAt(kQVBookReviewsCellPositionOnly), cover + 40);
  // A record of another class gets no layout.
  EXPECT_FALSE(QVBookReviewsPersonCell::layoutWithData_withCellWidth(pf::Value(pf::make<QVBookReviews>()), 320));
}

TEST_F(BookReviewsPersonManagerTest, NewestGroupHasItsOwnCircleTappableOutsideTheView) {
  auto list = manager();
  ASSERT_TRUE(digest(*list, reply({60, 5 * 3600})));
  const pf::Array* sections = list->iSections().array();
  ASSERT_EQ(sections->count(), 2u);
  std::vector<std::string> images;
  for (size_t i = 0; i < sections->count(); ++i) {
    // One point is the header height the list page gives its table.
    auto view = QVBookReviewsPersonGroupView::viewWithFrame(pf::makeRect(0, 0, 320, 1));
    view->setData(sections->at(i));
    view->layoutSubviews();
    images.push_back(view->imageName());
    const pf::Rect circle = view->button()->frame();
    EXPECT_GT(circle.height(), 1);
    // The circle hangs below the 1-point view and still takes the tap.
    const pf::Point inCircle{circle.minX() + circle.width() / 2, circle.minY() + circle.height() / 2};
    EXPECT_TRUE(view->pointInside_withEvent(inCircle, nullptr));
    // The tappable area grows by the circle alone: 20 points to its right is outside again.
    EXPECT_FALSE(view->pointInside_withEvent(pf::Point{circle.maxX() + 20, inCircle.y}, nullptr));
    // The label ends left of the circle.
    EXPECT_LE(view->label()->frame().maxX(), circle.minX());
    EXPECT_EQ(view->label()->text().utf8(), i == 0 ? "1分钟前" : "5小时前");
  }
  // The first section has a picture of its own; the other one uses the plain circle.
  EXPECT_EQ(images, (std::vector<std::string>{"BR_PERSONTIMELINE_LASTEST", "BR_PERSONTIMELINE"}));
}

}  // namespace
