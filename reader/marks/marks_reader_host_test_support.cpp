/*
 * Builds a page controller and the side panel over it, then passes events between them. Page
 * counting and scrolling reach the catalogue through the content delegate methods, while a chosen
 * outline or mark goes back to the controller as a page jump. The set-up method must have
 * succeeded before anything else is called, since the other methods use the controller and the
 * panel without a null check. The free functions at the end write small EPUB folders for such a
 * host to open.
 */
#include "reader/marks/marks_reader_host_test_support.h"

#include "app/screens/qv_navigation.h"
#include "kernel/typeset_test_books.h"
#include "platform/core/format.h"

bool MarksReaderHost::initWithBook_window(const pf::Ref<QVReadBook>& book,
                                          const pf::Ref<pf::ui::Window>& window) {
  if (!book || !window) return false;
  book_ = book;
  controller_ = pf::make<QVPDFContentController>(&QVPDFContentController::init);
  if (!controller_) return false;
  controller_->setReadBook(book);
  controller_->setContentDelegate(pf::Weak<QVPDFContentDelegate>(self<MarksReaderHost>()));
  window->setRootViewController(controller_);
  controller_->view()->setFrame(window->bounds());
  controller_->loadPageViews();
  // The chapters and the counting state below are read from the kernel, so there is nothing to
  // fill the catalogue with when loading the page views has produced none.
  if (!controller_->kernel()) return false;

  panel_ = pf::make<QVReaderLeftViewController>();
  auto me = self<MarksReaderHost>();
  panel_->setBook(book);
  panel_->setDelegate(pf::Weak<QVReaderLeftViewDelegate>(me));
  auto view = panel_->view();
  // At x = -320 with a width of 320 the right edge lies at 0, just outside the window. This is the
  // same closed position that closeLeftView() computes from the width.
  view->setFrame(pf::makeRect(-320, 0, 320, window->bounds().height()));
  view->setBackgroundColor(pf::gfx::Color::colorWithHex(0xf5f1e8));
  controller_->view()->addSubview(view);
  auto catalogue = panel_->categoryView();
  catalogue->setOutlines(controller_->kernel()->chapters());
  catalogue->setDelegate(pf::Weak<QVReaderCategoryViewControllerDelegate>(me));
  // Takes over the state at this moment; later changes arrive through willCaculateTotalPage() and
  // didCaculateTotalPage().
  catalogue->setIsCaculating(controller_->kernel()->isComputePages());
  catalogue->refreshData();
  panel_->bookmarkView()->setBookmarkOperationDelegate(pf::Weak<QVBookMarkOperationDelegate>(me));
  panel_->noteView()->setBookmarkOperationDelegate(pf::Weak<QVBookMarkOperationDelegate>(me));
  return true;
}

void MarksReaderHost::countPages() { controller_->calculeTotalPage(); }

void MarksReaderHost::willCaculateTotalPage() { panel_->categoryView()->setIsCaculating(true); }

void MarksReaderHost::didCaculateTotalPage() {
  panel_->categoryView()->setIsCaculating(false);
  panel_->categoryView()->refreshData();
}

// A view that is not a QVPageView casts to null, and the catalogue then keeps the chapter it
// marked before.
void MarksReaderHost::didScrollToPageView(const pf::Ref<pf::ui::View>& pageView) {
  auto page = std::dynamic_pointer_cast<QVPageView>(pageView);
  auto chapter = page ? controller_->chapterForPageView(page) : nullptr;
  if (chapter) panel_->categoryView()->setCurChapterIndex(chapter->chapterIndex());
}

void MarksReaderHost::open() {
  panel_->viewWillAppear(false);
  auto view = panel_->view();
  pf::Rect frame = view->frame();
  frame.origin.x = 0;
  view->setFrame(frame);
  // Views added to the controller's view after the panel would otherwise lie over it.
  view->superview()->bringSubviewToFront(view);
}

// There is no separate flag: the frame is the state. The exact comparison works because open()
// assigns 0 itself and closing assigns minus the width, such as -320.
bool MarksReaderHost::isOpen() const { return panel_->view()->frame().minX() == 0; }

pf::Ref<QVPageView> MarksReaderHost::currentPage() const {
  return std::dynamic_pointer_cast<QVPageView>(controller_->contentScrollView()->curContentPageView());
}

