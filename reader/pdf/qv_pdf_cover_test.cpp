#include "reader/pdf/qv_pdf_cover.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/qv_sandbox.h"
#include "kernel/pdf/pdf_test_fixtures.h"
#include "platform/system/screen.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/render.h"
#include "ui/qv_picture_checks.h"

namespace {

namespace fs = std::filesystem;
using pf::Ref;

class PdfCoverTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    QVPdfKernel::setResourcePath(home() + "/Library");
    fs::create_directories(QVSandbox::importedPDFBooksDirectory());
    std::vector<uint8_t> pixels(4 * 4 * 4, 0xff);
    placeholder_ = pf::gfx::Image::imageWithBGRXData(pf::Data(std::move(pixels)), 4, 4);
  }
  void TearDown() override {
    EXPECT_TRUE(settle(60));
    UiTest::TearDown();
  }

  // A PDF in the imported-PDF folder; its first page is `width` x `height`.
  std::string importPdf(const std::string& name, double width, double height) {
    const std::string path = QVSandbox::importedPDFBooksDirectory() + "/" + name;
    EXPECT_TRUE(pdffix::writeFile(path, pdffix::build(pdffix::plainPages(2, width, height))));
    return path;
  }
  static std::string coverPath(const std::string& name, pf::Size size) {
    return QVPDFCoverCacheManager::cachePathForImportPDFBookName_imageSize(name, size);
  }
  Ref<pf::ui::ImageView> coverView() {
    return pf::make<pf::ui::ImageView>(&pf::ui::ImageView::initWithFrame, pf::makeRect(0, 0, 70, 100));
  }
  void ask(const Ref<pf::ui::ImageView>& view, const std::string& name, pf::Size size) {
    UIImageView_PDFCover::setImageWithPDFBookName_imageSize_placeHolderImage(*view, name, size, placeholder_);
  }

  Ref<pf::gfx::Image> placeholder_;
};

TEST_F(PdfCoverTest, FileNamesFollowTheBookAndTheSize) {
  EXPECT_EQ(QVPDFCoverCacheManager::cacheImageNameForImportPDFBookName_imageSize("a.pdf", {70, 100}),
            "a.pdf-{70, 100}.png");
  EXPECT_EQ(QVPDFCoverCacheManager::cacheImageNameForImportPDFBookName_imageSize("a.pdf", {56.5, 80}),
            "a.pdf-{56.5, 80}.png");
  for (const char* bad : {"", ".", "..", "../a.pdf", "dir/a.pdf", "/a.pdf"}) {
    EXPECT_EQ(QVPDFCoverCacheManager::cacheImageNameForImportPDFBookName_imageSize(bad, {70, 100}), "")
        << bad;
    EXPECT_EQ(coverPath(bad, {70, 100}), "") << bad;
  }
}

TEST_F(PdfCoverTest, EachSizeIsDrawnOnceAndThenReadFromItsFile) {
  importPdf("a.pdf", 300, 400);
  const double scale = pf::Screen::mainScreen()->scale();
  for (pf::Size size : {pf::Size{70, 100}, pf::Size{56, 80}}) {
    SCOPED_TRACE(size.width);
    auto view = coverView();
    ask(view, "a.pdf", size);
    EXPECT_EQ(view->image(), placeholder_);
    ASSERT_TRUE(settle(60));
    ASSERT_TRUE(fs::exists(coverPath("a.pdf", size)));
    ASSERT_TRUE(view->image());
    ASSERT_NE(view->image(), placeholder_);
    // Fitted by width: 3:4 into a narrower box.
    EXPECT_EQ(view->image()->pixelWidth(), size.width * scale);
    EXPECT_LE(view->image()->pixelHeight(), size.height * scale);

    // Asked again: the file is read at once and nothing is drawn.
    auto again = coverView();
    const auto written = fs::last_write_time(coverPath("a.pdf", size));
    ask(again, "a.pdf", size);
    EXPECT_EQ(QVPDFCoverManager::defaultManager()->queue()->operationCount(), 0u);
    ASSERT_TRUE(again->image());
    EXPECT_NE(again->image(), placeholder_);
    ASSERT_TRUE(settle(60));
    EXPECT_EQ(fs::last_write_time(coverPath("a.pdf", size)), written);
  }
}

