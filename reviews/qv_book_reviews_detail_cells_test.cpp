// The rows of a review's detail page: the review card's layout as a table of
// records, the reply cell's layout, separator and touches, the praise row and
// its summary, the reply/praise switch, and data of another kind.
#include "reviews/qv_book_reviews_detail_cells.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/testing/ui_test.h"
#include "reviews/qv_book_reviews_detail_navigate_view.h"
#include "reviews/reviews_classes.h"
#include "ui/qv_book_reviews_ui_property.h"
#include "ui/qv_picture_checks.h"

namespace {

using pf::makeRect;
using pf::Rect;

// Most of the fixed numbers in the expectations below come from this width: a right margin of 15
// ends at 305, six avatars of 40 leave 80 points for gaps, and two buttons of 85 leave 150.
// Changing it means working all of them out again.
constexpr double kWidth = 320;
// One copy must already need more than one line of the review card and be wider than the room for
// a reply's nickname, since the name tests compare it with a short name and with three copies of
// itself.
const char* const kLongName =
    "一个非常非常长的昵称，长得一行放不下，两行也未必放得下，还要再长一些才够";

// The nickname, comment and id here are repeated as literals in the expectations. No title, score
// or star is set, so tests that need those set them on the returned record before asking for a
// layout.
pf::Ref<QVBookReivewsDetail> review(const char* introduce = "") {
  auto r = pf::make<QVBookReivewsDetail>(&pf::Object::init);
  r->reviewId_ = 77;
  r->custNickName_ = "读书人";
  r->custIntroduce_ = introduce;
  r->comment_ = "这本书写得很好，值得一读。";
  r->bookName_ = "呐喊";
  // Record times are in milliseconds, hence the factor of 1000. The age is 7200 - 60 = 7140
  // seconds, which the card shows as "1小时前". The spare minute keeps a slow test run from reaching
  // that expectation's limits.
  r->timeStamp_ = (pf::Date::now().timeIntervalSince1970() - 2 * 3600 + 60) * 1000;
  return r;
}

pf::Ref<QVBookReviewsReply> reply(const char* name, int floor = 3) {
  auto r = pf::make<QVBookReviewsReply>(&pf::Object::init);
  r->custId_ = 4321;
  r->custName_ = name;
  r->display_floor_ = floor;
  r->replyContent_ = "说得对";
  // A reply made just now is the one whose date label reads "刚刚".
  r->timeStamp_ = pf::Date::now().timeIntervalSince1970() * 1000;
  return r;
}

pf::Ref<QVBookReviewsPraise> praise(int id) {
  auto p = pf::make<QVBookReviewsPraise>(&pf::Object::init);
  p->custId_ = id;
  p->rowIndex_ = id;
  return p;
}

// The ids run from 100 in list order, so an expected message such as "praiser 102" names the third
// avatar.
pf::Array praisers(int count) {
  pf::Array list;
  for (int i = 0; i < count; ++i)
    list.add(praise(100 + i));
  return list;
}

// A key the layout lacks gives a rectangle of -1s, so it can't be mistaken for an entry that is
// there but empty, which several tests expect as Rect{}. The layout itself must not be null, so
// tests assert it first where it might be.
Rect frame(const pf::Ref<QVBookReviewsCellLayout>& layout, const std::string& key) {
  return layout->frame(key).value_or(makeRect(-1, -1, -1, -1));
}

// Records what the cells tell.
class Recorder : public pf::Object,
                 public QVBookReivewsDetailViewDelegate,
                 public QVBookReviewsDetailReplyCellDelegate,
                 public QVBookReviewsDetailPraiseCellDeleage,
                 public QVBookReviewsDetailNavigateViewDelegate {
 public:
  std::string className() const override { return "QVBookReviewsDetailCellsTestDelegate"; }
  void bookReviewsDetailView_area(QVBookReivewsDetailView&, unsigned area) override {
    events.push_back("area " + std::to_string(area));
  }
  void bookReviewsDetailReplyCellUserTap_userId(QVBookReviewsDetailReplyCell&,
                                                const std::string& id) override {
    events.push_back("user " + id);
  }
  void bookReviewsDetailReplyCellContentLongpress_atUser(QVBookReviewsDetailReplyCell&,
                                                         const std::string& at) override {
    events.push_back("at " + at);
  }
  void bookReveiwsDetailPraise_withData(QVBookReviewsDetailPraiseCell&,
                                        const pf::Ref<QVBookReviewsPraise>& p) override {
    // A null praiser is written down as "none" instead of being dereferenced, so a wrong message
    // shows up as a failed comparison rather than a crash.
    events.push_back("praiser " + (p ? p->custId_.stringValue().utf8() : std::string("none")));
  }
  void bookReviewsDetailNavigateView_navigate(QVBookReviewsDetailNavigateView&,
                                              unsigned n) override {
    events.push_back("navigate " + std::to_string(n));
  }
  // All four delegate interfaces write to this one list. A single comparison therefore checks
  // which messages came, in what order, and that no others were sent.
  std::vector<std::string> events;
};

// Registration comes before the tests because one of them looks a cell class up by name. The
// shared property is set up here too, since the expected sizes are computed from the same fonts
// and spacing the layouts use.
class BookReviewsDetailCellsTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerReviewsClasses();
    QVBookReviewsUIProperty::shareProperty()->initDetailUIProperty(
        QVBookReviewsUIProperty::kGroupDetail);
  }

  // A cell of class C on the window at y 20, laid out for `data`.
  template <class C>
  pf::Ref<C> show(const pf::Value& data, unsigned position = 0) {
    // The layout is made before the cell gets its frame because the height comes from it. The
    // final layoutIfNeeded places the subviews, so callers can read frames and tap straight away.
    auto cell = C::cellWithIdentifier("cell");
    auto layout = C::layoutWithData_withCellWidth(data, kWidth);
    cell->setData(data);
    cell->setLayout(layout);
    cell->setCellPosition(position);
    // Each shown cell starts at the same origin, so a later one lies on top of an earlier one.
    // That doesn't matter for reading frames, but it decides which cell a tap reaches. The height
    // of 60 is used only when the data got no layout.
    cell->setFrame(makeRect(0, 20, kWidth, layout ? layout->cellSize()->height : 60));
    cell->setDelegate(recorder_);
    window()->addSubview(cell);
    cell->layoutIfNeeded();
    return cell;
  }
  // The middle of `view` in the window.
  pf::Point centre(const pf::Ref<pf::ui::View>& view) {
    // Taps are given in window coordinates, while a subview's frame is relative to its parent, so
    // the bounds are converted first.
    const Rect r = view->convertRect_toView(view->bounds(), window().get());
    return {r.minX() + r.width() / 2, r.minY() + r.height() / 2};
  }

  // Every cell shown in one test reports here, so messages add up across cells until a test clears
  // the list.
  pf::Ref<Recorder> recorder_ = pf::make<Recorder>(&pf::Object::init);
};

