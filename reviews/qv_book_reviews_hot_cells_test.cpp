// The hot and celebrity cards: their measured layouts and what measuring
// does to the record, the taps on their buttons, and how they take the
// counts broadcast by the update center.
#include "reviews/qv_book_reviews_hot_cells.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/core/json.h"
#include "platform/testing/ui_test.h"
#include "reviews/reviews_classes.h"
#include "ui/qv_book_reviews_ui_property.h"

namespace {

using pf::makeRect;
using pf::Rect;
namespace ui = pf::ui;

// The narrow width makes the expected frames easy to work out by hand. A hot card's rule, for
// example, runs from x 10 over 300 points.
constexpr double kWidth = 320;

// A hot record that is still open to praise, with 2 replies and 5 praises. The broadcast tests
// count from these numbers, so changing them here changes the expected values there.
pf::Ref<QVBookReviewsHot> hotReview(int64_t reviewId, int64_t type = 1) {
  auto review = pf::make<QVBookReviewsHot>();
  review->reviewId_ = pf::Value(reviewId);
  review->reviewType_ = pf::Value(type);
  review->bookName_ = pf::Value("论语译注");
  review->comment_ = pf::Value("学而时习之，不亦说乎。");
  // The picture address points at the local machine, so the tests do not depend on an outside
  // server.
  review->bookImgUrl_ = pf::Value("http://127.0.0.1:1/cover_c_1.jpg");
  review->replyCount_ = pf::Value(2);
  review->praiseCount_ = pf::Value(5);
  // The flag reads the opposite way to what one may expect: true means the review can still be
  // praised, false that it has been praised.
  review->priase_ = pf::Value(true);
  review->customerId_ = pf::Value(900001);
  review->cellPosition_ = pf::Value(2);
  return review;
}

// Leaves cellPosition_ unset, so a test that cares about the position has to set it. Like the hot
// record, it starts open to praise.
pf::Ref<QVBookReviewsCelebrity> celebrityReview(int64_t reviewId) {
  auto review = pf::make<QVBookReviewsCelebrity>();
  review->reviewId_ = pf::Value(reviewId);
  review->custNickName_ = pf::Value("名家");
  review->comment_ = pf::Value("温故而知新。");
  review->bookName_ = pf::Value("论语");
  review->bookAuthor_ = pf::Value("孔子");
  review->replyCount_ = pf::Value(0);
  review->praiseCount_ = pf::Value(1);
  review->priase_ = pf::Value(true);
  return review;
}

// Records every area a cell reports; the reply is allowed unless told not.
class AreaRecorder : public pf::Object, public QVBaseBookReviewsCellDelegate {
 public:
  void bookReviewsCell_area(QVBaseBookReviewsCell&, unsigned area) override { areas.push_back(area); }
  std::optional<bool> bookReviewsCellValid_area(QVBaseBookReviewsCell&, unsigned) override { return valid; }
  std::vector<unsigned> areas;
  // Holds three answers: true lets a reply through, false refuses it, and an empty optional stands
  // for a delegate that does not answer.
  std::optional<bool> valid = true;
};

class HotCellsTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerReviewsClasses();
    recorder_ = pf::make<AreaRecorder>();
  }
  // A cell showing `record` in the window, laid out as a list would.
  template <class C>
  pf::Ref<C> show(const pf::Ref<QVBookReviews>& record) {
    // The record is measured before the cell gets it, because measuring writes to the record: it
    // joins the lines of a hot text and copies the stored praise state. The cell then shows the
    // record as measuring left it.
    auto cell = C::cellWithIdentifier(C::kIdentifier);
    auto layout = C::layoutWithData_withCellWidth(pf::Value(record), kWidth);
    EXPECT_TRUE(layout);
    cell->setFrame(Rect{{0, 0}, layout->cellSize().value_or(pf::Size{})});
    cell->setData(pf::Value(record));
    cell->setLayout(layout);
    cell->setDelegate(pf::Weak<pf::Object>(recorder_));
    window()->addSubview(cell);
    // Forces the layout pass now, so that a test can read frames, texts and pictures as soon as
    // this returns.
    cell->layoutIfNeeded();
    return cell;
  }
  // Taps half way across the button and 15 points down, which is the middle of a button 30 points
  // high. The point is converted to window coordinates, where the tap is delivered.
  void tapButton(const pf::Ref<ui::View>& button) {
    tap(button->convertPoint_toView(pf::Point{button->bounds().width() / 2, 15}, nullptr));
  }
  // Sends a count the way the rest of the program does, through the update center and not to a
  // cell directly. Type 1 stands for a reply and type 2 for a praise; the results are told apart
  // in the broadcast table below.
  static void broadcast(uint32_t type, uint32_t result, int64_t reviewId, uint32_t count) {
    QVBookReviewsCellUpdateCenter::updateCallbackType_result_userInfo(
        type, result, QVBookReviewsCellUpdateCenter::userInfoWithReviewId_count(pf::Value(reviewId), count));
  }
  // Judges by the picture on the button, independently of the record's priase_, so that a test can
  // check that the two agree.
  static bool showsPraised(const QVStatusButton& button) {
    return button.image() == QVUtility::getImageWithSystemCache("BR_PRAISE");
  }

  // The cells hold their delegate weakly, so the fixture has to own the recorder. Without this
  // reference it would be gone before the first tap.
  pf::Ref<AreaRecorder> recorder_;
};

