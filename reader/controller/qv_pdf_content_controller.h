// QVPDFContentController: the page controller of the reading screens, for
// every kind of book (EPUB, TXT and PDF alike, despite its name).
//
// It owns the open book's kernel and the page container. For every page the
// container asks for it makes a new QVPageView with a QVBookPage, decides its
// chapter and page number (paginating a neighbouring chapter first when
// needed), and asks the kernel for the page's image on the render queue.
// When a page settles as the current one it stamps the read book, rewrites
// the book's reading position, sets the page's title and number, and tells
// its screen through the content delegate. After the last page of an EPUB
// book comes an ending page.
//
// Page numbers of a page model are 0-based inside its outline entry (the
// document for PDF). While an entry is still being paginated a page view
// carries a marker instead: -1 the target of a jump, -3 the last page of the
// previous chapter, -5 the first page of the next chapter.
//
// Whole-book numbers exist only once the whole-book count for the current
// page style has finished (always for PDF). Until then a page shows no page
// number and the number queries answer -1 and 0; a page-style change starts
// a new count and withdraws them again.
//
// Answers that come back for an older state are dropped: every page-style
// change raises a generation number, and a chapter count or a page image
// asked under an older generation, or for a page view the container no
// longer holds, is not applied.
//
// Threads: main thread, except the render work, which runs on the render
// queue's thread, touches only the page model and the kernel, and hands its
// image back through the main queue.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/qv_base_view_controller.h"
#include "kernel/qv_kernel.h"
#include "model/qv_book_mark.h"
#include "model/qv_ebook.h"
#include "platform/runtime/notification_center.h"
#include "reader/controller/qv_ending_page.h"
#include "reader/pages/qv_book_page.h"
#include "reader/pages/qv_content_scroll_view.h"
#include "reader/pages/qv_page_view.h"
#include "platform/ui/gestures.h"
#include "platform/ui/menu_controller.h"
#include "platform/ui/popover.h"
#include "reader/marks/qv_note_pop_view_controller.h"
#include "reader/marks/qv_write_note_view_controller.h"
#include "reader/selection/qv_selection_handler.h"

class QVEpubKernel;
class QVTxtKernel;
class QVPdfKernel;

// What the page controller needs of the reading screen that holds it: the
// sample's ending page closes it.
class QVReaderScreen {
 public:
  virtual ~QVReaderScreen() = default;
  virtual void close() = 0;
};

// Posted by the reading trace; user info "jumpto" is the QVBookMark to show.
inline constexpr const char* NOTIFICATION_JUMP_WITH_BOOKMARK = "NOTIFICATION_JUMP_WITH_BOOKMARK";

// What the page controller tells its screen. Every operation may be left out.
class QVPDFContentDelegate {
 public:
  virtual ~QVPDFContentDelegate() = default;
  virtual void didPageLoadingFinished(QVPageView& pageView) {}
  virtual void hasReachedFirst() {}
  virtual void hasReachedLast() {}
  virtual void didShowPageView() {}
  virtual void scrollViewWillBeginDragging() {}
  virtual void willCaculateTotalPage() {}
  virtual void didCaculateTotalPage() {}
  virtual void curPageBookmarkStateChanged(bool hasBookmark) {}
  virtual void didScrollToPageView(const pf::Ref<pf::ui::View>& pageView) {}
  virtual std::optional<bool> isToolbarVisible() { return std::nullopt; }
  virtual void buyBook() {}
};

// The reading trace screen belongs to the personal center, which installs
// its maker here; without one (or when it answers nil) nothing is shown.
using QVTraceScreenProvider =
    std::function<pf::Ref<pf::ui::ViewController>(const pf::Ref<QVReadBook>& book)>;
void setTraceScreenProvider(QVTraceScreenProvider provider);
const QVTraceScreenProvider& traceScreenProvider();