// -- The review card.

TEST_F(BookReviewsDetailCellsTest, ReviewCardLayoutWithAndWithoutIntroduction) {
  auto p = QVBookReviewsUIProperty::shareProperty();
  // The expected date frame has the size of a full date and time, although the label of this
  // review shows only a short relative time. The room kept for the date thus doesn't depend on the
  // text in it.
  const pf::Size date =
      QVSingleLineTextSize(pf::String("2014-07-17 18:00:00"), p->iDetailDatetimeFont());
  struct Case {
    const char* introduce;
    bool shown;
  } const cases[] = {
      {"", false},
      {"书评人，写了十年书评", true},
      {"一段很长的自我介绍：读书、写字、旅行、摄影、做饭，什么都喜欢一点，什么都不精通，只是爱书而"
       "已。",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.introduce);
    auto layout =
        QVBookReivewsDetailView::layoutWithData_withCellWidth(review(c.introduce), kWidth);
    ASSERT_TRUE(layout);
    const Rect avatar = frame(layout, kQVBookReviewsDetailUserImageFrame);
    EXPECT_EQ(avatar, makeRect(15, 10, 40, 40));
    const Rect name = frame(layout, kQVBookReviewsDetailUserNameFrame);
    // The avatar ends at 15 + 40 = 55, and the name starts 8 points further right.
    EXPECT_EQ(name.minX(), 63);
    const Rect intro = frame(layout, kQVBookReviewsDetailIntroduceFrame);
    const Rect content = frame(layout, kQVBookReviewsDetailContentFrame);
    if (c.shown) {
      EXPECT_EQ(name.minY(), 15);
      EXPECT_EQ(intro.origin, (pf::Point{63, name.maxY() + 10}));
      EXPECT_GT(intro.height(), 0);
      // The text clears whichever reaches lower, the avatar or the introduction. With the avatar
      // ending at 50, an introduction ending at 45 puts the text at 60, and one ending at 80 puts
      // it at 90.
      EXPECT_EQ(content.minY(), std::max(avatar.maxY(), intro.maxY()) + 10);
    } else {
      // Centred beside the avatar.
      EXPECT_DOUBLE_EQ(name.minY() + name.height() / 2, avatar.minY() + avatar.height() / 2);
      // The entry must exist and be empty; if the key were left out, the helper would give -1s and
      // this would fail.
      EXPECT_EQ(intro, Rect{});
      EXPECT_EQ(content.minY(), avatar.maxY() + 10);
    }
    EXPECT_EQ(content.minX(), 15);
    EXPECT_EQ(frame(layout, kQVBookReviewsDetailTitleFrame), Rect{});
    // The date at the right edge, level with the name.
    const Rect dateFrame = frame(layout, kQVBookReviewsDetailDatetimeFrame);
    // The date is centred on the name and then moved 3 points down. For a name at y 20 and 20 high
    // with a date 12 high, that is 20 + 3 + 4 = 27.
    EXPECT_EQ(dateFrame, makeRect(kWidth - 15 - date.width,
                                  name.minY() + 3 + (name.height() - date.height) / 2, date.width,
                                  date.height));
    // The cell is one point taller than its card: for a text ending at 100, the cell is 127 high
    // and the card 126.
    EXPECT_EQ(layout->cellSize(), (pf::Size{kWidth, content.maxY() + 27}));
    EXPECT_EQ(frame(layout, kQVbookReviewsDetailCardFrame),
              makeRect(0, 0, kWidth, content.maxY() + 26));
  }
  // The longer introduction pushes the text further down.
  const double shortY = frame(QVBookReivewsDetailView::layoutWithData_withCellWidth(
                                  review(cases[1].introduce), kWidth),
                              kQVBookReviewsDetailContentFrame)
                            .minY();
  // Only the order of the two positions is compared, since the number of lines the introduction
  // takes depends on the font.
  const double longY = frame(QVBookReivewsDetailView::layoutWithData_withCellWidth(
                                 review(cases[2].introduce), kWidth),
                             kQVBookReviewsDetailContentFrame)
                           .minY();
  EXPECT_GT(longY, shortY);
}