TEST_F(HotCellsTest, TheHotTitleMakesRoomForTheTagOfEssenceAndHotReviews) {
  struct Case {
    int64_t type;
    bool tagged;
  };
  // Types 0 and 2 carry a tag, while 1 and 5 do not. Type 5 shows that a number outside the tagged
  // ones gets an empty tag frame and no indent.
  for (const Case& c : {Case{1, false}, Case{0, true}, Case{2, true}, Case{5, false}}) {
    SCOPED_TRACE(c.type);
    auto layout = QVBookReviewsHotCell::layoutWithData_withCellWidth(pf::Value(hotReview(1, c.type)), kWidth);
    ASSERT_TRUE(layout);
    const Rect tag = *layout->frame(kQVBookReviewsTypeFrame);
    const Rect title = *layout->frame(kQVBookReviewsTitleFrame);
    EXPECT_EQ(tag.size, c.tagged ? (pf::Size{30, 15}) : (pf::Size{}));
    // Without a tag the title starts at 20. With one it starts at 53, which is 20 plus the tag's
    // width of 30 and a gap of 3.
    EXPECT_EQ(title.minX(), c.tagged ? 53 : 20);
    EXPECT_EQ(title.minY(), 20);
  }
}

TEST_F(HotCellsTest, AHotTextBecomesOneParagraphOfAtMostFourLinesAndTheRecordKeepsIt) {
  auto p = QVBookReviewsUIProperty::shareProperty();
  // The group's fonts have to be filled in before they are read here. The assertion below stops
  // the test before a null font is asked for its line height.
  p->initDetailUIProperty(QVBookReviewsUIProperty::kGroupHot);
  ASSERT_TRUE(p->iHotContentFont());
  const double line = p->iHotContentFont()->lineHeight();
  const double spacing = p->iHotContentLineSpacing();

  auto review = hotReview(1);
  review->comment_ = pf::Value("第一行\r\n第二行\n第三行");
  auto layout = QVBookReviewsHotCell::layoutWithData_withCellWidth(pf::Value(review), kWidth);
  // Both kinds of line break are dropped with nothing put in their place, and the result is
  // written back to the record itself.
  EXPECT_EQ(review->comment_.stringValue().utf8(), "第一行第二行第三行");
  const Rect oneLine = *layout->frame(kQVBookReviewsDescriptionFrame);
  // Two lines would need twice the line height plus the spacing, so this bound can be met by a
  // single line but not by two.
  EXPECT_LT(oneLine.height(), line + spacing + 3) << "one line once the breaks are gone";

  // Leaves 240 characters once the 40 breaks are gone, enough to run past the cap of four lines.
  std::string longText;
  for (int i = 0; i < 40; ++i)
    longText += "学而时习之，\n";
  review->comment_ = pf::Value(longText);
  layout = QVBookReviewsHotCell::layoutWithData_withCellWidth(pf::Value(review), kWidth);
  const Rect capped = *layout->frame(kQVBookReviewsDescriptionFrame);
  // The two bounds pin the height to four lines: more than three lines with their two gaps, and no
  // more than four lines with three gaps. The 2 extra points allow for rounding.
  EXPECT_GT(capped.height(), 3 * line + 2 * spacing);
  EXPECT_LE(capped.height(), 4 * line + 3 * spacing + 2);
  EXPECT_EQ(review->comment_.stringValue().utf8().find('\n'), std::string::npos);
  // Measuring again changes nothing more.
  auto again = QVBookReviewsHotCell::layoutWithData_withCellWidth(pf::Value(review), kWidth);
  EXPECT_EQ(*again->frame(kQVBookReviewsDescriptionFrame), capped);
}