class QVPDFContentController : public QVBaseViewController,
                               public QVContentScrollViewDatasource,
                               public QVContentScrollViewDelegate,
                               public QVPageZoomingDelegate,
                               public QVReaderNoteProtocol,
                               public QVEndingPageViewDelegate,
                               public QVWriteNoteDelegate,
                               public QVNotePopViewControllerDelegate,
                               public pf::ui::PopoverControllerDelegate,
                               public pf::ui::GestureRecognizerDelegate {
 public:
  // Source of share and review requests made from the reader's ending page.
  static constexpr int kReviewSource = 17;

  std::string className() const override { return "QVPDFContentController"; }
  ~QVPDFContentController() override;

  void viewDidLoad() override;
  bool shouldAutorotate() override { return isAutorotate_; }
  unsigned supportedInterfaceOrientations() override {
    return pf::ui::InterfaceOrientationMaskPortrait;
  }
  // The selection menu shows from the controller.
  bool canBecomeFirstResponder() const override { return true; }

  // -- Fields.
  pf::Ref<QVReadBook> readBook() const { return readBook_; }
  void setReadBook(pf::Ref<QVReadBook> book) { readBook_ = std::move(book); }
  pf::Ref<QVKernel> kernel() const { return kernel_; }
  pf::Ref<QVKernel> kernelInstance() const { return kernel_; }
  pf::Ref<QVPdfKernel> pdfKernel() const;
  pf::Ref<QVTxtKernel> txtKernel() const;
  pf::Ref<QVEpubKernel> epubKernel() const;
  const pf::Ref<QVContentScrollView>& contentScrollView() const { return contentScrollView_; }
  pf::Ref<QVBookMark> curReadBookmark() const { return curReadBookmark_; }
  pf::Weak<QVPageGestureDelegate> gestureDelegate() const { return gestureDelegate_; }
  void setGestureDelegate(const pf::Weak<QVPageGestureDelegate>& d) { gestureDelegate_ = d; }
  pf::Weak<QVPDFContentDelegate> contentDelegate() const { return contentDelegate_; }
  void setContentDelegate(const pf::Weak<QVPDFContentDelegate>& d) { contentDelegate_ = d; }
  pf::Weak<QVReaderScreen> readerView() const { return readerView_; }
  void setReaderView(const pf::Weak<QVReaderScreen>& v) { readerView_ = v; }
  pf::Ref<pf::Object> shareView() const { return shareView_; }
  bool isAutorotate() const { return isAutorotate_; }
  void setIsAutorotate(bool on) { isAutorotate_ = on; }

  // -- Loading pages.
  // Opens the kernel on the first call; every call resets the engine's
  // colours to the page style's.
  void loadPageViews();
  pf::Ref<QVPageView> shouldInitPageView();
  void didInitPageView(const pf::Ref<QVPageView>& pageView);
  void setCurPageViewWithOutline_pageIndex(const pf::Ref<QVOutline>& outline, int32_t pageIndex);
  // Shows the first page of `outline`, the first entry of a TXT book whose
  // chapter list the kernel is still finding (QVTxtKernel::
  // outlinesUsingChapterListCache). Until the kernel has the list, this
  // entry is the list the screen turns and draws by; the page cannot be
  // turned, since its chapter's count waits for the list.
  void showOpeningOutline(const pf::Ref<QVOutline>& outline);
  // The page view on screen, whether or not its image has come; null for
  // an ending page or no page.
  pf::Ref<QVPageView> currentPageView() const;
  void setCurPageViewWithOutline_elementIndex_orAnchor(const pf::Ref<QVOutline>& outline,
                                                       int32_t elementIndex,
                                                       const std::string& anchor);
  bool hasPreviousPage(const pf::Ref<pf::ui::View>& pageView);
  bool hasNextPage(const pf::Ref<pf::ui::View>& pageView);
  void configPageView_beforePageView(const pf::Ref<QVPageView>& pageView,
                                     const pf::Ref<pf::ui::View>& current);
  void configPageView_afterPageView(const pf::Ref<QVPageView>& pageView,
                                    const pf::Ref<pf::ui::View>& current);
  void shouldLoadPageView_withNumber_inChapterNumber_fastScale(const pf::Ref<QVPageView>& pageView,
                                                               int32_t pageNumber,
                                                               uint32_t chapterIndex, float scale);
  void didFinishedLoadPageView(const pf::Ref<QVPageView>& pageView);
  void didUpdateCurrentPage(const pf::Ref<QVPageView>& pageView);
  void didShownPageView(const pf::Ref<QVPageView>& pageView);
  void didShownPreviousPageView(const pf::Ref<QVPageView>& pageView) {}
  void didShownNextPageView(const pf::Ref<QVPageView>& pageView) {}
  uint32_t pageCount() const;
  uint32_t currentPageNumber() const;
  static void cancelAllRenderOperations();
  bool isCurrentEndingPageView() const;
  pf::Ref<pf::ui::View> endiingPageView();

  // -- Page style.
  void setPerLineWordCount(uint32_t count);
  void setFont(const std::string& fontFilePath);
  void setBackgroundColor_foregroundColor(const pf::Ref<pf::gfx::Color>& background,
                                          const pf::Ref<pf::gfx::Color>& foreground);
  // Raised by every page-style change; answers asked under an older one are
  // dropped.
  uint64_t styleGeneration() const { return styleGeneration_; }
  // -- Text selection (qv_pdf_content_controller_selection.cpp): the tap,
  // the shared long press and handle drag on the container, and their
  // teardown when the controller goes.
  void _loadGestures();
  void _initGestures();
  void reset();
  std::optional<bool> gestureRecognizerShouldBegin(pf::ui::GestureRecognizer& recognizer) override;
  void handleTapGesture(pf::ui::GestureRecognizer* recognizer) {}
  void handleWordSelectGesture(pf::ui::GestureRecognizer* recognizer);
  void handleAdjustSelectionGesture(pf::ui::GestureRecognizer* recognizer);
  void handleScrollSelectionHandler(const pf::Ref<QVPageView>& pageView);
  std::string selectedStringWithHandlers(const std::vector<pf::Ref<QVSelectionHandler>>& handlers);
  std::vector<pf::Ref<QVSelectionHandler>> _sortedSelectionHandles(
      const std::vector<pf::Ref<QVSelectionHandler>>& ignored);
  std::string _selectedString();
  void showDoLineTipIfNecessary(pf::Point point);
  const pf::Ref<pf::ui::TapGestureRecognizer>& tapGesture() const { return tapGesture_; }
  // The stored mark the selection menu works on.
  const pf::Ref<QVBookMark>& note() const { return note_; }
  void setNote(pf::Ref<QVBookMark> note) { note_ = std::move(note); }

  // -- Navigation.
  void gotoProgress(float progress);
  void gotoPageNumber(uint32_t pageNumber);
  void gotoPageWithBookmark(const pf::Ref<QVBookMark>& mark);
  void gotoPageWithOutline(const pf::Ref<QVOutline>& entry);
  void reloadPageViews();
  void receiveNotification(const pf::Notification& notification);
  void scrollToNextPage(bool animated);
  void scrollToPreviousPage(bool animated);
  void scrollToNextScreen();
  void scrollToPreviousScreen();

  // -- Reading position and bookmarks.
  void saveCurReadBookmark(const pf::Ref<QVPageView>& pageView);
  bool hasBookmarkForCurPage();
  bool addBookmarkForCurPage();
  bool removeBookmarkForCurPage();
  void setBookmarkStateForPageView_hasBookmark(const pf::Ref<QVPageView>& pageView,
                                               bool* hasBookmark);
  void refreshPageForDeletedBookmark(const pf::Ref<QVBookMark>& mark);
  void refreshAllLoadedPagesBookMarks();

  // -- Page numbers and titles.
  void calculeTotalPage();
  void didFinishedCaculateTotalPage();
  // Whether whole-book numbers of the current page style are known.
  bool isPageCountKnown() const { return pagesCounted_; }
  void setChapterNameAndPageNumForPageView(const pf::Ref<QVPageView>& pageView);
  int32_t pageNumForPageView(const pf::Ref<QVPageView>& pageView);
  pf::Ref<QVOutline> chapterForPageView(const pf::Ref<QVPageView>& pageView);
  pf::Ref<QVOutline> chapterForPageView_maxLevel(const pf::Ref<QVPageView>& pageView,
                                                 uint32_t maxLevel);
  pf::Ref<QVOutline> chapterContainsPageNum(uint32_t pageNumber);
  // Two numberings of a reflowable book's entries meet here: a page (and a
  // stored mark, whose chapterIndex is this number) belongs to one content
  // file, numbered as the kernel's outlines (TXT: one per chapter, with the
  // text before the first heading as a chapter without a title); the
  // catalogue lists the table of contents, numbered as the kernel's
  // chapters. Each question below names the numbering it takes or answers.
  //
  // The catalogue row (index into the kernel's chapters) of the entry that
  // holds the page, or nullopt before the first entry.
  std::optional<uint32_t> catalogueRowForPageView(const pf::Ref<QVPageView>& pageView);
  // The title over the page.
  std::string titleForPageView(const pf::Ref<QVPageView>& pageView);
  // The title of a content file by its number in the outlines, as the
  // lists name a mark; nullopt outside the list.
  std::optional<std::string> titleOfContentFile(int32_t outlineIndex) const;
  // Every content file's title, by content-file number.
  std::vector<std::string> contentFileTitles() const;
  // `chapterIndex` is the content-file number (the outlines), as marks
  // store it.
  int32_t pageNumWithChapterIndex_elementIndex(uint32_t chapterIndex, uint32_t elementIndex);
  int32_t pageNumForBookmark(const pf::Ref<QVBookMark>& mark);

  // -- Zoom (PDF): the stored scale, 1 when none or below 1.
  float zoomScale() const;
  void setZoomScale(float scale);

  // -- Ending pages and sharing.
  void buyBook() override;
  void writeComment() override;
  void lookupTrace() override;
  void returnBack() override {}
  void shareWithContent_source(const pf::Dictionary& content, int source);

  // -- The container.
  std::optional<bool> contentScrollViewHasPrevPage(QVContentScrollView& view) override;
  std::optional<bool> contentScrollViewHasNextPage(QVContentScrollView& view) override;
  pf::Ref<pf::ui::View> contentScrollView_pageViewBeforePage(
      QVContentScrollView& view, const pf::Ref<pf::ui::View>& page) override;
  pf::Ref<pf::ui::View> contentScrollView_pageViewAfterPage(
      QVContentScrollView& view, const pf::Ref<pf::ui::View>& page) override;
  void contentScrollView_didScrollToPage_animated(QVContentScrollView& view,
                                                  const pf::Ref<pf::ui::View>& page,
                                                  bool animated) override;
  void contentScrollViewWillBeginDragging(QVContentScrollView& view) override;

  // -- Page views.
  // Zooms the page to `scale` (stored as the zoom scale), lays it out at
  // its fitted size in 0.27 s, redraws it sharp, and brings the other
  // loaded pages to the same scale, earlier ones at their right edge.
  // `completion` runs inside the layout animation.
  void shouldZoomPageView_withNumber_atScale(QVPageView& pageView, uint32_t number,
                                             float scale) override;
  void shouldZoomPageView_withNumber_atScale_animated(QVPageView& pageView, uint32_t number,
                                                      float scale,
                                                      std::function<void()> completion) override;
  // One page view of the above; `renderImage` false keeps its image unless
  // it has none.
  void _loadZoomPageView_withNumber_atScale_animation_isRenderImage(
      const pf::Ref<QVPageView>& pageView, uint32_t number, float scale,
      std::function<void()> animation, bool renderImage);

  // -- The selection menu (qv_pdf_content_controller_menu.cpp): a new
  // selection's menu (划线, 笔记, 分享, 复制, 字典) and a stored mark's
  // (删除, 笔记, 分享, 复制), placed by the passage's rectangle.
  pf::Ref<pf::ui::MenuController> menuController();
  pf::Ref<pf::ui::MenuController> editNoteMenu();
  // `rect` in the current page's selection-mask coordinates.
  void showAddNoteMenuControllerInRect(const pf::Rect& rect);
  // For the stored mark set with setNote.
  void showEditNoteMenuControllerInRect(const pf::Rect& rect);
  void _showSelectionMenu_inAera_onView(const pf::Ref<pf::ui::MenuController>& menu,
                                        const pf::Rect& rect, const pf::Ref<pf::ui::View>& view);
  void _hideSelectionMenu();
  void _handleMenuItemCopy(pf::Object* sender);
  void _handleMenuItemDelete(pf::Object* sender);
  void _handleMenuItemShare(pf::Object* sender);
  void _handleMenuItemNote(pf::Object* sender);
  void _handleMenuItemAddLine(pf::Object* sender);
  void _handleMenuItemDictionary(pf::Object* sender);
  void didSaveNote(const pf::Ref<QVBookMark>& mark) override;
  const pf::Ref<pf::ui::MenuItem>& menuItemCopy() const { return menuItemCopy_; }
  const pf::Ref<pf::ui::MenuItem>& menuItemShare() const { return menuItemShare_; }
  const pf::Ref<pf::ui::MenuItem>& menuItemNote() const { return menuItemNote_; }
  const pf::Ref<pf::ui::MenuItem>& menuItemDelete() const { return menuItemDelete_; }
  const pf::Ref<pf::ui::MenuItem>& menuItemAddLine() const { return menuItemAddLine_; }
  const pf::Ref<pf::ui::MenuItem>& menuItemDictionary() const { return menuItemDictionary_; }

  // -- Footnote and note pop-ups (qv_pdf_content_controller_popups.cpp):
  // one at a time, sized to their text.
  pf::Size popoverContentSizeWithContent_font(const pf::String& text,
                                              const pf::Ref<pf::gfx::Font>& font);
  // `point` in the controller's view.
  void showFootNotePopWithContent_fromPoint(const pf::String& text, pf::Point point);
  void showNotePopWithNoteButton_fromPoint(const pf::Ref<QVBookMark>& mark, pf::Point point);
  void noteButton_clickedInPageView(NoteButton* button, QVPageView& pageView) override;
  void notePopViewControllerDidBeClicked(QVNotePopViewController& controller) override;
  void popoverControllerDidDismissPopover(pf::ui::PopoverController& popover) override;
  const pf::Ref<pf::ui::PopoverController>& popover() const { return popover_; }

 private:
  bool isReflowable() const;
  bool isEpub() const;
  bool isTxt() const;
  bool isPdf() const;
  QVOutlineList outlines() const;
  pf::Ref<QVBookPage> newPage() const;
  static pf::Ref<QVPageView> asPageView(const pf::Ref<pf::ui::View>& view);
  static pf::Ref<QVBookPage> pageOf(const pf::Ref<pf::ui::View>& view);
  bool holdsPageView(const pf::ui::View* view) const;
  std::vector<pf::Ref<QVPageView>> loadedPageViews() const;
  // Paginates the entry, then runs `then` with its page count, unless the
  // answer failed, is for an older page style or the page view was dropped.
  void countChapterThen(const pf::Ref<QVPageView>& pageView, const pf::Ref<QVOutline>& outline,
                        std::function<void(const pf::Ref<QVPageView>&, uint32_t)> then);
  void loadPage(const pf::Ref<QVPageView>& pageView, int32_t pageNumber,
                const pf::Ref<QVOutline>& outline);
  // Shows the entry's first page without waiting for the entry to be
  // counted: the first page is page 0 whatever the count, and the engine
  // draws it from the file's opening. The counts wait until it is drawn;
  // the entry is counted after, and until then the page has no neighbours.
  void loadFirstPageThenCount(const pf::Ref<QVPageView>& pageView,
                              const pf::Ref<QVOutline>& outline);
  // Asks the render queue for the page's image. `ahead` keeps every
  // whole-book count out of the kernel until the page is drawn; `drawn`
  // runs on the main thread once the image is in place.
  void renderPage(const pf::Ref<QVPageView>& pageView, int32_t pageNumber, uint32_t chapterIndex,
                  float scale, bool ahead,
                  std::function<void(const pf::Ref<QVPageView>&)> drawn);
  // Whether the page was shown before its entry's count came back: its
  // entry's page count and its neighbours are not known yet.
  bool awaitsChapterCount(const pf::Ref<pf::ui::View>& pageView) const;
  // Shows the page's image at `fitted` points with the page view zoomed to
  // `scale`: centred on an axis where the page is larger, the content
  // covering both.
  static void layOutPageImage(QVPageView& pageView, pf::Size fitted, float scale);
  void putImage(const pf::Ref<QVPageView>& pageView, const pf::Ref<pf::gfx::Image>& image,
                int32_t pageNumber, float scale);
  // The page's bookmarks as the store finds them; empty when the page's
  // element range is not known.
  std::vector<pf::Ref<QVBookMark>> bookmarksOfPage(const pf::Ref<QVBookPage>& page) const;
  pf::Ref<QVPageView> currentLoadedPageView() const;
  // The selection steps: hiding the menu, the page turn while selecting.
  void hideSelectionMenu();
  // True when the page turned.
  bool autoTurnWhileSelecting(pf::ui::GestureRecognizer& recognizer, pf::Point pagePoint,
                              bool handleDrag);
  void pageStyleChanged();
  // Cancels the counts, changes the kernel's page style, syncs it and lays
  // the pages out again with a new count.
  void changePageStyle(const std::function<void(QVPageStyle&)>& change);
  // The menu's and the selection's shared steps.
  void makeMenuItems();
  void cleanPages();
  void clearPresentation();
  // Gives a writer the current selection: its passage, an empty note, its
  // handles and the book.
  void fillWriterForSelection(QVWriteNoteViewController& writer, const pf::String& content);
  // A note writer that is never shown, for the current selection.
  pf::Ref<QVWriteNoteViewController> hiddenWriter(const pf::String& content);
  void showPop(const pf::String& text, pf::Point point, bool note, const pf::Ref<QVBookMark>& mark);
  void presentWriterFor(const pf::Ref<QVBookMark>& mark);
  template <class F>
  void tellDelegate(F&& f) {
    if (auto d = contentDelegate_.lock()) f(*d);
  }

  pf::Ref<QVReadBook> readBook_;
  pf::Ref<QVKernel> kernel_;
  pf::Ref<QVContentScrollView> contentScrollView_;
  pf::Ref<QVBookMark> curReadBookmark_;
  pf::Weak<QVPageGestureDelegate> gestureDelegate_;
  pf::Weak<QVPDFContentDelegate> contentDelegate_;
  pf::Weak<QVReaderScreen> readerView_;
  pf::Ref<pf::Object> shareView_;
  pf::Ref<pf::ui::TapGestureRecognizer> tapGesture_;
  pf::Ref<QVBookMark> note_;
  pf::Ref<pf::ui::MenuItem> menuItemCopy_;
  pf::Ref<pf::ui::MenuItem> menuItemShare_;
  pf::Ref<pf::ui::MenuItem> menuItemNote_;
  pf::Ref<pf::ui::MenuItem> menuItemDelete_;
  pf::Ref<pf::ui::MenuItem> menuItemAddLine_;
  pf::Ref<pf::ui::MenuItem> menuItemDictionary_;
  std::mutex menuLock_;
  pf::Ref<pf::ui::PopoverController> popover_;
  bool isAutorotate_ = false;
  bool observing_ = false;
  uint64_t styleGeneration_ = 0;
  // The page shown ahead of its entry's count (loadFirstPageThenCount).
  pf::Weak<QVPageView> uncountedPage_;
  // The entry shown ahead of the kernel's list (showOpeningOutline), until
  // outlines() finds the list built. Main thread.
  mutable pf::Ref<QVOutline> openingOutline_;
  // The whole-book count of the current page style has finished; the ticket
  // tells its answer from that of a count started before.
  bool pagesCounted_ = false;
  uint64_t countTicket_ = 0;
  // The total that count answered: the kernel's own total is whatever count
  // of the kernel was asked last, which need not be this controller's.
  uint32_t countedTotal_ = 0;
};