// Three names are measured: one that fits a line, one that needs a second, and that one three
// times over. The second must add most of a line's height, and the third must add nothing more,
// which shows the limit of two lines.
TEST_F(BookReviewsDetailCellsTest, ReviewCardNameTakesTwoLinesAtMost) {
  auto p = QVBookReviewsUIProperty::shareProperty();
  const double line = p->iDetailUserFont()->lineHeight();
  const auto nameHeight = [](const char* nick) {
    auto r = review();
    r->custNickName_ = nick;
    return frame(QVBookReivewsDetailView::layoutWithData_withCellWidth(r, kWidth),
                 kQVBookReviewsDetailUserNameFrame)
        .height();
  };
  const double one = nameHeight("读书人");
  const double longer = nameHeight(kLongName);
  const double longest = nameHeight((std::string(kLongName) + kLongName + kLongName).c_str());
  EXPECT_LT(one, 2 * line);
  EXPECT_GT(longer, one + line * 0.9);
  EXPECT_EQ(longest, longer);
  // The bound allows two lines, the spacing between them and 6 points to spare, so it holds
  // without fixing the exact height.
  EXPECT_LE(longest, 2 * line + p->iDetailUserLineSpacing() + 4 + 2);
}

// The inputs have no indent, too short an indent, mixed white space on both ends, and exactly the
// right indent. Each must end as the trimmed text behind four spaces.
TEST_F(BookReviewsDetailCellsTest, ReviewTextStartsWithExactlyFourSpaces) {
  const char* const comments[] = {"好书", "   好书", "\n\t 好书 \n", "    好书"};
  for (const char* comment : comments) {
    SCOPED_TRACE(comment);
    auto r = review();
    r->comment_ = comment;
    auto first = QVBookReivewsDetailView::layoutWithData_withCellWidth(r, kWidth);
    // Making a layout changes the record: the indented text is written back to comment_. Anyone
    // holding the same record sees the new text.
    EXPECT_EQ(r->comment_.stringValue().utf8(), "    好书");
    // A second layout starts from the text that the first one wrote back. If it added the indent
    // without trimming first, the text would have eight spaces and move at every new layout.
    auto second = QVBookReivewsDetailView::layoutWithData_withCellWidth(r, kWidth);
    EXPECT_EQ(r->comment_.stringValue().utf8(), "    好书");
    EXPECT_EQ(frame(first, kQVBookReviewsDetailContentFrame),
              frame(second, kQVBookReviewsDetailContentFrame));
  }
  auto none = review();
  // A missing comment is treated as an empty one, so the record ends up with the indent alone and
  // still gets a layout.
  none->comment_ = nullptr;
  ASSERT_TRUE(QVBookReivewsDetailView::layoutWithData_withCellWidth(none, kWidth));
  EXPECT_EQ(none->comment_.stringValue().utf8(), "    ");
}