TEST_F(PdfCoverTest, AViewReusedForAnotherBookKeepsTheLaterOne) {
  importPdf("portrait.pdf", 300, 400);
  importPdf("landscape.pdf", 400, 300);
  const pf::Size size{70, 100};
  ask(coverView(), "landscape.pdf", size);
  ASSERT_TRUE(settle(60));

  // The view asks for the portrait book, is reused for the landscape one
  // (on file already) before the portrait render reports.
  auto view = coverView();
  ask(view, "portrait.pdf", size);
  ask(view, "landscape.pdf", size);
  ASSERT_TRUE(settle(60));
  EXPECT_TRUE(fs::exists(coverPath("portrait.pdf", size))) << "the first render still writes its file";
  ASSERT_TRUE(view->image());
  EXPECT_EQ(UIImageView_PDFCover::bookNameOf(*view), "landscape.pdf");
  EXPECT_GT(view->image()->pixelWidth(), view->image()->pixelHeight()) << "the landscape page";

  // For a person to look at: both covers side by side.
  auto portrait = coverView();
  portrait->setFrame(pf::makeRect(40, 100, 70, 100));
  ask(portrait, "portrait.pdf", size);
  view->setFrame(pf::makeRect(150, 100, 70, 100));
  // Fitted, not stretched, so that each page shows its own shape.
  portrait->setContentMode(pf::ui::ContentMode::ScaleAspectFit);
  view->setContentMode(pf::ui::ContentMode::ScaleAspectFit);
  window()->setBackgroundColor(pf::gfx::Color::colorWithWhite_alpha(0.6, 1));
  window()->addSubview(portrait);
  window()->addSubview(view);
  EXPECT_FALSE(saveSnapshot(*window(), "covers").empty());
  // Each cover shows its white page on the grey: the portrait page fills the
  // box's width and most of its height, the landscape one a band across it.
  auto image = pf::ui::snapshot(*window());
  ASSERT_NE(image, nullptr);
  auto whiteRows = [&](const pf::Ref<pf::ui::ImageView>& v) {
    const pf::Rect box = qv_picture::frameIn(*v, *window());
    int rows = 0;
    for (double y = box.minY() + 0.5; y < box.maxY(); y += 1) {
      rows += qv_picture::pixelsNear(image, pf::makeRect(box.minX() + 2, y, box.width() - 4, 0.5), 0xFFFFFF, 6) >
              size_t((box.width() - 4) * image->scale() * 0.9);
    }
    return rows;
  };
  EXPECT_GE(whiteRows(portrait), 85) << "3:4 fitted by width into 70 x 100: about 93 rows";
  EXPECT_GE(whiteRows(view), 45);
  EXPECT_LE(whiteRows(view), 56) << "4:3 fitted by width: about 52 rows";
}

TEST_F(PdfCoverTest, DeletingABookTakesEverySizeOfItsCoverAndNoOtherBooks) {
  importPdf("a.pdf", 300, 400);
  importPdf("a.pdf.old.pdf", 300, 400);
  auto keep = coverView();
  for (pf::Size size : {pf::Size{70, 100}, pf::Size{56, 80}}) {
    ask(coverView(), "a.pdf", size);
    ASSERT_TRUE(settle(60));
  }
  ask(keep, "a.pdf.old.pdf", {70, 100});
  ASSERT_TRUE(settle(60));
  ASSERT_TRUE(fs::exists(coverPath("a.pdf", {56, 80})));
  QVPDFCoverCacheManager::removeCachedImagesForBookName("a.pdf");
  EXPECT_FALSE(fs::exists(coverPath("a.pdf", {70, 100})));
  EXPECT_FALSE(fs::exists(coverPath("a.pdf", {56, 80})));
  EXPECT_TRUE(fs::exists(coverPath("a.pdf.old.pdf", {70, 100})));
}

TEST_F(PdfCoverTest, BooksWithoutACoverKeepThePlaceholder) {
  const std::string plain = importPdf("plain.pdf", 300, 400);
  const std::string locked = QVSandbox::importedPDFBooksDirectory() + "/locked.pdf";
  const bool haveLocked =
      std::system(("mutool clean -E aes-128 -U user -O owner '" + plain + "' '" + locked + "' >/dev/null 2>&1")
                      .c_str()) == 0;
  pdffix::writeFile(QVSandbox::importedPDFBooksDirectory() + "/corrupt.pdf", "%PDF-1.4\nnot a PDF\n");
  for (const char* name : {"locked.pdf", "corrupt.pdf", "missing.pdf", ""}) {
    if (std::string(name) == "locked.pdf" && !haveLocked) continue;
    SCOPED_TRACE(name);
    auto view = coverView();
    ask(view, name, {70, 100});
    ASSERT_TRUE(settle(60));
    EXPECT_EQ(view->image(), placeholder_);
    if (*name) { EXPECT_FALSE(fs::exists(coverPath(name, {70, 100}))); }
  }
  // A readable book after them is drawn as usual: the kernel moved on.
  auto view = coverView();
  ask(view, "plain.pdf", {70, 100});
  ASSERT_TRUE(settle(60));
  EXPECT_NE(view->image(), placeholder_);
  if (!haveLocked) GTEST_SKIP() << "mutool is not available to lock a PDF; the locked case was left out";
}

}  // namespace