TEST_F(HotCellsTest, OnlyTheLastOfSeveralHotRowsIsTenPointsTaller) {
  // Builds a new record for each call, so that nothing an earlier measuring wrote can affect the
  // next height.
  const auto heightAt = [](int64_t position) {
    auto review = hotReview(1);
    review->cellPosition_ = pf::Value(position);
    return QVBookReviewsHotCell::layoutWithData_withCellWidth(pf::Value(review), kWidth)->cellSize()->height;
  };
  const double middle = heightAt(kQVBookReviewsCellPositionMiddle);
  EXPECT_EQ(heightAt(kQVBookReviewsCellPositionLast), middle + 10);
  EXPECT_EQ(heightAt(kQVBookReviewsCellPositionOnly), middle) << "a single row";
  EXPECT_EQ(heightAt(kQVBookReviewsCellPositionFirst), middle);
}

TEST_F(HotCellsTest, TheHotCardEndsWithItsButtons) {
  auto layout = QVBookReviewsHotCell::layoutWithData_withCellWidth(pf::Value(hotReview(1)), kWidth);
  const Rect line = *layout->frame(kQVBookReviewsLineFrame);
  // At a width of 320 this is ceil(270 / 2) - 2 = 133. The comment button then spans x 10 to 143,
  // the upright line stands at 153 and the praise button spans 163 to 296.
  const double h = std::ceil((kWidth - 50) / 2) - 2;
  EXPECT_EQ(line, makeRect(10, line.minY(), kWidth - 20, 1));
  EXPECT_EQ(*layout->frame(kQVBookReviewsCommentFrame), makeRect(10, line.minY() + 1, h, 30));
  EXPECT_EQ(*layout->frame(kQVBookReviewsPraiseFrame), makeRect(h + 30, line.minY() + 1, h, 30));
  EXPECT_EQ(*layout->frame(kQVBookReviewsPraiseLineFrame), makeRect(h + 20, line.minY() + 6, 1, 20));
  // The 31 points are the rule's own 1 and the 30 of the buttons. The card and the cell end at the
  // same place, so a row in this position has no gap below it.
  EXPECT_EQ(layout->frame(kQVBookReviewsCardFrame)->maxY(), line.minY() + 31);
  EXPECT_EQ(layout->cellSize()->height, line.minY() + 31);
  // Records of another kind have no layout.
  EXPECT_FALSE(QVBookReviewsHotCell::layoutWithData_withCellWidth(pf::Value(celebrityReview(1)), kWidth));
  EXPECT_FALSE(QVBookReviewsCelebrityCell::layoutWithData_withCellWidth(pf::Value(hotReview(1)), kWidth));
  // A nil value gives a null layout, not an empty one, so callers have to check before they use
  // it.
  EXPECT_FALSE(QVBookReviewsHotCell::layoutWithData_withCellWidth(pf::Value(), kWidth));
}

