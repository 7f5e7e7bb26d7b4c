// The page sliders and the chapter preview driven by real touches.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/format.h"
#include "platform/gfx/context.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/render.h"
#include "reader/settings/qv_chapter_preview_controller.h"
#include "reader/settings/qv_slider.h"
#include "ui/qv_picture_checks.h"

namespace {

using pf::Point;
using pf::Ref;
using pf::makeRect;

// The slider's frame in the window and the side of its thumb. The thumb travels kW - kThumb = 278
// points, the figure behind the positions worked out below.
constexpr double kX = 10, kY = 100, kW = 300, kH = 30, kThumb = 22;

// A filled circle on a clear square, drawn at two pixels to the point. Thumb and marker get
// different colours so that the picture test can count the pixels of each.
Ref<pf::gfx::Image> dot(uint32_t rgb) {
  auto c = pf::gfx::ImageContext::imageContextWithSize_opaque_scale(pf::Size{kThumb, kThumb}, false, 2);
  c->setFillColor(pf::gfx::Color::colorWithHex(rgb));
  c->fillEllipseInRect(makeRect(1, 1, kThumb - 2, kThumb - 2));
  return c->image();
}

// Compares frames with a tiny tolerance, since positions come from divisions that need not be
// exact in floating point.
void expectNear(const pf::Rect& a, const pf::Rect& b) {
  EXPECT_NEAR(a.minX(), b.minX(), 1e-9);
  EXPECT_NEAR(a.minY(), b.minY(), 1e-9);
  EXPECT_NEAR(a.width(), b.width(), 1e-9);
  EXPECT_NEAR(a.height(), b.height(), 1e-9);
}

// Receives the slider's actions and the marker tap.
class Listener : public pf::Object {
 public:
  std::string className() const override { return "Listener"; }
  int markerTaps = 0;
  // The slider's value at each change action, in order of arrival; an empty list shows that no
  // action came through.
  std::vector<double> changes;
  void markerTapped() { ++markerTaps; }
  void valueChanged(pf::ui::Slider* slider) { changes.push_back(slider->value()); }
};

// A slider over 1..201, so 200 steps share 278 points and one step is 1.39 points wide. Values
// reached by a drag are therefore compared to within one step, while recorded ones such as the
// marker's are compared as floats.
class SliderTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    slider_ = pf::make<QVSlider>(&QVSlider::initWithFrame, makeRect(kX, kY, kW, kH));
    slider_->setThumbImage_forState(dot(0x2EB6AA), pf::ui::ControlStateNormal);
    slider_->setPreviosValueThumbImage(dot(0xF5A623));
    slider_->setMinimumValue(1);
    slider_->setMaximumValue(201);
    // The fixture keeps the listener in a member because the slider holds the marker's target only
    // weakly; a local one would be gone before the first tap.
    listener_ = pf::make<Listener>();
    slider_->addActionForPreviosValueThumb_selector(listener_, pf::ui::Action(&Listener::markerTapped));
    slider_->addTarget_action_forControlEvents(listener_, pf::ui::Action(&Listener::valueChanged),
                                               pf::ui::ControlEventValueChanged);
    window()->addSubview(slider_);
    // This first layout puts the marker into the slider beneath the thumb and gives it the thumb's
    // size, so the tests start with both in place.
    window()->layoutIfNeeded();
  }
  // Where, in the window, the centre of a 22-point thumb shows `value`.
  Point at(double value) const {
    // The inverse of reading a value off the slider: 101 lies at 10 + 100 x 278 / 200 + 11 = 160,
    // halfway along the frame. The 11 moves from the thumb's left edge to its centre.
    const double range = slider_->maximumValue() - slider_->minimumValue();
    return Point{kX + (value - slider_->minimumValue()) * (kW - kThumb) / range + kThumb / 2, kY + kH / 2};
  }
  void drag(double from, double to) {
    pan(at(from), at(to));
    // Frames are read right after a drag, so pending layout has to be done by then.
    window()->layoutIfNeeded();
  }
  Ref<QVSlider> slider_;
  Ref<Listener> listener_;
};

