// The pages after the last page of a book, which the page controller puts in
// the page container like any page view:
//   QVEndingPageView       a full book: "阅读结束", write a review, see the
//                          reading trace;
//   QVTrialEndingPageView  a sample (types 0 and 3): "试读结束", buy the
//                          book, back to the shelf.
// Below their buttons both show what buyers of the book also bought
// (QVAlsoBuyViewController), visible only once it holds a book; a tapped
// book closes the reading screen and then opens that book's detail.
//
// The list is made at the page's first layout in a container and becomes a
// child of the page controller; it leaves the page controller (and its
// request is cancelled) when the page leaves the container, so turning back
// and forth at the end of a book never piles lists up. The pages are laid
// out for a 320-point-wide screen. Main thread only.
#pragma once

#include <functional>

#include "model/qv_ebook.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"
#include "reader/pages/qv_book_page.h"
#include "store/qv_also_buy_view_controller.h"
#include "ui/qv_border_view.h"

// What the ending pages ask of the page controller.
class QVEndingPageViewDelegate {
 public:
  virtual ~QVEndingPageViewDelegate() = default;
  virtual void buyBook() = 0;
  virtual void writeComment() = 0;
  virtual void lookupTrace() = 0;
  virtual void returnBack() = 0;
};

// What both pages share: the page model, the book, the delegate and the
// also-bought list.
class QVEndingPageBase : public pf::ui::View, public QVAlsoBuyViewDelegate {
 public:
  // The detail screen opened for a book of the list records this entry.
  static constexpr int kDetailEntryPoint = 23;
  static constexpr const char* kTeal = "#2AAA9B";

  ~QVEndingPageBase() override;

  const pf::Ref<QVBookPage>& page() const { return page_; }
  void setPage(const pf::Ref<QVBookPage>& page) { page_ = page; }
  pf::Weak<pf::ui::ViewController> parentViewController() const { return parentViewController_; }
  void setParentViewController(const pf::Weak<pf::ui::ViewController>& parent) {
    parentViewController_ = parent;
  }
  const pf::Ref<QVEBook>& readBook() const { return readBook_; }
  void setReadBook(const pf::Ref<QVEBook>& book) { readBook_ = book; }
  const pf::Ref<pf::ui::Label>& titleLabel() const { return titleLabel_; }
  const pf::Ref<pf::ui::View>& alsoBuyPanel() const { return alsoBuyPanel_; }
  const pf::Ref<QVAlsoBuyViewController>& alsoBuy() const { return alsoBuy_; }
  pf::Weak<QVEndingPageViewDelegate> delegate() const { return delegate_; }
  void setDelegate(const pf::Weak<QVEndingPageViewDelegate>& d) { delegate_ = d; }
  // What closes the reading screen; only the end-of-sample page has a use
  // for it.
  virtual void setCloseAction(std::function<void()> action) {}

  // Page-view calls of the page container; an ending page has no notes.
  void reloadNotesData() {}
  void clean() {}

  // The also-bought list is set up at the first layout inside a container.
  void layoutSubviews() override;
  void willMoveToSuperview(pf::ui::View* newSuperview) override;

  void alsoBuyDataUpdated() override;
  void aBookClicked(const pf::Value& productId) override;

  // The product id the list asks about: the book id's leading integer, 0
  // when it has none.
  static int64_t productIdForBookId(const std::string& bookId);

 protected:
  // Builds the heading and the panel (each only when missing).
  void buildCommon(const std::string& heading, const pf::Rect& headingFrame, bool scrollingPanel);
  pf::Ref<QVBorderButton> makeButton(const std::string& title, const pf::Rect& frame);

  pf::Ref<QVBookPage> page_;
  pf::Weak<pf::ui::ViewController> parentViewController_;
  pf::Ref<QVEBook> readBook_;
  pf::Ref<pf::ui::Label> titleLabel_;
  pf::Ref<pf::ui::View> alsoBuyPanel_;
  pf::Ref<QVAlsoBuyViewController> alsoBuy_;
  pf::Weak<QVEndingPageViewDelegate> delegate_;