TEST_F(HotCellsTest, ACelebrityNameIsNeverCutAndTheTextStopsAt154Points) {
  auto p = QVBookReviewsUIProperty::shareProperty();
  p->initDetailUIProperty(QVBookReviewsUIProperty::kGroupCelebrity);
  auto review = celebrityReview(1);
  std::string name;
  for (int i = 0; i < 20; ++i)
    name += "名";
  review->custNickName_ = pf::Value(name);
  std::string text;
  for (int i = 0; i < 60; ++i)
    text += "温故而知新，可以为师矣。";
  review->comment_ = pf::Value(text);
  auto layout = QVBookReviewsCelebrityCell::layoutWithData_withCellWidth(pf::Value(review), kWidth);
  const Rect nameFrame = *layout->frame(kQVBookReviewsCelebrityNameFrame);
  // The frame is as wide as the name measured on one line, although 20 characters reach past the
  // start of the time. A limit on the width would break this equality.
  EXPECT_EQ(nameFrame.width(), QVSingleLineTextSize(pf::String(name), p->iCelebrityNameFont()).width);
  EXPECT_GT(nameFrame.maxX(), layout->frame(kQVBookReviewsCelebrityDateTimeFrame)->minX()) << "runs under the time";
  const Rect desc = *layout->frame(kQVBookReviewsCelebrityDescFrame);
  // The text is far longer than fits, so the cap decides the height. The 2 points allow for
  // rounding, and the lower bound below shows that the text fills most of the space and does not
  // collapse.
  EXPECT_LE(desc.height(), 154 + 2);
  EXPECT_GT(desc.height(), 120);
  EXPECT_EQ(review->comment_.stringValue().utf8(), text) << "the celebrity text is kept as sent";

  // The book card under the text and the row below it, whatever the position.
  const Rect book = *layout->frame(kQVBookReviewsCelebrityBookFrame);
  EXPECT_EQ(book.minY(), desc.maxY() + 15);
  // The rule lies 37 points below a small cover that starts at the top of the book card. The row
  // of buttons follows from it, so the cell ends at L + 31: 1 for the rule and 30 for the buttons.
  const double L = book.minY() + p->iCoverSmallImageSize().height + 37;
  EXPECT_EQ(*layout->frame(kQVBookReviewsCelebrityLineFrame), makeRect(0, L, kWidth, 1));
  EXPECT_EQ(*layout->frame(kQVBookReviewsCelebrityPraiseFrame), makeRect(162, L + 1, 160, 30));
  review->cellPosition_ = pf::Value(3);
  EXPECT_EQ(QVBookReviewsCelebrityCell::layoutWithData_withCellWidth(pf::Value(review), kWidth)->cellSize()->height,
            L + 31);
}

TEST_F(HotCellsTest, MeasuringCopiesTheStoredPraiseState) {
  auto review = hotReview(1);
  auto stored = pf::make<QVBookReviewsPraiseAttri>();
  stored->priase_ = pf::Value(false);
  review->mobileIsPriase_ = pf::Value(stored);
  // The layout itself is not needed here. The call is made for what it does to the record: a
  // stored false replaces the record's true.
  QVBookReviewsHotCell::layoutWithData_withCellWidth(pf::Value(review), kWidth);
  EXPECT_FALSE(review->priase_.boolValue());
  // A stored state without a value leaves the record's own.
  auto celebrity = celebrityReview(2);
  celebrity->mobileIsPriase_ = pf::Value(pf::make<QVBookReviewsPraiseAttri>());
  // The value is set to nil by hand, so the case does not depend on what a new
  // QVBookReviewsPraiseAttri starts with.
  celebrity->mobileIsPriase_.object<QVBookReviewsPraiseAttri>()->priase_ = pf::Value();
  QVBookReviewsCelebrityCell::layoutWithData_withCellWidth(pf::Value(celebrity), kWidth);
  EXPECT_TRUE(celebrity->priase_.boolValue());
}