TEST_F(SliderTest, TheMarkerKeepsThePlaceBeforeASeriesOfJumps) {
  slider_->setValue(10);
  window()->layoutIfNeeded();
  EXPECT_FALSE(slider_->hasMarker());
  EXPECT_TRUE(slider_->previosValueThumb()->isHidden());
  EXPECT_EQ(slider_->previosValue(), QVSlider::kNoMarker);

  // The touch begins on value 10, which is what beginTrackingWithTouch_withEvent records; where
  // the drag ends has no influence on the marker.
  drag(10, 80);
  EXPECT_NEAR(slider_->value(), 80, 1);
  EXPECT_FLOAT_EQ(slider_->previosValue(), 10);
  EXPECT_FLOAT_EQ(slider_->valueBeforeTrackingTouch(), 10);
  EXPECT_FALSE(slider_->previosValueThumb()->isHidden());
  EXPECT_FALSE(listener_->changes.empty());

  // Starts from the value actually reached, which may differ slightly from 80, so that the finger
  // lands on the thumb.
  drag(slider_->value(), 120);
  EXPECT_NEAR(slider_->value(), 120, 1);
  EXPECT_FLOAT_EQ(slider_->previosValue(), 10) << "a second jump keeps the first place";
  EXPECT_NEAR(slider_->valueBeforeTrackingTouch(), 80, 1);
  // The marker is drawn where value 10 sits, just below the thumb.
  expectNear(slider_->previosValueThumb()->frame(), slider_->thumbViewFrameForValue(10));
  // Later subviews are drawn over earlier ones, so the thumb must be the marker's direct successor
  // in the list. The second assertion guards the dereference of marker + 1.
  const auto& subviews = slider_->subviews();
  const auto marker = std::find(subviews.begin(), subviews.end(), slider_->previosValueThumb());
  ASSERT_NE(marker, subviews.end());
  ASSERT_NE(marker + 1, subviews.end());
  EXPECT_EQ(*(marker + 1), slider_->thumbView());

  // Value 10 is centred at x = 33.5 and the thumb, near 120, at about 186, so the tap meets the
  // marker alone.
  tap(at(10));
  EXPECT_FLOAT_EQ(float(slider_->value()), 10);
  EXPECT_EQ(listener_->markerTaps, 1);
  EXPECT_FALSE(slider_->previosValueThumb()->isHidden()) << "the marker stays after the jump back";

  slider_->resetPreviosValue();
  EXPECT_TRUE(slider_->previosValueThumb()->isHidden());
  tap(at(10));
  EXPECT_EQ(listener_->markerTaps, 1) << "no marker, nothing to tap";
}

TEST_F(SliderTest, ATapOnTheThumbOverTheMarkerIsNoJumpBack) {
  slider_->setValue(50);
  window()->layoutIfNeeded();
  // Three steps move the thumb by about 4 points, far less than its 22, so thumb and marker
  // largely overlap.
  drag(50, 53);
  const double value = slider_->value();
  ASSERT_FLOAT_EQ(slider_->previosValue(), 50);
  const Point c = slider_->thumbView()->center();
  // The centre is in the slider's coordinates; adding the slider's origin turns it into a window
  // point. It lies inside both frames, and the recognizer's delegate must leave it to the thumb.
  tap(Point{c.x + kX, c.y + kY});
  EXPECT_EQ(listener_->markerTaps, 0);
  EXPECT_DOUBLE_EQ(slider_->value(), value);
}

TEST_F(SliderTest, WithActionsOffNoDragStartsAndAMarkerTapOnlyMovesTheValue) {
  slider_->setValue(10);
  slider_->setEnableActions(false);
  window()->layoutIfNeeded();
  // beginTrackingWithTouch_withEvent answers false while actions are off, so the value stays at
  // 10, and the marker is not recorded either.
  drag(10, 80);
  EXPECT_FLOAT_EQ(float(slider_->value()), 10);
  EXPECT_FALSE(slider_->hasMarker());
  EXPECT_TRUE(slider_->previosValueThumb()->isHidden());
  EXPECT_TRUE(listener_->changes.empty());
  // Sent by code without any touch, this still passes through the sendAction_to_forEvent override,
  // which drops it.
  slider_->sendActionsForControlEvents(pf::ui::ControlEventValueChanged);
  EXPECT_TRUE(listener_->changes.empty()) << "actions sent by code are held back too";

  slider_->setEnableActions(true);
  // Actions are on for this drag because a marker is only recorded then. They go off again before
  // the tap, which moves the value back to 10 without telling the listener.
  drag(10, 80);
  slider_->setEnableActions(false);
  tap(at(10));
  EXPECT_FLOAT_EQ(float(slider_->value()), 10);
  EXPECT_EQ(listener_->markerTaps, 0);
}

