// QVReaderLeftViewController: the side panel of the reading screen: three
// tabs ("目录", "书签", "笔记") over a pager whose pages are the catalogue,
// the bookmark list and the note list. The reading screen makes it once,
// lays it off screen to its left, slides it in and out and sends it
// viewWillAppear each time it starts to open it; the page shown is then
// refreshed. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "app/screens/qv_base_view_controller.h"
#include "model/qv_ebook.h"
#include "platform/ui/button.h"
#include "reader/marks/qv_bookmark_view_controller.h"
#include "reader/marks/qv_lazy_scroll_view.h"
#include "reader/marks/qv_reader_category_view_controller.h"

class QVReaderLeftViewDelegate {
 public:
  virtual ~QVReaderLeftViewDelegate() = default;
  virtual void closeLeftView() = 0;
};

class QVReaderLeftViewController : public QVBaseViewController, public QVLazyScrollViewDelegate {
 public:
  // Pages, also the tab buttons' tags.
  enum Page : uint32_t { kPageCategory = 0, kPageBookmarks = 1, kPageNotes = 2, kPageCount = 3 };
  static constexpr double kTabHeight = 45;
  // Width of the right-edge strip that casts the panel's shadow.
  static constexpr double kShadowStripWidth = 20;
  static constexpr const char* kBookmarksPageAction = "delLableInListing";
  static constexpr const char* kNotesPageAction = "delNoteInListing";

  std::string className() const override { return "QVReaderLeftViewController"; }
  bool init() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidLayoutSubviews() override;

  // -- Fields.
  const pf::Ref<QVEBook>& book() const { return book_; }
  void setBook(const pf::Ref<QVEBook>& book);
  bool isNightMode() const { return isNightMode_; }
  void setIsNightMode(bool on) { isNightMode_ = on; }
  pf::Weak<QVReaderLeftViewDelegate> delegate() const { return delegate_; }
  void setDelegate(const pf::Weak<QVReaderLeftViewDelegate>& delegate) { delegate_ = delegate; }
  const pf::Ref<QVReaderCategoryViewController>& categoryView() const { return categoryView_; }
  const pf::Ref<QVBookmarkViewController>& bookmarkView() const { return bookmarkView_; }
  const pf::Ref<QVBookmarkViewController>& noteView() const { return noteView_; }
  // Null until the view loads.
  const pf::Ref<QVLazyScrollView>& scrollview() const { return scrollview_; }
  const std::vector<pf::Ref<pf::ui::Button>>& topButtons() const { return topButtons_; }
  const std::vector<pf::Ref<pf::ui::View>>& topSeperaters() const { return topSeperaters_; }
  const std::vector<pf::Ref<pf::ui::ViewController>>& viewControllers() const {
    return viewControllers_;
  }
  uint32_t curSelectType() const { return curSelectType_; }
  const pf::Ref<pf::ui::Button>& backButton() const { return backButton_; }

  // The controller of the pager's current page; null for none.
  pf::Ref<pf::ui::ViewController> selectedViewController() const;
  void updateViewStyle();
  // The pager's data source; null beyond the pages.
  pf::Ref<pf::ui::ViewController> controllerAtIndex(uint32_t index) const;
  void resetBtnState(uint32_t page);
  void topBtnClicked(pf::ui::Button* sender);
  void backBtnClicked(pf::ui::Button* sender);

  void lazyScrollViewWillBeginDragging(QVLazyScrollView& scrollView) override;
  void lazyScrollView_currentPageChanged(QVLazyScrollView& scrollView, uint32_t page) override;

 private:
  void styleTabButton(pf::ui::Button& button, uint32_t page);

  pf::Ref<QVEBook> book_;
  bool isNightMode_ = false;
  pf::Weak<QVReaderLeftViewDelegate> delegate_;
  pf::Ref<QVReaderCategoryViewController> categoryView_;
  pf::Ref<QVBookmarkViewController> bookmarkView_;
  pf::Ref<QVBookmarkViewController> noteView_;
  pf::Ref<QVLazyScrollView> scrollview_;
  std::vector<pf::Ref<pf::ui::Button>> topButtons_;
  std::vector<pf::Ref<pf::ui::View>> topSeperaters_;
  std::vector<pf::Ref<pf::ui::ViewController>> viewControllers_;
  uint32_t curSelectType_ = kPageCategory;
  pf::Ref<pf::ui::Button> backButton_;
};