std::optional<pf::String> MarksReaderHost::chapterNameForBookMark(const pf::Ref<QVBookMark>& mark) {
  const auto outlines = controller_->kernel() ? controller_->kernel()->outlines() : QVOutlineList{};
  // The sign is tested before the cast, as -1 would turn into a huge size_t. With 5 outlines,
  // indexes 0 to 4 give a name, while -1 and 5 give nullopt; without a kernel the list is empty
  // and no index passes.
  if (mark->chapterIndex() < 0 || static_cast<size_t>(mark->chapterIndex()) >= outlines.size()) {
    return std::nullopt;
  }
  return pf::String(outlines[static_cast<size_t>(mark->chapterIndex())]->text());
}

int32_t MarksReaderHost::pageNumForBookMark(const pf::Ref<QVBookMark>& mark) {
  return controller_->pageNumForBookmark(mark);
}

std::optional<bool> MarksReaderHost::isChapterShowInCategoryList(int32_t) { return true; }

void MarksReaderHost::gotoPageWithBookMark(const pf::Ref<QVBookMark>& mark) {
  closeLeftView();
  controller_->gotoPageWithBookmark(mark);
}

void MarksReaderHost::didDeleteBookMark(const pf::Ref<QVBookMark>& mark) {
  controller_->refreshPageForDeletedBookmark(mark);
  // Any type other than kTypeBookmark is logged as a note.
  const char* action = mark->type() == QVBookMark::kTypeBookmark ? "delLableInListing"
                                                                 : "delNoteInListing";
  QVNavigation::saveQVClickDataDic(pf::Dictionary{
      {"action", pf::String(action)},
      {"operateTime",
       pf::String(pf::format("%ld", static_cast<long>(pf::Date::now().timeIntervalSince1970())))}});
}

void MarksReaderHost::shareWithContent_source(const pf::Dictionary& content, int source) {
  controller_->shareWithContent_source(content, source);
}

void MarksReaderHost::closeLeftView() {
  auto view = panel_->view();
  pf::Rect frame = view->frame();
  frame.origin.x = -frame.width();
  view->setFrame(frame);
}

void MarksReaderHost::categoryViewController_didSelectedOutline(QVReaderCategoryViewController&,
                                                                const pf::Ref<QVOutline>& outline) {
  // Recorded before the jump, so a test can check the choice whatever page the controller ends on.
  chosenOutlines.push_back(outline);
  controller_->gotoPageWithOutline(outline);
  closeLeftView();
}

std::string writeCatalogueBook(const std::string& folder, int entries) {
  std::vector<kernel_test::EpubFile> files;
  std::vector<kernel_test::EpubNavPoint> toc;
  for (int i = 0; i < entries; ++i) {
    // Padding gives s000.xhtml for the first entry, whose title counts from 1.
    const std::string name = pf::format("s%03d.xhtml", i);
    const std::string title = pf::format("第%d节", i + 1);
    files.push_back({name, "<h3>" + title + "</h3>\n" + kernel_test::chineseParagraphs(1, i)});
    toc.push_back({title, name});
  }
  kernel_test::writeEpubFolder(folder, files, toc);
  return folder;
}

std::string writeSampleBook(const std::string& folder) {
  const char* const titles[] = {"学而第一", "为政第二", "八佾第三", "里仁第四",
                                "公冶长第五", "雍也第六", "述而第七", "泰伯第八"};
  std::vector<kernel_test::EpubFile> files;
  std::vector<kernel_test::EpubNavPoint> toc;
  for (int i = 0; i < 8; ++i) {
    const std::string name = "ch" + std::to_string(i + 1) + ".xhtml";
    // Only the first four chapters get a file, yet all eight are named in the table of contents
    // below.
    if (i < 4) {
      files.push_back({name, "<h2>" + std::string(titles[i]) + "</h2>\n" +
                                 kernel_test::chineseParagraphs(6 + 3 * i, 10 * i) +
                                 "<h3 id=\"s\">又</h3>\n" + kernel_test::chineseParagraphs(4, 5)});
    }
    toc.push_back({titles[i], name});
    // True for i = 1 and i = 3, so the contents have 8 + 2 = 10 entries: rows 2 and 5 are the
    // nested ones and rows 6 to 9 point to files that do not exist. The "#s" matches the id of the
    // h3 heading written above.
    if (i % 2 == 1 && i < 4) toc.push_back({"子曰", name + "#s", true});
  }
  kernel_test::writeEpubFolder(folder, files, toc);
  return folder;
}
