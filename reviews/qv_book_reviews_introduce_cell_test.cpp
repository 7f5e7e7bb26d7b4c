// The review card row of a book's reviews: the frames by the row's position
// (where the card slice starts and ends, the centred line), the limits of
// the nickname, date and text, data of another kind, and the avatar's tap.
#include "reviews/qv_book_reviews_introduce_cell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/qv_functions.h"
#include "platform/system/screen.h"
#include "platform/testing/ui_test.h"
#include "reviews/qv_book_reviews_records.h"
#include "reviews/reviews_classes.h"
#include "ui/qv_book_reviews_ui_property.h"

namespace {

using pf::makeRect;
using pf::Rect;

// The expected numbers below follow from this width: the card is 320 - 2 * 15 = 290 wide, the line
// starts at (320 - 270) / 2 = 25, and a text column from x 71 to 290 is 219 wide.
constexpr double kWidth = 320;

// Builds a review with every field the tests read. The time stamp is in milliseconds, hence the
// factor 1000 after taking three days (3 * 86400 seconds) off the present time.
pf::Ref<QVBookReviewsMoreContent> review(int64_t position, const std::string& comment = "文字简练，值得慢慢读。") {
  auto r = pf::make<QVBookReviewsMoreContent>(&pf::Object::init);
  r->custNickName_ = "墨香";
  r->custImg_ = "";
  r->comment_ = comment;
  r->customerId_ = 900001;
  r->timeStamp_ = (pf::Date::now().timeIntervalSince1970() - 3 * 86400) * 1000;
  r->cellPosition_ = position;
  return r;
}

// A missing key yields -1 in all four values, which no expected frame has. It therefore can't pass
// for the zero Rect that a row without a line must report. The layout itself must not be null.
Rect frame(const pf::Ref<QVBookReviewsCellLayout>& layout, const char* key) {
  return layout->frame(key).value_or(makeRect(-1, -1, -1, -1));
}

// Keeps the reported areas in order of arrival, so a test can check both which area came and that
// no further one followed.
class Recorder : public pf::Object, public QVBookReviewsIntroduceCellDelegate {
 public:
  std::string className() const override { return "QVBookReviewsIntroduceCellTestDelegate"; }
  void bookReviewsIntroduceCell_area(QVBookReviewsIntroduceCell&, unsigned area) override { areas.push_back(area); }
  std::vector<unsigned> areas;
};

// Fills the kGroupMore properties before any cell or layout is made, because the cell reads them
// while it is initialised, and drops them again after each test. The classes are registered first.
class BookReviewsIntroduceCellTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerReviewsClasses();
    QVBookReviewsUIProperty::shareProperty()->initDetailUIProperty(QVBookReviewsUIProperty::kGroupMore);
  }
  void TearDown() override {
    QVBookReviewsUIProperty::shareProperty()->cleanupDetailUIProperty(QVBookReviewsUIProperty::kGroupMore);
    UiTest::TearDown();
  }
  // Gives the cell its data, layout, frame and delegate before the layout pass, since
  // layoutSubviews shows nothing without both data and layout. A null layout, or one without a
  // size, falls back to a height of 60. The cell goes into the window so that tap() can reach it.
  pf::Ref<QVBookReviewsIntroduceCell> show(const pf::Value& data, const pf::Ref<QVBookReviewsCellLayout>& layout) {
    auto cell = pf::make<QVBookReviewsIntroduceCell>(&QVBookReviewsIntroduceCell::initWithStyle_reuseIdentifier,
                                                     pf::ui::TableViewCellStyle::Default, std::string("cell"));
    cell->setData(data);
    cell->setLayout(layout);
    cell->setFrame(makeRect(0, 0, kWidth, layout && layout->cellSize() ? layout->cellSize()->height : 60));
    cell->setDelegate(recorder_);
    window()->addSubview(cell);
    cell->layoutIfNeeded();
    return cell;
  }
  // One device pixel in points: 0.5 at scale 2.
  static double pixel() { return 1 / pf::Screen::mainScreen()->scale(); }

  pf::Ref<Recorder> recorder_ = pf::make<Recorder>(&pf::Object::init);
};