TEST_F(SliderTest, ARangeChangeCarriesTheMarker) {
  struct Case {
    double oldMin, oldMax, marker, newMax, expected;
  };
  // The marker keeps its fraction of the old range, counted from 0 in the
  // new one; a range of 1 or less counts as 1.
  for (const Case& c : {Case{1, 101, 51, 201, 100}, Case{1, 101, 1, 201, 0}, Case{0, 1, 0.5, 460, 230}}) {
    SCOPED_TRACE(c.marker);
    // The marker of the previous case is cleared first; otherwise the two range setters would
    // carry it along and the drag would not record a new one.
    slider_->resetPreviosValue();
    slider_->setMinimumValue(c.oldMin);
    slider_->setMaximumValue(c.oldMax);
    slider_->setValue(c.marker);
    window()->layoutIfNeeded();
    // The touch at the case's value records the marker. The drag ends at the old maximum, so the
    // marker and the slider's value are far apart when the range changes.
    drag(c.marker, c.oldMax);
    ASSERT_FLOAT_EQ(slider_->previosValue(), float(c.marker));
    slider_->setMaximumValue(c.newMax);
    EXPECT_FLOAT_EQ(slider_->previosValue(), float(c.expected));
    expectNear(slider_->previosValueThumb()->frame(), slider_->thumbViewFrameForValue(float(c.expected)));
  }
}

TEST_F(SliderTest, SetThumbPositonHoldsTheStandardLayoutUntilTheNextValue) {
  slider_->setValue(100);
  window()->layoutIfNeeded();
  // Moves only the view; the slider's value remains 100, so thumb and value disagree on purpose.
  slider_->setThumbPositon(20);
  EXPECT_FALSE(slider_->shouldCallSuperLayout());
  // Forces a layout pass. Were the base layout to run in it, the thumb would go back to the place
  // of 100 and the next check would fail.
  slider_->setNeedsLayout();
  window()->layoutIfNeeded();
  expectNear(slider_->thumbView()->frame(), slider_->thumbViewFrameForValue(20));
  slider_->setValue_animated(150, false);
  EXPECT_TRUE(slider_->shouldCallSuperLayout());
  window()->layoutIfNeeded();
  // 149 x 278 / 200 = 207.11, measured from the slider's own left edge, hence without kX.
  EXPECT_NEAR(slider_->thumbView()->frame().minX(), (150 - 1) * (kW - kThumb) / 200, 1e-9);
}

TEST_F(SliderTest, TheProgressSliderPlacesItsThumbByValueOverMaximum) {
  auto pdf = pf::make<QVReadingProgressSlider>(&QVReadingProgressSlider::initWithFrame, makeRect(0, 200, kW, kH));
  pdf->setThumbImage_forState(dot(0x2EB6AA), pf::ui::ControlStateNormal);
  window()->addSubview(pdf);
  struct Case {
    double minimum, maximum, value, x;
  };
  // 230 of 460 gives 139, whereas counting from the minimum of 1 would give 229 x 278 / 459, about
  // 138.7, so the tolerance tells the two rules apart. The full value reaches the end of travel at
  // 278. A maximum of 0 must give 0 rather than a division by zero.
  for (const Case& c : {Case{1, 460, 230, 230 * (kW - kThumb) / 460}, Case{1, 460, 460, kW - kThumb},
                        Case{0, 0, 0, 0}}) {
    SCOPED_TRACE(c.maximum);
    pdf->setMaximumValue(c.maximum);
    pdf->setMinimumValue(c.minimum);
    pdf->setValue(c.value);
    window()->layoutIfNeeded();
    EXPECT_NEAR(pdf->thumbView()->frame().minX(), c.x, 1e-9);
    EXPECT_NEAR(pdf->thumbView()->frame().minY(), (kH - kThumb) / 2, 1e-9);
  }
}

// -- The chapter preview

