// The reading trace's progress circle and timeline cells.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "personal/qv_trace_circle_progress_view.h"
#include "personal/qv_trace_timeline_cells.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/animation.h"
#include "platform/ui/render.h"
#include "ui/qv_picture_checks.h"

namespace {

using pf::Rect;

// Remembers every value the ring was drawn with and every value reported
// back through the main queue.
class RecordingCircle : public QVTraceCircleProgressView {
 public:
  // The value is read before the base class draws, so drawn holds what progress() gave for that
  // very picture.
  void drawRect(const Rect& rect) override {
    drawn.push_back(progress());
    QVTraceCircleProgressView::drawRect(rect);
  }
  void animatingProgress(float progress) override {
    reported.push_back(progress);
    QVTraceCircleProgressView::animatingProgress(progress);
  }
  std::vector<float> drawn;
  std::vector<float> reported;
};

// Three raw numbers decide whether a finished book offers the write button: in the tests below 1,
// 0, 0 does, while 1, 1, 1 and 2, 0, 0 do not.
pf::Ref<QVEBook> bookOf(int32_t type, int32_t imported, int32_t importType) {
  auto book = pf::make<QVEBook>();
  book->setType(type);
  book->setImported(imported);
  book->setImportType(importType);
  return book;
}

std::string text(const pf::Ref<pf::ui::Label>& label) { return label->text().utf8(); }

class TraceCircleTest : public pf::testing::UiTest {
 protected:
  // The empty frame makes the circle take its default size, and it needs the header as superview
  // to be centred in it. With the book 2, 0, 0 the write button stays hidden even at full
  // progress, unless a test sets another book.
  void SetUp() override {
    UiTest::SetUp();
    header_ = pf::ui::View::viewWithFrame(pf::makeRect(0, 0, 320, 246));
    window()->addSubview(header_);
    circle_ = pf::make<RecordingCircle>(&QVTraceCircleProgressView::initWithFrame, Rect{});
    header_->addSubview(circle_);
    circle_->setBook(bookOf(2, 0, 0));
  }
  // Draws what changed and lets the report come back.
  void draw() {
    // The update pass draws, and the drawing sends its value through the main queue; settling
    // delivers it, so afterwards the label agrees with the picture. A failed ASSERT returns from
    // this helper only: the calling test goes on.
    pf::ui::runUpdatePass();
    ASSERT_TRUE(settle());
  }
  pf::Ref<pf::ui::View> header_;
  pf::Ref<RecordingCircle> circle_;
};

// The numbers hang together: the cap leaves (206 - 146) / 2 = 30 on each side, the message fills
// the cap's width as 23 + 100 + 23, the button as 28 + 90 + 28, and the sign starts at 3 + 90 =
// 93, where the percentage ends.
TEST_F(TraceCircleTest, TheDiscAndItsLabelsSitWhereTheDefaultSizePutsThem) {
  EXPECT_EQ(circle_->bounds().size, (pf::Size{206, 206}));
  circle_->layoutSubviews();
  EXPECT_EQ(circle_->center(), (pf::Point{160, 123}));  // centred in its header
  EXPECT_FALSE(circle_->layer()->masksToBounds());
  EXPECT_EQ(circle_->whiteCap()->frame(), pf::makeRect(30, 30, 146, 146));
  EXPECT_EQ(circle_->percentageLabel()->frame(), pf::makeRect(3, 49, 90, 40));
  EXPECT_EQ(circle_->signLabel()->frame(), pf::makeRect(93, 69, 20, 20));
  EXPECT_EQ(circle_->messageLabel()->frame(), pf::makeRect(23, 96, 100, 24));
  EXPECT_EQ(circle_->writeButton()->frame(), pf::makeRect(28, 58, 90, 30));
  EXPECT_EQ(circle_->writeButton()->alpha(), 0);
  EXPECT_EQ(circle_->writeButton()->titleForState(pf::ui::ControlStateNormal).utf8(), "写心得");
}

TEST_F(TraceCircleTest, ProgressIsClampedAndANumberThatIsNoneCountsAsNothingRead) {
  struct Case {
    float set;
    float stored;
    const char* shown;
  };
  const Case cases[] = {{1.5f, 1.0f, "100"},
                        {-0.2f, 0.0f, "01"},
                        {std::numeric_limits<float>::quiet_NaN(), 0.0f, "01"},
                        {0.0f, 0.0f, "01"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    // Without this the finish text of the 1.5 case would still stand in the later cases, as
    // setProgress leaves the message alone below 1.
    circle_->setMessage("");
    circle_->setProgress(c.set);
    EXPECT_EQ(circle_->progress(), c.stored);
    EXPECT_EQ(text(circle_->messageLabel()), c.stored >= 1 ? "你已读完啦!" : "");
    // Three cases in a row store 0. Asking for a display outright gives each case a drawing and a
    // report of its own, whether or not an unchanged value would cause one.
    circle_->layer()->setNeedsDisplay();
    draw();
    EXPECT_EQ(circle_->reported.back(), c.stored);
    EXPECT_EQ(text(circle_->percentageLabel()), c.shown);
  }
}

// Single precision matters because 0.09f is slightly more than 0.09. Times 100 in float it rounds
// back to exactly 9; in double it stays just above 9, and rounding up would then show 10. The
// smallest text is 01, for 0 as for 0.004.
TEST_F(TraceCircleTest, ThePercentageIsFormedInSinglePrecision) {
  const std::pair<float, const char*> cases[] = {{0.0f, "01"},  {0.004f, "01"}, {0.01f, "01"}, {0.07f, "07"},
                                                 {0.09f, "09"}, {0.1f, "10"},   {0.5f, "50"},  {0.999f, "100"},
                                                 {1.0f, "100"}};
  for (const auto& [value, shown] : cases) {
    EXPECT_EQ(QVTraceCircleProgressView::percentageText(value), shown) << value;
  }
}

TEST_F(TraceCircleTest, TheSweepTakesItsTimeWithTheLabelOneDrawingBehind) {
  circle_->setProgress(0.5f);
  draw();
  // The drawing of the resting value is dropped, so that both lists hold the sweep alone.
  circle_->drawn.clear();
  circle_->reported.clear();
  circle_->playAnimation();
  EXPECT_EQ(text(circle_->messageLabel()), "已阅读");
  auto animation = circle_->layer()->animationForKey("progress");
  ASSERT_NE(animation, nullptr);
  EXPECT_DOUBLE_EQ(animation->duration(), 1.4);

  // Half of the 1.4 seconds, so the last value drawn must still lie below the 0.5 the sweep is
  // heading for.
  advance(0.7);
  ASSERT_GT(circle_->drawn.size(), 5u);
  for (size_t i = 1; i < circle_->drawn.size(); ++i) EXPECT_GE(circle_->drawn[i], circle_->drawn[i - 1]);
  EXPECT_GT(circle_->drawn.front(), 0.0f);
  EXPECT_LT(circle_->drawn.back(), 0.5f);
  ASSERT_TRUE(settle());
  EXPECT_EQ(circle_->reported, circle_->drawn);
  // A drawing now: the label still shows the one before until the main
  // queue brings the report.
  circle_->layer()->setNeedsDisplay();
  pf::ui::runUpdatePass();
  ASSERT_EQ(circle_->drawn.size(), circle_->reported.size() + 1);
  EXPECT_EQ(text(circle_->percentageLabel()), QVTraceCircleProgressView::percentageText(circle_->reported.back()));
  ASSERT_TRUE(settle());
  EXPECT_EQ(circle_->reported.back(), circle_->drawn.back());

  // 0.7 + 0.75 = 1.45 seconds, just past the end of the sweep: the animation is gone and the last
  // drawing has the exact final value.
  advance(0.75);
  ASSERT_TRUE(settle());
  EXPECT_EQ(circle_->layer()->animationForKey("progress"), nullptr);
  EXPECT_EQ(circle_->drawn.back(), 0.5f);
  EXPECT_EQ(text(circle_->percentageLabel()), "50");
  EXPECT_EQ(circle_->percentageLabel()->alpha(), 1);
}

TEST_F(TraceCircleTest, OnlyAWholeBookEndsInTheFinishLook) {
  struct Case {
    const char* name;
    float progress;
    pf::Ref<QVEBook> book;
    double buttonAlpha;
    double figuresAlpha;
    pf::Point messageOrigin;
  };
  // 0.999 also shows 100 but stays below 1, so the figures remain visible and the message keeps
  // its usual place at 96. For a finished book the figures go, and the message moves to 93 when
  // the button is shown and to 61 when it is not.
  const Case cases[] = {
      {"bought store book", 1, bookOf(1, 0, 0), 1, 0, {23, 93}},
      {"imported book", 1, bookOf(1, 1, 1), 0, 0, {23, 61}},
      {"borrowed book", 1, bookOf(2, 0, 0), 0, 0, {23, 61}},
      {"almost finished", 0.999f, bookOf(1, 0, 0), 0, 1, {23, 96}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a new header and circle, as the finish look changes alphas and the
    // message's place, which would carry over into the next case.
    header_->removeFromSuperview();
    header_ = pf::ui::View::viewWithFrame(pf::makeRect(0, 0, 320, 246));
    window()->addSubview(header_);
    circle_ = pf::make<RecordingCircle>(&QVTraceCircleProgressView::initWithFrame, Rect{});
    header_->addSubview(circle_);
    circle_->setBook(c.book);
    circle_->setProgress(c.progress);
    circle_->playAnimation();
    advance(1.5);
    ASSERT_TRUE(settle());
    advance(0.5);
    EXPECT_EQ(text(circle_->percentageLabel()), "100");
    EXPECT_EQ(text(circle_->messageLabel()), c.progress >= 1 ? "你已读完啦!" : "已阅读");
    EXPECT_EQ(circle_->writeButton()->alpha(), c.buttonAlpha);
    EXPECT_EQ(circle_->percentageLabel()->alpha(), c.figuresAlpha);
    EXPECT_EQ(circle_->signLabel()->alpha(), c.figuresAlpha);
    EXPECT_EQ(circle_->messageLabel()->frame().origin, c.messageOrigin);
  }
}

TEST_F(TraceCircleTest, TheReadQuarterShowsCounterClockwiseFromTwelve) {
  circle_->setProgress(0.25f);
  draw();
  auto picture = pf::ui::snapshot(*circle_);
  ASSERT_NE(picture, nullptr);
  // A point of the ring (radii 73 to 101) at an angle clockwise from twelve.
  auto ring = [](double degrees) {
    // Zero is twelve o'clock and y grows downwards, hence sine for x and minus cosine for y: 90
    // degrees gives the 2 by 2 patch at (190, 102).
    const double a = degrees * std::numbers::pi / 180;
    return pf::makeRect(103 + 88 * std::sin(a) - 1, 103 - 88 * std::cos(a) - 1, 2, 2);
  };
  // Whether every pixel there passes `test`.
  auto every = [&](double degrees, auto test) {
    bool all = true;
    qv_picture::forPixels(picture, ring(degrees), [&](int, int, uint32_t p) { all = all && test(p); });
    return all;
  };
  auto channel = [](uint32_t p, int shift) { return int((p >> shift) & 0xFF); };
  // The lowest byte is blue, bits 16 to 23 are red. In the unread grey the two are about equal, so
  // a lead of 100 cannot come from it.
  auto isGradient = [&](double degrees) {
    return every(degrees, [&](uint32_t p) { return channel(p, 0) > channel(p, 16) + 100; });
  };
  auto isUnread = [&](double degrees) {
    return every(degrees, [&](uint32_t p) {
      return std::abs(channel(p, 16) - 0xE7) <= 6 && std::abs(channel(p, 8) - 0xE7) <= 6 && std::abs(channel(p, 0) - 0xE7) <= 6;
    });
  };
  // -85 lies just inside the quarter that is read; 265 is the same angle as -95 and lies just
  // outside. Together they pin the far edge to within ten degrees.
  for (double read : {-5.0, -45.0, -85.0}) EXPECT_TRUE(isGradient(read)) << read;
  for (double unread : {5.0, 45.0, 90.0, 180.0, 265.0}) EXPECT_TRUE(isUnread(unread)) << unread;
  // The picture has 2 by 2 pixels to a point, so 6 * 6 * 4 = 144. The patch's farthest corner is
  // about 68 points from the centre, inside the disc's radius of 73.
  EXPECT_EQ(qv_picture::pixelsNear(picture, pf::makeRect(60, 150, 6, 6), 0xFFFFFF, 2), 144u);  // the disc
}

// At y = 20 the distance from the centre is 480, where a thousandth of the turn is 2 * pi * 480 /
// 1000, about 3 points. The patch 1 to 2 points left of twelve therefore falls within the sliver.
TEST_F(TraceCircleTest, NothingReadStillShowsASliverAtTwelve) {
  // A large circle, so that a thousandth of the turn spans whole pixels.
  auto big = pf::make<QVTraceCircleProgressView>(&QVTraceCircleProgressView::initWithFrame,
                                                 pf::makeRect(0, 0, 1000, 1000));
  big->setProgress(0);
  pf::ui::runUpdatePass();
  auto picture = pf::ui::snapshot(*big);
  ASSERT_NE(picture, nullptr);
  // Left of twelve o'clock near the rim: the sliver; right of it: grey.
  EXPECT_EQ(qv_picture::pixelsNear(picture, pf::makeRect(498, 20, 1, 1), 0x0F79FE, 40), 4u);
  EXPECT_EQ(qv_picture::pixelsNear(picture, pf::makeRect(502, 20, 1, 1), 0xE7E7E7, 6), 4u);
}

using TraceCellsTest = pf::testing::UiTest;

// One cell goes through all the cases, so their order counts: -1 must come after 3 to find that
// kind's colours still in place.
TEST_F(TraceCellsTest, AKindColoursItsPanelAndOtherKindsLeaveItAlone) {
  auto cell = QVTraceTimelineContentCell::cellWithReuseIdentifier("tcnote");
  ASSERT_NE(cell, nullptr);
  // Rounding to the nearest step of 255 absorbs the error of the stored fractions. A missing
  // colour gives 0xFFFFFFFF, which no six-digit colour equals.
  auto hex = [](const pf::Ref<pf::gfx::Color>& c) {
    return c ? (unsigned(std::lround(c->red() * 255)) << 16) | (unsigned(std::lround(c->green() * 255)) << 8) |
                   unsigned(std::lround(c->blue() * 255))
             : 0xFFFFFFFFu;
  };
  struct Case {
    int type;
    unsigned border, fill, text;
  };
  const Case cases[] = {{1, 0xFF0000, 0xFCF5F5, 0xC02523},
                        {2, 0xAC938C, 0xEFEADC, 0x653F12},
                        {3, 0xAAAAAA, 0xECECEC, 0x666666},
                        {-1, 0xAAAAAA, 0xECECEC, 0x666666}};  // kept from the last kind
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    cell->setContentType(c.type);
    EXPECT_EQ(cell->contentType(), c.type);
    EXPECT_EQ(hex(cell->contentPanel()->borderColor()), c.border);
    EXPECT_EQ(hex(cell->contentPanel()->innerColor()), c.fill);
    EXPECT_EQ(hex(cell->contentLabel()->textColor()), c.text);
  }
}

TEST_F(TraceCellsTest, CountsAreLargerInTheSectionHeaderThanInADayRow) {
  auto day = QVTraceTimelineHeader::dayRowWithReuseIdentifier("tcsumm");
  auto section = QVTraceTimelineHeader::sectionHeader();
  ASSERT_TRUE(day && section);
  EXPECT_NE(day->dateLabel(), nullptr);
  EXPECT_EQ(section->dateLabel(), nullptr);
  day->layoutSubviews();
  section->layoutSubviews();
  EXPECT_EQ(day->noteNumberLabel()->font()->pointSize(), 14);
  EXPECT_EQ(day->bookmarkNumberLabel()->font()->pointSize(), 14);
  EXPECT_EQ(section->noteNumberLabel()->font()->pointSize(), 18);
  EXPECT_EQ(day->message1()->font()->pointSize(), 14);
  // The upper line shows after the finish row, and after any other row.
  for (const auto& [finished, above, alpha] : {std::tuple{false, false, 0.0}, {true, false, 1.0}, {false, true, 1.0}}) {
    // The setters only store their flags; the line changes when updateCell() runs, so it has to
    // come after both.
    day->setHasFinished(finished);
    day->setHasRowAbove(above);
    day->updateCell();
    EXPECT_EQ(day->upperLine()->alpha(), alpha);
  }
  // The timeline runs through a day row from edge to edge.
  EXPECT_EQ(day->upperLine()->frame().minY(), 0);
  EXPECT_EQ(day->upperLine()->frame().maxY(), day->icon()->frame().minY());
  EXPECT_EQ(day->downLine()->frame().minY(), day->icon()->frame().maxY());
  EXPECT_EQ(day->downLine()->frame().maxY(), day->contentView()->bounds().height());
}

}  // namespace