TEST_F(BookReviewsDetailCellsTest, ReviewCardShowsItsRecordAndTheStarTag) {
  auto r = review("书评人");
  r->isStar_ = true;
  auto card = show<QVBookReivewsDetailView>(r);
  EXPECT_EQ(card->labelUserName()->text().utf8(), "读书人");
  EXPECT_EQ(card->labelDateTime()->text().utf8(), "1小时前");
  EXPECT_EQ(card->labelDescription()->text().utf8(), "书评人");
  EXPECT_EQ(card->labelBookReviewsContent()->text().utf8(), "    这本书写得很好，值得一读。");
  EXPECT_EQ(card->labelBookReviewsTitle()->frame(), Rect{});
  EXPECT_EQ(card->circleMask()->frame(), card->userImageView()->frame());
  EXPECT_EQ(card->cardView()->iArrow(), QVBookReviewsCardView::kArrowBottom);
  EXPECT_EQ(card->cardView()->frame(), card->layout()->frame(kQVbookReviewsDetailCardFrame));

  // The tag's lower right corner a point past the avatar's.
  const auto tagImage = QVUtility::imageNamed("BR_VIP_USER");
  // The image's size is read below, so the test stops here if the image isn't found.
  ASSERT_TRUE(tagImage);
  EXPECT_TRUE(qv_picture::samePicture(card->imageViewTag()->image(), tagImage));
  const Rect tag = card->imageViewTag()->frame();
  const Rect avatar = card->userImageView()->frame();
  EXPECT_EQ(tag.size, tagImage->size());
  // With the avatar ending at x 55 and y 50, the tag ends at 56 and 51.
  EXPECT_EQ(tag.maxX(), avatar.maxX() + 1);
  EXPECT_EQ(tag.maxY(), avatar.maxY() + 1);

  auto plain = show<QVBookReivewsDetailView>(review());
  EXPECT_EQ(plain->imageViewTag()->frame(), Rect{});

  // Only the avatar reports, as area 1.
  tap(centre(card->userImageView()));
  // This tap must add nothing to the list. Both cards share one recorder, so the expected single
  // entry covers them together.
  tap(centre(card->labelBookReviewsContent()));
  EXPECT_EQ(recorder_->events, (std::vector<std::string>{"area 1"}));
}

TEST_F(BookReviewsDetailCellsTest, ReviewCardShowsItsTitleAndTheWritersStarsAboveTheText) {
  struct Case {
    const char* title;
    // The cases are title and stars, title alone, stars alone, and neither. The last title is only
    // spaces, which must count as no title.
    int score;
  } cases[] = {{"读《呐喊》", 3}, {"读《呐喊》", 0}, {"", 4}, {"  ", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.title) + " " + std::to_string(c.score));
    auto r = review();
    r->title_ = c.title;
    r->score_ = c.score;
    auto card = show<QVBookReivewsDetailView>(r);
    const Rect avatar = card->userImageView()->frame();
    const Rect title = card->labelBookReviewsTitle()->frame();
    const Rect stars = card->starView()->frame();
    const Rect content = card->labelBookReviewsContent()->frame();
    // This follows the lowest edge shown so far: first the avatar, then the title and the stars if
    // they appear. With neither, the text starts at 50 + 10 = 60, so a hidden part must leave no
    // gap behind.
    double below = avatar.maxY();
    if (QVTrimmedString(c.title).empty()) {
      EXPECT_EQ(title, Rect{});
    } else {
      EXPECT_EQ(card->labelBookReviewsTitle()->text().utf8(), c.title);
      EXPECT_EQ(title.minX(), content.minX());
      EXPECT_GT(title.minY(), below);
      EXPECT_GT(title.height(), 0);
      below = title.maxY();
    }
    if (c.score == 0) {
      EXPECT_TRUE(card->starView()->isHidden());
    } else {
      EXPECT_FALSE(card->starView()->isHidden());
      EXPECT_EQ(card->starView()->iCurrentStarCount(), c.score);
      EXPECT_EQ(stars.minX(), content.minX());
      // The stars need only lie below what is above them; the exact gap of 10 is checked for the
      // text alone.
      EXPECT_GT(stars.minY(), below);
      below = stars.maxY();
    }
    EXPECT_EQ(content.minY(), below + 10) << "the text right under what is shown above it";
    EXPECT_EQ(card->frame().height(), content.maxY() + 27);
  }
}

// -- A reply.