std::vector<Ref<QVOutline>> chapters(size_t n) {
  std::vector<Ref<QVOutline>> list;
  for (size_t i = 0; i < n; ++i) {
    auto o = pf::make<QVOutline>(&QVOutline::init);
    // Titles count from 1 while the list counts from 0, so index 0 is titled "第1章".
    o->setText("第" + std::to_string(i + 1) + "章");
    list.push_back(o);
  }
  return list;
}

template <class Base>
class PreviewFixture : public Base {
 protected:
  // Names from a base that depends on the template parameter are not found unqualified, so this
  // forwards window() for the helpers and tests below.
  pf::Ref<pf::ui::Window> window() const { return Base::window(); }
  Ref<QVChapterPreviewController> show(size_t n) {
    auto preview = pf::make<QVChapterPreviewController>(&QVChapterPreviewController::init);
    preview->setChapters(chapters(n));
    // 105 points are three rows of 35: one above the highlighted chapter, the chapter itself and
    // one below.
    preview->view()->setFrame(makeRect(0, 400, 320, 105));
    window()->addSubview(preview->view());
    // Called by hand because the view is added straight to the window, with no container
    // controller to announce its appearance.
    preview->viewWillAppear(false);
    window()->layoutIfNeeded();
    return preview;
  }
  // Returns -1 when the table has no cell for the row, as for one scrolled out of view, so that a
  // missing cell cannot pass for level 0 or 1.
  static int level(const Ref<QVChapterPreviewController>& p, int64_t row) {
    auto cell = pf::cast<QVChapterPreviewCell>(
        p->tableView()->cellForRowAtIndexPath(pf::ui::IndexPath::forRow_inSection(row, 0)));
    return cell ? cell->indentationLevel() : -1;
  }
};
using ChapterPreviewTest = PreviewFixture<pf::testing::UiTest>;
// Real text, for pictures.
using ChapterPreviewPictureTest = PreviewFixture<pf::testing::UiPangoTest>;

