// The pages after the last page of a book: what the page controller knows of
// them, and the one place that makes them.
//
// The controller only needs an ending page to carry a page model (the last
// outline entry, one past its last page), a delegate for its buttons and,
// for a sample, a close action. QVEndingPage is that much; the views that
// show the real pages implement it and install their maker with
// setEndingPageViewMaker. Until one is installed, the pages are plain empty
// views (QVEndingPageView, QVTrialEndingPageView below) that still carry
// everything the controller hands them.
//
// Main thread only.
#pragma once

#include <functional>

#include "model/qv_ebook.h"
#include "platform/core/geometry.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"
#include "reader/pages/qv_book_page.h"

class QVEndingPageViewDelegate {
 public:
  virtual ~QVEndingPageViewDelegate() = default;
  virtual void buyBook() {}
  virtual void writeComment() {}
  virtual void lookupTrace() {}
  virtual void returnBack() {}
};

class QVEndingPage {
 public:
  virtual ~QVEndingPage() = default;
  virtual pf::Ref<QVBookPage> page() const = 0;
  virtual void setPage(pf::Ref<QVBookPage> page) = 0;
  virtual pf::Weak<QVEndingPageViewDelegate> delegate() const = 0;
  virtual void setDelegate(const pf::Weak<QVEndingPageViewDelegate>& delegate) = 0;
  // The sample's page closes the reading screen with it; others ignore it.
  virtual void setCloseAction(std::function<void()> action) = 0;
};

struct QVEndingPageRequest {
  pf::Rect frame;
  pf::Ref<QVReadBook> readBook;
  bool trial = false;  // a sample: the end-of-sample page
  pf::Weak<pf::ui::ViewController> parentViewController;
};

using QVEndingPageViewMaker = std::function<pf::Ref<pf::ui::View>(const QVEndingPageRequest&)>;

// Installs the maker of ending pages; null goes back to the empty pages. A
// maker's view must implement QVEndingPage.
void setEndingPageViewMaker(QVEndingPageViewMaker maker);
// A new ending page made by the installed maker (or an empty one).
pf::Ref<pf::ui::View> makeEndingPageView(const QVEndingPageRequest& request);
// The view as an ending page, or null.
QVEndingPage* asEndingPage(const pf::Ref<pf::ui::View>& view);

// The empty pages used until the real ones are installed.
class QVEndingPageView : public pf::ui::View, public QVEndingPage {
 public:
  std::string className() const override { return "QVEndingPageView"; }
  bool initWithFrame_readBook(const pf::Rect& frame, const pf::Ref<QVReadBook>& book);

  pf::Ref<QVReadBook> readBook() const { return readBook_; }
  pf::Ref<QVBookPage> page() const override { return page_; }
  void setPage(pf::Ref<QVBookPage> page) override { page_ = std::move(page); }
  pf::Weak<QVEndingPageViewDelegate> delegate() const override { return delegate_; }
  void setDelegate(const pf::Weak<QVEndingPageViewDelegate>& d) override { delegate_ = d; }
  void setCloseAction(std::function<void()> action) override { closeAction_ = std::move(action); }
  const std::function<void()>& closeAction() const { return closeAction_; }

 private:
  pf::Ref<QVReadBook> readBook_;
  pf::Ref<QVBookPage> page_;
  pf::Weak<QVEndingPageViewDelegate> delegate_;
  std::function<void()> closeAction_;
};

class QVTrialEndingPageView : public QVEndingPageView {
 public:
  std::string className() const override { return "QVTrialEndingPageView"; }
};
