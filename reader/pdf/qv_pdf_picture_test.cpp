// Pictures of the PDF reading screen for a person to look at, under
// snapshots/ in the build folder: a page, the panels with the brightness
// bar, a zoomed page, the outline list and its placeholder.
#include <gtest/gtest.h>

#include <string>

#include "foundation/qv_global.h"
#include "kernel/pdf/pdf_test_fixtures.h"
#include "kernel/qv_parser_operation.h"
#include "kernel/qv_pdf_kernel.h"
#include "kernel/qv_render_operation.h"
#include "model/model_classes.h"
#include "model/qv_book_mark_database_manager.h"
#include "model/qv_database_manager.h"
#include "platform/testing/ui_test.h"
#include "reader/pdf/qv_pdf_view_controller.h"

namespace {

using pf::Ref;

class PdfPictureTest : public pf::testing::UiPangoTest {
 protected:
  void SetUp() override {
    UiPangoTest::SetUp();
    registerModelClasses();
    registerReaderPdfClasses();
    QVPdfKernel::setResourcePath(home() + "/Library");
    QVPdfKernel::registerWithKernelFactory();
    ASSERT_TRUE(QVBookMarkDatabaseManager::createBookmarkTable());
    QVDatabaseManager::defaultManager()->createAllBookShelfTables();
  }
  void TearDown() override {
    screen_ = nullptr;
    QVRenderOperation::waitForPendingAdditions();
    QVRenderOperation::workingQueue()->cancelAllOperations();
    QVParserOperation::cancelAllTasks();
    EXPECT_TRUE(settle(120));
    UiPangoTest::TearDown();
  }
  void passTime() {
    for (int i = 0; i < 3; ++i) {
      QVRenderOperation::waitForPendingAdditions();
      ASSERT_TRUE(settle(120));
      advance(1);
    }
    QVRenderOperation::waitForPendingAdditions();
    ASSERT_TRUE(settle(120));
    window()->layoutIfNeeded();
  }
  void open(const pdffix::Document& doc) {
    auto stored = QVEBook::buildEbook();
    stored->setBookId("pdf-pictures");
    stored->setName("样书");
    stored->setImportType(QVEBook::kImportTypePdf);
    int64_t row = 0;
    ASSERT_TRUE(QVDatabaseManager::defaultManager()->insertModelWithWithObject(stored, &row));
    stored->set_id(int32_t(row));
    auto book = QVReadBook::readBookWithEBook(stored);
    book->setFilePath(writeHomeFile("books/pictures.pdf", pdffix::build(doc)));
    screen_ = QVPDFViewController::openReaderWithReadBook_showBlock_hideBlock(book, nullptr, nullptr);
    window()->setRootViewController(screen_);
    passTime();
  }
  void snap(const char* name) { EXPECT_FALSE(saveSnapshot(*window(), name).empty()); }

  Ref<QVPDFViewController> screen_;
};

TEST_F(PdfPictureTest, PagePanelsAndZoom) {
  QVGlobal::setReaderBrightness_nightMode(0.7f, false);
  open(pdffix::standardBook());
  snap("page");
  tap(pf::Point{160, 300});
  passTime();
  screen_->onClick_brightnessButton(nullptr);
  passTime();
  snap("panels_with_brightness");
  tap(pf::Point{160, 300});
  passTime();
  doubleTap(pf::Point{100, 120});
  passTime();
  snap("zoomed");
}

TEST_F(PdfPictureTest, OutlineAndPlaceholder) {
  open(pdffix::standardBook());
  screen_->onClick_outlinesButton(nullptr);
  passTime();
  snap("outline");
  screen_ = nullptr;
  window()->setRootViewController(nullptr);
  open(pdffix::plainPages(3));
  screen_->onClick_outlinesButton(nullptr);
  passTime();
  snap("outline_placeholder");
}

}  // namespace