TEST_F(ChapterPreviewTest, RowsAreTheChaptersBetweenTwoEmptyOnes) {
  for (size_t n : {size_t{0}, size_t{460}}) {
    SCOPED_TRACE(n);
    auto p = show(n);
    auto& table = *p->tableView();
    // Chapter i stands in row i + 1. The empty row at each end lets the first and the last chapter
    // reach the middle of the three visible rows.
    EXPECT_EQ(table.numberOfRowsInSection(0), int64_t(n) + 2);
    EXPECT_EQ(table.rectForRowAtIndexPath(pf::ui::IndexPath::forRow_inSection(1, 0)).height(), 35);
    const auto first = table.cellForRowAtIndexPath(pf::ui::IndexPath::forRow_inSection(0, 0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->textLabel()->text(), "");
    // Without chapters row 1 is the closing empty row, so there is no title or indent to check.
    if (n > 0) {
      const auto second = table.cellForRowAtIndexPath(pf::ui::IndexPath::forRow_inSection(1, 0));
      ASSERT_NE(second, nullptr);
      EXPECT_EQ(second->textLabel()->text(), "第1章");
      EXPECT_EQ(level(p, 1), 0) << "the highlighted chapter stands out to the left";
      EXPECT_EQ(level(p, 2), 1);
    }
    // The label is 90 wide and ends 8 points before the right edge, level with the middle row. The
    // gradients cover the rows above and below it.
    EXPECT_EQ(p->curPageNumLabel()->frame(), makeRect(320 - 98, 35, 90, 35));
    EXPECT_EQ(p->topGradientLayer()->frame(), makeRect(0, 0, 320, 35));
    EXPECT_EQ(p->bottomGradientLayer()->frame(), makeRect(0, 70, 320, 35));
    // Takes the preview off the shared window, so the next pass does not lay out a second one on
    // top of it.
    p->view()->removeFromSuperview();
  }
}

TEST_F(ChapterPreviewTest, HighlightingMovesTheIndentAndCentresTheRow) {
  auto p = show(460);
  auto& table = *p->tableView();
  const Point start = table.contentOffset();
  struct Case {
    size_t index;
    size_t expected;  // curSelectedIndex afterwards
    bool scrolls;
  };
  // The same index and one past the chapters change nothing.
  for (const Case& c : {Case{0, 0, false}, Case{460, 0, false}, Case{200, 200, true}, Case{459, 459, true}}) {
    SCOPED_TRACE(c.index);
    const Point before = table.contentOffset();
    p->setCurSelectedIndex_animated(c.index, false);
    window()->layoutIfNeeded();
    EXPECT_EQ(p->curSelectedIndex(), c.expected);
    if (!c.scrolls) {
      EXPECT_EQ(table.contentOffset(), before);
      continue;
    }
    EXPECT_EQ(level(p, int64_t(c.index) + 1), 0);
    const pf::Rect row = table.rectForRowAtIndexPath(pf::ui::IndexPath::forRow_inSection(int64_t(c.index) + 1, 0));
    // Index 200 is row 201, which starts at 201 x 35 = 7035; centred, the offset is 7035 + 17.5 -
    // 52.5 = 7000. For index 459 the centred offset is 16065, exactly the furthest the 462 rows
    // can scroll.
    const double centred = row.minY() + row.height() / 2 - table.bounds().height() / 2;
    const double maxY = table.contentSize().height - table.bounds().height();
    EXPECT_NEAR(table.contentOffset().y, std::min(centred, maxY), 0.5);
  }
  EXPECT_NE(table.contentOffset(), start);
  // Row 459 holds chapter index 458. It is just above the highlighted row and still in view, so
  // its cell exists and its level can be read.
  EXPECT_EQ(level(p, 459), 1) << "the chapter before the last no longer stands out";
}

// A picture of the slider with its marker over the preview, for a person.
TEST_F(ChapterPreviewPictureTest, SnapshotOfTheSliderWithMarkerAndPreview) {
  window()->setBackgroundColor(pf::gfx::Color::colorWithHex(0xF6F5F1));
  auto p = show(460);
  auto slider = pf::make<QVSlider>(&QVSlider::initWithFrame, makeRect(10, 520, 300, 30));
  slider->setThumbImage_forState(dot(0x2EB6AA), pf::ui::ControlStateNormal);
  slider->setPreviosValueThumbImage(dot(0xF5A623));
  slider->setMinimumValue(1);
  slider->setMaximumValue(460);
  slider->setValue(40);
  window()->addSubview(slider);
  window()->layoutIfNeeded();
  // Page 40 is 39 steps above the minimum and page 300 is 299, each step being 278 / 459 points.
  // Adding 10 for the slider's origin and 11 for half a thumb gives the centres x = 44.6 and x =
  // 202.1.
  pan(Point{10 + 39 * 278.0 / 459 + 11, 535}, Point{10 + 299 * 278.0 / 459 + 11, 535});
  // The preview counts from 0, so index 299 is page 300, where the drag ends.
  p->setCurSelectedIndex_animated(299, false);
  p->curPageNumLabel()->setText(pf::format("%d/%d", int(slider->value()), 460));
  window()->layoutIfNeeded();
  EXPECT_TRUE(slider->hasMarker());
  EXPECT_FALSE(saveSnapshot(*window(), "slider_and_preview").empty());
  // The thumb stands at page 300 (right of the middle), the marker at page 40
  // (in the first fifth), each in its own colour; the page number shows.
  auto image = pf::ui::snapshot(*window());
  ASSERT_NE(image, nullptr);
  // The thumb's square in pixels, 22 x 22 points times the scale squared. The circle of 20 points
  // across fills about 65 percent of it, so asking for a third leaves room for blended edge
  // pixels.
  const double thumbArea = kThumb * kThumb * image->scale() * image->scale();
  // The left strip covers x 10 to 70 and the marker about 34 to 56; the right strip covers 160 to
  // 310 and the thumb about 191 to 213. Each colour must show in its own strip and be absent from
  // the other.
  const pf::Rect left = makeRect(10, 520, 300 / 5.0, 30), right = makeRect(160, 520, 150, 30);
  EXPECT_GT(double(qv_picture::pixelsNear(image, left, 0xF5A623, 10)), thumbArea / 3);
  EXPECT_EQ(qv_picture::pixelsNear(image, right, 0xF5A623, 10), 0u);
  EXPECT_GT(double(qv_picture::pixelsNear(image, right, 0x2EB6AA, 10)), thumbArea / 3);
  EXPECT_EQ(qv_picture::pixelsNear(image, left, 0x2EB6AA, 10), 0u);
  EXPECT_GT(qv_picture::contrastIn(image, qv_picture::frameIn(*p->curPageNumLabel(), *window())),
            qv_picture::kMinContrast);
}

}  // namespace