TEST_F(BookReviewsDetailCellsTest, ReplyLayoutCutsALongNameBeforeTheFloor) {
  auto p = QVBookReviewsUIProperty::shareProperty();
  for (const char* name : {"小明", kLongName}) {
    SCOPED_TRACE(name);
    auto r = reply(name, 128);
    auto layout = QVBookReviewsDetailReplyCell::layoutWithData_withCellWidth(r, kWidth);
    ASSERT_TRUE(layout);
    const pf::Size nameSize = QVSingleLineTextSize(pf::String(name), p->iDetailReplyNickFont());
    const pf::Size floor = QVSingleLineTextSize(pf::String("128楼"), p->iDetailReplyFloorFont());
    const Rect nick = frame(layout, kQVBookReviewsReplyNickFrame);
    const Rect floorFrame = frame(layout, kQVBookReviewsReplyFloorFrame);
    EXPECT_EQ(frame(layout, kQVBookReviewsReplyUserImageFrame), makeRect(15, 10, 40, 40));
    EXPECT_EQ(nick.minX(), 63);
    // The width left for a name is 320 - 40 - 46 = 234 less the floor's width. A cut name then
    // ends at 297 less that width, and the floor starts at 305 less it, so 8 points stay between
    // them. A short name keeps its own width.
    EXPECT_EQ(nick.width(), std::min(nameSize.width, kWidth - 40 - floor.width - 46));
    EXPECT_LT(nick.maxX(), floorFrame.minX());
    EXPECT_EQ(floorFrame, makeRect(kWidth - 15 - floor.width, 10 + (40 - floor.height) / 2,
                                   floor.width, floor.height));
    const Rect date = frame(layout, kQVBookReviewsReplyDateTimeFrame);
    EXPECT_EQ(date.origin, (pf::Point{63, std::max(nick.maxY(), floorFrame.maxY()) + 4}));
    const Rect content = frame(layout, kQVBookReviewsReplyContentFrame);
    EXPECT_EQ(content.origin, (pf::Point{63, date.maxY() + 4}));
    EXPECT_EQ(layout->cellSize(), (pf::Size{kWidth, content.maxY() + 15}));
    // The line takes the last point of the cell's height and leaves 13 points free at both ends:
    // 13 + 294 = 307.
    EXPECT_EQ(frame(layout, kQVBookReviewsReplySeperatorFrame),
              makeRect(13, content.maxY() + 14, 294, 1));
  }
  auto long_ = show<QVBookReviewsDetailReplyCell>(reply(kLongName, 128));
  // The floor label gets its text and keeps its place in the layout, yet it isn't shown. The
  // nickname is still cut to leave that place free.
  EXPECT_TRUE(long_->labelFloor()->isHidden());
  EXPECT_EQ(long_->labelFloor()->text().utf8(), "128楼");
  EXPECT_EQ(long_->labelDateTime()->text().utf8(), "刚刚");
  EXPECT_EQ(long_->labelContent()->text().utf8(), "说得对");
}

// Position 3 is the one that hides the line; 4 shows it again, so the cell has to test for that
// value and not for a minimum.
TEST_F(BookReviewsDetailCellsTest, OnlyTheLastReplyHidesItsSeparator) {
  struct Case {
    unsigned position;
    bool hidden;
  } const cases[] = {{1, false}, {2, false}, {3, true}, {4, false}};
  for (const auto& c : cases) {
    auto cell = show<QVBookReviewsDetailReplyCell>(reply("小明"), c.position);
    EXPECT_EQ(cell->seperatorView()->isHidden(), c.hidden) << c.position;
    // Hiding leaves the frame alone, so the height is 1 for position 3 as well.
    EXPECT_EQ(cell->seperatorView()->frame().height(), 1);
  }
}

TEST_F(BookReviewsDetailCellsTest, ReplyTouches) {
  auto cell = show<QVBookReviewsDetailReplyCell>(reply("小明"));
  EXPECT_EQ(cell->contentLongPress()->minimumPressDuration(), 0.2);
  tap(centre(cell->userImageView()));
  tap(centre(cell->labelUserName()));
  // A press shorter than 0.2 seconds is no long press.
  longPress(centre(cell->labelContent()), 0.1);
  // Held past the 0.2 second minimum, this press is the one that reports.
  longPress(centre(cell->labelContent()), 0.3);
  // Four touches give three messages: the avatar and the name both send the user id, and the long
  // press sends the name between "@" and ":", ready to start an answer.
  EXPECT_EQ(recorder_->events, (std::vector<std::string>{"user 4321", "user 4321", "at @小明:"}));

  // Data of another kind: the ids are empty.
  recorder_->events.clear();
  // The cell keeps its old frames, and the handler is called directly. The message is still sent,
  // with an empty id, so a delegate has to expect one.
  cell->setData(pf::Value("reply"));
  cell->inner_UserImageTapped(cell->userImageView().get());
  EXPECT_EQ(recorder_->events, (std::vector<std::string>{"user "}));
}

// -- Praisers.

