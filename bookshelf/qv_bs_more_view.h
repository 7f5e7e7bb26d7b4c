// QVBSMoreView: the drop-down menu of the shelf's "more" button. A panel at
// the top right over the whole shelf tab holds five action buttons (search
// the shelf, organise books, Wi-Fi transfer, iTunes transfer, quick
// grouping) and, below them, the two sort modes, the one in force with a
// check mark. It fades in and out and tells its delegate which button was
// tapped; the delegate carries the choice out and closes the menu.
//
// A tap on the sort mode already in force sends nothing and leaves the menu
// open. Quick grouping (sort mode 2) shows its check on "分组排序", and a
// tap there is sent, as the mode in force is not by group. A tap outside
// the panel closes the menu without a word. Without a delegate the sort
// buttons still move the check and the action buttons still close it.
//
// QVBSMoreButton: the action buttons, which show their own pressed look (a
// translucent grey ground, a teal title) in place of the platform's.
//
// Main thread only.
#pragma once

#include <string>

#include "platform/ui/button.h"
#include "platform/ui/gestures.h"
#include "platform/ui/image_view.h"
#include "platform/ui/view.h"

class QVBSMoreView;

class QVBSMoreViewDelegate {
 public:
  virtual ~QVBSMoreViewDelegate() = default;
  virtual void moreView_didSelectedButtonType(QVBSMoreView& menu, int type) {}
};

class QVBSMoreButton : public pf::ui::Button {
 public:
  std::string className() const override { return "QVBSMoreButton"; }
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVBSMoreButton> buttonWithFrame(const pf::Rect& frame) {
    return pf::make<QVBSMoreButton>(&QVBSMoreButton::initWithFrame, frame);
  }
  void setHighlighted(bool highlighted) override;
};

class QVBSMoreView : public pf::ui::View {
 public:
  enum ButtonType : int {
    kSearch = 0,
    kEdit = 1,
    kWiFi = 2,
    kITunes = 3,
    kQuickGroup = 4,
    kSortByTime = 5,
    kSortByGroup = 6,
  };
  static constexpr int kCheckTag = 10;
  static constexpr double kPanelWidth = 160;
  static constexpr double kPanelHeight = 324.5;
  static constexpr double kPanelY = 54;         // systems from version 7
  static constexpr double kOldSystemPanelY = 34;
  static constexpr double kButtonWidth = 140;
  static constexpr double kButtonHeight = 40;
  static constexpr double kButtonX = 13;
  static constexpr double kFirstActionY = 18;
  static constexpr double kFirstSortY = 231;
  static constexpr double kFontSize = 14;
  static constexpr double kFadeDuration = 0.25;
  static constexpr const char* kPanelImageKey = "iPhone_Background_More";
  static constexpr const char* kCheckImageKey = "iPhone_BSMore_Check";

  std::string className() const override { return "QVBSMoreView"; }
  // Framed over the shelf tab's navigation view whatever frame is given.
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVBSMoreView> menu() { return pf::make<QVBSMoreView>(&QVBSMoreView::initWithFrame, pf::Rect{}); }

  // The view the menu lies over: the view of the first tab's controller of
  // the key window's tab bar root, else of the key window's root.
  static pf::Ref<pf::ui::View> navigationView();

  int sortType() const { return sortType_; }
  void setCurrentSortType(int type);
  pf::Weak<QVBSMoreViewDelegate> delegate() const { return delegate_; }
  void setDelegate(const pf::Weak<QVBSMoreViewDelegate>& delegate) { delegate_ = delegate; }

  void show();
  void dismiss();
  void buttonDidTaped(pf::ui::Button* button);
  static std::string titleForIndex(int index);

  const pf::Ref<pf::ui::ImageView>& backgroundView() const { return backgroundView_; }
  // The button of that type, or null.
  pf::Ref<pf::ui::Button> buttonOfType(int type) const;

 private:
  void addButton(const pf::Ref<pf::ui::Button>& button, int type, double y);
  void outsideTapped(pf::ui::TapGestureRecognizer* tap);

  int sortType_ = -1;
  pf::Weak<QVBSMoreViewDelegate> delegate_;
  pf::Ref<pf::ui::ImageView> backgroundView_;
};
