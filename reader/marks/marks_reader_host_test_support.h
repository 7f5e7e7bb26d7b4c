// Tests and benchmarks only: the part of a reading screen that the side
// panel talks to, over a real page controller. It opens the book in the key
// window, gives the panel its catalogue and its delegates, answers the
// lists from the controller and the kernel, and moves the controller when a
// catalogue entry or a mark is chosen, as the reading screen does.
#pragma once

#include <string>
#include <vector>

#include "reader/controller/qv_pdf_content_controller.h"
#include "reader/marks/qv_reader_left_view_controller.h"

class MarksReaderHost : public pf::Object,
                        public QVPDFContentDelegate,
                        public QVBookMarkOperationDelegate,
                        public QVReaderLeftViewDelegate,
                        public QVReaderCategoryViewControllerDelegate {
 public:
  std::string className() const override { return "MarksReaderHost"; }

  // The controller fills the window; the panel lies over it, closed (off
  // screen to the left) until open().
  bool initWithBook_window(const pf::Ref<QVReadBook>& book, const pf::Ref<pf::ui::Window>& window);
  const pf::Ref<QVPDFContentController>& controller() const { return controller_; }
  const pf::Ref<QVReaderLeftViewController>& panel() const { return panel_; }
  const pf::Ref<QVReadBook>& book() const { return book_; }

  // The whole-book count, with the catalogue told as the screen tells it.
  void countPages();
  // Slides the panel in: the panel hears viewWillAppear first.
  void open();
  bool isOpen() const;
  // The page shown now, or null (an ending page, say).
  pf::Ref<QVPageView> currentPage() const;

  std::vector<pf::Ref<QVOutline>> chosenOutlines;
  int bookShares = 0;

  // QVPDFContentDelegate: the catalogue follows the count and the page shown.
  void willCaculateTotalPage() override;
  void didCaculateTotalPage() override;
  void didScrollToPageView(const pf::Ref<pf::ui::View>& pageView) override;
  // QVBookMarkOperationDelegate.
  std::optional<pf::String> chapterNameForBookMark(const pf::Ref<QVBookMark>& mark) override;
  int32_t pageNumForBookMark(const pf::Ref<QVBookMark>& mark) override;
  std::optional<bool> isChapterShowInCategoryList(int32_t chapterIndex) override;
  void gotoPageWithBookMark(const pf::Ref<QVBookMark>& mark) override;
  void didDeleteBookMark(const pf::Ref<QVBookMark>& mark) override;
  void shareWithContent_source(const pf::Dictionary& content, int source) override;
  // QVReaderLeftViewDelegate.
  void closeLeftView() override;
  // QVReaderCategoryViewControllerDelegate.
  void categoryViewController_didSelectedOutline(QVReaderCategoryViewController& catalogue,
                                                 const pf::Ref<QVOutline>& outline) override;
  void shareButtonClicked() override { ++bookShares; }

 private:
  pf::Ref<QVReadBook> book_;
  pf::Ref<QVPDFContentController> controller_;
  pf::Ref<QVReaderLeftViewController> panel_;
};

// Books for the panel: an unpacked EPUB whose table of contents has
// `entries` entries, each a content file of its own that fills less than a
// page ("第N节" from 1), below `folder`.
std::string writeCatalogueBook(const std::string& folder, int entries);
// An unpacked EPUB sample below `folder`: "学而第一" to "里仁第四" in its
// files (the second and fourth with a nested entry), then four chapters
// whose files a sample leaves out.
std::string writeSampleBook(const std::string& folder);
