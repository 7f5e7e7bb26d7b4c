// The smaller placeholders: QVLoadingFailedView (the cloud shelf's), a
// full-view QVGlobalTipView (people nearby) and QVErrorTipView (favourites,
// notes, messages), each a picture, a line of text and a button or two.
// Main thread only.
#pragma once

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

enum QVLoadingErrorType : int {
  QVLoadingErrorNoNetwork = 0,
  QVLoadingErrorNotLoggedIn = 1,
  QVLoadingErrorNoBooks = 2,
  QVLoadingErrorLoadFailed = 3,
};

// Everything is placed once, from the frame given at creation; the screen
// adds the targets of both buttons.
class QVLoadingFailedView : public pf::ui::View {
 public:
  std::string className() const override { return "QVLoadingFailedView"; }
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVLoadingFailedView> viewWithFrame(const pf::Rect& frame) {
    return pf::make<QVLoadingFailedView>(&QVLoadingFailedView::initWithFrame, frame);
  }

  int errorType() const { return errorType_; }
  // A kind outside 0...3 is kept and changes nothing else.
  void setErrorType(int type);

  const pf::Ref<pf::ui::ImageView>& cartoonImage() const { return cartoonImage_; }
  const pf::Ref<pf::ui::Label>& errorTextLabel() const { return errorTextLabel_; }
  const pf::Ref<pf::ui::Button>& reloadButton() const { return reloadButton_; }
  const pf::Ref<pf::ui::Button>& loginButton() const { return loginButton_; }

 private:
  int errorType_ = -1;
  pf::Ref<pf::ui::ImageView> cartoonImage_;
  pf::Ref<pf::ui::Label> errorTextLabel_;
  pf::Ref<pf::ui::Button> reloadButton_;
  pf::Ref<pf::ui::Button> loginButton_;
};

enum QVGlobalTipType : int {
  QVGlobalTipNotLoggedIn = 0,
  QVGlobalTipNone = 1,
  QVGlobalTipNoLocation = 2,
  QVGlobalTipNoNetwork = 3,
  QVGlobalTipServerError = 4,
  // The device cannot tell where it is just now.
  QVGlobalTipNoPosition = 5,
};

// The kind shows at the next layout pass. The login and refresh buttons are
// made the first time a kind needs them and stay from then on. Their
// targets are held weakly: they are the owning screens, which own this view.
class QVGlobalTipView : public pf::ui::View {
 public:
  std::string className() const override { return "QVGlobalTipView"; }
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVGlobalTipView> viewWithFrame(const pf::Rect& frame) {
    return pf::make<QVGlobalTipView>(&QVGlobalTipView::initWithFrame, frame);
  }

  int tipType() const { return tipType_; }
  void setTipType(int type) { tipType_ = type; }
  void setLonginTarget(const pf::Weak<pf::Object>& target) { longinTarget_ = target; }
  void setLonginSelecter(const pf::ui::Action& action) { longinSelecter_ = action; }
  void setRefreshTarget(const pf::Weak<pf::Object>& target) { refreshTarget_ = target; }
  void setRefreshSelecter(const pf::ui::Action& action) { refreshSelecter_ = action; }

  const pf::Ref<pf::ui::ImageView>& imageView() const { return imageView_; }
  const pf::Ref<pf::ui::Label>& tipText() const { return tipText_; }
  const pf::Ref<pf::ui::Button>& loginButton() const { return loginButton_; }
  const pf::Ref<pf::ui::Button>& refreshButton() const { return refreshButton_; }

  void fixViewLayout();
  void layoutSubviews() override { fixViewLayout(); }

 private:
  pf::Ref<pf::ui::Button> makeButton(double width, const char* title,
                                     const pf::Weak<pf::Object>& target,
                                     const pf::ui::Action& action);

  int tipType_ = 0;
  pf::Weak<pf::Object> longinTarget_;
  pf::ui::Action longinSelecter_;
  pf::Weak<pf::Object> refreshTarget_;
  pf::ui::Action refreshSelecter_;
  pf::Ref<pf::ui::ImageView> imageView_;
  pf::Ref<pf::ui::Label> tipText_;
  pf::Ref<pf::ui::Button> loginButton_;
  pf::Ref<pf::ui::Button> refreshButton_;
};

// The screen fills in picture, text and button; the three are placed around
// the view's centre each time the view is added to or taken from a superview.
class QVErrorTipView : public pf::ui::View {
 public:
  std::string className() const override { return "QVErrorTipView"; }
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVErrorTipView> viewWithFrame(const pf::Rect& frame) {
    return pf::make<QVErrorTipView>(&QVErrorTipView::initWithFrame, frame);
  }

  const pf::Ref<pf::ui::ImageView>& iCueImageView() const { return iCueImageView_; }
  void setICueImageView(const pf::Ref<pf::ui::ImageView>& v) { iCueImageView_ = v; }
  const pf::Ref<pf::ui::Label>& iTipLabel() const { return iTipLabel_; }
  void setITipLabel(const pf::Ref<pf::ui::Label>& v) { iTipLabel_ = v; }
  const pf::Ref<pf::ui::Button>& iButton() const { return iButton_; }
  void setIButton(const pf::Ref<pf::ui::Button>& v) { iButton_ = v; }

  void willMoveToSuperview(pf::ui::View* newSuperview) override;

 private:
  pf::Ref<pf::ui::ImageView> iCueImageView_;
  pf::Ref<pf::ui::Label> iTipLabel_;
  pf::Ref<pf::ui::Button> iButton_;
};
