// Pictures of page views over real page images of the sample book, for a
// person to look at under snapshots/ in the build folder.
#include <gtest/gtest.h>

#include <string>

#include "engine/render/font_locator.h"
#include "kernel/qv_kernel.h"
#include "model/qv_book_mark_database_manager.h"
#include "platform/system/device.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/render.h"
#include "reader/pages/qv_page_view.h"

namespace {

using pf::Ref;

// Pixels of the underline red (255, 23, 23) inside `rect` (points).
int redPixels(const pf::gfx::Image& image, const pf::Rect& rect) {
  const double s = image.scale();
  int n = 0;
  for (int y = int(rect.minY() * s); y < int(rect.maxY() * s) && y < image.pixelHeight(); ++y) {
    for (int x = int(rect.minX() * s); x < int(rect.maxX() * s) && x < image.pixelWidth(); ++x) {
      const uint32_t p = image.pixelAt(x, y);
      if (((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) < 90 && (p & 0xFF) < 90) ++n;
    }
  }
  return n;
}

class PageViewPictureTest : public pf::testing::UiPangoTest {
 protected:
  void SetUp() override {
    UiPangoTest::SetUp();
    const auto face = qvDefaultCjkFont();
    if (!face) GTEST_SKIP() << "no Chinese face installed";
    pf::Device::setBatteryLevel(0.7);
    QVKernel::setDefaultPageStyle(QVPageStyle::pageStyleUsingBlock([&](const Ref<QVPageStyle>& s) {
      s->setScreenSize(pf::Size{640, 1136});
      s->setPageSize(pf::Size{560, 956});
      s->setMargine(pf::EdgeInsets{90, 40, 90, 40});
      s->setNumberOfCharsOneLine(16);
      s->setBackgroundColor(pf::gfx::Color::whiteColor());
      s->setForegroundColor(pf::gfx::Color::blackColor());
      s->setFontFilePath(face->enginePath());
    }));
    kernel_ = QVKernel::kernelByLoadingDocumentPath(QV_SOURCE_DIR "/resources/books/lunyu.epub");
    ASSERT_NE(kernel_, nullptr);
    // The first entry whose first page holds a good run of text.
    for (const auto& o : kernel_->outlines()) {
      int32_t first = 0, last = 0;
      if (!kernel_->imageOfPageNumber_inChapterNumber(0, o->outlineIndex())) continue;
      if (kernel_->getPageStartIndex_endIndex_withPageNumber_inOutline(&first, &last, 0, o) &&
          last - first > 120) {
        outline_ = o;
        first_ = first;
        last_ = last;
        break;
      }
    }
    ASSERT_NE(outline_, nullptr) << "no page of text in the sample book";
    ASSERT_TRUE(QVBookMarkDatabaseManager::createBookmarkTable());
    book_ = pf::make<QVReadBook>();
    book_->setBookId("lunyu");
    // An underline across two lines and a note with text further down.
    mark(first_ + 20, first_ + 45, "");
    mark(first_ + 80, first_ + 95, "学而时习之");
  }

  void mark(int32_t start, int32_t end, const char* text) {
    auto m = pf::make<QVBookMark>();
    m->setBookId("lunyu");
    m->setChapterIndex(int32_t(outline_->outlineIndex()));
    m->setType(*text ? QVBookMark::kTypeNote : QVBookMark::kTypeUnderline);
    m->setElementStartIndex(start);
    m->setElementEndIndex(end);
    m->setNoteText(text);
    ASSERT_TRUE(m->saveToDatabase());
  }

  // A reflowable page view showing the page as the page controller sets it up.
  Ref<QVPageView> textPage(bool night) {
    const auto ink = night ? pf::gfx::Color::colorWithHex(0x1c1c1e) : pf::gfx::Color::whiteColor();
    const auto text = night ? pf::gfx::Color::colorWithHex(0x8a8a8a) : pf::gfx::Color::blackColor();
    // The kernel draws in its page style's colours, as the reader's night
    // mode sets them.
    kernel_->pageStyle()->setBackgroundColor(ink);
    kernel_->pageStyle()->setForegroundColor(text);
    kernel_->resetBackgroundColor_foregroundColor(ink, text);
    auto page = pf::make<QVBookPage>();
    page->setOutline(outline_);
    page->setPageNumber(0);
    page->setStartElementIndex(first_);
    page->setEndElementIndex(last_);
    page->setReadBook(book_);
    auto v = QVPageView::pageViewWithFrame(window()->bounds(), 1);
    v->setPage(page);
    v->setKernel(kernel_);
    v->setBackgroundColor(ink);
    v->setMaximumZoomScale(1);
    v->chapterNameLabel()->setText(pf::String(outline_->text()));
    v->pageNumLabel()->setText(pf::String("1/" + std::to_string(kernel_->outlines().size())));
    v->contentImageView()->setImage(kernel_->imageOfPageNumber_inChapterNumber(0, outline_->outlineIndex()));
    v->hideWaitingView();
    window()->addSubview(v);
    v->layoutIfNeeded();
    v->reloadNotesData();
    v->setBookmarkIconViewHidden_animated(false, false);
    v->layoutIfNeeded();
    return v;
  }

  void look(const Ref<QVPageView>& v, const std::string& name) {
    EXPECT_FALSE(saveSnapshot(*v, name).empty());
    auto image = pf::ui::snapshot(*v);
    ASSERT_NE(image, nullptr);
    // Both stored marks are underlined in red on the page, and the note
    // with text has its marker.
    ASSERT_EQ(v->notesButtons().size(), 1u) << name;
    const auto& rects = v->selectionMaskView()->notesRects();
    ASSERT_GE(rects.size(), 3u) << name;
    for (const auto& r : {rects.front(), rects.back()}) {
      EXPECT_GT(redPixels(*image, pf::makeRect(r.minX(), r.maxY() + 2, r.width(), 5)), int(r.width()))
          << name;
    }
    EXPECT_GT(redPixels(*image, v->notesButtons()[0]->frame()), 40) << name;
  }

  Ref<QVKernel> kernel_;
  Ref<QVOutline> outline_;
  Ref<QVReadBook> book_;
  int32_t first_ = 0, last_ = 0;
};

TEST_F(PageViewPictureTest, AReflowablePageByDayAndAtNight) {
  look(textPage(false), "text_page_day");
  window()->subviews().back()->removeFromSuperview();
  look(textPage(true), "text_page_night");
}

TEST_F(PageViewPictureTest, APdfPageWaitingForItsImage) {
  auto v = QVPageView::pageViewWithFrame(window()->bounds(), 0);
  v->setBackgroundColor(pf::gfx::Color::colorWithHex(0x505050));
  window()->addSubview(v);
  v->layoutIfNeeded();
  EXPECT_FALSE(saveSnapshot(*v, "pdf_page_waiting").empty());
  // The dark box sits in the middle of the page (beside the spinner).
  auto image = pf::ui::snapshot(*v);
  ASSERT_NE(image, nullptr);
  const uint32_t middle = image->pixelAt(image->pixelWidth() / 2 - 30, image->pixelHeight() / 2);
  const uint32_t corner = image->pixelAt(10, 10);
  EXPECT_LT(middle & 0xFF, corner & 0xFF);
}

}  // namespace