TEST_F(BookReviewsDetailCellsTest, PraiseRowLayoutAndAvatars) {
  // The height of 56 is the avatar's 40 with 8 points above and below.
  auto layout = QVBookReviewsDetailPraiseCell::layoutWithData_withCellWidth(praisers(6), kWidth);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->cellSize(), (pf::Size{kWidth, 56}));
  for (size_t i = 0; i < 6; ++i) {
    // Each step is an avatar of 40 and a gap of 12, so the sixth starts at 12 + 260 = 272 and ends
    // at 312.
    EXPECT_EQ(frame(layout, QVBookReviewsPraiseFrameKey(i)), makeRect(12 + 52.0 * i, 8, 40, 40))
        << i;
  }
  // Keys count from 0, so 5 is the last one and 6 has no entry.
  EXPECT_FALSE(layout->frame(QVBookReviewsPraiseFrameKey(6)));
  EXPECT_EQ(QVBookReviewsPraiseFrameKey(3), "QVBookReviewsPraiseFormat_3_Frame");

  // A full row: gaps of 12 on 320 points.
  auto full = show<QVBookReviewsDetailPraiseCell>(praisers(6));
  ASSERT_EQ(full->praiseUsers().size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    const auto& view = full->praiseUsers()[i];
    EXPECT_FALSE(view->isHidden());
    EXPECT_EQ(view->frame(), makeRect(12 + 52.0 * i, 8, 40, 40)) << i;
    EXPECT_EQ(view->iData()->custId_.integerValue(), 100 + static_cast<int64_t>(i));
  }
  // A row of one: the first avatar at the left gap, five hidden.
  auto one = show<QVBookReviewsDetailPraiseCell>(praisers(1));
  EXPECT_EQ(one->praiseUsers()[0]->frame(), makeRect(12, 8, 40, 40));
  EXPECT_FALSE(one->praiseUsers()[0]->isHidden());
  // The cell has six avatar views however many praisers it is given; those without one are hidden,
  // not removed.
  for (size_t i = 1; i < 6; ++i)
    EXPECT_TRUE(one->praiseUsers()[i]->isHidden()) << i;

  // The gap follows the cell's own width.
  one->setFrame(makeRect(0, 20, 375, 56));
  // The layout made for 320 points is still set and only the frame has changed. The gaps share
  // what six avatars leave: 375 - 240 = 135 over seven gaps is 19.29, and 20 is expected. For 320
  // points, 80 over seven is 11.43, and 12 is expected, so both are rounded up.
  one->layoutIfNeeded();
  EXPECT_EQ(one->praiseUsers()[0]->frame().minX(), 20);

  // This row was shown later at the same place and would lie over the full one, so it has to go
  // before the tap.
  one->removeFromSuperview();
  tap(centre(full->praiseUsers()[2]));
  EXPECT_EQ(recorder_->events, (std::vector<std::string>{"praiser 102"}));
}

TEST_F(BookReviewsDetailCellsTest, PraiseSummary) {
  auto p = QVBookReviewsUIProperty::shareProperty();
  const pf::String text("7人觉得这篇书评很赞");
  auto layout = QVBookReviewsDetailPraiseSummaryCell::layoutWithData_withCellWidth(text, kWidth);
  ASSERT_TRUE(layout);
  const double th = QVSingleLineTextSize(text, p->iDetailPraiseFont()).height;
  EXPECT_GT(th, 0);
  // The 25 points are 20 above the text and 5 below it.
  EXPECT_EQ(layout->cellSize(), (pf::Size{kWidth, th + 25}));
  auto cell = show<QVBookReviewsDetailPraiseSummaryCell>(text);
  EXPECT_EQ(cell->labelDesc()->text(), text);
  EXPECT_EQ(cell->labelDesc()->frame(), makeRect(15, 20, 290, th));
}

// -- Data of another kind.

