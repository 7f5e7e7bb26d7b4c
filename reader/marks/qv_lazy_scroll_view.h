// QVLazyScrollView: a horizontal pager over the platform's scroll view whose
// pages are view controllers' views, asked of the data source only when a
// page first comes into sight.
//
// The control delegate hears when the user starts dragging and when the
// current page changes: after a swipe has settled on another page, and
// after moveToPage_animated to another page (without animation at once,
// with animation when it ends). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "platform/ui/scroll_view.h"
#include "platform/ui/view_controller.h"

class QVLazyScrollView;

class QVLazyScrollViewDelegate {
 public:
  virtual ~QVLazyScrollViewDelegate() = default;
  virtual void lazyScrollViewWillBeginDragging(QVLazyScrollView& scrollView) {}
  virtual void lazyScrollView_currentPageChanged(QVLazyScrollView& scrollView, uint32_t page) {}
};

class QVLazyScrollView : public pf::ui::ScrollView, public pf::ui::ScrollViewDelegate {
 public:
  // The controller of a page, or null for none.
  using DataSource = std::function<pf::Ref<pf::ui::ViewController>(uint32_t page)>;

  std::string className() const override { return "QVLazyScrollView"; }
  bool initWithFrame(const pf::Rect& frame) override;

  const DataSource& dataSource() const { return dataSource_; }
  void setDataSource(DataSource source);
  pf::Weak<QVLazyScrollViewDelegate> controlDelegate() const { return controlDelegate_; }
  void setControlDelegate(const pf::Weak<QVLazyScrollViewDelegate>& delegate) {
    controlDelegate_ = delegate;
  }
  uint32_t numberOfPages() const { return numberOfPages_; }
  void setNumberOfPages(uint32_t count);

  uint32_t currentPage() const { return currentPage_; }
  // A page beyond the last is ignored.
  void moveToPage_animated(uint32_t page, bool animated);
  // The controller shown on `page` once it was asked for, else null.
  pf::Ref<pf::ui::ViewController> loadedControllerAtPage(uint32_t page) const;

  void layoutSubviews() override;
  bool gestureRecognizerShouldBegin(pf::ui::GestureRecognizer& recognizer) override;

  // ScrollViewDelegate (the pager is its own delegate).
  void scrollViewWillBeginDragging(pf::ui::ScrollView& scrollView) override;
  void scrollViewDidEndDragging_willDecelerate(pf::ui::ScrollView& scrollView,
                                               bool decelerate) override;
  void scrollViewDidEndDecelerating(pf::ui::ScrollView& scrollView) override;
  void scrollViewDidEndScrollingAnimation(pf::ui::ScrollView& scrollView) override;

 protected:
  void contentOffsetDidChange() override;

 private:
  double pageWidth() const { return bounds().width(); }
  // Asks for and places the pages the visible part of the content touches.
  void loadVisiblePages();
  void loadPage(uint32_t page);
  void settle();

  DataSource dataSource_;
  pf::Weak<QVLazyScrollViewDelegate> controlDelegate_;
  uint32_t numberOfPages_ = 0;
  uint32_t currentPage_ = 0;
  double laidOutWidth_ = 0;
  std::map<uint32_t, pf::Ref<pf::ui::ViewController>> loaded_;
};
