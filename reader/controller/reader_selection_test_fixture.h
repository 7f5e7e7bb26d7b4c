// Tests only: a page controller over a real book in the key window, with
// the kernel's words found and pressed by the harness's fingers, for the
// tests of the selection and of what is done with it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/qv_global.h"
#include "kernel/qv_parser_operation.h"
#include "kernel/qv_pdf_kernel.h"
#include "kernel/qv_render_operation.h"
#include "model/ebook_test_support.h"
#include "model/model_classes.h"
#include "model/qv_book_mark_database_manager.h"
#include "platform/testing/touches.h"
#include "platform/testing/ui_test.h"
#include "reader/controller/qv_pdf_content_controller.h"
#include "reader/controller/reader_test_books.h"
#include "reader/selection/qv_page_selection.h"

namespace reader_test {

using pf::Point;
using pf::Rect;
using pf::Ref;
using pf::testing::Finger;

inline constexpr double kBound = 120.0;

class Screen : public pf::Object, public QVPDFContentDelegate {
 public:
  bool barsShown = false;
  std::optional<bool> isToolbarVisible() override { return barsShown; }
};

inline Point centreOf(const Rect& r) { return Point{r.minX() + r.width() / 2, r.minY() + r.height() / 2}; }

class SelectionFixture : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerModelClasses();
    if (!reader_test::installPageStyle(640, 1136, 16)) GTEST_SKIP() << "no Chinese face installed";
    QVPdfKernel::setResourcePath(home() + "/Library");
    QVPdfKernel::registerWithKernelFactory();
    ASSERT_TRUE(QVBookMarkDatabaseManager::createBookmarkTable());
    screen_ = pf::make<Screen>();
    // The hint overlay takes the next tap; only its own test shows it.
    QVGlobal::setIsAlreadyShowDoLineTip(true);
  }
  void TearDown() override {
    controller_ = nullptr;
    QVRenderOperation::waitForPendingAdditions();
    QVRenderOperation::workingQueue()->cancelAllOperations();
    QVParserOperation::cancelAllTasks();
    EXPECT_TRUE(settle(kBound));
    QVKernel::setDefaultPageStyle(nullptr);
    UiTest::TearDown();
  }

  // The read book of a bought store book as its download left it, or of an
  // import of `importType`.
  void open(const std::string& path, int32_t importType) {
    auto book = ebook_test::downloadedStoreReadBook("book-1", path, 1, importType);
    controller_ = pf::make<QVPDFContentController>(&QVPDFContentController::init);
    controller_->setReadBook(book);
    controller_->setContentDelegate(screen_);
    window()->setRootViewController(controller_);
    controller_->view()->setFrame(window()->bounds());
    controller_->loadPageViews();
    controller_->gotoPageNumber(0);
    ASSERT_TRUE(settleAll());
  }
  void openSample() { open(QV_SOURCE_DIR "/resources/books/lunyu.epub", QVEBook::kImportTypeBuilt); }
  bool settleAll() {
    QVRenderOperation::waitForPendingAdditions();
    return settle(kBound);
  }

  Ref<QVPageView> page() const {
    return std::dynamic_pointer_cast<QVPageView>(controller_->contentScrollView()->curContentPageView());
  }
  Ref<QVPageSelection> selection() const { return QVPageSelection::forPageView(page()); }
  Ref<QVSelectionHandler> handler() const { return selection()->selectionHandler(); }
  const Ref<QVSelectionHandlerMaster>& master() const {
    return QVSelectionHandlerMaster::sharedQVSelectionHandlerMaster();
  }
  Point toWindow(Point p) const { return page()->convertPoint_toView(p, window().get()); }
  Point fromWindow(Point p) const { return page()->convertPoint_fromView(p, window().get()); }

  // The kernel's word at a point of the current page, searched down a
  // column from `from`; fails the test when the page has no word there.
  std::pair<Point, std::vector<Rect>> wordNear(Point from) {
    for (double y = from.y; y < page()->bounds().height() - 40; y += 7) {
      const Point p{from.x, y};
      auto rects = controller_->kernel()->selectedRectsOnPage_atPoint_error(page()->page(), p, nullptr);
      if (rects && !rects->empty()) return {p, *rects};
    }
    ADD_FAILURE() << "no word on the page";
    return {};
  }
  // Holds a finger on `p` (page coordinates) past the 0.4 s press.
  std::unique_ptr<Finger> press(Point p) {
    auto f = std::make_unique<Finger>(*window(), toWindow(p));
    advance(0.45);
    return f;
  }
  std::string kernelText(Point a, Point b) {
    return controller_->kernel()->selectContentOnPage_startPoint_endPoint_error(page()->page(), a, b,
                                                                               nullptr).value_or("");
  }
  // The bottom-right corner beyond the margins, in page coordinates.
  Point corner() const { return Point{page()->bounds().width() - 2, page()->bounds().height() - 2}; }

  Ref<Screen> screen_;
  Ref<QVPDFContentController> controller_;
};

}  // namespace reader_test