TEST_F(BookReviewsDetailCellsTest, WrongDataGetsNoLayoutAndLeavesTheCellAsItWas) {
  // Each layout function gets records meant for other rows, and most also get plain or empty
  // values. The praisers' list with a reply in second place shows that every element counts: one
  // of the wrong kind refuses the whole row.
  struct Case {
    const char* name;
    QVBookReviewsCell::LayoutFunction layout;
    std::vector<pf::Value> wrong;
  } const cases[] = {
      {"card",
       &QVBookReivewsDetailView::layoutWithData_withCellWidth,
       {reply("小明"), pf::Value("x"), pf::Value()}},
      {"reply",
       &QVBookReviewsDetailReplyCell::layoutWithData_withCellWidth,
       {review(), praisers(1), pf::Value()}},
      {"praisers",
       &QVBookReviewsDetailPraiseCell::layoutWithData_withCellWidth,
       {praise(1), pf::Array{praise(1), reply("小明")}, pf::Value("x")}},
      {"summary",
       &QVBookReviewsDetailPraiseSummaryCell::layoutWithData_withCellWidth,
       {praisers(1), pf::Value(3)}},
  };
  for (const auto& c : cases) {
    for (const auto& data : c.wrong)
      EXPECT_FALSE(c.layout(data, kWidth)) << c.name << " " << data.description();
  }
  // Through the class registry as a list asks for it.
  EXPECT_FALSE(QVBookReviewsCell::layoutWithClass(pf::classNamed("QVBookReviewsDetailReplyCell"),
                                                  review(), kWidth));
  // The same call with the right record succeeds, which shows that the refusal above came from the
  // data and not from an unknown class name.
  EXPECT_TRUE(QVBookReviewsCell::layoutWithClass(pf::classNamed("QVBookReviewsDetailReplyCell"),
                                                 reply("a"), kWidth));

  auto card = show<QVBookReivewsDetailView>(review("书评人"));
  auto replyCell = show<QVBookReviewsDetailReplyCell>(reply("小明"));
  auto row = show<QVBookReviewsDetailPraiseCell>(praisers(2));
  auto summary = show<QVBookReviewsDetailPraiseSummaryCell>(pf::String("2人觉得很赞"));
  // The order matters below, where the card's dump is read again as before[0].
  const std::vector<pf::Ref<QVBookReviewsCell>> cells = {card, replyCell, row, summary};
  std::vector<std::string> before;
  for (const auto& cell : cells)
    before.push_back(pf::testing::dumpTree(*cell));
  for (const auto& cell : cells) {
    // The earlier layout stays set while the data becomes a number. The forced layout pass must
    // then skip its work, or the dumps would differ.
    cell->setData(pf::Value(42));
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
  }
  for (size_t i = 0; i < cells.size(); ++i)
    EXPECT_EQ(pf::testing::dumpTree(*cells[i]), before[i]) << i;
  // Without a layout the same.
  card->setData(review("别人"));
  // The data is now of the right kind but has no layout to go with it, so the new name must not
  // appear either.
  card->setLayout(nullptr);
  card->setNeedsLayout();
  card->layoutIfNeeded();
  EXPECT_EQ(pf::testing::dumpTree(*card), before[0]);
}

// -- The reply/praise switch.

class NavigateViewTest : public BookReviewsDetailCellsTest {
 protected:
  // The switch needs neither a record nor a stored layout, so it is built without show(). Its
  // delegate is held weakly; the fixture's recorder_ keeps it alive during the test.
  pf::Ref<QVBookReviewsDetailNavigateView> navigate() {
    auto view = QVBookReviewsDetailNavigateView::cellWithIdentifier("navigate");
    view->setFrame(makeRect(0, 20, kWidth, 40));
    view->setINavigate(pf::Weak<QVBookReviewsDetailNavigateViewDelegate>(recorder_));
    window()->addSubview(view);
    view->layoutIfNeeded();
    return view;
  }
  static std::string title(const pf::Ref<QVBookReviewsDetailNavigateView>& view, unsigned n) {
    return view->navigateButtons().at(n)->titleForState(pf::ui::ControlStateNormal).utf8();
  }
  // Where the bar stands under the title of button n.
  static Rect underTitle(const pf::Ref<QVBookReviewsDetailNavigateView>& view, unsigned n) {
    const auto& button = view->navigateButtons().at(n);
    // The title's frame is relative to its button, so it is converted to the view, where the bar's
    // own frame is measured.
    const Rect t =
        button->titleLabel()->convertRect_toView(button->titleLabel()->bounds(), view.get());
    // The bar fills y 38 to 40, the bottom two points of the 40 point view, and so lies over the
    // separator at 39.
    return makeRect(t.minX(), 38, t.width(), 2);
  }
};

TEST_F(NavigateViewTest, TitlesAndCounts) {
  auto view = navigate();
  // This row accepts an empty value as data, unlike the others, because its size depends on the
  // width alone.
  EXPECT_EQ(
      QVBookReviewsDetailNavigateView::layoutWithData_withCellWidth(pf::Value(), 320)->cellSize(),
      (pf::Size{320, 40}));
  EXPECT_EQ(title(view, 1), "回复 (0)");
  EXPECT_EQ(title(view, 2), "赞 (0)");
  // Zero means that nothing is chosen; the buttons count from 1.
  EXPECT_EQ(view->iCurrentNavigate(), 0u);
  struct Case {
    int64_t count;
    const char* reply;
  } const cases[] = {{12, "回复 (12)"}, {0, "回复 (0)"}, {-1, "回复"}, {-5, "回复"}};
  // Zero is a real count and stays in brackets, while a negative one leaves the brackets out.
  for (const auto& c : cases) {
    view->setNavigate_withCount(1, c.count);
    view->layoutIfNeeded();
    EXPECT_EQ(title(view, 1), c.reply) << c.count;
  }
  view->setNavigate_withCount(2, 3);
  view->layoutIfNeeded();
  EXPECT_EQ(title(view, 2), "赞 (3)");
}