TEST_F(HotCellsTest, TheCellShowsTheRecord) {
  auto review = hotReview(1, 0);
  auto cell = show<QVBookReviewsHotCell>(review);
  EXPECT_EQ(cell->labelTitle()->text().utf8(), "论语译注");
  // The record's type and the picture's type are numbered differently: type 0 in the record is
  // shown as 1.
  EXPECT_EQ(cell->imageViewType()->iReviewsType(), 1u) << "essence";
  EXPECT_EQ(cell->statusButtonComment()->descriptionText().utf8(), "2");
  EXPECT_EQ(cell->statusButtonPraise()->descriptionText().utf8(), "5");
  EXPECT_EQ(cell->statusButtonPraise()->image(), QVUtility::getImageWithSystemCache("BR_UNPRAISE"));
  EXPECT_TRUE(cell->praiseAnimation()->panGestureRecognizer()) << "a review still open to praise can be dragged";
  EXPECT_EQ(cell->coverShadowView()->center(), cell->coverImageView()->center());
  EXPECT_EQ(cell->praiseAnimation()->clientView()->frame().minY(), 10) << "from the card's top";
  EXPECT_EQ(cell->praiseAnimation()->imageView()->bounds().size, (pf::Size{16, 16}))
      << "the picture a drag pulls out is the size of the praise icon";

  review->priase_ = pf::Value(false);
  // Changing the record's field does not tell the cell. Without this mark layoutIfNeeded would
  // find nothing to do and the old picture would stay.
  cell->setNeedsLayout();
  cell->layoutIfNeeded();
  EXPECT_TRUE(showsPraised(*cell->statusButtonPraise()));
  EXPECT_FALSE(cell->praiseAnimation()->panGestureRecognizer());
}

// Takes the counts through the JSON parser and initWithDictionary, so that numbers, quoted numbers
// and extreme values go the same way as a real reply. Negative counts show as 0, and 123456789,
// which has nine digits, shows as the largest eight-digit number with a plus.
TEST_F(HotCellsTest, CountsFromAReplyAreWrittenAsEveryCountIs) {
  struct Case {
    const char* replies;  // the element's replyCount and praiseCount, as sent
    const char* shown;
  };
  // Two large values end differently. 9007199254740992 fits a 64-bit integer and is shown capped,
  // while 1e300 is beyond that range and shows 0.
  const Case cases[] = {
      {"12", "12"},
      {"\"34\"", "34"},
      {"-1e+300", "0"},
      {"-3", "0"},
      {"9007199254740992", "99999999+"},
      {"1e300", "0"},
      {"\"-1e+300\"", "0"},
      {"123456789", "99999999+"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.replies);
    // The sample is pasted in without quotes of its own, so "12" becomes a JSON number, while the
    // sample that carries quotes becomes a JSON string.
    const std::string element = std::string(R"({"reviewId":7,"bookName":"论语","replyCount":)") + c.replies +
                                R"(,"praiseCount":)" + c.replies + "}";
    const std::optional<pf::Value> parsed = pf::jsonParse(element);
    ASSERT_TRUE(parsed);
    auto review = pf::make<QVBookReviewsHot>();
    ASSERT_TRUE(review->initWithDictionary(*parsed));
    auto cell = show<QVBookReviewsHotCell>(review);
    EXPECT_EQ(cell->statusButtonComment()->descriptionText().utf8(), c.shown);
    EXPECT_EQ(cell->statusButtonPraise()->descriptionText().utf8(), c.shown);
    cell->removeFromSuperview();
  }
}

TEST_F(HotCellsTest, TheLargeCoverReplacesTheLastSmallOne) {
  // The folder name contains the small cover's marker as well. Replacing the first match, or both,
  // would point to a folder that the server was not asked for.
  EXPECT_EQ(QVBookReviewsLargeCoverURL("http://h/cover_c_a/cover_c_1.jpg"), "http://h/cover_c_a/cover_e_1.jpg");
  EXPECT_EQ(QVBookReviewsLargeCoverURL("http://h/1.jpg"), "http://h/1.jpg");
  EXPECT_EQ(QVBookReviewsLargeCoverURL(""), "");
}

