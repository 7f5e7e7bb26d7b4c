// Pictures of the PDF reading screen, written for a person to look at
// under snapshots/ in the build folder (a page, the panels with the
// brightness bar, a zoomed page, the outline list and its placeholder), and
// read back for what they must show.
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
#include "platform/system/user_defaults.h"
#include "platform/ui/render.h"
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

  // The window as drawn, and how a rectangle of it (points) looks.
  struct Region {
    int ink = 0;        // pixels clearly darker than the panels' grey
    int accent = 0;     // pixels of the accent colour (teal)
    int pixels = 0;
    int inkRows = 0;    // runs of rows holding ink, top to bottom
  };
  Region look(const pf::Rect& area) {
    const auto image = pf::ui::snapshot(*window());
    const double scale = image->scale();
    Region r;
    bool inRun = false;
    for (int y = int(area.minY() * scale); y < int(area.maxY() * scale); ++y) {
      bool rowInk = false;
      for (int x = int(area.minX() * scale); x < int(area.maxX() * scale); ++x) {
        const uint32_t px = image->pixelAt(x, y);
        const int red = (px >> 16) & 0xFF, green = (px >> 8) & 0xFF, blue = px & 0xFF;
        ++r.pixels;
        if (red < 0x90 && green < 0x90 && blue < 0x90) {
          ++r.ink;
          rowInk = true;
        }
        if (green > 0x90 && blue > 0x90 && red < 0x70) ++r.accent;
      }
      if (rowInk && !inRun) ++r.inkRows;
      inRun = rowInk;
    }
    return r;
  }
  pf::Rect inWindow(const pf::Ref<pf::ui::View>& v) {
    return v->convertRect_toView(v->bounds(), window().get());
  }

  Ref<QVPDFViewController> screen_;
};

TEST_F(PdfPictureTest, PagePanelsAndZoom) {
  QVGlobal::setReaderBrightness_nightMode(0.7f, false);
  open(pdffix::standardBook());
  snap("page");
  // No panel over the page: the top of the screen is the page or the black
  // around it, never the panels' grey.
  EXPECT_EQ(look(pf::makeRect(0, 0, 320, 64)).accent, 0);
  tap(pf::Point{160, 300});
  passTime();
  snap("panels");
  // The top bar's three buttons draw their pictures; the bar between them
  // is bare.
  const auto back = look(inWindow(screen_->backButton()));
  const auto outline = look(inWindow(screen_->outlineButton()));
  const auto brightness = look(inWindow(screen_->brightnessButton()));
  for (const auto& button : {back, outline, brightness}) {
    EXPECT_GT(button.ink, button.pixels / 40);
    EXPECT_LT(button.ink, button.pixels / 2);
  }
  EXPECT_EQ(back.inkRows, 1);        // one chevron
  EXPECT_EQ(outline.inkRows, 3);     // three lines of a list
  const pf::Rect sun = inWindow(screen_->brightnessButton());
  // A sun: a ring with rays, open in its middle.
  EXPECT_EQ(look(pf::makeRect(sun.minX() + sun.width() / 2 - 2, sun.minY() + sun.height() / 2 - 2, 4, 4)).ink, 0);
  const pf::Rect between = inWindow(screen_->outlineButton());
  EXPECT_EQ(look(pf::makeRect(between.maxX() + 10, between.minY(), sun.minX() - between.maxX() - 20,
                              between.height()))
                .ink,
            0);
  // The slider's thumb and track in the bottom bar.
  EXPECT_GT(look(inWindow(screen_->bottomToolBar())).accent, 50);
  screen_->onClick_brightnessButton(nullptr);
  passTime();
  snap("panels_with_brightness");
  // The brightness bar: moon, sun, a slider with its thumb.
  const auto bar = look(inWindow(screen_->brightnessToolBar()));
  EXPECT_GT(bar.ink, 100);
  EXPECT_GT(bar.accent, 50);
  tap(pf::Point{160, 300});
  passTime();
  // In the middle third: a tap in an outer one turns at once.
  doubleTap(pf::Point{160, 120});
  passTime();
  EXPECT_EQ(pf::UserDefaults::standardUserDefaults()->floatForKey(QVPageView::kLastZoomingScaleKey), 2.0f);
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