TEST_F(NavigateViewTest, ButtonsAndTitlesOn320Points) {
  auto view = navigate();
  view->setNavigate_withCount(1, 25);
  view->setNavigate_withCount(2, 7);
  view->layoutIfNeeded();
  const auto& reply = view->navigateButtons().at(1);
  const auto& praise = view->navigateButtons().at(2);
  // The buttons and three equal gaps fill the width: 50 + 85 + 50 + 85 + 50 = 320.
  EXPECT_EQ(reply->frame(), makeRect(50, 0, 85, 40));
  EXPECT_EQ(praise->frame(), makeRect(185, 0, 85, 40));
  EXPECT_EQ(reply->tag(), 1);
  EXPECT_EQ(praise->tag(), 2);
  // The titles at the outer ends of the row.
  EXPECT_NEAR(reply->titleLabel()->frame().minX(), 0, 0.5);
  // Title frames are in the button's own coordinates, so 85 is the right edge of the second
  // button.
  EXPECT_NEAR(praise->titleLabel()->frame().maxX(), 85, 0.5);
  EXPECT_GT(reply->titleLabel()->frame().width(), 0);
  EXPECT_EQ(view->seperatorView()->frame(), makeRect(0, 39, 320, 1));
  // The bar has no frame until a button is chosen, even though the view has been laid out.
  EXPECT_EQ(view->selectedView()->frame(), Rect{});
}

TEST_F(NavigateViewTest, ChoosingSlidesTheBarAndTellsOnlyANewChoice) {
  auto view = navigate();
  const auto& bar = view->selectedView();
  // The choice, the buttons' states and the message all change at once; only the bar takes time to
  // follow.
  view->setNavigateSelected(1);
  EXPECT_EQ(view->iCurrentNavigate(), 1u);
  EXPECT_TRUE(view->navigateButtons().at(1)->isSelected());
  EXPECT_FALSE(view->navigateButtons().at(2)->isSelected());
  EXPECT_EQ(recorder_->events, (std::vector<std::string>{"navigate 1"}));
  EXPECT_FALSE(bar->layer()->animationKeys().empty());
  // The slide must be over after 0.35 seconds, so the frame is compared only then.
  advance(0.35);
  EXPECT_TRUE(bar->layer()->animationKeys().empty());
  EXPECT_EQ(bar->frame(), underTitle(view, 1));

  // The chosen button again: no slide, no message; no button 3: nothing.
  view->inner_ButtonAction(view->navigateButtons().at(1).get());
  // Numbers without a button, and a null sender, must leave the choice, the bar and the list of
  // messages untouched.
  view->setNavigateSelected(3);
  view->setNavigateSelected(0);
  view->inner_ButtonAction(nullptr);
  EXPECT_TRUE(bar->layer()->animationKeys().empty());
  EXPECT_EQ(recorder_->events.size(), 1u);
  EXPECT_EQ(view->iCurrentNavigate(), 1u);

  // A real tap on the praisers.
  tap(centre(view->navigateButtons().at(2)));
  // The message is there before the slide ends, so a delegate can't take it as a sign that the bar
  // has arrived.
  EXPECT_EQ(recorder_->events, (std::vector<std::string>{"navigate 1", "navigate 2"}));
  EXPECT_EQ(view->iCurrentNavigate(), 2u);
  EXPECT_FALSE(view->navigateButtons().at(1)->isSelected());
  EXPECT_FALSE(bar->layer()->animationKeys().empty());
  advance(0.35);
  EXPECT_EQ(bar->frame(), underTitle(view, 2));
  // The second button starts at 185 and its title sits at the right end, so the bar must start
  // further in than the button.
  EXPECT_GT(bar->frame().minX(), 185);

  // A new count moves the bar with its title at the next layout.
  view->setNavigate_withCount(2, 12345);
  view->layoutIfNeeded();
  // The expected place is measured again from the longer title, and no time is advanced, so the
  // bar must already be there after the layout.
  EXPECT_EQ(bar->frame(), underTitle(view, 2));
}

// The choice is made while the view has no frame and its titles have no place. It must be
// remembered, and the first layout must put the bar right. No delegate is set here either, so
// choosing has to work without one.
TEST_F(NavigateViewTest, ChosenBeforeTheFirstLayoutTheBarStandsUnderTheTitle) {
  auto view = QVBookReviewsDetailNavigateView::cellWithIdentifier("navigate");
  view->setNavigateSelected(1);
  EXPECT_EQ(view->iCurrentNavigate(), 1u);
  view->setFrame(makeRect(0, 20, kWidth, 40));
  window()->addSubview(view);
  view->layoutIfNeeded();
  advance(0.35);
  EXPECT_EQ(view->selectedView()->frame(), underTitle(view, 1));
  // If the title itself had no width, the comparison above would also hold for an empty bar; this
  // rules that out.
  EXPECT_GT(view->selectedView()->frame().width(), 0);
}

}  // namespace