// An already praised review reports its area within the tap itself. An open one plays the pop
// first and reports when that ends, so a caller must not expect the area straight after the tap.
TEST_F(HotCellsTest, APraisedReviewAnswersTheTapAtOnceAnOpenOnePopsFirst) {
  auto praised = hotReview(1);
  praised->priase_ = pf::Value(false);
  auto cell = show<QVBookReviewsHotCell>(praised);
  tapButton(cell->statusButtonPraise());
  EXPECT_EQ(recorder_->areas, std::vector<unsigned>{kQVBookReviewsAreaPraised});
  EXPECT_TRUE(cell->praiseAnimation()->imageView()->isHidden()) << "no animation";
  // Takes the first card out of the window, since the second one is placed at the same origin.
  cell->removeFromSuperview();

  recorder_->areas.clear();
  auto open = show<QVBookReviewsCelebrityCell>(celebrityReview(2));
  tapButton(open->statusButtonPraise());
  EXPECT_TRUE(recorder_->areas.empty()) << "not before the pop ends";
  EXPECT_FALSE(open->praiseAnimation()->imageView()->isHidden());
  // The icon's rectangle is in the button's coordinates, while the popped picture is placed in the
  // cell's. It has to be converted before the two centers can be compared.
  const Rect icon =
      open->statusButtonPraise()->convertRect_toView(open->statusButtonPraise()->imageRect(), open.get());
  EXPECT_EQ(open->praiseAnimation()->imageView()->bounds().size, icon.size);
  EXPECT_EQ(open->praiseAnimation()->imageView()->center(),
            (pf::Point{icon.minX() + icon.width() / 2, icon.minY() + icon.height() / 2}))
      << "the pop sits on the praise icon";
  // Runs the clock past the end of the pop. The praise area is reported then, and once.
  advance(1);
  EXPECT_EQ(recorder_->areas, std::vector<unsigned>{kQVBookReviewsAreaPraise});
}

TEST_F(HotCellsTest, TheOtherControlsReportTheirAreas) {
  auto cell = show<QVBookReviewsCelebrityCell>(celebrityReview(2));
  tapButton(cell->statusButtonComment());
  // The avatar and the name are separate controls that report the same area, so the list of areas
  // ends with it twice.
  tap(cell->celebrityImageView()->convertPoint_toView(pf::Point{20, 20}, nullptr));
  tap(cell->buttonCelebrity()->convertPoint_toView(pf::Point{4, 4}, nullptr));
  EXPECT_EQ(recorder_->areas, (std::vector<unsigned>{kQVBookReviewsAreaReply, kQVBookReviewsAreaPerson,
                                                     kQVBookReviewsAreaPerson}));
  // A reply the list does not allow, or does not answer for, goes nowhere.
  for (std::optional<bool> valid : {std::optional<bool>(false), std::optional<bool>()}) {
    recorder_->areas.clear();
    recorder_->valid = valid;
    tapButton(cell->statusButtonComment());
    EXPECT_TRUE(recorder_->areas.empty());
  }
}