// The card's height is b in each case, whatever its top. With b = 135, a first row is 135 tall but
// its card runs from 15 to 150, so it reaches 15 points into the next row. A last row's card ends
// at 135 in a row 150 tall.
TEST_F(BookReviewsIntroduceCellTest, FramesFollowThePositionOfTheRow) {
  struct Case {
    int64_t position;
    double top, bottom;
    unsigned slice;
    bool line;
  } const cases[] = {
      {kQVBookReviewsCellPositionOnly, 15, 15, QVBookReviewsCardFragment::kWhole, false},
      {kQVBookReviewsCellPositionMiddle, 0, 0, QVBookReviewsCardFragment::kMiddle, true},
      {kQVBookReviewsCellPositionFirst, 15, 0, QVBookReviewsCardFragment::kTop, true},
      {kQVBookReviewsCellPositionLast, 0, 15, QVBookReviewsCardFragment::kBottom, false},
      // Unknown positions lay out as a first row and draw a middle slice.
      {0, 15, 0, QVBookReviewsCardFragment::kMiddle, true},
      {5, 15, 0, QVBookReviewsCardFragment::kMiddle, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("position " + std::to_string(c.position));
    const pf::Value data(review(c.position));
    auto layout = QVBookReviewsIntroduceCell::layoutWithData_withCellWidth(data, kWidth);
    ASSERT_TRUE(layout);
    // The avatar covers x 25 to 65, which leaves 6 points before the name at 71. Only its y moves
    // with the slice's top.
    EXPECT_EQ(frame(layout, kQVBookReviewsIntroduceUserImageFrame), makeRect(25, c.top + 15, 40, 40));
    const Rect name = frame(layout, kQVBookReviewsIntroduceUserNameFrame);
    EXPECT_EQ(name.minX(), 71);
    const Rect content = frame(layout, kQVBookReviewsIntroduceContentFrame);
    const double b = content.maxY() + 15;
    EXPECT_EQ(frame(layout, kQVBookReviewsIntroduceCardFrame), makeRect(15, c.top, 290, b));
    EXPECT_EQ(layout->cellSize()->height, b + c.bottom);
    // The line takes the last pixel above b, which is the row's lower edge wherever a line is
    // drawn. Rows that end the card must give an empty rect, not a missing one.
    EXPECT_EQ(frame(layout, kQVBookReviewsIntroduceLineFrame),
              c.line ? makeRect(25, b - pixel(), 270, pixel()) : Rect{});

    auto cell = show(data, layout);
    EXPECT_EQ(cell->cardFragment()->iFragmentPosition(), c.slice);
    EXPECT_EQ(cell->cardFragment()->frame(), frame(layout, kQVBookReviewsIntroduceCardFrame));
    EXPECT_EQ(cell->lineView()->frame(), frame(layout, kQVBookReviewsIntroduceLineFrame));
    EXPECT_EQ(cell->labelUserName()->text(), pf::String("墨香"));
    // Takes the row out of the window so that the cells of later cases don't pile up on it.
    cell->removeFromSuperview();
  }
}

TEST_F(BookReviewsIntroduceCellTest, TextsKeepWithinTheirLimits) {
  auto p = QVBookReviewsUIProperty::shareProperty();
  auto longName = review(kQVBookReviewsCellPositionOnly);
  longName->custNickName_ = "一个非常非常长的昵称，长得一行放不下，两行也未必放得下，还要再长一些";
  std::string essay;
  for (int i = 0; i < 40; ++i) essay += "读到夜深，合上书还在想其中的道理。";
  auto longText = review(kQVBookReviewsCellPositionOnly, essay);
  longText->timeStamp_ = pf::Date::now().timeIntervalSince1970() * 1000;  // "刚刚", a short text

  auto nameLayout = QVBookReviewsIntroduceCell::layoutWithData_withCellWidth(pf::Value(longName), kWidth);
  auto textLayout = QVBookReviewsIntroduceCell::layoutWithData_withCellWidth(pf::Value(longText), kWidth);
  // The long nickname may not push the frame past the text column: 71 + 219 = 290, 15 points
  // inside the card's right edge at 305.
  EXPECT_EQ(frame(nameLayout, kQVBookReviewsIntroduceUserNameFrame).width(), 219);

  // The date frame is sized on the sample, whatever the date says.
  const pf::Size sample =
      QVSingleLineTextSize(pf::String(QVBookReviewsIntroduceCell::kDateSample), p->iMoreBookReviewsDatetimeFont());
  // One record is dated now and the other three days ago, so equal sizes show that the displayed
  // date has no part in the frame.
  EXPECT_EQ(frame(textLayout, kQVBookReviewsIntroduceDatetimeFrame).size, sample);
  EXPECT_EQ(frame(nameLayout, kQVBookReviewsIntroduceDatetimeFrame).size, sample);

  // At most five lines of the review.
  const auto& font = p->iMoreBookReviewsContentFont();
  const double spacing = p->iMoreBookReviewsContentLineSpacing();
  const double fiveLines = 5 * font->lineHeight() + 5 * spacing;
  const double whole = QVTextSizeWithLineSpacing(pf::String(essay), font, 219, 1e6, spacing).height;
  const double shown = frame(textLayout, kQVBookReviewsIntroduceContentFrame).height();
  // Checks the test's own premise: unless the whole essay is taller than five lines, the upper
  // limit below would prove nothing. The 2 points allow for rounding, and the lower bound rules
  // out a text cut to four lines or fewer.
  EXPECT_GT(whole, fiveLines);
  EXPECT_LE(shown, fiveLines + 2);
  EXPECT_GT(shown, 4 * font->lineHeight());
}

// Covers both halves of the condition for showing a row: first a usable layout with a record of
// another class, then a usable record with no layout. The label must stay empty in each case.
TEST_F(BookReviewsIntroduceCellTest, OtherDataIsNotLaidOutNorShown) {
  auto other = pf::make<QVBookReviewsHot>(&pf::Object::init);
  other->comment_ = "热评";
  EXPECT_FALSE(QVBookReviewsIntroduceCell::layoutWithData_withCellWidth(pf::Value(other), kWidth));
  EXPECT_FALSE(QVBookReviewsIntroduceCell::layoutWithData_withCellWidth(pf::Value(), kWidth));

  const pf::Value good(review(kQVBookReviewsCellPositionFirst));
  auto layout = QVBookReviewsIntroduceCell::layoutWithData_withCellWidth(good, kWidth);
  auto cell = show(pf::Value(other), layout);
  EXPECT_EQ(cell->labelContent()->text(), pf::String());
  EXPECT_EQ(cell->cardFragment()->frame(), Rect{});
  cell->setData(good);
  cell->setLayout(nullptr);
  // Marks the cell explicitly, so that layoutIfNeeded really runs a pass with the new data and the
  // null layout.
  cell->setNeedsLayout();
  cell->layoutIfNeeded();
  EXPECT_EQ(cell->labelContent()->text(), pf::String());
}

TEST_F(BookReviewsIntroduceCellTest, TheAvatarTellsItsArea) {
  const pf::Value data(review(kQVBookReviewsCellPositionOnly));
  auto cell = show(data, QVBookReviewsIntroduceCell::layoutWithData_withCellWidth(data, kWidth));
  cell->labelContent()->setUserInteractionEnabled(false);
  // In an only row the avatar spans x 25 to 65 and y 30 to 70, so this hits its centre. The second
  // tap has the same height but lies well to the right, and must leave the list at one entry.
  tap({45, 50});
  EXPECT_EQ(recorder_->areas, (std::vector<unsigned>{1}));
  tap({200, 50});
  EXPECT_EQ(recorder_->areas, (std::vector<unsigned>{1})) << "only the avatar reports";
}

}  // namespace
