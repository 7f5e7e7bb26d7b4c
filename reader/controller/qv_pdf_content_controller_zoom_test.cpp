/*
 * Drives a page controller over a generated PDF in the test window and checks the zoom scale: how
 * it reads back from the user defaults, how zooming one page view carries over to its neighbours,
 * and how a pinch is capped. open() builds the book and the controller, a test then zooms by call
 * or by pinch, and settleAll() lets the queued drawing finish before pictures, frames and offsets
 * are compared. The scale lives in the user defaults, outside the controller, so a test sets or
 * removes it before relying on it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kernel/pdf/pdf_test_fixtures.h"
#include "kernel/qv_parser_operation.h"
#include "kernel/qv_pdf_kernel.h"
#include "kernel/qv_render_operation.h"
#include "model/model_classes.h"
#include "model/qv_book_mark_database_manager.h"
#include "platform/system/user_defaults.h"
#include "platform/testing/ui_test.h"
#include "reader/controller/qv_pdf_content_controller.h"

namespace {

using pf::Ref;

constexpr double kBound = 120.0;

class ZoomTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerModelClasses();
    QVPdfKernel::setResourcePath(home() + "/Library");
    QVPdfKernel::registerWithKernelFactory();
    ASSERT_TRUE(QVBookMarkDatabaseManager::createBookmarkTable());
  }

  // The controller is let go first. Additions still on their way to the render queue are waited
  // for before the cancel, because cancelling does not reach an operation that is added
  // afterwards.
  void TearDown() override {
    controller_ = nullptr;
    QVRenderOperation::waitForPendingAdditions();
    QVRenderOperation::workingQueue()->cancelAllOperations();
    QVParserOperation::cancelAllTasks();
    EXPECT_TRUE(settle(kBound));
    UiTest::TearDown();
  }

  // Drains twice, because the first settle can run layouts that add further render operations.
  // Gives false at once when the first settle fails.
  bool settleAll() {
    QVRenderOperation::waitForPendingAdditions();
    if (!settle(kBound)) return false;
    // Zoom layouts hop through a global queue before the main queue.
    QVRenderOperation::waitForPendingAdditions();
    return settle(kBound);
  }

  // A PDF of `pages` pages of 300 x 400 points, open at `page`.
  void open(int pages, uint32_t page) {
    const std::string path =
        writeHomeFile("books/zoom.pdf", pdffix::build(pdffix::plainPages(pages, 300, 400)));
    auto book = pf::make<QVReadBook>();
    book->setBookId("zoom-book");
    book->setFilePath(path);
    book->setImportType(QVEBook::kImportTypePdf);
    book->setType(1);
    controller_ = pf::make<QVPDFContentController>(&QVPDFContentController::init);
    controller_->setReadBook(book);
    window()->setRootViewController(controller_);
    controller_->view()->setFrame(window()->bounds());
    controller_->loadPageViews();
    controller_->gotoPageNumber(page);
    ASSERT_TRUE(settleAll());
  }

  // Searches just the page views the scroll view holds now, so null means that the page is not
  // loaded. Page numbers count from 0.
  Ref<QVPageView> pageView(int32_t number) const {
    for (const auto& v : controller_->contentScrollView()->allContentPageViews()) {
      auto pv = std::dynamic_pointer_cast<QVPageView>(v);
      if (pv && pv->page()->pageNumber() == number) return pv;
    }
    return nullptr;
  }
  Ref<QVPageView> current() const {
    return std::dynamic_pointer_cast<QVPageView>(controller_->contentScrollView()->curContentPageView());
  }
  // Measures the pixels of the picture, not the points of its frame. A picture redrawn at scale 2
  // doubles this value, while one that is merely stretched keeps it. Without a picture the result
  // is 0.
  static double imageWidth(const Ref<QVPageView>& pv) {
    auto image = pv->contentImageView()->image();
    return image ? double(image->pixelWidth()) : 0.0;
  }

  Ref<QVPDFContentController> controller_;
};

TEST_F(ZoomTest, StoredScaleReadsAtLeastOne) {
  auto controller = pf::make<QVPDFContentController>(&QVPDFContentController::init);
  auto defaults = pf::UserDefaults::standardUserDefaults();
  // Removed rather than set to 0, so that the missing key is covered apart from the stored 0 in
  // the table below.
  defaults->removeObjectForKey(QVPageView::kLastZoomingScaleKey);
  EXPECT_EQ(controller->zoomScale(), 1.0f) << "nothing stored";
  const struct {
    float stored;
    float read;
  } cases[] = {{0.0f, 1.0f}, {0.5f, 1.0f}, {-3.0f, 1.0f}, {1.0f, 1.0f}, {2.0f, 2.0f},
               {2.5f, 2.5f}};
  for (const auto& c : cases) {
    controller->setZoomScale(c.stored);
    EXPECT_EQ(controller->zoomScale(), c.read) << "stored " << c.stored;
  }
}

TEST_F(ZoomTest, ZoomingAPageBringsItsNeighboursToTheScale) {
  // Has to come before open(): pages load at the stored scale, and the width taken as unzoomed
  // must be the one at scale 1.
  pf::UserDefaults::standardUserDefaults()->setFloat(1.0f, QVPageView::kLastZoomingScaleKey);
  open(10, 5);
  auto five = current();
  auto four = pageView(4);
  auto six = pageView(6);
  ASSERT_TRUE(five && four && six);
  const double unzoomed = imageWidth(five);
  ASSERT_GT(unzoomed, 0);
  const pf::Size extent = five->bounds().size;

  // The neighbour without a picture yet is drawn even though only the
  // current page asks for a new one.
  six->contentImageView()->setImage(nullptr);
  int blocks = 0;
  // The block counts its calls: it must run once for the whole zoom, not once for each page view
  // that is laid out.
  controller_->shouldZoomPageView_withNumber_atScale_animated(*five, 5, 2.0f, [&] { ++blocks; });
  ASSERT_TRUE(settleAll());

  EXPECT_EQ(blocks, 1);
  EXPECT_FLOAT_EQ(controller_->zoomScale(), 2.0f);
  // The zoomed page and the neighbour that had no picture are drawn anew at
  // the scale; the other neighbour keeps its picture, laid out at the scale.
  EXPECT_NEAR(imageWidth(five), 2 * unzoomed, 2.0);
  EXPECT_NEAR(imageWidth(six), 2 * unzoomed, 2.0);
  EXPECT_EQ(imageWidth(four), unzoomed);
  const double zoomedWidth = five->contentImageView()->frame().width();
  for (const auto& pv : {five, four, six}) {
    SCOPED_TRACE(pv->page()->pageNumber());
    EXPECT_NEAR(pv->contentImageView()->frame().width(), zoomedWidth, 0.5);
    const pf::Rect frame = pv->contentImageView()->frame();
    EXPECT_GT(frame.width(), extent.width);
    EXPECT_NEAR(pv->contentSize().width, frame.width(), 0.5);
    // Content is never lower than the view: a picture 500 high in a view 568 high gives a content
    // height of 568.
    EXPECT_NEAR(pv->contentSize().height, std::max(extent.height, frame.height()), 0.5);
  }
  // The page before continues at its right edge, the page after at its left.
  EXPECT_NEAR(four->contentOffset().x, four->contentSize().width - extent.width, 0.5);
  EXPECT_GT(four->contentOffset().x, 0);
  EXPECT_EQ(six->contentOffset().x, 0);

  // Pages loaded from now on come at the scale.
  controller_->scrollToNextPage(false);
  // Settled after each turn, so that the second one starts from page 6 and ends on page 7.
  ASSERT_TRUE(settleAll());
  controller_->scrollToNextPage(false);
  ASSERT_TRUE(settleAll());
  ASSERT_EQ(current()->page()->pageNumber(), 7);
  EXPECT_NEAR(imageWidth(current()), 2 * unzoomed, 2.0);

  // Back to 1: the page fits the screen again.
  controller_->shouldZoomPageView_withNumber_atScale(*current(), 7, 1.0f);
  ASSERT_TRUE(settleAll());
  EXPECT_NEAR(imageWidth(current()), unzoomed, 2.0);
  EXPECT_LE(current()->contentImageView()->frame().width(), extent.width + 0.5);
  // At scale 1 the content is exactly as wide as the view, which leaves nothing to scroll
  // sideways.
  EXPECT_EQ(current()->contentSize().width, extent.width);
}

TEST_F(ZoomTest, APinchStoresTheScaleUpToTheLimit) {
  pf::UserDefaults::standardUserDefaults()->setFloat(1.0f, QVPageView::kLastZoomingScaleKey);
  open(3, 1);
  const double unzoomed = imageWidth(current());
  const pf::Point centre{160, 284};
  // The fingers go from 60 to 300, a ratio of 5, and the stored scale must stop at kMaximumZoom.
  pinch(centre, 60, 300);
  advance(1);
  ASSERT_TRUE(settleAll());
  EXPECT_FLOAT_EQ(controller_->zoomScale(), float(QVPageView::kMaximumZoom));
  EXPECT_NEAR(imageWidth(current()), QVPageView::kMaximumZoom * unzoomed, 3.0);
}

TEST_F(ZoomTest, APageDroppedWhileItZoomsIsLeftAlone) {
  pf::UserDefaults::standardUserDefaults()->setFloat(1.0f, QVPageView::kLastZoomingScaleKey);
  open(3, 0);
  const double unzoomed = imageWidth(current());
  // A page view that goes away before the kernel answers: the background
  // steps hold it weakly and skip it; the loaded pages still zoom.
  auto stray = controller_->shouldInitPageView();
  // The stray view claims page 1 while the controller shows page 0, so the zoom is asked for by a
  // view that is not the current one.
  stray->page()->setPageNumber(1);
  controller_->shouldZoomPageView_withNumber_atScale_animated(*stray, 1, 2.0f, nullptr);
  pf::Weak<QVPageView> weak = stray;
  stray = nullptr;
  // Checked before anything settles: the zoom is still pending here, and a strong reference held
  // by one of its steps would keep the view alive.
  EXPECT_TRUE(weak.expired());
  ASSERT_TRUE(settleAll());
  EXPECT_EQ(current()->page()->pageNumber(), 0);
  EXPECT_FLOAT_EQ(controller_->zoomScale(), 2.0f);
  EXPECT_EQ(imageWidth(current()), unzoomed);
  // The page fills the window's width at scale 1, so its frame is twice that width at scale 2,
  // though the picture keeps its old pixels.
  EXPECT_NEAR(current()->contentImageView()->frame().width(), 2 * window()->bounds().size.width, 0.5);
}

}  // namespace
