/*
 * Checks the progress ring on three levels: its state as driven through the loading overlay, the
 * geometry its stroke methods answer, and the pixels it really draws. The overlay tests put their
 * view in the window and read the ring back through it. The stroke, pixel and percentage tests
 * build a bare ring, and the pixel test calls the drawing itself, in a context of its own.
 */
#include "ui/qv_bs_circle_progress_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/gfx/context.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/render.h"
#include "ui/qv_bs_loading_progress_view.h"

namespace {

using pf::makeRect;

class QVBSCircleProgressViewTest : public pf::testing::UiTest {
 protected:
  pf::Ref<QVBSLoadingProgressView> overlay() {
    auto v = QVBSLoadingProgressView::viewWithFrame(makeRect(0, 0, 84, 120));
    window()->addSubview(v);
    return v;
  }
  // A hidden label reads as "", so one comparison covers both the text and whether it is shown.
  static std::string shownText(const QVBSCircleProgressView& ring) {
    return ring.progressLabel()->isHidden() ? "" : ring.progressLabel()->text().utf8();
  }
};

// The operations as the cloud shelf's rows call them, one sequence a row:
// after each step what the ring shows and what the overlay answers.
TEST_F(QVBSCircleProgressViewTest, OverlaySequences) {
  enum Op { kSet, kPause, kResume };
  struct Step {
    Op op;
    float value;
    const char* text;  // "" when the percentage is hidden
    bool pauseShown;
    bool isPause;
    float progress;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // The steps of a case build on each other. In the third, pausing at 0.6 sets the fraction to 0,
  // so resuming shows "0%" and not "60%". In the last, 0.3 is written to the hidden label and ends
  // the paused state, yet the picture stays until the resume.
  const Case cases[] = {
      {"below 0 and above 1 are clamped",
       {{kSet, -1, "0%", false, false, 0}, {kSet, 1.5f, "100%", false, false, 1}}},
      {"fractions round to whole per cents", {{kSet, 0.456f, "46%", false, false, 0.456f}}},
      {"pause shows the picture at 0, resume the percentage",
       {{kSet, 0.6f, "60%", false, false, 0.6f},
        {kPause, 0, "", true, true, 0},
        {kResume, 0, "0%", false, false, 0}}},
      {"a value while paused keeps the picture but counts as loading",
       {{kPause, 0, "", true, true, 0},
        {kSet, 0.3f, "", true, false, 0.3f},
        {kResume, 0, "30%", false, false, 0.3f}}},
  };
  for (const auto& c : cases) {
    auto v = overlay();
    const auto& ring = *v->circleProgressView();
    // Checked before the first step because a clamped -1 equals the starting 0: the "0%" it
    // expects is the text from the initialiser.
    EXPECT_EQ(ring.currentLoadingState(), QVBSCircleProgressView::kLoadingNotStarted) << c.name;
    EXPECT_EQ(shownText(ring), "0%") << c.name;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      // The value counts for this operation alone; the other two ignore it.
      if (s.op == kSet) v->setCurrentProgress(s.value);
      if (s.op == kPause) v->turnToPauseState();
      if (s.op == kResume) v->resumeDownloadState();
      EXPECT_EQ(shownText(ring), s.text) << c.name << ", step " << i;
      EXPECT_EQ(!ring.pauseImageView()->isHidden(), s.pauseShown) << c.name << ", step " << i;
      EXPECT_EQ(v->isPause(), s.isPause) << c.name << ", step " << i;
      EXPECT_FLOAT_EQ(ring.progress(), s.progress) << c.name << ", step " << i;
    }
    // The next case starts with an overlay of its own, so this one leaves the window first.
    v->removeFromSuperview();
  }
}

TEST_F(QVBSCircleProgressViewTest, OverlayLayoutAndColours) {
  auto v = overlay();
  EXPECT_EQ(v->backGroundView()->frame(), makeRect(0, 0, 84, 120));
  EXPECT_DOUBLE_EQ(v->backGroundView()->alpha(), 0.7);
  const auto& ring = v->circleProgressView();
  // Centred in the overlay: (84 - 30) / 2 = 27 and (120 - 30) / 2 = 45.
  EXPECT_EQ(ring->frame(), makeRect(27, 45, 30, 30));
  EXPECT_DOUBLE_EQ(ring->lineWidth(), 1);
  EXPECT_EQ(ring->progressLabel()->frame(), makeRect(0, 0, 30, 30));
  ASSERT_TRUE(ring->pauseImageView()->image()) << "the pause picture is shipped";
  const pf::Rect pause = ring->pauseImageView()->frame();
  // Compares the centre and not the frame, so the picture may change its size without breaking the
  // test.
  EXPECT_DOUBLE_EQ(pause.minX() + pause.width() / 2, 15);
  EXPECT_DOUBLE_EQ(pause.minY() + pause.height() / 2, 15);
}

TEST_F(QVBSCircleProgressViewTest, TheSameValueDrawsOnce) {
  auto v = overlay();
  const auto& ring = *v->circleProgressView();
  // Clears the redraw request of the new view; otherwise the flag read after the first value would
  // prove nothing.
  pf::ui::runUpdatePass();
  ASSERT_FALSE(ring.layer()->needsDisplay());
  v->setCurrentProgress(0.25f);
  EXPECT_TRUE(ring.layer()->needsDisplay());
  pf::ui::runUpdatePass();
  v->setCurrentProgress(0.25f);
  EXPECT_FALSE(ring.layer()->needsDisplay());
  v->setCurrentProgress(7);  // clamped to 1, a new value
  EXPECT_TRUE(ring.layer()->needsDisplay());
  pf::ui::runUpdatePass();
  // The ring stored 1 and not 7, so this is a repeat and must not ask for a redraw.
  v->setCurrentProgress(1);
  EXPECT_FALSE(ring.layer()->needsDisplay());
}

TEST_F(QVBSCircleProgressViewTest, StrokesByLineWidth) {
  struct Case {
    double side, lineWidth;
    double trackWidth, trackRadius, arcWidth, arcRadius;
  };
  // Worked for the last row: the track is 3 - 1 = 2 wide at 2 / 2 + 21 - 3 = 19, the arc 3 wide at
  // 21 - 3 = 18. At line width 0 the track radius is 0.25 + 15 - 0 = 15.25, as the fall-back
  // replaces the stroke width but not the line width in the formula.
  const Case cases[] = {
      {30, 1, 0.5, 14.25, 1, 14},  // the cloud shelf's ring
      {30, 0, 0.5, 15.25, 1, 14},  // nothing set: the fall-backs of both
      {42, 2, 1, 19.5, 2, 19},     // the shelf cell's ring
      {42, 3, 2, 19, 3, 18},
  };
  for (const auto& c : cases) {
    auto ring = QVBSCircleProgressView::viewWithFrame(makeRect(0, 0, c.side, c.side));
    ring->setLineWidth(c.lineWidth);
    // A quarter is exact as a float, so the conversion adds no error to the end angle compared
    // below.
    ring->setProgress(0.25f);
    const auto track = ring->trackStroke();
    const auto arc = ring->progressStroke();
    EXPECT_DOUBLE_EQ(track.width, c.trackWidth) << c.lineWidth;
    EXPECT_DOUBLE_EQ(track.radius, c.trackRadius) << c.lineWidth;
    EXPECT_DOUBLE_EQ(arc.width, c.arcWidth) << c.lineWidth;
    EXPECT_DOUBLE_EQ(arc.radius, c.arcRadius) << c.lineWidth;
    EXPECT_DOUBLE_EQ(arc.startAngle, -std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(arc.endAngle, 0) << "a quarter: from the top to the right";
  }
}

// The pixels agree with the strokes: drawn at 16 pixels a point, the 30-point
// ring of width 1 shows its track from radius 14 to 14.5, and the arc from
// 13.5 to 14.5 where it has run.
TEST_F(QVBSCircleProgressViewTest, TheRingIsDrawnWhereItsStrokesSay) {
  auto ring = QVBSCircleProgressView::viewWithFrame(makeRect(0, 0, 30, 30));
  ring->setLineWidth(1);
  ring->setLineColor(pf::gfx::Color::colorWithHex(0x2eb7aa));
  ring->setPathwayColor(pf::gfx::Color::colorWithHex(0xc8c8c8));
  ring->setShowsPercentage(false);
  ring->setProgress(0.25f);
  // A quarter point is 4 pixels at this scale, so the samples at 13.75, 14.25 and 14.75 lie well
  // away from the smoothed edges at 13.5, 14 and 14.5.
  const double scale = 16;
  // Not opaque, so pixels that no stroke touches stay 0, which the last three checks rely on.
  auto context = pf::gfx::ImageContext::imageContextWithSize_opaque_scale({30, 30}, false, scale);
  ASSERT_TRUE(context);
  // The ring's own drawing, straight into the fine context (a view's backing
  // store has the screen's scale).
  pf::gfx::pushContext(context);
  ring->drawRect(ring->bounds());
  pf::gfx::popContext();
  auto picture = context->image();
  // A point at `radius` from the centre, `degrees` clockwise from the top.
  auto at = [&](double radius, double degrees) {
    // Sine gives x and cosine is taken from y, because y grows downwards and 0 degrees is the top.
    // Radius 14.25 at 180 degrees lands on pixel 15 * 16 = 240 across and 29.25 * 16 = 468 down.
    // The mask drops the top byte and leaves the colour.
    const double a = degrees * std::numbers::pi / 180;
    return picture->pixelAt(static_cast<int>((15 + radius * std::sin(a)) * scale),
                            static_cast<int>((15 - radius * std::cos(a)) * scale)) & 0xffffffu;
  };
  EXPECT_EQ(at(13.75, 45), 0x2eb7aau) << "the arc's inner half, within the first quarter";
  EXPECT_EQ(at(14.25, 45), 0x2eb7aau) << "the arc covers the track where it has run";
  EXPECT_EQ(at(14.25, 180), 0xc8c8c8u) << "the track alone further on";
  EXPECT_EQ(at(13.75, 180), 0u) << "inside the track nothing";
  EXPECT_EQ(at(14.75, 180), 0u) << "outside the track nothing";
  // Ten degrees past the quarter and inside the track's inner edge at 14, where nothing but the
  // arc could leave colour.
  EXPECT_EQ(at(13.75, 100), 0u) << "the arc stops at the quarter";
}

TEST_F(QVBSCircleProgressViewTest, PercentageOffStaysOffThroughPauseAndResume) {
  auto ring = QVBSCircleProgressView::viewWithFrame(makeRect(0, 0, 42, 42));
  ring->setShowsPercentage(false);
  ring->setProgress(0.5f);
  EXPECT_TRUE(ring->progressLabel()->isHidden());
  ring->turnToPauseState();
  // Resuming lifts the hiding that came with the pause, but the owner's switch is still off, so
  // the label must stay hidden.
  ring->resumeOriginalState();
  EXPECT_TRUE(ring->progressLabel()->isHidden());
  // Takes effect at once because the ring is no longer paused; during a pause the label would stay
  // hidden.
  ring->setShowsPercentage(true);
  EXPECT_FALSE(ring->progressLabel()->isHidden());
}

}  // namespace