 private:
  void setUpAlsoBuy();
  void dropAlsoBuy();
};

class QVEndingPageView : public QVEndingPageBase {
 public:
  static constexpr const char* kHeading = "阅读结束";
  static constexpr const char* kWriteTitle = "写心得";
  static constexpr const char* kLookupTitle = "看足迹";

  std::string className() const override { return "QVEndingPageView"; }
  bool initWithFrame_book(const pf::Rect& frame, const pf::Ref<QVEBook>& book);
  static pf::Ref<QVEndingPageView> viewWithFrame_book(const pf::Rect& frame,
                                                      const pf::Ref<QVEBook>& book) {
    return pf::make<QVEndingPageView>(&QVEndingPageView::initWithFrame_book, frame, book);
  }

  const pf::Ref<QVBorderButton>& writeButton() const { return writeButton_; }
  const pf::Ref<QVBorderButton>& lookupButton() const { return lookupButton_; }

  void handleWriteButton(pf::ui::Button* sender);
  void handleLookupButton(pf::ui::Button* sender);

 private:
  pf::Ref<QVBorderButton> writeButton_;
  pf::Ref<QVBorderButton> lookupButton_;
};

class QVTrialEndingPageView : public QVEndingPageBase {
 public:
  static constexpr const char* kHeading = "试读结束";
  static constexpr const char* kTips = "意犹未尽";
  static constexpr const char* kTips2 = "快去书城购买全本吧";
  static constexpr const char* kBuyTitle = "购买";
  static constexpr const char* kReturnTitle = "返回书架";
  static constexpr const char* kRed = "#FA2530";

  std::string className() const override { return "QVTrialEndingPageView"; }
  bool initWithFrame_book(const pf::Rect& frame, const pf::Ref<QVEBook>& book);
  static pf::Ref<QVTrialEndingPageView> viewWithFrame_book(const pf::Rect& frame,
                                                           const pf::Ref<QVEBook>& book) {
    return pf::make<QVTrialEndingPageView>(&QVTrialEndingPageView::initWithFrame_book, frame, book);
  }

  const pf::Ref<pf::ui::Label>& tipsLabel() const { return tipsLabel_; }
  const pf::Ref<pf::ui::Label>& tipsLabel2() const { return tipsLabel2_; }
  const pf::Ref<QVBorderButton>& buyButton() const { return buyButton_; }
  const pf::Ref<QVBorderButton>& returnButton() const { return returnButton_; }
  const std::function<void()>& closeBlock() const { return closeBlock_; }
  void setCloseBlock(std::function<void()> block) { closeBlock_ = std::move(block); }
  void setCloseAction(std::function<void()> action) override { setCloseBlock(std::move(action)); }

  void handleBuyButton(pf::ui::Button* sender);
  void handleReturnButton(pf::ui::Button* sender);

 private:
  pf::Ref<pf::ui::Label> tipsLabel_;
  pf::Ref<pf::ui::Label> tipsLabel2_;
  pf::Ref<QVBorderButton> buyButton_;
  pf::Ref<QVBorderButton> returnButton_;
  std::function<void()> closeBlock_;
};

// The ending page for `book`, as the page controller makes it after the
// last page: the sample page for types 0 and 3, the end-of-book page
// otherwise, framed as the container's bounds, with its parent, its page
// model (after the last entry's last page) and its delegate set.
pf::Ref<QVEndingPageBase> QVMakeEndingPage(const pf::Rect& frame, const pf::Ref<QVReadBook>& book,
                                           const pf::Ref<pf::ui::ViewController>& parent,
                                           const pf::Ref<QVOutline>& lastOutline,
                                           const pf::Weak<QVEndingPageViewDelegate>& delegate);
