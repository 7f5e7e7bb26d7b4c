/*
 * Checks the view helpers by geometry read back from views and by pixels read back from small
 * images. Geometry cases start from a frame of (10, 20, 100, 50), whose two axes differ in origin,
 * size and centre, so a mixed-up axis shows. Drawing cases run at scale 1, where points and pixels
 * coincide, while captures are expected at scale 2, so their pixel coordinates are twice the
 * points.
 */
#include "foundation/uiview_categories.h"

#include <gtest/gtest.h>

#include <functional>

#include "foundation/foundation_test_support.h"
#include "platform/gfx/affine_transform.h"

namespace {

using namespace UIView_Ext;
using pf::makeRect;
using pf::Point;
using pf::Rect;
using pf::Size;
using pf::ui::View;

using ViewCategoriesTest = foundation_test::FoundationTest;

// As pixelAt returns them: alpha in the top byte, then red, green and blue, so an untouched pixel
// of a non-opaque context reads 0.
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;

// The label goes into each failure message, since one loop runs all the setter cases through here.
void expectFrame(const View& view, const Rect& expected, const char* what) {
  const Rect frame = view.frame();
  EXPECT_DOUBLE_EQ(frame.origin.x, expected.origin.x) << what;
  EXPECT_DOUBLE_EQ(frame.origin.y, expected.origin.y) << what;
  EXPECT_DOUBLE_EQ(frame.size.width, expected.size.width) << what;
  EXPECT_DOUBLE_EQ(frame.size.height, expected.size.height) << what;
}

TEST_F(ViewCategoriesTest, EachSetterChangesOneThingOfTheFrame) {
  struct Case {
    const char* name;
    std::function<void(View&)> set;
    Rect frame;
  };
  // Expected frames follow from the starting one: moving the centre to x = 100 puts the origin at
  // 100 - 100 / 2 = 50, and to y = 0 at 0 - 50 / 2 = -25.
  const Case cases[] = {
      {"setOrigin",
       [](View& v) {
         setOrigin(v, Point{5, 6});
       },
       makeRect(5, 6, 100, 50)},
      {"setSize",
       [](View& v) {
         setSize(v, Size{30, 40});
       },
       makeRect(10, 20, 30, 40)},
      {"setX", [](View& v) { setX(v, 7); }, makeRect(7, 20, 100, 50)},
      {"setY", [](View& v) { setY(v, -8); }, makeRect(10, -8, 100, 50)},
      {"setWidth", [](View& v) { setWidth(v, 70); }, makeRect(10, 20, 70, 50)},
      {"setHeight", [](View& v) { setHeight(v, 9); }, makeRect(10, 20, 100, 9)},
      {"setCenterX", [](View& v) { setCenterX(v, 100); }, makeRect(50, 20, 100, 50)},
      {"setCenterY", [](View& v) { setCenterY(v, 0); }, makeRect(10, -25, 100, 50)},
  };
  for (const Case& c : cases) {
    // A fresh view for each case keeps one setter's change out of the next.
    auto view = View::viewWithFrame(makeRect(10, 20, 100, 50));
    c.set(*view);
    expectFrame(*view, c.frame, c.name);
  }
}

TEST_F(ViewCategoriesTest, PositionsReadTheFrameAndSizesTheBounds) {
  auto view = View::viewWithFrame(makeRect(10, 20, 100, 50));
  EXPECT_EQ(origin(*view), (Point{10, 20}));
  EXPECT_EQ(size(*view), (Size{100, 50}));
  EXPECT_EQ(x(*view), 10);
  EXPECT_EQ(y(*view), 20);
  EXPECT_EQ(width(*view), 100);
  EXPECT_EQ(height(*view), 50);
  EXPECT_EQ(right(*view), 110);
  EXPECT_EQ(bottom(*view), 70);
  EXPECT_EQ(centerX(*view), 60);
  EXPECT_EQ(centerY(*view), 45);

  // Doubled about its centre, the frame grows to (-40, -5, 200, 100) while
  // the bounds keep the view's own size; right and bottom mix the two.
  view->setTransform(pf::gfx::AffineTransform::makeScale(2, 2));
  EXPECT_EQ(x(*view), -40);
  EXPECT_EQ(width(*view), 100);
  EXPECT_EQ(height(*view), 50);
  // This is -40 + 100, whereas the frame's own right edge is at 160.
  EXPECT_EQ(right(*view), 60);
  EXPECT_EQ(bottom(*view), 45);
  EXPECT_EQ(centerX(*view), 60);

  clearBackgroundColor(*view);
  // The clear colour is an object with zero alpha, not a null one; the assertion guards the
  // dereference below.
  ASSERT_NE(view->backgroundColor(), nullptr);
  EXPECT_EQ(view->backgroundColor()->alpha(), 0);
}

TEST_F(ViewCategoriesTest, BorderClipsAndStrokesAndTheFillStaysInsideTheClip) {
  auto view = View::viewWithFrame(makeRect(0, 0, 20, 20));
  auto corner = bezierPathWithCorner(*view, 5);
  ASSERT_NE(corner, nullptr);
  EXPECT_EQ(corner->bounds(), view->bounds());
  EXPECT_TRUE(corner->containsPoint(Point{10, 10}));
  // The corner's arc is centred at (5, 5); this point is about 6.4 away, beyond the radius of 5.
  EXPECT_FALSE(corner->containsPoint(Point{0.5, 0.5}));  // rounded away

  const auto square = pf::gfx::BezierPath::bezierPathWithRect(makeRect(5, 5, 10, 10));
  {
    // A 4-point border is 3..7 across the left edge; the clip keeps 5..7.
    auto context = pf::gfx::ImageContext::imageContextWithSize_opaque_scale(Size{20, 20}, false, 1);
    drawColorBorder_path_borderWidth_cornerRadius_inContext(
        *view, pf::gfx::Color::colorWithHex(0xFF0000), square, 4, 3, *context);
    const auto image = context->image();
    EXPECT_EQ(image->pixelAt(6, 10), kRed);
    EXPECT_EQ(image->pixelAt(4, 10), 0u);   // outside the clip
    EXPECT_EQ(image->pixelAt(10, 10), 0u);  // the inside is not filled
    EXPECT_EQ(square->lineWidth(), 1);      // the caller's path is unchanged
  }
  {
    // Without a colour only the clip is set; the fill covers the bounds
    // within it.
    auto context = pf::gfx::ImageContext::imageContextWithSize_opaque_scale(Size{20, 20}, false, 1);
    drawColorBorder_path_borderWidth_cornerRadius_inContext(*view, nullptr, square, 4, 3, *context);
    // The fill gets a null path, which shows that the clip set above is what confines it.
    fillInnerWithColor_path_inContext(*view, pf::gfx::Color::colorWithHex(0x0000FF), nullptr,
                                      *context);
    const auto image = context->image();
    EXPECT_EQ(image->pixelAt(10, 10), kBlue);
    // The first column and last row of the clip, which spans 5 to 15 both ways.
    EXPECT_EQ(image->pixelAt(5, 14), kBlue);
    EXPECT_EQ(image->pixelAt(2, 2), 0u);
    EXPECT_EQ(image->pixelAt(17, 10), 0u);
  }
}

TEST_F(ViewCategoriesTest, CaptureShowsWhatTheViewShowsAtTheScreensScale) {
  auto view = View::viewWithFrame(makeRect(50, 50, 10, 10));
  view->setBackgroundColor(pf::gfx::Color::colorWithHex(0xFF0000));
  // Covers the right half: points 5 to 10, pixels 10 to 20 at scale 2.
  auto stripe = View::viewWithFrame(makeRect(5, 0, 5, 10));
  stripe->setBackgroundColor(pf::gfx::Color::colorWithHex(0x0000FF));
  view->addSubview(stripe);

  auto image = UIView_CaptureImage::captureImage(*view);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->scale(), 2);
  EXPECT_EQ(image->size(), (Size{10, 10}));
  EXPECT_EQ(image->pixelAt(2, 2), kRed);
  EXPECT_EQ(image->pixelAt(15, 2), kBlue);

  // Scrolled by its bounds, the stripe shows at the left edge.
  view->setBounds(makeRect(5, 0, 10, 10));
  image = UIView_CaptureImage::captureImage(*view);
  ASSERT_NE(image, nullptr);
  // The bounds now show points 5 to 15, so the stripe fills pixels 0 to 10 and the view's own
  // background the rest.
  EXPECT_EQ(image->pixelAt(2, 2), kBlue);
  EXPECT_EQ(image->pixelAt(15, 2), kRed);

  // Not opaque: a clear view gives clear pixels.
  auto clear = View::viewWithFrame(makeRect(0, 0, 4, 4));
  clearBackgroundColor(*clear);
  image = UIView_CaptureImage::captureImage(*clear);
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(image->hasAlpha());
  EXPECT_EQ(image->pixelAt(1, 1), 0u);

  // One zero side is enough for null, even with a height of 5.
  EXPECT_EQ(UIView_CaptureImage::captureImage(*View::viewWithFrame(makeRect(0, 0, 0, 5))), nullptr);
}

}  // namespace