TEST_F(HotCellsTest, PraiseAndReplyBroadcastsReachTheCardsOfThatReviewOnly) {
  // One broadcast and what the card must look like after it. Each row starts from a fresh record
  // of review 7 with 5 praises, 2 replies and praise still open.
  struct Case {
    const char* name;
    uint32_t type;
    uint32_t result;
    int64_t reviewId;
    uint32_t count;
    std::string praises;   // the praise count shown after
    bool praised;          // praised picture and state after
    std::vector<unsigned> areas;
    size_t floating;       // floating counts on the praise button
    std::string replies;
  };
  // Result 0 marks the card praised and floats a count; 1 marks it praised and reports that area;
  // 4 asks for a login; 2 and 3 change nothing. In "a lower count" the broadcast brings 3 against
  // the 5 shown: the 5 stays, but the card still turns praised.
  const Case cases[] = {
      {"praised", 2, 0, 7, 6, "6", true, {}, 1, "2"},
      {"praised before", 2, 1, 7, 6, "6", true, {kQVBookReviewsAreaPraised}, 0, "2"},
      {"login needed", 2, 4, 7, 6, "5", false, {kQVBookReviewsAreaLogin}, 0, "2"},
      {"refused", 2, 2, 7, 6, "5", false, {}, 0, "2"},
      {"no reply", 2, 3, 7, 6, "5", false, {}, 0, "2"},
      {"a lower count", 2, 0, 7, 3, "5", true, {}, 1, "2"},
      {"another review", 2, 0, 8, 9, "5", false, {}, 0, "2"},
      {"a reply", 1, 0, 7, 4, "5", false, {}, 0, "4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder_->areas.clear();
    // The broadcast writes to the record, so each round needs a new one; otherwise a praise from
    // an earlier row would carry over.
    auto review = hotReview(7);
    auto cell = show<QVBookReviewsHotCell>(review);
    broadcast(c.type, c.result, c.reviewId, c.count);
    EXPECT_EQ(cell->statusButtonPraise()->descriptionText().utf8(), c.praises);
    EXPECT_EQ(review->praiseCount_.description(), c.praises) << "the record follows";
    EXPECT_EQ(showsPraised(*cell->statusButtonPraise()), c.praised);
    // The flag means open to praise, hence the negation: a praised card goes with false.
    EXPECT_EQ(review->priase_.boolValue(), !c.praised);
    EXPECT_EQ(recorder_->areas, c.areas);
    // The floating counts are subviews of the praise button, next to its ordinary ones, so they
    // are picked out by their class.
    size_t floating = 0;
    for (const auto& view : cell->statusButtonPraise()->subviews())
      floating += pf::cast<QVBookReviewsAnimiCount>(view) ? 1 : 0;
    EXPECT_EQ(floating, c.floating);
    EXPECT_EQ(cell->statusButtonComment()->descriptionText().utf8(), c.replies);
    EXPECT_EQ(review->replyCount_.description(), c.replies);
    // A cell left in the window would go on listening. With the same review id it would answer the
    // next broadcast as well, and the recorder would get areas twice.
    cell->removeFromSuperview();
  }
}

// The broadcast has to leave the praise somewhere other than in priase_, because the test sets
// that flag back to true. Measuring inside show then has to restore false before the cell is laid
// out.
TEST_F(HotCellsTest, APraisedRecordStaysPraisedWhenItsRowIsLaidOutAgain) {
  auto review = hotReview(7);
  auto cell = show<QVBookReviewsHotCell>(review);
  broadcast(2, 0, 7, 6);
  // The server's list may say otherwise until it is refreshed; the stored
  // state wins when the row is measured and shown again.
  review->priase_ = pf::Value(true);
  auto reused = show<QVBookReviewsHotCell>(review);
  EXPECT_FALSE(review->priase_.boolValue());
  EXPECT_TRUE(showsPraised(*reused->statusButtonPraise()));
  EXPECT_FALSE(reused->praiseAnimation()->panGestureRecognizer());
}

TEST_F(HotCellsTest, ACellListensToTheCenterForItsWholeLife) {
  auto center = QVBookReviewsCellUpdateCenter::defaultCenter();
  // The center is shared, so the test compares with the number found at the start and does not
  // assume that it is zero.
  const size_t before = center->registrantCount();
  {
    auto cell = QVBookReviewsHotCell::cellWithIdentifier(QVBookReviewsHotCell::kIdentifier);
    auto other = QVBookReviewsCelebrityCell::cellWithIdentifier(QVBookReviewsCelebrityCell::kIdentifier);
    EXPECT_EQ(center->registrantCount(), before + 2) << "registered off screen too";
  }
  // Both references ended with the block. The count can fall back only if the center does not keep
  // the cells alive and drops them when they go.
  EXPECT_EQ(center->registrantCount(), before);
}

}  // namespace
